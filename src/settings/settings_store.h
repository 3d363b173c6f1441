#pragma once
// The settings the application runs with and the language shown, and the background writer that keeps
// settings.json up to date.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include "lro/runtime/runtime.h"
#include "settings/settings.h"
#include "settings/settings_saver.h"
#include "text/language.h"

namespace lro {

class SettingsStore {
  public:
    // Saves through write (write_file_atomically_status unless a test stalls the disk).
    SettingsStore(Runtime& runtime, FileWriter write, Settings settings, Language language);

    Language current_language() const;
    void set_language(Language lang);
    Settings settings_snapshot() const;
    // Changes the settings in place.
    void update_settings(const std::function<void(Settings&)>& change);
    // Hands a copy of the settings to the background writer of settings.json and returns at once;
    // saves land in the order asked for.
    void save_settings();
    SettingsSaver& settings_saver() { return *settings_saver_; }

  private:
    const std::unique_ptr<SettingsSaver> settings_saver_;
    // UI thread only: the writer of settings.json gets copies.
    Settings settings_;
    // Locked: the queue's listener builds its view, in the language shown, on a worker thread.
    mutable std::mutex language_mutex_;
    Language language_;
};

}  // namespace lro
