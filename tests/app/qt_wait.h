#pragma once
// Waiting in tests while the Qt event loop runs (posted closures, timers).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <chrono>
#include <functional>

namespace lro::test {

// Processes events until pred holds or the time-out passes; returns pred's last value.
inline bool qt_wait_until(const std::function<bool()>& pred,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > timeout.count()) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Processes events for a while (for checks that something does not happen).
inline void qt_spin(std::chrono::milliseconds d) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < d.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

}  // namespace lro::test
