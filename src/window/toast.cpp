/*
 * Turns errors into text for the user and shows messages in the window that clear themselves.
 * show_toast sets the text and starts the ToastTimer, whose timeout empties it again; add_to_toast
 * goes through show_toast too, so an added line restarts the countdown for the whole text.
 */
#include "window/toast.h"

#include <QThread>

#include "text/translations.h"
#include "window/main_window.h"

namespace lro {

std::string error_message(const ApiError& error, Language lang) {
    // These two kinds are settled before the local reason is looked at; an error that matches no
    // case ends in display_api_error.
    if (error.is(ApiError::Kind::SignedOut)) return std::string(tr(lang, TextKey::signed_out));
    if (error.is(ApiError::Kind::UnusableName)) return trf(lang, TextKey::unusable_name, {error.text()});
    switch (error.local_reason()) {
        case ApiError::LocalReason::not_a_regular_file:
            return trf(lang, TextKey::file_not_regular, {error.subject()});
        case ApiError::LocalReason::file_too_large:
            return trf(lang, TextKey::file_too_large, {error.subject(), std::to_string(error.limit_mb())});
        case ApiError::LocalReason::task_failed:
            return std::string(tr(lang, TextKey::task_failed));
        case ApiError::LocalReason::queue_ids_used_up:
            return std::string(tr(lang, TextKey::queue_ids_used_up));
        case ApiError::LocalReason::other:
            break;
    }
    return display_api_error(error);
}

ToastTimer::ToastTimer() : timer_(new QTimer) {
    timer_->setSingleShot(true);
    timer_->setInterval(kToastMs);
    // The callback holds its own copy of window_ and reads through it, so it reaches the window
    // start() stored last, and does nothing once that window is destroyed.
    QObject::connect(timer_, &QTimer::timeout, [window = window_] {
        if (*window) (*window)->set_toast_text(QString());
    });
}

ToastTimer::~ToastTimer() {
    // A QTimer must be stopped on its own thread, so from elsewhere the deletion is queued to that
    // thread's event loop.
    if (timer_->thread() == QThread::currentThread()) {
        delete timer_;
    } else {
        QTimer* timer = timer_;
        QMetaObject::invokeMethod(
            timer, [timer] { delete timer; }, Qt::QueuedConnection);
    }
}

void ToastTimer::start(QPointer<MainWindow> window) {
    // Restarting replaces the pending action: the countdown starts again from now.
    *window_ = std::move(window);
    timer_->start();
}

void show_toast(const std::shared_ptr<ToastTimer>& timer, MainWindow& window, const std::string& text) {
    window.set_toast_text(QString::fromStdString(text));
    if (timer) timer->start(QPointer<MainWindow>(&window));
}

void add_to_toast(const std::shared_ptr<ToastTimer>& timer, MainWindow& window, const std::string& text) {
    const std::string shown = window.toast_text().toStdString();
    show_toast(timer, window, shown.empty() ? text : shown + "\n" + text);
}

}  // namespace lro
