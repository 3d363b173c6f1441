// A service call that throws instead of answering still ends: the screen leaves its busy state and the
// user reads why.
#include <functional>
#include <stdexcept>

#include "events_fixture.h"

namespace lro::test {
namespace {

using json = nlohmann::json;

// Every operation throws, as a library fault or an exhausted allocator would.
class ThrowingEventsApi : public EventsApi {
  public:
    // Each throw leaves before a Result exists, so the caller gets neither a value nor an error to
    // show. The texts differ per operation, yet none of them may reach the user.
    Result<std::vector<ManagedEvent>> list_events() override { throw std::runtime_error("list"); }
    Result<ManagedEvent> get_event(std::string) override { throw std::runtime_error("get"); }
    Result<OrgInfo> get_org(std::string) override { throw std::runtime_error("org"); }
    Result<ManagedEvent> create_event(EventInput) override { throw std::runtime_error("create"); }
    Result<ManagedEvent> update_event(std::string, EventInput) override {
        throw std::runtime_error("update");
    }
    // A handler for std::exception does not match an int; only a catch-all ends this call
    // properly.
    Status delete_event(std::string) override { throw 7; }  // not even a std::exception
    Result<ManagedEvent> regenerate_access_code(std::string) override { throw std::runtime_error("pass"); }
    Result<ManagedEvent> regenerate_event_code(std::string) override { throw std::runtime_error("code"); }
    Result<std::string> get_qr(std::string, std::string, std::uint32_t, std::uint8_t) override {
        throw std::runtime_error("qr");
    }
    // std::bad_alloc derives from std::exception but not from std::runtime_error, so catching the
    // latter alone would miss it.
    Result<ManagedEvent> upload_banner(std::string, std::string) override { throw std::bad_alloc(); }
    Result<ManagedEvent> set_cover(std::string, std::string) override { throw std::runtime_error("cover"); }
    Result<ManagedEvent> upload_watermark(std::string, std::string, bool, WatermarkSettings) override {
        throw std::bad_alloc();
    }
    Result<ManagedEvent> update_watermark(std::string, WatermarkSettings) override {
        throw std::runtime_error("wm");
    }
    Result<ManagedEvent> delete_watermark(std::string) override { throw std::runtime_error("wm-del"); }
    Result<PhotoPage> list_photos(std::string, PhotoFilter, std::uint32_t) override {
        throw std::runtime_error("photos");
    }
    Result<std::uint64_t> delete_photos(std::string, std::vector<std::string>) override {
        throw std::runtime_error("photos-del");
    }
    Result<std::string> fetch_image(std::string, StillWanted) override { throw std::runtime_error("image"); }
};

using ThrownCallTest = EventsTabTest;

// The event is loaded and opened through the working fixture service, then the throwing one takes
// its place and each action runs in turn on the same window. Each must turn busy, become idle
// again and leave its message in the right place.
TEST_F(ThrownCallTest, EveryBusyActionEndsWithAMessageWhenItsCallThrows) {
    json e = club_event("a", "Summer Run");
    // Gives the open event a watermark for the settings and removal cases to act on.
    e["watermark"] = json::object({{"opacity", 0.5}, {"position", "center"}});
    service.set_events(json::array({e}));
    sign_in();
    open_tab();
    // The opening's loads end first: one still out would land after an action's message and clear it.
    open_row_loaded(0);
    const fs::path image = app->data_dir() / "mark.png";
    // The unnamed stream is destroyed at the end of this statement, so the file is written and
    // closed before an action picks it. The bytes are no real image, which is enough because the
    // upload call throws.
    std::ofstream(image, std::ios::binary) << "png-bytes";
    app->chooser->files = std::vector<fs::path>{image};
    // Swapped in only now, since signing in and opening the event need real answers.
    app->state->session.set_events_api(std::make_shared<ThrowingEventsApi>());

    // Where each action tells its errors: the form's and the delete dialog's own lines, else the toast.
    const auto toast = [this](EventsGlobal&) { return app->window->toast_text(); };
    const auto form_line = [](EventsGlobal& g) { return g.form_error(); };
    const struct {
        const char* name;
        std::function<void(EventsGlobal&)> act;
        std::function<QString(EventsGlobal&)> message;
    } cases[] = {
        {"save", [](EventsGlobal& g) { g.save_event_form(); }, form_line},
        {"delete",
         [](EventsGlobal& g) {
             // The order matters: the dialog opens first, then the event's exact name is typed,
             // and only then is the deletion confirmed.
             g.open_delete_dialog();
             g.set_delete_confirm_text("Summer Run");
             g.confirm_delete_event();
         },
         [](EventsGlobal& g) { return g.delete_error(); }},
        {"new event code", [](EventsGlobal& g) { g.run_confirmed_action("regen-code"); }, toast},
        {"new passcode", [](EventsGlobal& g) { g.run_confirmed_action("regen-passcode"); }, toast},
        {"cover upload", [](EventsGlobal& g) { g.pick_event_image("banner"); }, toast},
        {"watermark upload", [](EventsGlobal& g) { g.pick_event_image("wm-landscape"); }, toast},
        {"watermark settings", [](EventsGlobal& g) { g.save_watermark_settings(); }, toast},
        {"watermark removal", [](EventsGlobal& g) { g.remove_watermark("watermark"); }, toast},
        // Last: it leaves the open event.
        {"create",
         [](EventsGlobal& g) {
             // The save call is the same as in the first case; starting a new event beforehand is
             // what turns it into a create. The date is left empty.
             g.start_new_event();
             g.set_form_name("New Race");
             g.set_form_date("");
             g.save_event_form();
         },
         form_line},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so the message read below cannot be left over from an earlier action.
        app->window->set_toast_text("");
        g().set_form_error("");
        c.act(g());
        // Without this check, an action that never started would pass the wait below at once.
        ASSERT_TRUE(g().busy());
        ASSERT_TRUE(qt_wait_until([&] { return !g().busy(); }));
        // The text is fixed: the same for a runtime_error, a bad_alloc and the thrown int.
        EXPECT_EQ(c.message(g()), "background task failed");
    }
}

}  // namespace
}  // namespace lro::test
