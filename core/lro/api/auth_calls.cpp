/*
 * Signs in, renews the token pair and signs out, leaving the outcome in the client's shared token
 * store. These calls use plain send, so a 401 here never starts a refresh. Sign-in and sign-out
 * write the store unconditionally, while a refresh writes only if the token it used is still
 * there.
 */
#include "lro/api/auth_calls.h"

namespace lro {

namespace {

HttpRequest unauthorized_json_post(const ApiClient& client, std::string_view path,
                                   const nlohmann::json& body) {
    return json_request(client, "POST", path, body);
}

}  // namespace

Result<Login> request_login(const ApiClient& client, const std::string& username,
                            const std::string& password) {
    nlohmann::json body = {{"device_name", client.device_name()},
                           {"password", password},
                           {"platform", client.platform()},
                           {"username", username}};
    auto outcome = client.send(unauthorized_json_post(client, "/auth/login", body));
    if (auto* failure = std::get_if<HttpFailure>(&outcome)) return network_error(*failure);
    auto answer = read_json_answer(std::get<HttpResponse>(outcome), decode_token_resp);
    if (!answer) return answer.error();
    auto& t = answer.value();
    // The pair is stored, and the callback told, before the caller gets its Login.
    client.set_tokens(Tokens{t.access_token, t.refresh_token});
    return Login{std::move(t.user), std::move(t.orgs)};
}

Status refresh_tokens(const ApiClient& client) {
    auto tokens = client.current_tokens();
    if (!tokens) return ApiError::signed_out();
    const std::string refresh = tokens->refresh_token;
    auto outcome = client.send(unauthorized_json_post(client, "/auth/refresh", {{"refresh_token", refresh}}));
    // The pair stays stored after a transport failure, as it does after a refusal other than 401,
    // so the same refresh token can be tried later.
    if (auto* failure = std::get_if<HttpFailure>(&outcome)) return network_error(*failure);
    auto& response = std::get<HttpResponse>(outcome);
    if (response.status == 401) {
        // Only the token that was refused is forgotten: a newer sign-in stays.
        client.clear_tokens_if_refresh(refresh);
        return ApiError::signed_out();
    }
    auto answer = read_json_answer(response, decode_token_resp);
    if (!answer) return answer.error();
    // When a new sign-in won, the result is still ok: send_authorized reads the store again and
    // makes its second attempt with that newer pair.
    if (!client.replace_tokens_if_refresh(refresh, Tokens{answer->access_token, answer->refresh_token})) {
        // Signed out, or signed in anew, while the refresh was under way: that change stands.
        if (!client.current_tokens()) return ApiError::signed_out();
    }
    return ok_status();
}

void request_logout(const ApiClient& client) {
    if (auto tokens = client.current_tokens()) {
        HttpRequest r;
        r.method = "POST";
        r.url = client.api_url("/auth/logout");
        add_bearer(r, tokens->access_token);
        (void)client.send(r);
    }
    // Also runs when there was nothing to send, and clears even a pair that a refresh stored
    // during the logout request.
    client.set_tokens(std::nullopt);
}

}  // namespace lro
