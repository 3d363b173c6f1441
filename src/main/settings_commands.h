#pragma once
// The settings dialog's commands and the language switch.
#include <memory>
#include "app_state.h"
#include "language.h"

namespace lro {

class MainWindow;

void open_settings(MainWindow& window, AppState& state);
void apply_settings(MainWindow& window, const std::shared_ptr<AppState>& state);
void toggle_language(MainWindow& window, const std::shared_ptr<AppState>& state);

// Makes a language current and rewrites every translated text of the window.
void apply_translations(MainWindow& window, const std::shared_ptr<AppState>& state, Language lang);

}  // namespace lro
