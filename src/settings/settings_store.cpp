#include "settings/settings_store.h"

namespace lro {

SettingsStore::SettingsStore(Runtime& runtime, FileWriter write, Settings settings, Language language)
    : settings_saver_(std::make_unique<SettingsSaver>(runtime, std::move(write))),
      settings_(std::move(settings)),
      language_(language) {}

Language SettingsStore::current_language() const {
    std::lock_guard lock(language_mutex_);
    return language_;
}

void SettingsStore::set_language(Language lang) {
    std::lock_guard lock(language_mutex_);
    language_ = lang;
}

Settings SettingsStore::settings_snapshot() const {
    return settings_;
}

void SettingsStore::update_settings(const std::function<void(Settings&)>& change) {
    change(settings_);
}

void SettingsStore::save_settings() {
    // The copies reach the writer in the order they were made: they are all made on the UI thread.
    settings_saver_->save(settings_);
}

}  // namespace lro
