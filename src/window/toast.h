#pragma once
// Messages for the user: error texts and the toast of the main window.
#include <QPointer>
#include <QTimer>
#include <memory>
#include <string>
#include "lro/util/api_error.h"
#include "text/language.h"

namespace lro {

class MainWindow;

// The text shown for an error: the text of "signed_out" for a lost sign-in, of "unusable_name" for a
// name that cannot be a path segment, the table's words for a local failure it has words for, else the
// error's own text.
std::string error_message(const ApiError& error, Language lang);

// The one single-shot timer of the window that clears the toast 4.2 s after the last toast.
class ToastTimer {
  public:
    ToastTimer();
    // The last holder may be a completion dropped on a worker thread: the timer is then deleted later
    // on its own thread, where it stops.
    ~ToastTimer();
    ToastTimer(const ToastTimer&) = delete;
    ToastTimer& operator=(const ToastTimer&) = delete;
    void start(QPointer<MainWindow> window);
    bool active() const { return timer_->isActive(); }

  private:
    QTimer* timer_;
    // Shared with the timer's action, which may run after this object is gone.
    std::shared_ptr<QPointer<MainWindow>> window_ = std::make_shared<QPointer<MainWindow>>();
};

inline constexpr int kToastMs = 4200;

void show_toast(const std::shared_ptr<ToastTimer>& timer, MainWindow& window, const std::string& text);
// Shows text in the toast below what it shows already, so that a message told a moment before is not
// replaced.
void add_to_toast(const std::shared_ptr<ToastTimer>& timer, MainWindow& window, const std::string& text);

}  // namespace lro
