// The singletons of "Lumaro.Core" are the application's own objects: QML never makes copies of its
// own, in any engine, and never takes the objects over.
#include <gtest/gtest.h>
#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <functional>
#include <memory>
#include <string>

#include "window/events_global.h"
#include "window/main_window.h"
#include "window/qml_instances.h"
#include "window/strings_record.h"
#include "window/system_color_scheme.h"

namespace lro {
namespace {

// The expected object comes from a function because the window and the scheme are made inside the
// test, after the parameters are listed.
struct Singleton {
    const char* name;  // as QML names it
    std::function<QObject*(MainWindow&, SystemColorScheme&)> object;
};

class QmlInstances : public ::testing::TestWithParam<Singleton> {};

TEST_P(QmlInstances, QmlSeesTheApplicationsOwnObject) {
    MainWindow window(nullptr);
    SystemColorScheme scheme(nullptr);
    // Must come before an engine first asks for a singleton, which happens when the component
    // below is created.
    set_qml_instances(&window, &scheme);
    QObject* expected = GetParam().object(window, scheme);
    // Each engine asks for the singleton anew.
    for (int engine_number = 0; engine_number < 2; ++engine_number) {
        // An engine keeps its own singleton instances, so a copy made by QML would differ from the
        // expected object. The engine dies at the end of each round, and the second round also
        // shows that the object outlived it.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(
            QStringLiteral("import QtQml\nimport Lumaro.Core\nQtObject { property QtObject seen: %1 }")
                .arg(QLatin1String(GetParam().name))
                .toUtf8(),
            QUrl(QStringLiteral("qrc:/qml_instances_test.qml")));
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        EXPECT_EQ(root->property("seen").value<QObject*>(), expected);
        // With JavaScript ownership the engine could delete the object, though the window and the
        // scheme live on the stack.
        EXPECT_EQ(QJSEngine::objectOwnership(expected), QJSEngine::CppOwnership);
    }
    // Both objects end with this scope, so the pointers to them are cleared first.
    set_qml_instances(nullptr, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    LumaroCore, QmlInstances,
    testing::Values(
        Singleton{"App", [](MainWindow& w, SystemColorScheme&) -> QObject* { return &w; }},
        Singleton{"EventsGlobal",
                  [](MainWindow& w, SystemColorScheme&) -> QObject* { return w.events_global(); }},
        Singleton{"Strings", [](MainWindow& w, SystemColorScheme&) -> QObject* { return w.strings(); }},
        Singleton{"SystemScheme", [](MainWindow&, SystemColorScheme& s) -> QObject* { return &s; }}),
    [](const testing::TestParamInfo<Singleton>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lro
