// The client of a signed-in user, whose tokens the keychain keeps.
#include <mutex>

#include "session/keychain.h"
#include "session/session.h"

namespace lro {

namespace {

// What one client last wrote to the keychain, so that it deletes only its own entry: a stale client
// (an old session whose sign-out request ends late) never removes a newer session's refresh token.
struct KeptToken {
    std::optional<std::string> refresh;
};

// One at a time for every client: a read-compare-delete of one client never interleaves with the write
// of another.
std::mutex& keychain_mutex() {
    static std::mutex mutex;
    return mutex;
}

void persist_tokens(KeychainStore& store, const std::weak_ptr<AppState>& state, KeptToken& kept,
                    const std::string& server, const std::string& user, const std::optional<Tokens>& tokens) {
    std::lock_guard lock(keychain_mutex());
    if (tokens) {
        const KeychainResult r = store_keychain_entry(store, server, user, tokens->refresh_token);
        if (r == KeychainResult::ok) {
            kept.refresh = tokens->refresh_token;
        } else if (r == KeychainResult::unavailable) {
            if (auto s = state.lock()) s->keychain_unavailable = true;
        }
        return;
    }
    if (!kept.refresh) return;
    const auto stored = load_keychain_entry(store, server, user);
    if (stored && *stored == *kept.refresh) store_keychain_entry(store, server, user, std::nullopt);
    kept.refresh.reset();
}

}  // namespace

ApiClient new_api_client(const std::shared_ptr<AppState>& state, const std::string& server,
                         const std::string& user) {
    auto store = state->env().keychain;
    auto kept = std::make_shared<KeptToken>();
    std::weak_ptr<AppState> weak_state = state;
    TokenCallback callback;
    if (store) {
        callback = [store, weak_state, kept, server, user](std::optional<Tokens> tokens) {
            persist_tokens(*store, weak_state, *kept, server, user, tokens);
        };
    }
    // Made from the runtime: shutdown aborts the client's calls and uploads in flight.
    return ApiClient::create(state->runtime(), server, std::move(callback), state->env().http);
}

std::string keychain_unavailable_text(Language lang) {
    if (lang == kEnglish) {
        return "This sign-in will not be remembered: no keychain is available on this computer.";
    }
    return "Lần đăng nhập này sẽ không được ghi nhớ: máy tính này không có chuỗi khóa (keychain).";
}

}  // namespace lro
