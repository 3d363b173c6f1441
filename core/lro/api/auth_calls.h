#pragma once
// Sign-in, token refresh and sign-out: the three calls that change the tokens.

#include <string>

#include "lro/api/api_client.h"
#include "lro/api/records.h"

namespace lro {

// Exchanges a user name and password for a token pair; sent once, never refreshed.
Result<Login> request_login(const ApiClient& client, const std::string& username,
                            const std::string& password);

// Exchanges the stored refresh token for a new pair. A refusal (401) clears the tokens.
// Requests reach it through ApiClient::refresh_after_401, which lets concurrent 401s share it.
Status refresh_tokens(const ApiClient& client);

// Tells the service the session ends (answer and failure ignored), then clears the tokens.
void request_logout(const ApiClient& client);

}  // namespace lro
