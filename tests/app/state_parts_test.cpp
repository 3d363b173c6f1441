// A handler given a part of the state holds the state's life through it: the part keeps the whole
// alive, and a weak handle or a ticket taken from the part lapses with the whole.
#include <gtest/gtest.h>

#include <memory>

#include "lro/runtime/runtime.h"
#include "state/app_state.h"

namespace lro::test {
namespace {

struct StateParts : testing::Test {
    std::shared_ptr<AppState> make_state() {
        AppEnv env;
        env.runtime = &runtime;
        return std::make_shared<AppState>(std::move(env), settings_default(), kEnglish);
    }
    ~StateParts() override { runtime.shutdown(); }

    Runtime runtime;
};

TEST_F(StateParts, APartKeepsTheWholeStateAliveAndWhatIsHeldWeaklyLapsesWithIt) {
    auto state = make_state();
    const std::weak_ptr<AppState> whole = state;
    std::shared_ptr<SessionState> session = session_of(state);
    std::shared_ptr<SettingsStore> settings = settings_of(state);
    const std::weak_ptr<SessionState> weak_session = session;
    const std::weak_ptr<SettingsStore> weak_settings = settings;
    const SessionTicket ticket = current_session(session);

    state.reset();
    EXPECT_FALSE(whole.expired()) << "the parts hold the state";
    EXPECT_TRUE(ticket.current());
    session.reset();
    EXPECT_FALSE(whole.expired()) << "the settings still hold the state";
    EXPECT_FALSE(weak_session.expired()) << "the session lives as long as the state";
    EXPECT_TRUE(ticket.current());

    settings.reset();
    EXPECT_TRUE(whole.expired());
    EXPECT_TRUE(weak_session.expired());
    EXPECT_TRUE(weak_settings.expired());
    EXPECT_FALSE(ticket.current()) << "a ticket never outlives the state";
}

TEST_F(StateParts, ATicketOfTheSessionPartLapsesWhenTheSessionEnds) {
    auto state = make_state();
    const SessionTicket ticket = current_session(session_of(state));
    EXPECT_TRUE(ticket.current());
    state->end_session(SessionEnd::signed_out);
    EXPECT_FALSE(ticket.current());
}

}  // namespace
}  // namespace lro::test
