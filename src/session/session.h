#pragma once
// Signing in and out: the sign-in command, the restore of the saved sign-in at start-up, sign-out, the
// reset of the signed-in window and the loss of a session.
#include <memory>
#include <string>
#include "lro/api/api_client.h"
#include "settings/settings.h"
#include "state/app_state.h"
#include "upload/session_reset.h"
#include "upload/upload_state.h"
#include "window/toast.h"

namespace lro {

class MainWindow;

// The client of a server for a user; every change of its tokens is kept in the keychain.
ApiClient new_api_client(const std::shared_ptr<AppState>& state, const std::string& server,
                         const std::string& user);

// Handler of the sign_in callback.
void sign_in(MainWindow& window, const std::shared_ptr<AppState>& state,
             const std::shared_ptr<UploadState>& upload, const std::shared_ptr<ToastTimer>& toast);
// Start-up: signs the saved user in again with the refresh token kept in the keychain.
void restore_session(const Settings& settings, MainWindow& window, const std::shared_ptr<AppState>& state,
                     const std::shared_ptr<UploadState>& upload, const std::shared_ptr<ToastTimer>& toast);

// Handler of the sign_out callback.
void sign_out(MainWindow& window, const std::shared_ptr<AppState>& state);
// The text that says a sign-in will not be remembered because no keychain is available.
std::string keychain_unavailable_text(Language lang);

}  // namespace lro
