// Takes screenshots of the window's screens in both themes and both languages, from the real QML and
// the real window objects filled with sample values (no service involved). Usage: window_screenshots DIR
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringListModel>
#include <QStyleHints>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "config/app_config.h"
#include "text/translations.h"
#include "window/bundled_images.h"
#include "window/event_row_model.h"
#include "window/events_global.h"
#include "window/events_models.h"
#include "window/kinds.h"
#include "window/main_window.h"
#include "window/photo_row_model.h"
#include "window/qml_instances.h"
#include "window/queue_row_model.h"
#include "window/strings_record.h"
#include "window/system_color_scheme.h"

using namespace lro;

namespace {

// Lets bindings, layouts and timers catch up without entering the application's main loop. The
// default of 150 makes 15 rounds, each with up to 10 ms of event handling and a sleep of 10 ms, so
// it takes at least 150 ms. A value below 10 makes no round at all.
void settle(int ms = 150) {
    for (int i = 0; i < ms / 10; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
}

// What the window shows before a screen fills it in: no page's values, no dialog, no open event, so
// nothing one screen set shows up in the next.
void reset_state(MainWindow& w) {
    // No page either: each screen's page is made afresh, without the focus or scroll of the last one.
    w.set_screen("");
    // From here on each property goes back to a neutral value. A new sample function that sets
    // another property which shows on several screens should have it cleared here as well.
    w.set_settings_open(false);
    w.set_login_username("");
    w.set_login_password("");
    w.set_login_server("");
    w.set_login_message("");
    w.set_signing_in(false);
    w.set_settings_error("");
    w.set_toast_text("");
    w.set_account_text("");
    EventsGlobal* e = w.events_global();
    // Both dialogs are closed explicitly, since they lie over whichever tab is open and would
    // cover the next screen.
    e->set_delete_dialog_open(false);
    e->set_confirm_open(false);
    e->set_main_tab(kinds::tab_upload);
    e->set_busy(false);
    e->set_detail_mode(kinds::mode_none);
    e->set_detail_tab(kinds::tab_details);
    // -1 stands for no selected row, as rows count from 0.
    e->set_selected_row(-1);
    e->set_may_create_events(false);
    e->set_may_edit_event(false);
    e->set_may_delete_event(false);
    e->set_events_status("");
    e->set_open_event_title("");
    e->set_form_error("");
    e->set_share_code("");
    e->set_share_passcode("");
    e->set_share_event_link("");
    e->set_share_short_link("");
    // An image and its flag are separate properties, so each pair is cleared together: a flag left
    // true would announce a picture that is gone.
    e->set_qr_image(QImage());
    e->set_qr_ready(false);
    e->set_cover_image(QImage());
    e->set_has_cover(false);
    e->set_watermark_image(QImage());
    e->set_has_watermark(false);
    // The same values sample_images uses when it has no images: 100 and position 0.
    e->set_watermark_opacity(100);
    e->set_watermark_position_index(0);
    // Detaches the model without deleting it. The models made by the sample functions belong to
    // the window or to EventsGlobal and stay until those are destroyed.
    e->set_photo_rows(nullptr);
    e->set_selected_photo_count(0);
    e->set_photo_summary("");
    e->set_photos_has_more(false);
    e->set_photos_loading(false);
}

// Fills the whole upload page: account, event choice, plan usage and a queue with files in each of
// four states. Several dialog screens use it as their background.
void sample_upload_tab(MainWindow& w, Language lang) {
    w.set_screen("app");
    w.set_account_text("ana@runclub");
    // The window is the model's parent, so the list outlives this function, as the property needs
    // it to.
    w.set_upload_event_rows(new QStringListModel(
        {QString::fromUtf8("Spring Run 2026 · Run Club"), QString::fromUtf8("City Marathon · Run Club")},
        &w));
    w.set_upload_event_index(0);
    w.set_plan_visible(true);
    // The numbers are passed as ready-made text because their grouping differs by language: the
    // condition takes a non-zero lang as Vietnamese and writes 2.450, while English gets 2,450.
    w.set_plan_usage(QString::fromStdString(
        trf(lang, TextKey::plan_used, {lang ? "2.450" : "2,450", lang ? "5.000" : "5,000"})));
    w.set_plan_level("warn");
    w.set_plan_level_text(QString::fromUtf8(tr(lang, TextKey::lvl_warn).data()));
    // Agrees with the usage text above: 2450 of 5000 is 0.49.
    w.set_plan_fraction(0.49f);
    auto* rows = new QueueRowModel(&w);
    // The conversion reads up to the terminating zero, so the texts tr returns must be
    // zero-terminated.
    const auto st = [&](TextKey key) { return QString::fromUtf8(tr(lang, key).data()); };
    // In each row the last value repeats the progress as a fraction, so 62% goes with 0.62. The
    // failed row keeps a partial 0.4, which shows how a bar that stopped midway looks.
    rows->apply_rows({
        {"IMG_0412.jpg", "/photos/IMG_0412.jpg", "8.4 MB", "uploading", "62%", 12, 0.62f},
        {"IMG_0413.jpg", "/photos/IMG_0413.jpg", "7.9 MB", "uploading", "18%", 13, 0.18f},
        {"IMG_0414.jpg", "/photos/IMG_0414.jpg", "9.1 MB", "queued", st(TextKey::st_queued), 14, 0.0f},
        {"IMG_0415.jpg", "/photos/IMG_0415.jpg", "6.2 MB", "queued", st(TextKey::st_queued), 15, 0.0f},
        {"IMG_0398.jpg", "/photos/IMG_0398.jpg", "5.5 MB", "failed", "network problem: connection reset", 3,
         0.4f},
        {"IMG_0401.jpg", "/photos/IMG_0401.jpg", "7.0 MB", "done", st(TextKey::st_done), 5, 1.0f},
    });
    w.set_queue_rows(rows);
    // The totals follow from the rows above: six files, one done and one failed, and the sizes add
    // up to 44.1 MB. Change these texts together with the rows.
    w.set_queue_status(QString::fromStdString(trf(lang, TextKey::files_of, {"1", "6"}) + " \u00b7 " +
                                              trf(lang, TextKey::sent_of, {"15.2 MB", "44.1 MB"}) +
                                              " \u00b7 " + trf(lang, TextKey::files_failed, {"1"})));
    // At 4.2 MB/s the 28.9 MB still to send take about 6.9 seconds, shown as 7s.
    w.set_queue_detail(QString::fromStdString("4.2 MB/s \u00b7 " + trf(lang, TextKey::remaining, {"7s"})));
    // 15.2 of 44.1 MB is about 0.34, the same share the status text gives.
    w.set_queue_progress(0.34f);
    w.set_queue_active(true);
    w.set_queue_has_failed(true);
}

// The sign-in page with an error long enough to wrap, as a server that cannot be reached gives.
void sample_sign_in_error(MainWindow& w, Language) {
    // The language parameter has no name because nothing here depends on it: the error text is the
    // same in both sets of shots.
    w.set_screen("login");
    w.set_login_username("ana@runclub");
    w.set_login_message(
        "Could not reach the server: connection refused. Check the server address "
        "and your connection, then try again.");
}

// Turns a translated text into the QString the window's properties take; it needs a
// zero-terminated text from tr.
QString text_of(Language lang, TextKey key) {
    return QString::fromUtf8(tr(lang, key).data());
}

// The events tab with nothing open: the list as given, the hint on the right.
void sample_events_tab(MainWindow& w, Language lang, bool with_rows) {
    // Also the first step of every open-event sample, so what is set here must stay correct as a
    // starting point for them.
    w.set_screen("app");
    w.set_account_text("ana@runclub");
    EventsGlobal* e = w.events_global();
    e->set_may_create_events(true);
    e->set_events_status("");
    e->set_events_list_loading(false);
    // Sets the mode and the selection back to nothing open, so callers that open an event must do
    // so after this call.
    e->set_detail_mode(kinds::mode_none);
    e->set_selected_row(-1);
    // Without rows the view still gets a model, only an empty one, which is how an empty list
    // differs from a missing one.
    auto* rows = new EventRowModel(e);
    if (with_rows) {
        const auto sep = QString::fromUtf8(" \u00b7 ");
        // The count is text, not a number, so each caller chooses the digit grouping for the
        // language.
        const auto photos = [&](const char* n) {
            return QString::fromStdString(trf(lang, TextKey::n_photos, {n}));
        };
        // The rows cover different card layouts: an ordinary one, a name too long for the card,
        // and one with neither an organisation and date line nor a visibility text.
        rows->apply_rows({
            {photos(lang ? "2.450" : "2,450"), "Spring Run 2026", "spring-run",
             "Run Club" + sep + "2026-05-03", text_of(lang, TextKey::vis_public), true},
            {photos("812"), "City Marathon with a name far too long for the list card", "city-marathon",
             "Run Club" + sep + "2026-04-12", text_of(lang, TextKey::vis_private), true},
            {photos("0"), "Club night", "club-night", "", "", false},
        });
    }
    // The rows are in place before the tab is switched, so the events tab opens with its list.
    e->set_event_rows(rows);
    e->set_main_tab(kinds::tab_events);
}

// An open event in the form, as the controller fills it.
void sample_open_event(MainWindow& w, Language lang, bool editable) {
    // Must come first, as it clears the selection and the detail mode that are set further down.
    sample_events_tab(w, lang, true);
    EventsGlobal* e = w.events_global();
    // Row 0 is "Spring Run 2026" in the list, so the highlighted card and the open form show the
    // same event.
    e->set_selected_row(0);
    e->set_open_event_title("Spring Run 2026");
    e->set_form_name("Spring Run 2026");
    e->set_form_date("2026-05-03");
    e->set_form_description("Ten kilometres along the river, start at the old bridge at 7:00.");
    e->set_form_visibility_index(0);
    e->set_form_error("");
    // One switch controls both rights: with editable false the same event appears in its read-only
    // form.
    e->set_may_edit_event(editable);
    e->set_may_delete_event(editable);
    e->set_detail_tab(kinds::tab_details);
    // Set last, once all fields have their values, so the form opens already filled.
    e->set_detail_mode(kinds::mode_edit);
}

// The photos of an open event: a page of tiles with a cover and a selection, more pages to load.
void sample_open_photos(MainWindow& w, Language lang) {
    // Opens the event with the details tab showing; the last line of this function changes to the
    // photos tab.
    sample_open_event(w, lang, true);
    EventsGlobal* e = w.events_global();
    auto* rows = new PhotoRowModel(e);
    std::vector<PhotoRowData> data;
    const auto sep = QString::fromUtf8(" \u00b7 ");
    // Eight tiles with one special case each where it matters: 0 is the cover, 1 and 2 are
    // selected, 5 has failed and 6 is pending.
    for (int i = 0; i < 8; ++i) {
        PhotoRowData row;
        row.id = QStringLiteral("p%1").arg(i);
        row.status =
            i == 5 ? QStringLiteral("error") : (i == 6 ? QStringLiteral("pending") : QStringLiteral("done"));
        // Repeats the choice made for row.status, so the visible text and the status key must be
        // changed together.
        const TextKey status = i == 5 ? TextKey::ph_error : (i == 6 ? TextKey::ph_pending : TextKey::ph_done);
        // Gives each tile its own number in steps of 7: tile 0 reads #1024 and tile 3 reads #1045.
        row.caption = QStringLiteral("#%1").arg(1024 + 7 * i) + sep + text_of(lang, status);
        // The pending tile gets no picture, so the shot also shows a tile without a thumbnail.
        if (i != 6) {
            // A landscape picture in a gradient, so the cover fit's cut shows.
            QImage picture(240, 160, QImage::Format_RGB32);
            // The hue moves with x and the brightness with y: tile 1 runs from hue 45 at the left
            // to 45 + 239 / 4 = 104 at the right, and every tile from 120 at the top to 199 at the
            // bottom. The modulo keeps the hue below 360.
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    picture.setPixelColor(x, y, QColor::fromHsv((i * 45 + x / 4) % 360, 120, 120 + y / 2));
            row.thumbnail = picture;
            row.has_thumb = true;
        }
        row.is_cover = i == 0;
        row.selected = i == 1 || i == 2;
        data.push_back(row);
    }
    rows->append_rows(data);
    e->set_photo_rows(rows);
    // The count is a property of its own and must match the two rows marked as selected above.
    e->set_selected_photo_count(2);
    // 8 is the number of tiles added above and 2 the number selected.
    e->set_photo_summary(QString::fromStdString(trf(lang, TextKey::ph_summary, {"8", "61", "2"})));
    e->set_photos_has_more(true);
    e->set_photos_loading(false);
    e->set_detail_tab(kinds::tab_photos);
}

// The delete dialog with a name that does not match yet.
void open_delete_dialog(MainWindow& w, Language lang) {
    EventsGlobal* e = w.events_global();
    e->set_delete_hint(QString::fromStdString(trf(lang, TextKey::ev_delete_hint, {"Spring Run 2026"})));
    // "Spring Run" is only the start of "Spring Run 2026", which is why the mismatch text is set
    // right after it.
    e->set_delete_confirm_text("Spring Run");
    e->set_delete_error(QString::fromUtf8(tr(lang, TextKey::ev_delete_mismatch).data()));
    // Opened after its texts are set, so the dialog does not appear with those of an earlier one.
    e->set_delete_dialog_open(true);
}

// The confirmation dialog asking before a code is made anew.
void open_confirm_dialog(MainWindow& w, Language lang, TextKey title, TextKey text, QLatin1String kind) {
    // The caller chooses title, text and kind, but the button always carries the regenerate label,
    // so this helper suits only questions about making something anew.
    EventsGlobal* e = w.events_global();
    e->set_confirm_title(QString::fromUtf8(tr(lang, title).data()));
    e->set_confirm_text(QString::fromUtf8(tr(lang, text).data()));
    e->set_confirm_button(QString::fromUtf8(tr(lang, TextKey::ev_regenerate).data()));
    // The kind and the texts are independent properties; the caller must pass a kind that belongs
    // to the question it shows.
    e->set_confirm_kind(kind);
    e->set_confirm_open(true);
}

// The images panel of an open event: a cover photo and a watermark logo when `with_images`.
void sample_images(MainWindow& w, Language lang, bool editable, bool with_images) {
    sample_open_event(w, lang, editable);
    EventsGlobal* e = w.events_global();
    // Both stay null when no images are asked for, and go to the window together with flags that
    // are false.
    QImage cover;
    QImage mark;
    if (with_images) {
        cover = QImage(640, 240, QImage::Format_RGB32);
        QPainter paint(&cover);
        // The gradient runs straight down over the full height of 240, so a cover fit that trims
        // the picture is visible by the colours lost at its edge.
        QLinearGradient sky(0, 0, 0, 240);
        sky.setColorAt(0, QColor("#2f7d6b"));
        sky.setColorAt(1, QColor("#e0c46c"));
        paint.fillRect(cover.rect(), sky);
        paint.setBrush(QColor("#123f37"));
        paint.setPen(Qt::NoPen);
        // The centre lies below the picture: with y 300 and a vertical radius of 140 the shape
        // starts at y = 160, so only a hill in the lowest 80 rows is seen.
        paint.drawEllipse(QPoint(420, 300), 320, 140);
        // Finishes painting before the image is handed over further down.
        paint.end();
        // Needs an alpha channel, so that the photo or panel behind the logo shows through around
        // it.
        mark = QImage(300, 100, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it has to be cleared before anything is drawn.
        mark.fill(Qt::transparent);
        QPainter logo(&mark);
        logo.setRenderHint(QPainter::Antialiasing);
        logo.setBrush(QColor(201, 246, 91, 220));
        logo.setPen(Qt::NoPen);
        logo.drawRoundedRect(QRectF(4, 14, 72, 72), 18, 18);
        logo.setPen(QColor(18, 63, 55));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(44);
        font.setBold(true);
        logo.setFont(font);
        // The text starts at x = 90, clear of the rounded square, which ends at 4 + 72 = 76.
        logo.drawText(QRectF(90, 0, 210, 100), Qt::AlignVCenter, QStringLiteral("lumaro"));
        logo.end();
    }
    e->set_cover_image(cover);
    e->set_has_cover(with_images);
    e->set_watermark_image(mark);
    e->set_has_watermark(with_images);
    // With images the values differ from those of reset_state, so the shot shows the opacity and
    // position controls away from their defaults.
    e->set_watermark_opacity(with_images ? 37 : 100);
    e->set_watermark_position_index(with_images ? 3 : 0);
}

// The open event's codes and links, and a QR-like pattern when the QR code has arrived.
void sample_share(MainWindow& w, Language lang, const QString& tab, bool with_qr) {
    // Opens the event on its details tab; the tab asked for is set at the end and would be
    // overwritten if it came earlier.
    sample_open_event(w, lang, true);
    EventsGlobal* e = w.events_global();
    e->set_share_code("K7Q2MX");
    e->set_share_passcode("river-42");
    e->set_share_short_link("https://lumaro.example/c/K7Q2MX");
    e->set_share_event_link("https://lumaro.example/event/spring-run-2026-along-the-river");
    // One pixel per square of the code, 29 to a side; it is enlarged only when it is set below.
    QImage qr(29, 29, QImage::Format_RGB32);
    for (int y = 0; y < qr.height(); ++y) {
        for (int x = 0; x < qr.width(); ++x) {
            // Marks the three corner squares of 7 x 7: left and right at the top, left at the
            // bottom. The right and lower ones start at 29 - 7 = 22.
            const bool finder = ((x < 7 || x >= 22) && y < 7) || (x < 7 && y >= 22);
            // The remainder by 22 maps 22..28 onto 0..6, so one formula draws all three corners: a
            // dark outer ring at 0 and 6 and a dark core at 2..4. Elsewhere the sum scatters dark
            // squares: (8, 8) gives 160 % 5 = 0 and is dark, (9, 8) gives 167 % 5 = 2 and is
            // light.
            const bool dark = finder ? (x % 22 == 0 || x % 22 == 6 || y % 22 == 0 || y % 22 == 6 ||
                                        (x % 22 >= 2 && x % 22 <= 4 && y % 22 >= 2 && y % 22 <= 4))
                                     : ((x * 7 + y * 13) % 5 < 2);
            qr.setPixel(x, y, dark ? 0xff000000 : 0xffffffff);
        }
    }
    // 580 is 20 times 29, so each square becomes exactly 20 x 20 pixels, and the default fast
    // scaling keeps the edges hard.
    e->set_qr_image(with_qr ? qr.scaled(580, 580) : QImage());
    e->set_qr_ready(with_qr);
    e->set_detail_tab(tab);
}

// An open event with every sub-tab's data (images, photos, codes and links), showing `tab`.
void sample_sub_tab(MainWindow& w, Language lang, const QString& tab) {
    // Each of the three calls opens the same event afresh but leaves the images, photos and codes
    // of the others alone, so their data adds up. sample_share goes last because it is the one
    // that sets the requested tab.
    sample_images(w, lang, true, true);
    sample_open_photos(w, lang);
    sample_share(w, lang, tab, true);
}

// The shown item of that name in the window: items of earlier screens wait for their deletion, hidden.
QQuickItem* shown_item(QQuickWindow* window, const QString& name) {
    // Stays null when nothing matches, so callers must test the result. If several shown items
    // share the name, the last one found is returned.
    QQuickItem* found = nullptr;
    for (QQuickItem* item : window->findChildren<QQuickItem*>(name)) {
        // isVisible is also false for an item whose parent is hidden, which rules out the contents
        // of pages that are no longer shown.
        if (item->window() == window && item->isVisible()) found = item;
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before the application object exists, since that is when the platform is
    // chosen. A value given by the user is kept; otherwise no display is needed.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    // Creates missing parent directories too and accepts one that already exists, so a second run
    // overwrites the shots in place.
    QDir().mkpath(out);
    for (const char* font :
         {":/qt/qml/Lumaro/fonts/DejaVuSans.ttf", ":/qt/qml/Lumaro/fonts/DejaVuSans-Bold.ttf"}) {
        // Loading the fonts from the program's own resources makes the text look the same on a
        // machine that does not have them installed.
        QFontDatabase::addApplicationFont(QString::fromLatin1(font));
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    // A steady caret: a blinking one would come and go between shots.
    QGuiApplication::styleHints()->setCursorFlashTime(0);

    // The window and the colour scheme are declared before the engine, so they are destroyed after
    // it and the QML never outlives the objects it is bound to.
    MainWindow window(nullptr);
    SystemColorScheme scheme(nullptr);
    // Must come before the QML is loaded, because the root window binds to these two objects while
    // it is being created.
    set_qml_instances(&window, &scheme);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    install_bundled_images(engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Lumaro/shell/MainWindow.qml")));
    auto* quick =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    // Covers both a QML file that failed to load, which leaves no root object, and a root that is
    // not a window.
    if (!quick) {
        std::fprintf(stderr, "the window could not be created\n");
        return 1;
    }
    // A shot shows every bar and colour at its value, not somewhere along a transition. The window's own
    // context knows the Theme singleton by name.
    QQmlExpression animations_off(qmlContext(quick), quick, QStringLiteral("Theme.animations = false"));
    animations_off.evaluate();
    // An expression that fails does not stop the program by itself. Without this check the shots
    // would be taken in the middle of transitions.
    if (animations_off.hasError()) {
        std::fprintf(stderr, "the theme's animations could not be turned off: %s\n",
                     qPrintable(animations_off.error().toString()));
        return 1;
    }
    quick->show();

    // Describes one shot. The fields from size on have defaults, so an entry gives only as many as
    // it needs, in this order, with nullptr for those it skips.
    struct Screen {
        const char* name;
        // Called after the reset and the resize, in each theme and language, so it must set
        // everything its screen depends on that reset_state clears.
        std::function<void(MainWindow&, Language)> fill;
        QSize size{1040, 720};
        // The scrolled body (a Flickable's objectName) to show at its end rather than at its top.
        const char* scrolled = nullptr;
        // The control (an objectName) that holds the keyboard focus in the shot, as after a Tab.
        const char* focused = nullptr;
        // Page state that no window property holds (the sign-in page's server field).
        std::function<void(QQuickItem*)> page = nullptr;
    };
    // The item passed in is the shown sign-in page; the property lives in the QML page itself, so
    // a newly made page needs it set again.
    const auto open_server_field = [](QQuickItem* page) { page->setProperty("advanced_open", true); };
    const QString long_name = QStringLiteral("marathon.photographer.of.the.riverside.club@example.org");
    // The name becomes part of the file name, so it must be unique: two equal names would write to
    // the same file.
    const Screen screens[] = {
        {"signin",
         [](MainWindow& w, Language) {
             w.set_screen("login");
             w.set_login_username("ana@runclub");
         }},
        // The sign-in page with its server field and an error, in the smallest window: it scrolls.
        {"signin-advanced-error-760x560",
         sample_sign_in_error,
         {760, 560},
         nullptr,
         "signin_button",
         open_server_field},
        {"signin-advanced-error-760x560-end",
         sample_sign_in_error,
         {760, 560},
         "body_view",
         nullptr,
         open_server_field},
        {"upload", [](MainWindow& w, Language lang) { sample_upload_tab(w, lang); }},
        // A primary button with the keyboard focus, and a user name as long as the field takes.
        {"upload-focus-long-name-760x560",
         [long_name](MainWindow& w, Language lang) {
             // The sample sets its own account text, so the long name has to be set after it.
             sample_upload_tab(w, lang);
             w.set_account_text(long_name);
         },
         {760, 560},
         nullptr,
         "choose_folder_button"},
        // The smallest window the program allows: the page scrolls instead of squeezing.
        {"upload-smallest", [](MainWindow& w, Language lang) { sample_upload_tab(w, lang); }, {760, 560}},
        {"settings",
         [](MainWindow& w, Language lang) {
             sample_upload_tab(w, lang);
             w.set_settings_parallel(3);
             w.set_settings_limit("2.5");
             // Picks index 1 during the English shots and 0 during the Vietnamese ones.
             w.set_settings_language(lang == kEnglish ? 1 : 0);
             w.set_settings_open(true);
         }},
        {"settings-focus-save",
         [](MainWindow& w, Language lang) {
             // Sets no values for the settings fields, which reset_state leaves alone, so it
             // relies on following the "settings" entry.
             sample_upload_tab(w, lang);
             w.set_settings_open(true);
         },
         {1040, 720},
         nullptr,
         "save_button"},
        {"delete-event",
         [](MainWindow& w, Language lang) {
             sample_upload_tab(w, lang);
             open_delete_dialog(w, lang);
         }},
        {"confirm",
         [](MainWindow& w, Language lang) {
             sample_upload_tab(w, lang);
             open_confirm_dialog(w, lang, TextKey::ev_regen_code_title, TextKey::ev_regen_code_text,
                                 kinds::confirm_regen_code);
         }},
        {"events-empty", [](MainWindow& w, Language lang) { sample_events_tab(w, lang, false); }},
        {"events-status",
         [](MainWindow& w, Language lang) {
             sample_events_tab(w, lang, false);
             // Undoes the right to create events that sample_events_tab has just given, and puts a
             // message in place of the empty status.
             w.events_global()->set_may_create_events(false);
             w.events_global()->set_events_status(text_of(lang, TextKey::ev_unavailable));
         }},
        {"events-list", [](MainWindow& w, Language lang) { sample_events_tab(w, lang, true); }},
        {"events-new",
         [](MainWindow& w, Language lang) {
             // Supplies the list on the left; the form's fields are then emptied one by one,
             // because reset_state does not touch them and they could hold the event of an earlier
             // shot.
             sample_events_tab(w, lang, true);
             EventsGlobal* e = w.events_global();
             e->set_org_names(new QStringListModel({"Run Club", "Swim Club"}, e));
             e->set_form_org_index(0);
             e->set_form_name("");
             e->set_form_date("");
             e->set_form_description("");
             e->set_form_visibility_index(2);
             e->set_form_error(text_of(lang, TextKey::ev_bad_name));
             e->set_may_edit_event(true);
             e->set_may_delete_event(false);
             // Replaces the mode_none set by sample_events_tab, after the fields and the error
             // text are ready.
             e->set_detail_mode(kinds::mode_new);
         }},
        {"events-edit", [](MainWindow& w, Language lang) { sample_open_event(w, lang, true); }},
        {"events-read-only", [](MainWindow& w, Language lang) { sample_open_event(w, lang, false); }},
        {"events-photos", [](MainWindow& w, Language lang) { sample_open_photos(w, lang); }, {1040, 900}},
        {"images-editor-none",
         [](MainWindow& w, Language lang) { sample_images(w, lang, true, false); },
         {1040, 1160}},
        {"images-editor",
         [](MainWindow& w, Language lang) { sample_images(w, lang, true, true); },
         {1040, 1160}},
        {"images-editor-busy",
         [](MainWindow& w, Language lang) {
             sample_images(w, lang, true, true);
             // Set after the sample, so the panel shows its images with the controls in their busy
             // state.
             w.events_global()->set_busy(true);
         },
         {1040, 1160}},
        {"images-viewer",
         [](MainWindow& w, Language lang) { sample_images(w, lang, false, true); },
         {1040, 1160}},
        {"images-viewer-none",
         [](MainWindow& w, Language lang) { sample_images(w, lang, false, false); },
         {1040, 1160}},
        {"delete-event-over-events",
         [](MainWindow& w, Language lang) {
             // The same dialog as in "delete-event", here over the open event, to show how it
             // covers a different page.
             sample_open_event(w, lang, true);
             open_delete_dialog(w, lang);
         }},
        {"confirm-over-events",
         [](MainWindow& w, Language lang) {
             sample_open_event(w, lang, true);
             open_confirm_dialog(w, lang, TextKey::ev_regen_pass_title, TextKey::ev_regen_pass_text,
                                 kinds::confirm_regen_passcode);
         }},
        {"events-share", [](MainWindow& w, Language lang) { sample_share(w, lang, kinds::tab_share, true); }},
        {"events-share-no-qr",
         [](MainWindow& w, Language lang) { sample_share(w, lang, kinds::tab_share, false); }},
        // Tall enough to show the code cards below the form's fields.
        {"events-codes",
         [](MainWindow& w, Language lang) { sample_share(w, lang, kinds::tab_details, false); },
         {1040, 1000}},
        // Each sub-tab of an open event at the smallest window and at a middle size.
        {"events-details-760x560",
         [](MainWindow& w, Language lang) { sample_sub_tab(w, lang, kinds::tab_details); },
         {760, 560}},
        {"events-photos-760x560",
         [](MainWindow& w, Language lang) { sample_sub_tab(w, lang, kinds::tab_photos); },
         {760, 560}},
        {"events-share-760x560",
         [](MainWindow& w, Language lang) { sample_sub_tab(w, lang, kinds::tab_share); },
         {760, 560}},
        {"events-details-760x560-end",
         [](MainWindow& w, Language lang) { sample_sub_tab(w, lang, kinds::tab_details); },
         {760, 560},
         "EventFormFields"},
        {"events-details-760x560-focus-save",
         [](MainWindow& w, Language lang) { sample_sub_tab(w, lang, kinds::tab_details); },
         {760, 560},
         nullptr,
         "primary_button"},
        {"events-share-760x560-end",
         [](MainWindow& w, Language lang) { sample_sub_tab(w, lang, kinds::tab_share); },
         {760, 560},
         "body_view"},
        {"events-details-900x700",
         [](MainWindow& w, Language lang) { sample_sub_tab(w, lang, kinds::tab_details); },
         {900, 700}},
        {"events-photos-900x700",
         [](MainWindow& w, Language lang) { sample_sub_tab(w, lang, kinds::tab_photos); },
         {900, 700}},
        {"events-share-900x700",
         [](MainWindow& w, Language lang) { sample_sub_tab(w, lang, kinds::tab_share); },
         {900, 700}},
    };
    // Counts problems instead of stopping at the first, so one bad screen does not cost the
    // remaining shots.
    int failures = 0;
    for (const char* theme : {"dark", "light"}) {
        for (Language lang : {kEnglish, kVietnamese}) {
            // Every screen is taken four times, once for each pair of theme and language.
            for (const Screen& s : screens) {
                reset_state(window);
                // Gives the window time to drop the previous page before the new one is filled in;
                // otherwise the two changes could merge and the old page might be kept with its
                // focus and scroll position.
                settle();
                window.set_theme_setting(theme);
                // Theme, texts and size are set before the page is made, so it is laid out once
                // under its final conditions.
                window.strings()->set_texts(translated_texts(lang));
                window.set_about_text(QString::fromStdString(trf(lang, TextKey::about, {APP_VERSION})));
                quick->resize(s.size);
                s.fill(window, lang);
                settle();
                // The page exists only after fill and settle, which is why this state cannot be
                // set inside fill.
                if (s.page) {
                    if (QQuickItem* page = shown_item(quick, QStringLiteral("SignInPage"))) {
                        s.page(page);
                        settle();
                    }
                }
                if (s.focused) {
                    if (QQuickItem* control = shown_item(quick, QString::fromLatin1(s.focused))) {
                        // The Tab reason matters: controls can tell keyboard focus from a mouse
                        // click by it and draw their focus ring only for the former.
                        control->forceActiveFocus(Qt::TabFocusReason);
                        settle();
                    } else {
                        // A renamed control would otherwise give a shot that looks plausible but
                        // lacks the focus, so it is reported and counted.
                        std::fprintf(stderr, "%s: no %s to focus\n", s.name, s.focused);
                        ++failures;
                    }
                }
                if (s.scrolled) {
                    // Bodies of earlier screens wait for their deletion, out of the window.
                    QQuickItem* body = nullptr;
                    for (QQuickItem* item :
                         quick->findChildren<QQuickItem*>(QString::fromLatin1(s.scrolled))) {
                        // The same test as in shown_item, to pick the body that belongs to the
                        // page now in the window.
                        if (item->window() == quick && item->isVisible()) body = item;
                    }
                    if (body) {
                        // The furthest scroll position is the content's height minus the visible
                        // height: 900 in a view of 500 gives 400.
                        const qreal end =
                            body->property("contentHeight").toReal() - body->property("height").toReal();
                        // Content shorter than the view gives a negative end; the limit of 0 keeps
                        // it at the top.
                        body->setProperty("contentY", std::max<qreal>(0, end));
                        settle();
                    } else {
                        std::fprintf(stderr, "%s: no %s to scroll\n", s.name, s.scrolled);
                        ++failures;
                    }
                }
                // Gives names such as screenshots/upload-dark-en.png. All four parts go in with a
                // single arg call, so a percent sign in the directory name is not taken for a
                // placeholder.
                const QString file = QStringLiteral("%1/%2-%3-%4.png")
                                         .arg(out, QString::fromLatin1(s.name), QString::fromLatin1(theme),
                                              lang == kEnglish ? QStringLiteral("en") : QStringLiteral("vi"));
                // Also counts a failed grab, since saving an empty image returns false just as an
                // unwritable file does.
                if (!quick->grabWindow().save(file)) {
                    std::fprintf(stderr, "could not save %s\n", qPrintable(file));
                    ++failures;
                }
            }
        }
    }
    std::printf("screenshots in %s\n", qPrintable(out));
    // Any counted problem makes the exit code 1, so a calling script notices it although the other
    // shots were written.
    return failures == 0 ? 0 : 1;
}
