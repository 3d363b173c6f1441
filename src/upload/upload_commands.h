#pragma once
// The upload tab's queue commands and the repeating tick that retries network failures.
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <memory>
#include "state/app_state.h"
#include "upload/auto_retry.h"
#include "upload/upload_state.h"

namespace lro {

class MainWindow;

void toggle_pause(SessionState& session);
void retry_uploads(SessionState& session);
void clear_uploads(SessionState& session);
// row_id is the id of a queue row (the item's low 32 bits).
void remove_upload(SessionState& session, const UploadState& upload, std::int32_t row_id);

// Every 2 seconds: retries failed uploads when they are all network problems, and refreshes the view.
void auto_retry_tick(RetryState& retry, const std::shared_ptr<AppState>& state,
                     const std::shared_ptr<UploadState>& upload, QPointer<MainWindow> window,
                     std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace lro
