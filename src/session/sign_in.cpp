// Signing in with the typed user name and password, and the restore of the saved sign-in at start-up.
#include <QPointer>

#include "config/app_config.h"
#include "lro/api/account_calls.h"
#include "lro/api/auth_calls.h"
#include "session/account_events.h"
#include "session/keychain.h"
#include "session/session.h"
#include "settings/server_address.h"
#include "text/formatting.h"
#include "text/qt_text.h"
#include "threading/background.h"
#include "upload/queue_session.h"
#include "window/main_window.h"

namespace lro {

namespace {

// Tells the user once that the keychain could not keep this sign-in.
void tell_if_not_remembered(MainWindow& window, AppState& state, const std::shared_ptr<ToastTimer>& toast) {
    if (!state.keychain_unavailable.exchange(false)) return;
    add_to_toast(toast, window, keychain_unavailable_text(state.settings.current_language()));
}

void open_session(MainWindow& window, const std::shared_ptr<AppState>& state,
                  const std::shared_ptr<UploadState>& upload, const std::shared_ptr<ToastTimer>& toast,
                  ApiClient client, const std::string& user, const Login& login) {
    restore_queue(state, upload, QPointer<MainWindow>(&window), std::move(client), user, toast);
    apply_events(window, state, upload, toast, login);
    tell_if_not_remembered(window, *state, toast);
}

// What the restore found: nothing kept for that user (no answer), or the account request's answer.
struct RestoreOutcome {
    std::optional<Result<Login>> answer;
};

// How long a sign-in waits for the sign-out request before it.
constexpr std::chrono::seconds kLogoutWait{15};

}  // namespace

void sign_in(MainWindow& window, const std::shared_ptr<AppState>& state,
             const std::shared_ptr<UploadState>& upload, const std::shared_ptr<ToastTimer>& toast) {
    const Language lang = state->settings.current_language();
    const std::string user = trim_unicode_space(window.login_username().toStdString());
    const std::string password = window.login_password().toStdString();
    if (user.empty() || password.empty()) {
        window.set_login_message(qs(tr(lang, TextKey::need_login)));
        return;
    }
    const auto server = sign_in_server(window.login_server().toStdString());
    if (!server) {
        window.set_login_message(qs(tr(lang, TextKey::bad_server)));
        return;
    }
    window.set_login_message(QString());
    window.set_signing_in(true);
    state->session.take_queue_worker(SessionEnd::replaced);
    state->keychain_unavailable = false;

    ApiClient client = new_api_client(state, *server, user);
    std::weak_ptr<ToastTimer> weak_toast = toast;
    // Belongs to no session: its answer opens the next one.
    run_in_background<Result<Login>>(
        state->runtime(), &window, SessionTicket(),
        [client, user, password, logout = state->session.pending_logout()] {
            // A sign-out sent just before would end this session too if it reached the service after
            // this sign-in; a request that hangs is not waited for beyond its connection time-out.
            if (logout.valid()) logout.wait_for(kLogoutWait);
            return request_login(client, user, password);
        },
        [w = &window, state, upload, weak_toast, client, user,
         server = *server](std::optional<Result<Login>> result) {
            w->set_signing_in(false);
            if (!result) return;
            if (!result->ok()) {
                w->set_login_message(qs(error_message(result->error(), state->settings.current_language())));
                return;
            }
            state->settings.update_settings([&](Settings& s) {
                s.server = server;
                s.username = user;
            });
            state->settings.save_settings();
            open_session(*w, state, upload, weak_toast.lock(), client, user, result->value());
        });
}

void restore_session(const Settings& settings, MainWindow& window, const std::shared_ptr<AppState>& state,
                     const std::shared_ptr<UploadState>& upload, const std::shared_ptr<ToastTimer>& toast) {
    if (!settings.username) return;
    std::shared_ptr<KeychainStore> store = state->env().keychain;
    if (!store) return;
    const std::string server = settings.server;
    const std::string user = *settings.username;

    // The keychain may take seconds to answer, so even its read runs in the background; the sign-in
    // page shows its busy state until the restore has ended, whatever it found.
    window.set_signing_in(true);
    ApiClient client = new_api_client(state, server, user);
    std::weak_ptr<ToastTimer> weak_toast = toast;
    // Belongs to no session, as a sign-in: its answer opens the next one.
    run_in_background<RestoreOutcome>(
        state->runtime(), &window, SessionTicket(),
        [store, client, server, user]() -> RestoreOutcome {
            const auto refresh = load_keychain_entry(*store, server, user);
            if (!refresh) return {};
            // The client's keychain callback writes the value back, here on this thread.
            client.set_tokens(Tokens{"", *refresh});
            Result<Login> answer = fetch_account(client);
            if (!answer.ok() && answer.error().is(ApiError::Kind::SignedOut)) {
                store_keychain_entry(*store, server, user, std::nullopt);
            }
            return RestoreOutcome{std::move(answer)};
        },
        [w = &window, state, upload, weak_toast, client, user](std::optional<RestoreOutcome> outcome) {
            w->set_signing_in(false);
            if (!outcome || !outcome->answer) return;
            const Result<Login>& result = *outcome->answer;
            const Language lang = state->settings.current_language();
            if (!result.ok()) {
                w->set_login_message(qs(result.error().is(ApiError::Kind::SignedOut)
                                            ? tr(lang, TextKey::signed_out)
                                            : error_message(result.error(), lang)));
                return;
            }
            open_session(*w, state, upload, weak_toast.lock(), client, user, result.value());
        });
}

}  // namespace lro
