// The share panel and the code cards of the form as assistive tools see them: each text reads as its shown
// text (the dash when empty), each button as a button with its label, the QR code as an image without a
// label; a button's press action passes its kind only while the button is enabled.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <functional>
#include <memory>

#include "events_screen_fixture.h"
#include "text/translations.h"
#include "window/events_global.h"
#include "window/main_window.h"
#include "window/qml_instances.h"
#include "window/strings_record.h"
#include "window/system_color_scheme.h"

namespace lro {
namespace {

// Loads a page with the share panel and the passcode area into a window and looks at them through
// Qt's accessibility interfaces. The fixture sets English texts, allows editing and records every
// window callback it hooks in calls_. Each test sets properties on EventsGlobal, finds an element
// by its path of object names and then compares role and name, or presses it and compares what was
// recorded.
const char kPage[] = R"(
import QtQuick
import Lumaro
Item {
    width: 1000; height: 900
    SharePanel { objectName: "panel"; width: 700 }
    PasscodeArea { objectName: "area"; y: 500; width: 588 }
}
)";

class ShareAccessibility : public test::EventsScreenTest {
  protected:
    // The page is shown last, so it loads with texts, permission and callbacks already in place.
    void SetUp() override {
        EventsScreenTest::SetUp();
        window_objects_.strings()->set_texts(translated_texts(kEnglish));
        // Qt switches accessibility on when an assistive tool asks for it; a test run has none, so
        // it is switched on by hand.
        QAccessible::setActive(true);
        EventsGlobal* g = window_objects_.events_global();
        g->set_may_edit_event(true);
        // Each record is the callback's word, a space and its argument: copying with the kind
        // "short" gives "copy short".
        g->on_copy_to_clipboard([this](const QString& kind) { calls_ << "copy " + kind; });
        g->on_open_event_link([this](const QString& kind) { calls_ << "open " + kind; });
        g->on_save_qr_image([this](const QString& format) { calls_ << "save " + format; });
        g->on_ask_confirm([this](const QString& kind) { calls_ << "confirm " + kind; });

        ASSERT_NO_FATAL_FAILURE(show(kPage, {1000, 900}));
    }
    // The item at a path of object names ("panel/short_link_row/link_text"), searched depth first.
    QQuickItem* item(const QString& path) {
        // Each name is searched beneath the match before it, at any depth, so a path may skip
        // levels, and a repeated name such as "frame" is told apart by the names in front of it.
        QObject* at = view_.get();
        for (const QString& name : path.split('/')) {
            // Once a name is not found, the rest of the path stays null instead of being looked
            // up.
            at = at ? at->findChild<QObject*>(name) : nullptr;
        }
        return qobject_cast<QQuickItem*>(at);
    }
    // Null when the path leads to no item, so callers check the result before using it. Qt keeps
    // ownership of the interface; the tests must not delete it.
    QAccessibleInterface* iface(const QString& path) {
        QQuickItem* found = item(path);
        return found ? QAccessible::queryAccessibleInterface(found) : nullptr;
    }

    QStringList calls_;
};

// Only the short link is given a value; the event code, event link and passcode stay empty and
// must read as the dash.
TEST_F(ShareAccessibility, TextsReadAsShownAndTheQrCodeIsAnImage) {
    EventsGlobal* g = window_objects_.events_global();
    g->set_share_short_link("https://lumaro.example/c/K7Q2MX");
    g->set_qr_ready(true);
    const struct {
        const char* path;
        QAccessible::Role role;
        const char* name;
    } cases[] = {
        {"panel/code_title", QAccessible::StaticText, "Event code"},
        {"panel/code_value", QAccessible::StaticText, "\u2013"},
        {"panel/copy_code_button/frame", QAccessible::Button, "Copy"},
        {"panel/copy_code_button/label", QAccessible::StaticText, "Copy"},
        {"panel/RegenCodeButton/frame", QAccessible::Button, "New code"},
        {"panel/short_link_row/title_label", QAccessible::StaticText, "Short link"},
        {"panel/short_link_row/link_text", QAccessible::StaticText, "https://lumaro.example/c/K7Q2MX"},
        {"panel/event_link_row/link_text", QAccessible::StaticText, "\u2013"},
        {"panel/event_link_row/OpenLinkButton/frame", QAccessible::Button, "Open"},
        {"panel/qr_title", QAccessible::StaticText, "QR code"},
        {"panel/QrImage", QAccessible::Graphic, ""},
        {"panel/save_png_button/frame", QAccessible::Button, "Save PNG…"},
        {"panel/save_svg_button/frame", QAccessible::Button, "Save SVG…"},
        {"area/passcode_title", QAccessible::StaticText, "Passcode (private events)"},
        {"area/passcode_value", QAccessible::StaticText, "\u2013"},
        {"area/copy_passcode_button/frame", QAccessible::Button, "Copy"},
        {"area/RegenPasscodeButton/frame", QAccessible::Button, "New code"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        QAccessibleInterface* i = iface(QString::fromUtf8(c.path));
        ASSERT_TRUE(i);
        EXPECT_EQ(i->role(), c.role);
        EXPECT_EQ(i->text(QAccessible::Name), QString::fromUtf8(c.name));
        // This covers the copy button of the empty event code too, although the other test shows
        // that pressing it in that state passes nothing on.
        EXPECT_FALSE(i->state().disabled) << "no enabled state is reported";
    }
}

TEST_F(ShareAccessibility, PressActionPassesTheKindOnlyWhileEnabled) {
    EventsGlobal* g = window_objects_.events_global();
    const struct {
        const char* path;
        // Sets the one property that decides whether this button acts. For the two new-code
        // buttons that is busy, turned round: on means not busy.
        std::function<void(bool)> open_gate;
        const char* call;
    } cases[] = {
        {"panel/copy_code_button/frame", [g](bool on) { g->set_share_code(on ? "K7Q2MX" : ""); },
         "copy code"},
        {"panel/RegenCodeButton/frame", [g](bool on) { g->set_busy(!on); }, "confirm regen-code"},
        {"panel/short_link_row/copy_button/frame",
         [g](bool on) { g->set_share_short_link(on ? "https://lumaro.example/c/K" : ""); }, "copy short"},
        {"panel/event_link_row/OpenLinkButton/frame",
         [g](bool on) { g->set_share_event_link(on ? "https://lumaro.example/event/e" : ""); }, "open event"},
        {"panel/save_svg_button/frame",
         [g](bool on) { g->set_share_short_link(on ? "https://lumaro.example/c/K" : ""); }, "save svg"},
        {"area/copy_passcode_button/frame", [g](bool on) { g->set_share_passcode(on ? "river-42" : ""); },
         "copy passcode"},
        {"area/RegenPasscodeButton/frame", [g](bool on) { g->set_busy(!on); }, "confirm regen-passcode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        QAccessibleInterface* i = iface(QString::fromUtf8(c.path));
        ASSERT_TRUE(i);
        ASSERT_TRUE(i->actionInterface());
        EXPECT_TRUE(i->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // The case before ended with a successful press, whose record would otherwise count
        // against this one.
        calls_.clear();
        c.open_gate(false);
        i->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(calls_.isEmpty()) << calls_.join(", ").toStdString();
        c.open_gate(true);
        i->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Comparing the whole list also catches a second call or another kind.
        EXPECT_EQ(calls_, QStringList{QString::fromUtf8(c.call)});
    }
}

}  // namespace
}  // namespace lro
