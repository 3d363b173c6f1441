#pragma once
// A view of the events screens (a QML snippet that imports Lumaro) in a window of its own, against the
// real window objects with no handler installed: a test sets EventsGlobal and looks at the items or at
// what assistive tools see.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <functional>
#include <memory>

#include "window/bundled_images.h"
#include "window/events_global.h"
#include "window/main_window.h"
#include "window/qml_instances.h"
#include "window/system_color_scheme.h"

namespace lro::test {

class EventsScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { set_qml_instances(&window_objects_, &scheme_); }

    void TearDown() override { view_.reset(); }

    // Builds the snippet at this size and shows it; the view is laid out once this returns.
    void show(const char* qml, QSize size) {
        engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
        install_bundled_images(engine_);
        QQmlComponent component(&engine_);
        component.setData(qml, QUrl(QStringLiteral("qrc:/events_screen_test.qml")));
        view_.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(view_) << component.errorString().toStdString();
        view_->setSize(size);
        view_->setParentItem(window_.contentItem());
        window_.resize(size);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        settle();
    }

    // Lets bindings, layouts and Loaders catch up.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(10);
        }
    }

    QQuickItem* named(const char* name) const {
        return view_ ? view_->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
    }

    // Every accessible node an assistive tool reaches from the window, depth first.
    void each_node(const std::function<void(QAccessibleInterface*)>& visit) {
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* iface) {
            visit(iface);
            for (int i = 0; i < iface->childCount(); ++i)
                if (QAccessibleInterface* child = iface->child(i)) walk(child);
        };
        if (QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window_)) walk(root);
    }

    EventsGlobal& events() { return *window_objects_.events_global(); }

    MainWindow window_objects_{nullptr};
    SystemColorScheme scheme_{nullptr};
    QQmlEngine engine_;
    QQuickWindow window_;
    std::unique_ptr<QQuickItem> view_;
};

}  // namespace lro::test
