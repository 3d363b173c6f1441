// The event form: its checks, the request it sends, and what a create, a save or an organisation
// refusal changes, and where.
#include "events/event_form.h"
#include "events_fixture.h"
#include "text/translations.h"

namespace lro::test {
namespace {

using json = nlohmann::json;

using EventFormTest = EventsTabTest;

// The checks run in the order organisation, name, date, description, and the first failure is
// reported. Two rows fail twice to pin this: an empty name without an organisation gives
// ev_need_org, and the date "x" with 2001 characters of text gives ev_bad_date.
TEST(EventFormChecks, FirstFailingCheckNamesTheProblem) {
    // The text is 2000 characters but 4000 bytes, so a limit counted in bytes would refuse it.
    const std::string desc2000 = [] {
        std::string s;
        for (int i = 0; i < 2000; ++i) s += "\xc3\xa9";  // é, two bytes
        return s;
    }();
    struct Case {
        const char* what;
        std::optional<std::string> org;
        std::string name;
        std::string date;
        std::string description;
        std::optional<TextKey> problem;
    };
    const std::optional<std::string> club = "club";
    // 1999-12-31 and 2101-01-01 are real dates refused for their year alone. 2000 is a leap year
    // because 400 divides it, while 2100 is not, so only the first has a 29 February. "+026-01-05"
    // is as long as a good date, so checking the length and the dashes is not enough. Dates are
    // trimmed and a blank one counts as none, but the description is measured untrimmed: one space
    // before 2000 characters makes 2001 and is refused.
    const Case cases[] = {
        {"plain", club, "Run", "", "", std::nullopt},
        {"no org before empty name", std::nullopt, "", "", "", TextKey::ev_need_org},
        {"empty org slug", std::string(), "Run", "", "", TextKey::ev_need_org},
        {"spaces only name", club, "   ", "", "", TextKey::ev_bad_name},
        {"leap 2024", club, "Run", "2024-02-29", "", std::nullopt},
        {"leap 2000", club, "Run", "2000-02-29", "", std::nullopt},
        {"spaced date", club, "Run", "  2026-12-31 ", "", std::nullopt},
        {"spaces date", club, "Run", "   ", "", std::nullopt},
        {"2023-02-29", club, "Run", "2023-02-29", "", TextKey::ev_bad_date},
        {"2100-02-29", club, "Run", "2100-02-29", "", TextKey::ev_bad_date},
        {"1999-12-31", club, "Run", "1999-12-31", "", TextKey::ev_bad_date},
        {"2101-01-01", club, "Run", "2101-01-01", "", TextKey::ev_bad_date},
        {"month 0", club, "Run", "2026-00-10", "", TextKey::ev_bad_date},
        {"month 13", club, "Run", "2026-13-01", "", TextKey::ev_bad_date},
        {"april 31", club, "Run", "2026-04-31", "", TextKey::ev_bad_date},
        {"short month", club, "Run", "2026-1-05", "", TextKey::ev_bad_date},
        {"signs", club, "Run", "+026-01-05", "", TextKey::ev_bad_date},
        {"bad date before long text", club, "Run", "x", desc2000 + "e", TextKey::ev_bad_date},
        {"2000 two-byte chars", club, "Run", "", desc2000, std::nullopt},
        {"2001 chars", club, "Run", "", desc2000 + "e", TextKey::ev_long_desc},
        {"spaces count", club, "Run", "", " " + desc2000, TextKey::ev_long_desc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(event_form_problem({c.org, c.name, c.date, c.description, 0}), c.problem);
    }
}

TEST(EventFormChecks, NameHoldsThreeToOneHundredTwentyCharactersOnceTrimmed) {
    const auto repeat = [](const std::string& piece, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += piece;
        return s;
    };
    // Three bytes a character set the two ways of counting apart at both ends: 2 characters are 6
    // bytes, which would pass a minimum of 3 bytes, and 120 characters are 360 bytes, which would
    // fail a maximum of 120 bytes.
    const std::string viet = "\xe1\xbb\x87";  // ệ, three bytes
    struct Case {
        const char* what;
        std::string name;
        bool accepted;
    };
    // The padded rows show that the length is taken after trimming: " Ru " has 4 characters but
    // counts as 2, and the 120 letters with two spaces and a tab have 123 but count as 120.
    const Case cases[] = {
        {"2 chars", "Ru", false},
        {"3 chars", "Run", true},
        {"2 chars padded to 4", " Ru ", false},
        {"120 chars", std::string(120, 'n'), true},
        {"121 chars", std::string(121, 'n'), false},
        {"120 chars padded", "  " + std::string(120, 'n') + "\t", true},
        {"3 Vietnamese chars of 9 bytes", repeat(viet, 3), true},
        {"2 Vietnamese chars of 6 bytes", repeat(viet, 2), false},
        {"120 Vietnamese chars", repeat(viet, 120), true},
        {"121 Vietnamese chars", repeat(viet, 121), false},
        {"Vietnamese name", "Gi\xe1\xba\xa3i ch\xe1\xba\xa1y \xc4\x90\xc3\xa0 N\xe1\xba\xb5ng", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<TextKey> problem = event_form_problem({std::string("club"), c.name, "", "", 0});
        EXPECT_EQ(problem, c.accepted ? std::nullopt : std::optional<TextKey>(TextKey::ev_bad_name));
    }
}

TEST_F(EventFormTest, RefusedFormSendsNothing) {
    sign_in();
    open_tab();
    struct Case {
        const char* name;
        const char* date;
        TextKey key;
    };
    const Case cases[] = {{"  ", "", TextKey::ev_bad_name}, {"Run", "2026-02-30", TextKey::ev_bad_date}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass starts a new form, which clears the error of the pass before, so the message
        // checked below comes from this save.
        g().start_new_event();
        g().set_form_name(c.name);
        g().set_form_date(c.date);
        g().save_event_form();
        EXPECT_EQ(g().form_error().toStdString(), tr(kEnglish, c.key));
        EXPECT_FALSE(g().busy());
    }
    // An index outside the list leaves the form without an organisation instead of falling back to
    // another one. The form of the last pass is still open, so its name and date are replaced to
    // leave the organisation as the one fault.
    g().set_form_org_index(5);  // past the offered organisations
    g().set_form_name("Run");
    g().set_form_date("");
    g().save_event_form();
    EXPECT_EQ(g().form_error().toStdString(), tr(kEnglish, TextKey::ev_need_org));
    // Starting a form reads the organisation, so the log need not be empty; what must hold is that
    // nothing but reads went out.
    for (const std::string& r : sent()) EXPECT_EQ(r.rfind("GET ", 0), 0u) << r;
    EXPECT_EQ(service.count("events.create"), 0u);
}

TEST_F(EventFormTest, CreateSendsTheTrimmedFormThenOpensTheEventAndReloadsTheAccount) {
    service.set_events(json::array({club_event("old", "Old", "2026-01-01")}));
    sign_in();
    open_tab();
    g().start_new_event();
    // A new form starts at index 2, so the 3 set below, sent as "public", is a real change and not
    // the default.
    EXPECT_EQ(g().form_visibility_index(), 2);
    g().set_form_name("  New Race  ");
    // A date of blanks is sent as null and not as an empty string, as the body below shows.
    g().set_form_date("   ");
    g().set_form_description(" About it ");
    g().set_form_visibility_index(3);
    // Dropping the requests of signing in and opening the tab lets the sequence at the end start
    // with the create.
    service.clear_requests();
    g().save_event_form();
    EXPECT_TRUE(g().busy());
    ASSERT_TRUE(qt_wait_until([&] { return g().detail_mode() == "edit"; }));
    EXPECT_FALSE(g().busy());

    const auto creates = service.requests("events.create");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(
        creates[0].body,
        R"({"date":null,"description":"About it","name":"New Race","org_slug":"club","visibility":"public"})");
    EXPECT_EQ(g().detail_tab(), "share");
    EXPECT_EQ(g().form_name(), "New Race");
    // The new event has no date, so it goes below the dated "Old" and is selected there as row 1.
    EXPECT_EQ(row_names(), QStringList({"Old", "New Race"}));
    EXPECT_EQ(g().selected_row(), 1);
    EXPECT_EQ(app->window->toast_text().toStdString(), tr(kEnglish, TextKey::ev_created));
    ASSERT_TRUE(service.wait_until([&] { return service.count("events") >= 1; }));
    // It opens on its share sub-tab, which asks for its QR code.
    ASSERT_TRUE(service.wait_until([&] { return service.count("events.qr") == 1; }));
    EXPECT_EQ(service.requests("events.qr").front().query, "format=png&size=512&label=1");
    // The code can only be asked for once the create has been answered, since the event does not
    // exist before that.
    EXPECT_GT(service.requests("events.qr").front().seq, creates[0].seq);
    // The created record is whole: no details fetch; the upload tab reloads the account, then the events.
    EXPECT_EQ(service.count("events.get"), 0u);
    // The organisation and QR requests are side loads of the form and the share sub-tab, so they
    // are left out and the order is checked only for the create and the two reloads.
    std::vector<std::string> after;
    for (const RecordedRequest& r : service.requests()) {
        if (r.route != "orgs.get" && r.route != "events.qr") after.push_back(r.method + " " + r.path);
    }
    EXPECT_EQ(after, std::vector<std::string>(
                         {"POST /api/v1/app/events", "GET /api/v1/app/me", "GET /api/v1/app/events"}));
}

TEST_F(EventFormTest, ACreatedEventThatARefreshAlreadyListedIsListedOnce) {
    service.set_events(json::array({club_event("old", "Old", "2026-01-01")}));
    sign_in();
    open_tab();
    // The service stores the event at once but its answer is held: a refresh meanwhile lists it.
    service.set_handler_override("events.create", [this](FakeRequest&, FakeReply& reply) {
        json created = club_event("new-race", "New Race");
        service.events().add_event(created);
        // Only the answer to the create is held back, so the refresh below can still be served
        // while the save is out.
        gate.wait();
        reply.json(201, created);
    });
    g().start_new_event();
    g().set_form_name("New Race");
    g().save_event_form();
    ASSERT_TRUE(qt_wait_until([&] { return gate.arrived() == 1; }));
    g().refresh_managed_events();
    ASSERT_TRUE(qt_wait_until([&] { return !g().events_list_loading(); }));
    // This is the premise of the test: the row is already there, put in by the refresh, before the
    // app hears that its create worked.
    ASSERT_EQ(row_names(), QStringList({"Old", "New Race"}));
    gate.release();
    ASSERT_TRUE(qt_wait_until([&] { return g().detail_mode() == "edit"; }));
    // The late answer has to find its event among the rows and not add it again; adding blindly
    // would list "New Race" twice. The row is still selected as if the create had added it.
    EXPECT_EQ(row_names(), QStringList({"Old", "New Race"}));
    EXPECT_EQ(g().selected_row(), 1);
}

TEST_F(EventFormTest, CreateErrorStaysWithTheFormItWasFor) {
    sign_in();
    open_tab();
    g().start_new_event();
    g().set_form_name("Taken");
    service.script("events.create", {Fault::error(409, "An event with this name exists")});
    g().save_event_form();
    ASSERT_TRUE(qt_wait_until([&] { return !g().busy(); }));
    // The service's own text is shown, and the form stays open with the typed name, so the user
    // can correct it and save again.
    EXPECT_EQ(g().form_error(), "An event with this name exists");
    EXPECT_EQ(g().detail_mode(), "new");
    EXPECT_EQ(g().form_name(), "Taken");

    // The same form is sent a second time, now with its answer held until another form has taken
    // its place.
    hold("events.create", [](FakeRequest&, FakeReply& reply) { reply.error(409, "Held answer"); });
    g().save_event_form();
    ASSERT_TRUE(g().busy());
    g().start_new_event();  // a fresh form: the old answer is not about it
    gate.release();
    ASSERT_TRUE(qt_wait_until([&] { return !g().busy(); }));
    // The mode is "new" for the old form and for the fresh one, so the mode alone cannot tell
    // whether the late error still belongs to what is shown.
    EXPECT_TRUE(g().form_error().isEmpty());
    EXPECT_EQ(g().detail_mode(), "new");
}

TEST_F(EventFormTest, OrganisationRefusalShowsOnlyOnTheNewEventForm) {
    service.set_events(json::array({club_event("a", "A")}));
    service.events().set_org("club",
                             {{"slug", "club"},
                              {"can_create_events", false},
                              {"create_refusal", {{"code", "plan"}, {"detail", "Plan limit reached"}}}});
    sign_in();
    open_tab();
    g().start_new_event();
    // The refusal comes from the organisation's record, which is read when the form starts, so it
    // shows without any save.
    ASSERT_TRUE(qt_wait_until([&] { return !g().form_error().isEmpty(); }));
    EXPECT_EQ(g().form_error(), "Plan limit reached");

    // The next read of the same record is held, so that its refusal arrives after the user has
    // moved on to an existing event.
    hold("orgs.get",
         [this](FakeRequest&, FakeReply& reply) { reply.json(200, *service.events().org("club")); });
    g().start_new_event();
    // The earlier refusal goes at once, before the new answer is in.
    EXPECT_TRUE(g().form_error().isEmpty());
    open_row(0);
    gate.release();
    // The first answer belonged to the first form; the second is the held one, and by now the form
    // shows event "a".
    ASSERT_TRUE(service.wait_until([&] { return answered("orgs.get") == 2; }));
    qt_spin(std::chrono::milliseconds(200));
    EXPECT_TRUE(g().form_error().isEmpty());
}

TEST_F(EventFormTest, SaveSendsTheChangeAndRefillsFromTheStoredRecord) {
    service.set_events(json::array({club_event("a", "A", "2026-01-01")}));
    sign_in();
    open_tab();
    open_row(0);
    ASSERT_TRUE(service.wait_until([&] { return service.count("events.get") == 1; }));
    g().set_form_name(" Renamed ");
    g().set_form_date("2026-02-02");
    g().save_event_form();
    // The typed name was " Renamed " with its spaces. It becomes "Renamed" only when the form is
    // filled again from the answer, so waiting for busy alone would not prove the refill.
    ASSERT_TRUE(qt_wait_until([&] { return !g().busy() && g().form_name() == "Renamed"; }));
    const auto patches = service.requests("events.update");
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].path, "/api/v1/app/events/a");
    // Unlike a create, a save names no organisation. The untouched description and visibility are
    // sent along with the two changed fields.
    EXPECT_EQ(patches[0].body,
              R"({"date":"2026-02-02","description":"","name":"Renamed","visibility":"public"})");
    EXPECT_EQ(row_names(), QStringList({"Renamed"}));
    EXPECT_EQ(app->window->toast_text().toStdString(), tr(kEnglish, TextKey::ev_saved));

    // Cancelling depends on what is open: an existing event gets its last saved values back, here
    // "Renamed" and not the first "A", and stays open, while a new form has nothing to go back to
    // and closes.
    g().set_form_name("Draft");
    g().cancel_event_edit();
    EXPECT_EQ(g().form_name(), "Renamed");
    EXPECT_EQ(g().detail_mode(), "edit");
    g().start_new_event();
    g().cancel_event_edit();
    EXPECT_EQ(g().detail_mode(), "none");
}

}  // namespace
}  // namespace lro::test
