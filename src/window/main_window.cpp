/*
 * Creates the events global and strings as children, deleted with the window.
 */
#include "window/main_window.h"

namespace lro {

MainWindow::MainWindow(QObject* parent)
    : QObject(parent), events_global_(new EventsGlobal(this)), strings_(new Strings(this)) {}

}  // namespace lro
