/*
 * Keeps accounts by username and two token maps that lead from a token to its user. Public methods
 * take the one mutex and do their work under it; login, refresh and issue all end in issue_locked,
 * which makes the new pair.
 */
#include "token_store.h"

#include <iterator>

namespace lro::test {

// An account with the same username is replaced whole; tokens already issued to that name stay
// valid.
void TokenStore::add_user(Account account) {
    std::lock_guard lock(mu_);
    const std::string name = account.username;
    accounts_[name] = std::move(account);
}

std::optional<Account> TokenStore::account(const std::string& username) const {
    std::lock_guard lock(mu_);
    const auto it = accounts_.find(username);
    if (it == accounts_.end()) return std::nullopt;
    return it->second;
}

std::optional<TokenPair> TokenStore::login(const std::string& username, const std::string& password) {
    std::lock_guard lock(mu_);
    const auto it = accounts_.find(username);
    if (it == accounts_.end() || it->second.password != password) return std::nullopt;
    return issue_locked(username);
}

std::optional<TokenPair> TokenStore::refresh(const std::string& refresh_token, std::string& username) {
    std::lock_guard lock(mu_);
    const auto it = refresh_.find(refresh_token);
    if (it == refresh_.end()) return std::nullopt;
    // Copied out before the erase destroys the string. The access token issued earlier is not
    // touched.
    username = it->second;
    refresh_.erase(it);
    return issue_locked(username);
}

std::optional<std::string> TokenStore::user_of(const std::string& access_token) const {
    std::lock_guard lock(mu_);
    const auto it = access_.find(access_token);
    if (it == access_.end()) return std::nullopt;
    return it->second;
}

TokenPair TokenStore::issue(const std::string& username) {
    std::lock_guard lock(mu_);
    return issue_locked(username);
}

// The caller must hold mu_, which is not recursive, so login and refresh cannot call issue
// instead. The counter is never reset: after at-1 and rt-1, a refresh gives at-2 and rt-2, and no
// old token comes back.
TokenPair TokenStore::issue_locked(const std::string& username) {
    ++counter_;
    TokenPair pair{"at-" + std::to_string(counter_), "rt-" + std::to_string(counter_)};
    access_[pair.access] = username;
    refresh_[pair.refresh] = username;
    return pair;
}

void TokenStore::logout(const std::string& username) {
    std::lock_guard lock(mu_);
    for (auto* tokens : {&access_, &refresh_}) {
        for (auto it = tokens->begin(); it != tokens->end();) {
            // erase returns the next valid iterator, so the loop must not advance again.
            it = it->second == username ? tokens->erase(it) : std::next(it);
        }
    }
}

void TokenStore::expire_access_tokens() {
    std::lock_guard lock(mu_);
    access_.clear();
}

void TokenStore::revoke_refresh_tokens() {
    std::lock_guard lock(mu_);
    refresh_.clear();
}

}  // namespace lro::test
