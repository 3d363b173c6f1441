#pragma once
// The settings dialog's commands and the language switch.
#include <memory>
#include <string>
#include "state/app_state.h"
#include "text/language.h"
#include "upload/upload_state.h"
#include "window/toast.h"

namespace lro {

class MainWindow;

void open_settings(MainWindow& window, const SettingsStore& settings);
void apply_settings(MainWindow& window, const std::shared_ptr<AppState>& state,
                    const std::shared_ptr<UploadState>& upload);
void toggle_language(MainWindow& window, const std::shared_ptr<AppState>& state,
                     const std::shared_ptr<UploadState>& upload);

// A settings file that could not be written is told in a toast, once per cause.
void install_settings_failure_toast(MainWindow& window, const std::shared_ptr<SettingsStore>& settings,
                                    const std::shared_ptr<ToastTimer>& toast);
std::string settings_not_saved_text(Language lang, const std::string& reason);

// Makes a language current and rewrites every translated text of the window.
void apply_translations(MainWindow& window, const std::shared_ptr<AppState>& state,
                        const std::shared_ptr<UploadState>& upload, Language lang);

}  // namespace lro
