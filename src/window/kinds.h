#pragma once
// The closed sets of words that the screens and the handlers exchange: tabs, detail modes and the kinds
// that the events callbacks take. Each is spelt once, here; QML reads the same words from Kinds.
#include <QtQml/qqmlregistration.h>
#include <QLatin1String>
#include <QObject>
#include <QString>

namespace lro {

namespace kinds {

// The main tabs of the signed-in page.
inline constexpr QLatin1String tab_upload{"upload"};
inline constexpr QLatin1String tab_events{"events"};

// The sub-tabs of an open event.
inline constexpr QLatin1String tab_details{"details"};
inline constexpr QLatin1String tab_photos{"photos"};
inline constexpr QLatin1String tab_share{"share"};

// What the event details show: nothing, the form of a new event, or the open event.
inline constexpr QLatin1String mode_none{"none"};
inline constexpr QLatin1String mode_new{"new"};
inline constexpr QLatin1String mode_edit{"edit"};

// The links of the open event, to copy or open; copying also takes the two codes.
inline constexpr QLatin1String link_short{"short"};
inline constexpr QLatin1String link_event{"event"};
inline constexpr QLatin1String copy_code{"code"};
inline constexpr QLatin1String copy_passcode{"passcode"};

// The images of an event: the three to pick, and the watermark to remove.
inline constexpr QLatin1String image_banner{"banner"};
inline constexpr QLatin1String image_wm_landscape{"wm-landscape"};
inline constexpr QLatin1String image_wm_portrait{"wm-portrait"};
inline constexpr QLatin1String image_watermark{"watermark"};

// The actions that ask first.
inline constexpr QLatin1String confirm_regen_code{"regen-code"};
inline constexpr QLatin1String confirm_regen_passcode{"regen-passcode"};
inline constexpr QLatin1String confirm_delete_photos{"delete-photos"};

}  // namespace kinds

// The words for QML, as constants: Kinds.tab_events rather than "events". It holds no state, so the
// instance QML makes of its own is as good as any.
class Kinds : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Kinds)
    QML_SINGLETON
    Q_PROPERTY(QString tab_upload READ tab_upload CONSTANT)
    Q_PROPERTY(QString tab_events READ tab_events CONSTANT)
    Q_PROPERTY(QString tab_details READ tab_details CONSTANT)
    Q_PROPERTY(QString tab_photos READ tab_photos CONSTANT)
    Q_PROPERTY(QString tab_share READ tab_share CONSTANT)
    Q_PROPERTY(QString mode_none READ mode_none CONSTANT)
    Q_PROPERTY(QString mode_new READ mode_new CONSTANT)
    Q_PROPERTY(QString mode_edit READ mode_edit CONSTANT)
    Q_PROPERTY(QString link_short READ link_short CONSTANT)
    Q_PROPERTY(QString link_event READ link_event CONSTANT)
    Q_PROPERTY(QString copy_code READ copy_code CONSTANT)
    Q_PROPERTY(QString copy_passcode READ copy_passcode CONSTANT)
    Q_PROPERTY(QString image_banner READ image_banner CONSTANT)
    Q_PROPERTY(QString image_wm_landscape READ image_wm_landscape CONSTANT)
    Q_PROPERTY(QString image_wm_portrait READ image_wm_portrait CONSTANT)
    Q_PROPERTY(QString image_watermark READ image_watermark CONSTANT)
    Q_PROPERTY(QString confirm_regen_code READ confirm_regen_code CONSTANT)
    Q_PROPERTY(QString confirm_regen_passcode READ confirm_regen_passcode CONSTANT)
    Q_PROPERTY(QString confirm_delete_photos READ confirm_delete_photos CONSTANT)

  public:
    explicit Kinds(QObject* parent = nullptr) : QObject(parent) {}

    QString tab_upload() const { return kinds::tab_upload; }
    QString tab_events() const { return kinds::tab_events; }
    QString tab_details() const { return kinds::tab_details; }
    QString tab_photos() const { return kinds::tab_photos; }
    QString tab_share() const { return kinds::tab_share; }
    QString mode_none() const { return kinds::mode_none; }
    QString mode_new() const { return kinds::mode_new; }
    QString mode_edit() const { return kinds::mode_edit; }
    QString link_short() const { return kinds::link_short; }
    QString link_event() const { return kinds::link_event; }
    QString copy_code() const { return kinds::copy_code; }
    QString copy_passcode() const { return kinds::copy_passcode; }
    QString image_banner() const { return kinds::image_banner; }
    QString image_wm_landscape() const { return kinds::image_wm_landscape; }
    QString image_wm_portrait() const { return kinds::image_wm_portrait; }
    QString image_watermark() const { return kinds::image_watermark; }
    QString confirm_regen_code() const { return kinds::confirm_regen_code; }
    QString confirm_regen_passcode() const { return kinds::confirm_regen_passcode; }
    QString confirm_delete_photos() const { return kinds::confirm_delete_photos; }
};

}  // namespace lro
