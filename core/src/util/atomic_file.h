#pragma once
// Files written whole to a sibling "tmp" file, flushed to disk and renamed over the target, so a crash
// leaves either the old or the new file (the settings and queue files).
#include <filesystem>
#include <string>

namespace lro {

// The sibling temporary file: the extension replaced by "tmp", or ".tmp" appended.
std::filesystem::path temp_sibling(const std::filesystem::path& file);

// Writes the content to the temporary sibling, flushes it to disk and renames it over the file.
// Returns false (and leaves the file as it was) on any failure; a half-written temporary file is
// removed, a complete one stays when only the rename failed.
bool write_file_atomically(const std::filesystem::path& file, const std::string& content);

}  // namespace lro
