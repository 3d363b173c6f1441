#pragma once
// Ending a session in the window: what sign-out and a lost sign-in both do.
#include "settings/app_state.h"

namespace lro {

class MainWindow;

// Empties every piece of signed-in state of the window and the application state.
void reset_session_ui(MainWindow& window, AppState& state);
// The queue reported a lost sign-in while the signed-in page is shown: back to the sign-in page.
void end_lost_session(MainWindow& window, AppState& state);

}  // namespace lro
