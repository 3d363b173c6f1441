#pragma once
// The real program's window under Xvfb, started as the program starts it against the fake service,
// with what a test needs to drive it like a user: find items by name, click, type, drop files.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "../app/app_fixture.h"
#include "../app/slow_keychain.h"
#include "app/startup.h"
#include "config/app_config.h"

#include "responsiveness.h"

namespace lro::test {

class WindowTest : public testing::Test {
  protected:
    void SetUp() override {
        prepare();
        launch(keychain);
    }

    // A data folder of its own and the test account on the fake service.
    void prepare() {
        data_dir = fs::temp_directory_path() / ("lro-e2e-" + std::to_string(::getpid()));
        fs::remove_all(data_dir);
        fs::create_directories(data_dir / "photos");
        ::setenv("LRO_UPLOADER_DATA_DIR", data_dir.c_str(), 1);
        add_club_account(service, "secret", {{"unlimited", false}, {"credits", 1000}, {"used", 10}});
    }

    // Starts the program's window as the program does, and waits until it is on screen.
    void launch(std::shared_ptr<KeychainStore> store) {
        before_start();
        AppEnv env;
        env.runtime = &runtime;
        env.keychain = std::move(store);
        env.chooser = chooser;
        const auto started = std::chrono::steady_clock::now();
        app = start_app(std::move(env));
        start_took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->platform_window));
    }

    // What a test leaves in the data folder before the program starts.
    virtual void before_start() {}

    void TearDown() override {
        if (app) stop_app(std::move(app));
        runtime.shutdown();
        fs::remove_all(data_dir);
    }

    // The first item of that name in the visual tree (as a user sees it), depth first.
    static QQuickItem* find_visual(QQuickItem* from, const QString& name) {
        if (!from) return nullptr;
        if (from->objectName() == name && from->isVisible()) return from;
        for (QQuickItem* child : from->childItems()) {
            if (QQuickItem* found = find_visual(child, name)) return found;
        }
        return nullptr;
    }
    QQuickItem* item(const char* name) {
        return find_visual(app->platform_window->contentItem(), QString::fromLatin1(name));
    }
    // Every visible item of that name, in visual-tree order.
    static void find_all(QQuickItem* from, const QString& name, std::vector<QQuickItem*>& out) {
        if (!from || !from->isVisible()) return;
        if (from->objectName() == name && from->width() > 0) out.push_back(from);
        for (QQuickItem* child : from->childItems()) find_all(child, name, out);
    }
    void click_at(QQuickItem* target) {
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(app->platform_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    // Waits for a visible item with that name, then clicks its centre.
    void click(const char* name) {
        QQuickItem* target = nullptr;
        ASSERT_TRUE(qt_wait_until([&] {
            target = item(name);
            return target && target->isVisible() && target->width() > 0;
        })) << name;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(app->platform_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    void type_into(const char* name, const QString& text) {
        click(name);
        // The click places the caret; focus it explicitly too, since synthetic clicks on an inactive
        // Xvfb window do not always move keyboard focus.
        QMetaObject::invokeMethod(item(name), "focusField");
        for (const QChar c : text) QTest::keyClick(app->platform_window, c.toLatin1());
    }

    void drop_folder(const fs::path& folder) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder.string()))});
        const QPoint at(300, 300);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(app->platform_window, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(app->platform_window, &drop);
    }

    // Signs in by typing, as a user does: the server in the advanced field, then user name and
    // password, then Return; waits for the signed-in page.
    void sign_in_by_typing() {
        click("advanced_toggle");
        type_into("server_input", QString::fromStdString(service.base_url()));
        type_into("username_field", "ana");
        type_into("password_field", "secret");
        QTest::keyClick(app->platform_window, Qt::Key_Return);
        ASSERT_TRUE(qt_wait_until([&] { return window().screen() == "app"; }))
            << "server '" << window().login_server().toStdString() << "' user '"
            << window().login_username().toStdString() << "' password '"
            << window().login_password().toStdString() << "' message '"
            << window().login_message().toStdString() << "'";
        // The queue file is read after the sign-in.
        ASSERT_TRUE(qt_wait_until([&] { return app->state->session.current_queue() != nullptr; }));
    }

    MainWindow& window() { return *app->window; }

    FakeService service;
    Runtime runtime{4};
    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
    std::unique_ptr<RunningApp> app;
    std::chrono::milliseconds start_took{0};
    fs::path data_dir;
};

}  // namespace lro::test
