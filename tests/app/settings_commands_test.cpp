// The settings dialog's commands and the language switch, through the window's callbacks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app_fixture.h"
#include "config/app_config.h"
#include "window/strings_record.h"

namespace lro::test {
namespace {

class SettingsCommandsTest : public testing::Test {
  protected:
    // The limit has to be stored before the dialog opens, because opening is what copies the
    // settings into the fields.
    void open_with(std::uint64_t limit_kbps) {
        app.state->settings.update_settings([&](Settings& s) { s.limit_kbps = limit_kbps; });
        app.window->open_settings();
    }

    // The account must exist in the fake service before the sign-in is tried against it.
    void sign_in() {
        service.add_user("ana", "pw", {{"id", "u1"}, {"username", "ana"}, {"role", "member"}});
        app.sign_in(service.base_url(), "ana", "pw");
        ASSERT_TRUE(app.wait_signed_in());
    }

    // Members are destroyed in reverse order, so the service outlives the app that talks to it.
    FakeService service;
    AppHarness app;
};

TEST_F(SettingsCommandsTest, OpeningFillsTheDialogFromTheStoredSettings) {
    struct Case {
        std::uint64_t kbps;
        const char* shown;
    };
    // Stored kbit/s are shown as Mbit/s without trailing zeros: 1500 / 1000 gives "1.5", and 1
    // gives "0.001".
    for (const Case& c : {Case{1500, "1.5"}, Case{0, "0"}, Case{10000, "10"}, Case{1, "0.001"}}) {
        // A message left from an earlier attempt, which opening has to clear.
        app.window->set_settings_error("old");
        open_with(c.kbps);
        EXPECT_EQ(app.window->settings_limit(), c.shown);
        EXPECT_TRUE(app.window->settings_error().isEmpty());
        EXPECT_TRUE(app.window->settings_open());
        EXPECT_EQ(app.window->settings_parallel(), 3);
        EXPECT_EQ(app.window->settings_language(), 1);  // English is the second entry
    }
}

// The comma is read as a decimal mark and the outer spaces are dropped, so " 2,5 " is 2.5 Mbit/s,
// stored as 2500 kbit/s. The 9 parallel uploads are clamped to 6, in the file and in the running
// queue alike.
TEST_F(SettingsCommandsTest, SavingStoresClampsAndAppliesToTheOpenQueue) {
    sign_in();
    app.window->open_settings();
    app.window->set_settings_limit(" 2,5 ");
    app.window->set_settings_parallel(9);
    app.window->apply_settings();
    EXPECT_FALSE(app.window->settings_open());
    ASSERT_TRUE(app.settle());
    const Settings saved = read_settings();
    EXPECT_EQ(saved.limit_kbps, 2500u);
    EXPECT_EQ(saved.concurrency, 6u);
    EXPECT_EQ(saved.lang, "en");
    const QueueSnapshot snapshot = app.state->session.current_queue()->snapshot_queue();
    EXPECT_EQ(snapshot.concurrency, 6u);
    // Kilobits to bytes: 2500 * 1000 / 8 = 312500 per second.
    EXPECT_EQ(snapshot.limit, 2500u * 1000 / 8);  // the queue's whole limit, shared by what runs
}

// A comma is not a thousands separator, so "1,234.5" is refused although "2,5" is accepted. "inf",
// "NaN" and "1e5" are forms that the C library's number parsing would take, but the field does
// not.
TEST_F(SettingsCommandsTest, ARefusedLimitKeepsTheDialogOpenAndStoresNothing) {
    const Settings before = app.state->settings.settings_snapshot();
    for (const char* typed : {"abc", "1.2.3", "1,234.5", "-1", "inf", "NaN", "10000.0001", "1e5"}) {
        app.window->open_settings();
        app.window->set_settings_limit(typed);
        // The other two fields hold acceptable new values, so the comparison after the loop also
        // shows that a refused limit stops them from being stored.
        app.window->set_settings_parallel(1);
        app.window->set_settings_language(0);
        app.window->apply_settings();
        EXPECT_EQ(app.window->settings_error(), "The speed limit must be a number (Mbit/s)") << typed;
        EXPECT_TRUE(app.window->settings_open());
    }
    EXPECT_EQ(app.state->settings.settings_snapshot(), before);
    // Still English, although entry 0, Vietnamese, was chosen in each round.
    EXPECT_EQ(app.window->strings()->save(), "Save");
}

TEST_F(SettingsCommandsTest, ChoosingTheOtherLanguageRewritesTheTextsAfterClosing) {
    int changes = 0;
    // The signal counts whole rewrites of the texts, so saving an unchanged language must leave
    // the count at zero.
    QObject::connect(app.window->strings(), &Strings::texts_changed, [&] { ++changes; });
    app.window->open_settings();
    app.window->apply_settings();  // the same language: nothing rewritten
    EXPECT_EQ(changes, 0);
    app.window->open_settings();
    app.window->set_settings_language(0);
    app.window->apply_settings();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(app.window->strings()->save(), QString::fromUtf8("Lưu"));
    EXPECT_EQ(app.state->settings.current_language(), kVietnamese);
    ASSERT_TRUE(app.settle());
    EXPECT_EQ(read_settings().lang, "vi");
}

// The switch saves the whole record, defaults included, even though nobody has signed in. The
// comparison fixes the field order, the indent, the nulls and the lack of a final newline.
TEST_F(SettingsCommandsTest, TheLanguageSwitchWritesTheSettingsFileExactly) {
    app.window->toggle_language();
    EXPECT_EQ(app.window->strings()->signin(), QString::fromUtf8("Đăng nhập"));
    const std::string expected = std::string("{\n  \"server\": \"") + DEFAULT_SERVER +
                                 "\",\n  \"username\": null,\n  \"concurrency\": 3,\n  \"limit_kbps\": 0,\n"
                                 "  \"lang\": \"vi\",\n  \"last_event\": null\n}";
    // The file is compared only once the app has settled.
    ASSERT_TRUE(app.settle());
    EXPECT_EQ(slurp(app.data_dir() / "settings.json"), expected);
    // A save goes through this temporary file, so one left behind would mean that the rename did
    // not happen.
    EXPECT_FALSE(fs::exists(app.data_dir() / "settings.tmp"));
    app.window->toggle_language();
    EXPECT_EQ(app.window->strings()->signin(), "Sign in");
    ASSERT_TRUE(app.settle());
    EXPECT_EQ(read_settings().lang, "en");
}

}  // namespace
}  // namespace lro::test
