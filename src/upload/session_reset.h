#pragma once
// Ending a session in the window: the upload tab's reset, and the loss of a session.
#include "state/app_state.h"
#include "upload/upload_state.h"

namespace lro {

class MainWindow;

// The upload tab's part of ending a session: the queue view and the rows it maps to items. UI thread.
void reset_queue_view(MainWindow& window, UploadState& upload);
// The queue reported a lost sign-in while the signed-in page is shown: back to the sign-in page.
void end_lost_session(MainWindow& window, AppState& state);

}  // namespace lro
