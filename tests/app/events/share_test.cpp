// Confirmed code changes, and the open event's links and codes copied or opened.
#include <QClipboard>
#include <QDesktopServices>
#include <QUrl>

#include "media_fixture.h"

namespace lro::test {
namespace {

using nlohmann::json;

// Stands in for the browser: records what would have been opened, per scheme.
class UrlSink : public QObject {
    Q_OBJECT
  public:
    // In the order received; a test that runs several cases clears it between them.
    QStringList opened;
  public slots:
    // Has to be a slot, because QDesktopServices finds its handler by the name "open" through the
    // meta-object.
    void open(const QUrl& url) { opened << url.toString(); }
};

// Gives each test the same starting point: both links and the code filled in, the passcode empty,
// known text on the clipboard, and link opening diverted to the sink.
class ShareTest : public MediaTest {
  protected:
    void SetUp() override {
        MediaTest::SetUp();
        g().set_share_short_link("https://lumaro.example/c/CODE7");
        g().set_share_event_link("https://lumaro.example/event/spring-run");
        g().set_share_code("CODE7");
        g().set_share_passcode("");
        // Schemes that must be refused are diverted too, so a link opened by mistake is recorded
        // here and fails the test instead of starting a real browser.
        for (const char* scheme : {"https", "http", "ftp", "HTTPS"})
            QDesktopServices::setUrlHandler(scheme, &sink, "open");
        QGuiApplication::clipboard()->setText("before");
    }
    void TearDown() override {
        // The handlers are process-wide and point at this fixture's sink, so they must go before
        // the sink is destroyed.
        for (const char* scheme : {"https", "http", "ftp", "HTTPS"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    UrlSink sink;
};

// Kinds match by exact case: "Code" copies nothing although "code" does. An empty value leaves the
// clipboard as it was and shows no toast, so the user does not lose what was there.
TEST_F(ShareTest, CopyPutsTheExactTextOnTheClipboardOnlyWhenThereIsOne) {
    const struct {
        const char* kind;
        const char* clipboard;
        const char* toast;
    } cases[] = {
        {"short", "https://lumaro.example/c/CODE7", "Copied"},
        {"event", "https://lumaro.example/event/spring-run", "Copied"},
        {"code", "CODE7", "Copied"},
        {"passcode", "before", ""},  // the event has no passcode
        {"Code", "before", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Both are reset per case; otherwise a case that does nothing would show the previous
        // case's result.
        QGuiApplication::clipboard()->setText("before");
        app.window->set_toast_text("");
        g().copy_to_clipboard(c.kind);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboard);
        EXPECT_EQ(toast(), c.toast);
    }
    // With no event open nothing may be copied, even though the link field still holds its text.
    open.reset();
    g().copy_to_clipboard("short");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

TEST_F(ShareTest, OnlySecureWebLinksAreOpened) {
    const struct {
        const char* short_link;
        const char* kind;
        QStringList opened;
    } cases[] = {
        {"https://lumaro.example/c/CODE7", "short", {"https://lumaro.example/c/CODE7"}},
        {"https://lumaro.example/c/CODE7", "anything", {"https://lumaro.example/event/spring-run"}},
        {"", "short", {}},
        {"https:/", "short", {}},
        {"HTTPS://lumaro.example/c/X", "short", {}},
        {"http://lumaro.example/c/X", "short", {}},
        {"ftp://lumaro.example/c/X", "short", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.short_link);
        sink.opened.clear();
        g().set_share_short_link(c.short_link);
        g().open_event_link(c.kind);
        EXPECT_EQ(sink.opened, c.opened);
    }
}

// An accepted change makes two requests, the change and then a fetch of the event, and stores
// once. A refusal stops after the first request and shows the service's own message.
TEST_F(ShareTest, ANewCodeIsStoredAfterOneFetchAndARefusalFetchesNothing) {
    const struct {
        const char* name;
        std::vector<Fault> faults;
        std::vector<std::string> routes;
        const char* toast;
    } cases[] = {
        {"accepted", {}, {"events.event_code", "events.get"}, "Saved"},
        {"refused",
         {Fault::error(409, "A code change is under way")},
         {"events.event_code"},
         "A code change is under way"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.clear_requests();
        fake.script("events.event_code", c.faults);
        stored.clear();
        g().run_confirmed_action("regen-code");
        // Read before the event loop runs again, so the busy flag must be set within the call
        // itself.
        EXPECT_TRUE(g().busy());
        ASSERT_TRUE(wait_idle());
        std::vector<std::string> routes;
        for (const RecordedRequest& r : fake.requests()) routes.push_back(r.route);
        EXPECT_EQ(routes, c.routes);
        EXPECT_EQ(toast(), c.toast);
        // Two expected routes mark the accepted case, the only one that may store an event.
        EXPECT_EQ(stored.size(), c.routes.size() == 2 ? 1u : 0u);
    }
    EXPECT_EQ(stored.size(), 0u);
}

TEST_F(ShareTest, ConfirmationsNeedAKnownKindAndRightsToRun) {
    g().ask_confirm("regen-passcode");
    EXPECT_TRUE(g().confirm_open());
    EXPECT_EQ(g().confirm_kind(), "regen-passcode");
    // Closed by hand so that the loop below can tell whether a refused kind opens it again.
    g().set_confirm_open(false);
    for (const char* kind : {"Regen-code", "delete-photos", "other"}) {
        g().ask_confirm(kind);
        EXPECT_FALSE(g().confirm_open()) << kind;
    }
    fake.clear_requests();
    g().run_confirmed_action("other");
    // "regen-code" is a known kind, so here only the missing right can stop it.
    open->can_manage = false;
    g().run_confirmed_action("regen-code");
    // Gives a request started by mistake time to reach the fake before the count is read.
    qt_spin(std::chrono::milliseconds(50));
    EXPECT_FALSE(g().busy());
    EXPECT_EQ(fake.requests().size(), 0u);
}

}  // namespace
}  // namespace lro::test

#include "share_test.moc"
