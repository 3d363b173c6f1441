#pragma once
// The account, the plans of its organisations and the events of the upload tab's picker.
#include <memory>
#include "lro/api/records.h"
#include "state/app_state.h"
#include "upload/upload_state.h"
#include "window/toast.h"

namespace lro {

class MainWindow;

// Applies the account of a fresh sign-in or restore and shows the signed-in page.
void apply_events(MainWindow& window, const std::shared_ptr<AppState>& state,
                  const std::shared_ptr<UploadState>& upload, const std::shared_ptr<ToastTimer>& toast,
                  const Login& login);
// Reloads the event list (and the account when with_account) in the background.
void load_events(MainWindow& window, const std::shared_ptr<AppState>& state,
                 const std::shared_ptr<UploadState>& upload, const std::shared_ptr<ToastTimer>& toast,
                 bool with_account);
// Handler of the refresh_events callback.
void refresh_events(MainWindow& window, const std::shared_ptr<AppState>& state,
                    const std::shared_ptr<UploadState>& upload, const std::shared_ptr<ToastTimer>& toast);
// Handler of the select_upload_event callback.
void select_upload_event(MainWindow& window, AppState& state, const UploadState& upload, int row);
void fill_upload_event_picker(MainWindow& window, const AppState& state, const UploadState& upload);
// The account's part of ending a session: the picker, its plan, the account name and the organisations.
// UI thread.
void reset_account_view(MainWindow& window, SessionState& session, UploadState& upload);
// The plan of the chosen event's organisation, in lang.
void show_plan(MainWindow& window, const SessionState& session, const UploadState& upload, Language lang);

// The organisations whose events the user may manage, sorted by lower-cased name.
std::vector<Org> managed_organisations(const Login& login);

}  // namespace lro
