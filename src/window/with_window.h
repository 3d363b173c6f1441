#pragma once
// Handlers that reach the main window only while it exists.
#include <QPointer>
#include <utility>
#include "window/main_window.h"

namespace lro {

// A handler that runs f with the window while it exists, and does nothing once it is gone.
template <class F>
auto with_window(MainWindow& window, F f) {
    return [w = QPointer<MainWindow>(&window), f](auto&&... args) {
        if (MainWindow* live = w.data()) f(*live, std::forward<decltype(args)>(args)...);
    };
}

}  // namespace lro
