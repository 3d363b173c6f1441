#pragma once
// Linked into a start-up probe: at the first frame any Qt Quick window has drawn, writes "frame" to
// stdout and ends the process at once, so whoever started it can time process start to first frame.

#include <unistd.h>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QQuickWindow>
#include <cstdio>

namespace lro::bench {

class FirstFrameProbe : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Expose) {
            if (auto* window = qobject_cast<QQuickWindow*>(watched);
                window && !window->property("lroProbed").toBool()) {
                window->setProperty("lroProbed", true);
                // The renderer may emit from its own thread: report from there, directly.
                QObject::connect(window, &QQuickWindow::frameSwapped, window, &report, Qt::DirectConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    static void report() {
        static const char line[] = "frame\n";
        (void)!write(STDOUT_FILENO, line, sizeof line - 1);
        _exit(0);
    }
};

// Installed as soon as the application object exists.
inline void install_first_frame_probe() {
    QCoreApplication::instance()->installEventFilter(new FirstFrameProbe(QCoreApplication::instance()));
}

}  // namespace lro::bench

// The macro names a function at global scope.
static void lro_install_first_frame_probe() {
    lro::bench::install_first_frame_probe();
}
Q_COREAPP_STARTUP_FUNCTION(lro_install_first_frame_probe)
