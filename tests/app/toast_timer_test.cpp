// The toast's timer when its last holder lets go of it on a worker thread (a dropped completion).
#include <gtest/gtest.h>

#include <QStringList>
#include <mutex>
#include <thread>

#include "app_fixture.h"

namespace lro::test {
namespace {

std::mutex g_messages_mutex;
QStringList g_messages;

void record_message(QtMsgType, const QMessageLogContext&, const QString& text) {
    std::lock_guard lock(g_messages_mutex);
    g_messages << text;
}

TEST(ToastTimer, LetGoOnAWorkerThreadItStopsOnItsOwnThreadWithoutFiring) {
    AppHarness app;
    auto timer = std::make_shared<ToastTimer>();
    show_toast(timer, *app.window, "Saved");
    const QtMessageHandler previous = qInstallMessageHandler(record_message);
    std::thread([t = std::move(timer)]() mutable { t.reset(); }).join();
    // Past the toast's time: a timer left running after its owner was freed would fire into freed memory.
    qt_spin(std::chrono::milliseconds(kToastMs + 300));
    qInstallMessageHandler(previous);
    EXPECT_EQ(app.window->toast_text(), "Saved");
    std::lock_guard lock(g_messages_mutex);
    EXPECT_TRUE(g_messages.filter("another thread").isEmpty()) << g_messages.join('\n').toStdString();
}

}  // namespace
}  // namespace lro::test
