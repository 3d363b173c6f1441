#include "window/toast.h"

#include "text/translations.h"
#include "window/main_window.h"

namespace lro {

std::string error_message(const ApiError& error, Language lang) {
    if (error.is(ApiError::Kind::SignedOut)) return std::string(tr(lang, TextKey::signed_out));
    return display_api_error(error);
}

ToastTimer::ToastTimer() {
    timer_.setSingleShot(true);
    timer_.setInterval(kToastMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (window_) window_->set_toast_text(QString());
    });
}

void ToastTimer::start(QPointer<MainWindow> window) {
    // Restarting replaces the pending action: the countdown starts again from now.
    window_ = std::move(window);
    timer_.start();
}

void show_toast(const std::shared_ptr<ToastTimer>& timer, MainWindow& window, const std::string& text) {
    window.set_toast_text(QString::fromStdString(text));
    if (timer) timer->start(QPointer<MainWindow>(&window));
}

}  // namespace lro
