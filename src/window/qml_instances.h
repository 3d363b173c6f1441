#pragma once
// The objects the QML singletons of "Lumaro.Core" stand for: App (MainWindow), EventsGlobal, Strings
// and SystemScheme. Set before QML loads, so that C++ and QML share the very same objects.

namespace lro {

class MainWindow;
class SystemColorScheme;

// The window's own EventsGlobal and Strings go with it. UI thread only.
void set_qml_instances(MainWindow* window, SystemColorScheme* scheme);

}  // namespace lro
