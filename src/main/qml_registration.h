#pragma once
// Makes the window's C++ objects known to the QML screens, as the singletons of "Lumaro.Core":
// App (MainWindow), EventsGlobal, Strings and SystemScheme.
#include <QQmlEngine>

namespace lro {

class MainWindow;
class SystemColorScheme;

void register_qml_objects(MainWindow* window, SystemColorScheme* scheme);

}  // namespace lro
