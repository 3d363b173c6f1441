// The demo service program (scripts/run.sh --demo): the demo account signs in to it, its sample photos
// upload to it, and a data folder it leaves signed in starts signed in.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include "app_fixture.h"
#include "session/keychain.h"

namespace lro::test {
namespace {

using namespace std::chrono_literals;

class DemoServiceTest : public testing::Test {
  protected:
    ~DemoServiceTest() override {
        demo.terminate();
        if (!demo.waitForFinished(10000)) demo.kill();
        demo.waitForFinished(10000);
    }

    // Starts the program (the data folder is the harness's, through LRO_UPLOADER_DATA_DIR) and reads the
    // address it serves on; empty when it did not start.
    std::string start_demo(QStringList args) {
        demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        demo.start(QStringLiteral(LRO_DEMO_SERVICE), args);
        // Writing the sample photos and the keychain entry comes first; only a hung program takes this long.
        while (!demo.canReadLine()) {
            if (demo.state() == QProcess::NotRunning || !demo.waitForReadyRead(120000)) return {};
        }
        const QString line = QString::fromUtf8(demo.readLine()).trimmed();
        if (!line.startsWith(QStringLiteral("server "))) return {};
        return line.mid(7).toStdString();
    }

    std::unique_ptr<AppHarness> app = std::make_unique<AppHarness>();
    QProcess demo;
};

TEST_F(DemoServiceTest, TheDemoAccountSignsInAndTheSamplePhotosUpload) {
    const fs::path photos = app->data_dir() / "photos";
    const std::string server =
        start_demo({QStringLiteral("--photos"), QString::fromStdString(photos.string())});
    ASSERT_TRUE(server.starts_with("http://127.0.0.1:")) << server;

    app->sign_in(server, "demo", "demo");
    ASSERT_TRUE(app->wait_signed_in()) << app->window->login_message().toStdString();
    ASSERT_TRUE(qt_wait_until([&] { return app->window->upload_event_rows()->rowCount() == 3; }));

    app->chooser->folders = std::vector<fs::path>{photos};
    app->window->open_folder_dialog();
    ASSERT_TRUE(qt_wait_until([&] { return app->window->toast_text() == "40 file(s) added"; }))
        << app->window->toast_text().toStdString();
    ASSERT_TRUE(qt_wait_until([&] { return app->window->queue_detail() == "All files are uploaded"; }, 120s))
        << app->window->queue_detail().toStdString();
}

TEST_F(DemoServiceTest, ADataFolderItSignsInStartsSignedIn) {
    if (!secret_service_available()) {
        if (const char* v = std::getenv("LRO_REQUIRE_SECRET_SERVICE"); v && std::string(v) == "1") {
            FAIL() << "no Secret Service: run the tests under tests/with_secret_service.sh";
        }
        GTEST_SKIP() << "needs a Secret Service: run under tests/with_secret_service.sh";
    }
    const std::string server = start_demo({QStringLiteral("--sign-in")});
    ASSERT_TRUE(server.starts_with("http://127.0.0.1:")) << server;

    app->restart_with_restore();
    ASSERT_TRUE(app->wait_signed_in()) << app->window->login_message().toStdString();
    EXPECT_EQ(app->state->settings.settings_snapshot().server, server);
    ASSERT_TRUE(qt_wait_until([&] { return app->window->upload_event_rows()->rowCount() == 3; }));
    store_keychain_entry(app->keychain(), server, "demo", std::nullopt);
}

}  // namespace
}  // namespace lro::test
