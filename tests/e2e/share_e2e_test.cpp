// The share tab of an open event in the real window under Xvfb: the passcode reaches the system
// clipboard as another program reads it, a link goes to the system's opener, and the QR code is saved
// as PNG and SVG where the save panel points. Throughout, the UI thread answers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QBuffer>
#include <QImage>
#include <QQuickItem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "../app/encoded_image.h"
#include "window/events_global.h"
#include "window_fixture.h"

namespace lro::test {
namespace {

using nlohmann::json;

constexpr const char* kShortLink = "https://lumaro.example/c/K7Q2MX";
constexpr const char* kEventLink = "https://lumaro.example/event/spring-run";
constexpr const char* kCode = "K7Q2MX";
constexpr const char* kPasscode = "river-42";

std::string png_bytes() {
    return solid_image_file(48, 48, Qt::black, "PNG");
}

// The system's opener is the first xdg-open on PATH: this one writes its argument to a file.
class ShareWindowTest : public WindowTest {
  protected:
    void before_start() override {
        const fs::path bin = data_dir / "bin";
        fs::create_directories(bin);
        opened_file = data_dir / "opened.txt";
        const fs::path opener = bin / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened_file.string() << "'\n";
        ::chmod(opener.c_str(), 0755);
        const char* path = std::getenv("PATH");
        saved_path = path ? path : "";
        ::setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);

        json event = event_json("spring-run", "Spring Run", "club");
        event["event_code"] = kCode;
        event["access_code"] = kPasscode;
        event["share_url"] = kShortLink;
        event["event_url"] = kEventLink;
        service.set_events(json::array({event}));
        service.events().set_qr_bytes(png_bytes());
    }
    void TearDown() override {
        WindowTest::TearDown();
        ::setenv("PATH", saved_path.c_str(), 1);
    }

    // What another program reads from the clipboard; the window serves it meanwhile. Started without
    // copying this process's memory map, which would hold up the UI thread being measured.
    std::string clipboard_text() {
        int out[2];
        if (::pipe(out) != 0) return "(no pipe)";
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        ::posix_spawn_file_actions_addclose(&actions, out[0]);
        ::posix_spawn_file_actions_addclose(&actions, out[1]);
        char* argv[] = {const_cast<char*>("xclip"), const_cast<char*>("-o"), const_cast<char*>("-selection"),
                        const_cast<char*>("clipboard"), nullptr};
        pid_t pid = 0;
        const int spawned = ::posix_spawnp(&pid, "xclip", &actions, nullptr, argv, environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string text;
        if (spawned == 0) {
            ::fcntl(out[0], F_SETFL, O_NONBLOCK);
            EXPECT_TRUE(qt_wait_until(
                [&] {
                    char buf[256];
                    ssize_t n = 0;
                    while ((n = ::read(out[0], buf, sizeof buf)) > 0)
                        text.append(buf, static_cast<std::size_t>(n));
                    return n == 0;
                },
                10s));
            ::waitpid(pid, nullptr, 0);
        }
        ::close(out[0]);
        return spawned == 0 ? text : "(xclip could not start)";
    }

    void click_in(const char* parent, const char* name) {
        QQuickItem* target = nullptr;
        ASSERT_TRUE(qt_wait_until([&] {
            QQuickItem* p = item(parent);
            target = p ? find_visual(p, QString::fromLatin1(name)) : nullptr;
            return target && target->width() > 0;
        })) << parent
            << "/" << name;
        click_at(target);
    }

    fs::path opened_file;
    std::string saved_path;
};

TEST_F(ShareWindowTest, OpenALinkCopyThePasscodeAndSaveTheQrCode) {
    Responsiveness ui;
    ASSERT_NO_FATAL_FAILURE(sign_in_by_typing());
    click("tab_events_button");
    click("EventListRow");
    click("share_tab");
    ASSERT_TRUE(qt_wait_until([&] { return item("SharePanel") != nullptr; }));
    EventsGlobal& g = *window().events_global();
    // Opening the event shows its codes and links as the record that the fake serves gives them.
    ASSERT_TRUE(qt_wait_until([&] {
        return g.share_code() == kCode && g.share_passcode() == kPasscode &&
               g.share_short_link() == kShortLink && g.share_event_link() == kEventLink;
    })) << g.share_code().toStdString()
        << " " << g.share_passcode().toStdString() << " " << g.share_short_link().toStdString() << " "
        << g.share_event_link().toStdString();
    ASSERT_TRUE(qt_wait_until([&] { return g.qr_ready(); })) << "the QR code shows";
    ASSERT_TRUE(item("QrImage"));

    // The event link goes to the opener, exactly as the service gave it.
    click_in("event_link_row", "OpenLinkButton");
    ASSERT_TRUE(qt_wait_until([&] { return fs::exists(opened_file) && !slurp(opened_file).empty(); }, 10s));
    EXPECT_EQ(slurp(opened_file), kEventLink);

    // The passcode is copied from the form's passcode area.
    click("details_tab");
    click("copy_passcode_button");
    EXPECT_EQ(clipboard_text(), kPasscode);

    // Both formats are written where the save panel points, with the bytes the service served.
    click("share_tab");
    const struct {
        const char* button;
        const char* file;
        std::string bytes;
    } saves[] = {
        {"save_png_button", "qr.png", png_bytes()},
        {"save_svg_button", "qr.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 8 8\"/>"},
    };
    for (const auto& s : saves) {
        SCOPED_TRACE(s.button);
        service.events().set_qr_bytes(s.bytes);
        chooser->save_path = data_dir / s.file;
        click(s.button);
        EXPECT_TRUE(qt_wait_until(
            [&] { return fs::exists(data_dir / s.file) && slurp(data_dir / s.file) == s.bytes; }, 10s));
    }
    EXPECT_EQ(chooser->last_proposed_name.substr(chooser->last_proposed_name.size() - 4), ".svg");

    std::printf("slowest answer of the UI thread: %lld ms\n", static_cast<long long>(ui.worst().count()));
    EXPECT_LT(ui.worst(), kUiAnswerBound) << "the UI thread was held";
}

}  // namespace
}  // namespace lro::test
