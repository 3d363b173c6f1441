#pragma once
// The fake service's accounts and tokens: users with passwords, access tokens, and refresh tokens that
// rotate (each works once).

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace lro::test {

struct TokenPair {
    std::string access;
    std::string refresh;
};

struct Account {
    std::string username;
    std::string password;
    nlohmann::json user;
    nlohmann::json orgs;
};

class TokenStore {
  public:
    void add_user(Account account);
    std::optional<Account> account(const std::string& username) const;

    // Fresh tokens for a known user and password.
    std::optional<TokenPair> login(const std::string& username, const std::string& password);
    // Consumes a valid refresh token and returns a new pair; nullopt for an unknown or used one.
    // Sets username to the token's user.
    std::optional<TokenPair> refresh(const std::string& refresh_token, std::string& username);
    // The user of a currently valid access token.
    std::optional<std::string> user_of(const std::string& access_token) const;

    TokenPair issue(const std::string& username);
    void logout(const std::string& username);
    void expire_access_tokens();
    void revoke_refresh_tokens();

  private:
    TokenPair issue_locked(const std::string& username);

    mutable std::mutex mu_;
    std::map<std::string, Account> accounts_;
    std::map<std::string, std::string> access_;   // token -> username
    std::map<std::string, std::string> refresh_;  // token -> username
    std::uint64_t counter_ = 0;
};

}  // namespace lro::test
