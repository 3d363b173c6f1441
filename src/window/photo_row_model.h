#pragma once
// The list model of the photo grid, changed row by row so the grid keeps its tiles and scroll position.
#include <QHash>
#include <QSet>
#include <QStringList>
#include <map>
#include <vector>
#include "window/photo_row.h"
#include "window/row_model.h"

namespace lro {

class PhotoRowModel : public RowModel<PhotoRowData> {
    Q_OBJECT

  public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        CaptionRole,
        StatusRole,
        ThumbnailRole,
        HasThumbRole,
        IsCoverRole,
        SelectedRole,
    };

    // Decoded thumbnails kept at once by default: 300 × 300 RGBA each, so about 290 MB at most.
    static constexpr int kDefaultThumbnailLimit = 800;

    explicit PhotoRowModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;

    // Removes every row whose id is listed, in runs of adjacent rows.
    void remove_ids(const QStringList& ids);
    void clear();
    // Gives a row its decoded thumbnail. Past the limit the row that got its thumbnail longest ago
    // drops it again and shows its placeholder until a view reads it, which asks for it anew.
    void set_thumbnail(int index, const QImage& image);
    void set_thumbnail_limit(int limit) { thumbnail_limit_ = limit; }

    // The first row with this id, or -1.
    int find(const QString& id) const;
    // The ids of the selected rows, in row order.
    QStringList selected_ids() const;

  signals:
    // A view reads a row whose thumbnail was dropped to bound memory (queued, once per drop).
    void thumbnail_wanted(const QString& id);

  private:
    void drop_oldest_thumbnail();

    int thumbnail_limit_ = kDefaultThumbnailLimit;
    // Order in which rows got their thumbnails: stamp → id, and id → stamp.
    std::map<qint64, QString> thumb_order_;
    QHash<QString, qint64> thumb_stamp_;
    qint64 next_stamp_ = 0;
    mutable QSet<QString> dropped_;
};

}  // namespace lro
