// Sign-in routes of the fake service: login, rotating refresh, logout.
#include "fake_routes.h"
#include "fake_service.h"

namespace lro::test {

namespace {

// Login and refresh both answer through this, so their replies have the same shape. If the account
// can't be found, user is an empty object and orgs an empty array, and the keys are still there.
nlohmann::json session_json(FakeService& fake, const std::string& username, const TokenPair& tokens) {
    const auto account = fake.tokens().account(username);
    return {{"access_token", tokens.access},
            {"refresh_token", tokens.refresh},
            {"user", account ? account->user : nlohmann::json::object()},
            {"orgs", account ? account->orgs : nlohmann::json::array()}};
}

// Gives nullopt for a body that is no object, a missing key, or a value of another type such as
// null or a number. An empty string counts as present and is returned.
std::optional<std::string> string_field(const nlohmann::json& body, const char* key) {
    if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return std::nullopt;
    return body[key].get<std::string>();
}

}  // namespace

void register_auth_routes(FakeService& fake) {
    fake.route("auth.login", "POST", "/api/v1/app/auth/login", [&fake](FakeRequest& req, FakeReply& reply) {
        const auto body = req.json();
        const auto username = string_field(body, "username");
        const auto password = string_field(body, "password");
        // A malformed request gets 422 before the token store is asked; only well-formed
        // credentials that the store refuses get 401. Empty texts pass this test and are left to
        // login() to judge.
        if (!username || !password) return reply.error(422, "username and password are required");
        const auto tokens = fake.tokens().login(*username, *password);
        if (!tokens) return reply.error(401, "Invalid username or password");
        reply.json(200, session_json(fake, *username, *tokens));
    });

    fake.route("auth.refresh", "POST", "/api/v1/app/auth/refresh",
               [&fake](FakeRequest& req, FakeReply& reply) {
                   const auto token = string_field(req.json(), "refresh_token");
                   if (!token) return reply.error(422, "refresh_token is required");
                   std::string username;
                   // The request names no user. refresh() reports the token's owner through
                   // username, which session_json needs afterwards to find the account, so the two
                   // calls can't be swapped.
                   const auto tokens = fake.tokens().refresh(*token, username);
                   if (!tokens) return reply.error(401, "Invalid refresh token");
                   reply.json(200, session_json(fake, username, *tokens));
               });

    fake.route("auth.logout", "POST", "/api/v1/app/auth/logout",
               [&fake](FakeRequest& req, FakeReply& reply) {
                   // The user comes from the request's own username field, and the body is not
                   // read.
                   fake.tokens().logout(req.username);
                   reply.no_content();
               },
               {.bearer = true});
}

}  // namespace lro::test
