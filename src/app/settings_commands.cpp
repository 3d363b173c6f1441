// The settings dialog (parallel uploads, speed limit, language) and the language switch.
#include "app/settings_commands.h"

#include <QPointer>
#include <algorithm>

#include "config/app_config.h"
#include "session/account_events.h"
#include "text/formatting.h"
#include "text/qt_text.h"
#include "upload/queue_session.h"
#include "window/main_window.h"
#include "window/strings_record.h"

namespace lro {

// The parallel count and the limit come from one snapshot, so they belong together. The dialog
// opens last, once its fields no longer hold what an abandoned edit left there.
void open_settings(MainWindow& window, const SettingsStore& settings) {
    const Settings s = settings.settings_snapshot();
    // Compared as 64-bit values before the cast, so a stored 5000000000 shows as
    // MAX_PARALLEL_UPLOADS, not as a wrapped int.
    window.set_settings_parallel(
        static_cast<int>(std::min<std::uint64_t>(s.concurrency, MAX_PARALLEL_UPLOADS)));
    window.set_settings_limit(qs(format_limit_mbps(s.limit_kbps)));
    // Row 0 is Vietnamese and row 1 English; apply_settings reads the rows back by the same rule.
    window.set_settings_language(settings.current_language() == kEnglish ? 1 : 0);
    window.set_settings_error(QString());
    window.set_settings_open(true);
}

void apply_settings(MainWindow& window, const std::shared_ptr<AppState>& state,
                    const std::shared_ptr<UploadState>& upload) {
    // Parsed before anything is changed: a limit that does not parse leaves the settings and the
    // queue as they were, and the dialog open with the error.
    const auto limit_kbps = parse_limit_mbps(window.settings_limit().toStdString());
    if (!limit_kbps) {
        window.set_settings_error(qtr(state->settings.current_language(), TextKey::bad_limit));
        return;
    }
    const int language_row = window.settings_language();
    const std::uint64_t concurrency =
        static_cast<std::uint64_t>(std::clamp(window.settings_parallel(), 1, MAX_PARALLEL_UPLOADS));
    state->settings.update_settings([&](Settings& s) {
        s.concurrency = concurrency;
        s.limit_kbps = *limit_kbps;
        s.lang = language_row == 0 ? "vi" : "en";
    });
    state->settings.save_settings();
    // The numbers are captured by value, so the command does not depend on this function's locals,
    // whenever it runs.
    state->session.run_queue_command([concurrency, limit = *limit_kbps](UploadQueue& queue) {
        queue.set_concurrency(static_cast<unsigned>(concurrency));
        queue.set_speed_limit(queue_limit(limit));
    });
    window.set_settings_open(false);
    const Language chosen = language_row == 0 ? kVietnamese : kEnglish;
    if (chosen != state->settings.current_language()) apply_translations(window, state, upload, chosen);
}

void toggle_language(MainWindow& window, const std::shared_ptr<AppState>& state,
                     const std::shared_ptr<UploadState>& upload) {
    // Read once before the update, so the saved code and the texts shown switch from the same
    // language.
    const Language current = state->settings.current_language();
    state->settings.update_settings([&](Settings& s) { s.lang = current == kVietnamese ? "en" : "vi"; });
    state->settings.save_settings();
    apply_translations(window, state, upload, current == kVietnamese ? kEnglish : kVietnamese);
}

void install_settings_failure_toast(MainWindow& window, const std::shared_ptr<SettingsStore>& settings,
                                    const std::shared_ptr<ToastTimer>& toast) {
    // The sink goes to the store's own saver, so it holds the store weakly rather than keeping it
    // alive. If the window, the store or the toast timer is gone when a write fails, the message
    // is dropped.
    QPointer<MainWindow> weak_window(&window);
    std::weak_ptr<SettingsStore> weak_settings = settings;
    std::weak_ptr<ToastTimer> weak_toast = toast;
    settings->settings_saver().set_failure_sink(
        [weak_window, weak_settings, weak_toast](const std::string& reason) {
            MainWindow* w = weak_window.data();
            auto s = weak_settings.lock();
            auto t = weak_toast.lock();
            if (!w || !s || !t) return;
            // The language is read when the failure arrives, so the toast follows a switch made
            // since installation.
            show_toast(t, *w, settings_not_saved_text(s->current_language(), reason));
        });
}

std::string settings_not_saved_text(Language lang, const std::string& reason) {
    if (lang == kEnglish) return "The settings could not be saved: " + reason;
    return "Không thể lưu cài đặt: " + reason;
}

void apply_translations(MainWindow& window, const std::shared_ptr<AppState>& state,
                        const std::shared_ptr<UploadState>& upload, Language lang) {
    // Set before the texts are rewritten, so code that asks the store meanwhile gets the new
    // language. Nothing is saved here: apply_settings and toggle_language save before they call.
    state->settings.set_language(lang);
    window.strings()->set_texts(translated_texts(lang));
    window.set_about_text(qs(trf(lang, TextKey::about, {APP_VERSION})));
    show_plan(window, state->session, *upload, lang);
    // Without a current queue there are no rows to redraw.
    if (auto queue = state->session.current_queue()) {
        refresh_queue_view(state, upload, QPointer<MainWindow>(&window), queue->snapshot_queue(),
                           current_session(session_of(state)));
    }
}

}  // namespace lro
