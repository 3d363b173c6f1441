// Signing out.
#include <future>

#include "lro/api/auth_calls.h"
#include "session/keychain.h"
#include "session/session.h"
#include "window/main_window.h"

namespace lro {

void sign_out(MainWindow& window, const std::shared_ptr<AppState>& state) {
    // Each feature empties its own signed-in state as the session ends.
    auto worker = state->end_session(SessionEnd::signed_out);
    if (worker) {
        // Nobody waits for the answer; the client forgets its tokens when the request has ended.
        ApiClient client = worker->client;
        // Ready when the request has ended, or when it never runs (the promise is dropped unkept).
        auto done = std::make_shared<std::promise<void>>();
        state->session.set_pending_logout(done->get_future().share());
        state->runtime().spawn([client, done] {
            request_logout(client);
            done->set_value();
        });
        worker.reset();
    }
    std::optional<std::pair<std::string, std::string>> entry;
    state->settings.update_settings([&](Settings& s) {
        if (s.username) entry.emplace(s.server, *s.username);
        s.username.reset();
    });
    if (entry) {
        if (auto store = state->env().keychain) {
            // The keychain may take seconds to answer: never waited for here.
            state->runtime().spawn([store, entry = *entry] {
                store_keychain_entry(*store, entry.first, entry.second, std::nullopt);
            });
        }
    }
    state->settings.save_settings();
    window.set_login_password(QString());
    window.set_login_message(QString());
    window.set_screen(QStringLiteral("login"));
}

}  // namespace lro
