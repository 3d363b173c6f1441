/*
 * Hands the QML engine the C++ objects its singletons stand for. set_qml_instances stores the
 * window and the colour scheme, and each create() returns one of them, or an object reached
 * through the window, marked as C++-owned.
 */
#include "window/qml_instances.h"

#include <QJSEngine>
#include <QPointer>

#include "window/events_global.h"
#include "window/main_window.h"
#include "window/strings_record.h"
#include "window/system_color_scheme.h"

namespace lro {

namespace {

// A QPointer goes null when its object is destroyed, so a later create() returns null and not a
// dangling pointer.
QPointer<MainWindow> g_window;
QPointer<SystemColorScheme> g_scheme;

// QML must never delete an object that C++ made and still uses.
template <class T>
T* cpp_owned(T* object) {
    if (object) QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

}  // namespace

void set_qml_instances(MainWindow* window, SystemColorScheme* scheme) {
    g_window = window;
    g_scheme = scheme;
}

MainWindow* MainWindow::create(QQmlEngine*, QJSEngine*) {
    return cpp_owned(g_window.data());
}

EventsGlobal* EventsGlobal::create(QQmlEngine*, QJSEngine*) {
    return cpp_owned(g_window ? g_window->events_global() : nullptr);
}

Strings* Strings::create(QQmlEngine*, QJSEngine*) {
    return cpp_owned(g_window ? g_window->strings() : nullptr);
}

SystemColorScheme* SystemColorScheme::create(QQmlEngine*, QJSEngine*) {
    return cpp_owned(g_scheme.data());
}

}  // namespace lro
