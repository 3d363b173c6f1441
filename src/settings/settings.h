#pragma once
// The settings record, the data directory and the settings file (settings.json) that keeps them.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lro/util/atomic_file.h"
#include "lro/util/result.h"

namespace lro {

struct Settings {
    std::string server;                     // the server of the last successful sign-in
    std::optional<std::string> username;    // the user of the last successful sign-in
    std::uint64_t concurrency = 3;          // parallel uploads, 1..MAX_PARALLEL_UPLOADS after reading
    std::uint64_t limit_kbps = 0;           // speed limit in kbit/s, 0 = none
    std::optional<std::string> lang;        // "en", "vi" (other values are kept but not used)
    std::optional<std::string> last_event;  // slug of the event chosen last in the upload picker
    bool operator==(const Settings&) const = default;
};

Settings settings_default();

// LRO_UPLOADER_DATA_DIR when set and not empty; else {home}/Library/Application Support/{BUNDLE_ID};
// else ./{BUNDLE_ID}. Created (0700, with its parents) on every call; a failure is ignored.
std::filesystem::path data_dir();
std::filesystem::path settings_path();

// A settings file larger than this is not ours: the defaults are used.
inline constexpr std::size_t kMaxSettingsBytes = 1024 * 1024;

// The record in a file's text, or none when the text is not exactly one valid settings object.
// Applies neither the clamp nor the blank-server rule.
std::optional<Settings> parse_settings(std::string_view text);
// The defaults for a missing or damaged file, or for anything but a regular file of at most
// kMaxSettingsBytes (a folder, a FIFO, a device); concurrency clamped to 1..MAX_PARALLEL_UPLOADS; a blank
// server (empty or white space only) becomes DEFAULT_SERVER.
Settings read_settings_file(const std::filesystem::path& path);
Settings read_settings();

// The exact bytes of the file: 2-space indented object, keys in record order, no final line break.
std::string serialize_settings(const Settings& s);
// Writes settings.tmp beside path, flushes it to disk and renames it over path (through the given
// writer). On failure the file stays as it was and the error is Local with the system's reason.
Status write_settings_file(const std::filesystem::path& path, const Settings& s,
                           const FileWriter& write = write_file_atomically_status);

}  // namespace lro
