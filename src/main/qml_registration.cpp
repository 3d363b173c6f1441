#include "qml_registration.h"

#include "events_global.h"
#include "main_window.h"
#include "strings_record.h"
#include "system_color_scheme.h"

namespace lro {

void register_qml_objects(MainWindow* window, SystemColorScheme* scheme) {
    // Registered as instances: C++ and QML share the very same objects.
    qmlRegisterSingletonInstance("Lumaro.Core", 1, 0, "App", window);
    qmlRegisterSingletonInstance("Lumaro.Core", 1, 0, "EventsGlobal", window->events_global());
    qmlRegisterSingletonInstance("Lumaro.Core", 1, 0, "Strings", window->strings());
    qmlRegisterSingletonInstance("Lumaro.Core", 1, 0, "SystemScheme", scheme);
}

}  // namespace lro
