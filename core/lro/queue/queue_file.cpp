#include "lro/queue/queue_file.h"
#include "lro/util/utf8.h"

#include "lro/util/atomic_file.h"
#include "lro/util/json_text.h"
#include "lro/util/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>
#include <variant>

#include "lro/util/api_error.h"

namespace lro {

namespace {

namespace fs = std::filesystem;

// Appends a JSON string; false for text that is not UTF-8 (the file holds only valid JSON text).
bool append_utf8_string(std::string& out, std::string_view s) {
    if (!is_valid_utf8(s)) return false;
    append_json_string(out, s);
    return true;
}

bool append_key_string(std::string& out, const char* key, std::string_view value) {
    out += ",\"";
    out += key;
    out += "\":";
    return append_utf8_string(out, value);
}

bool append_key_optional(std::string& out, const char* key, const std::optional<std::string>& value) {
    if (value) return append_key_string(out, key, *value);
    out += ",\"";
    out += key;
    out += "\":null";
    return true;
}

std::string system_text(int err) {
    return std::system_category().message(err);
}

std::string utc_stamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%S", &tm);
    return buf;
}

constexpr std::size_t kMaxFileName = 255;
constexpr std::string_view kAsideTag = ".unreadable-";
constexpr std::size_t kStampBytes = 15;  // 20261216T144208
constexpr int kMaxAsideTries = 1000;
constexpr std::size_t kCounterBytes = 4;  // "-999"

// FNV-1a: stable across runs and builds, unlike std::hash.
std::uint64_t name_hash(std::string_view s) {
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// The file's name, shortened when the set-aside name built on it would pass the file-name limit. The
// hash of the whole name keeps two long names with the same beginning apart.
std::string aside_stem(const std::string& name) {
    constexpr std::size_t kRoom = kMaxFileName - kAsideTag.size() - kStampBytes - kCounterBytes;
    if (name.size() <= kRoom) return name;
    char hash[20];
    std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(name_hash(name)));
    std::size_t keep = kRoom - std::strlen(hash);
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return name.substr(0, keep) + hash;
}

// Moves from to to unless to exists; EEXIST when it does.
int rename_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system that cannot refuse to replace: look first.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) return EEXIST;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::variant<fs::path, std::string> set_aside(const fs::path& file) {
    const std::string base = aside_stem(file.filename().string()) + std::string(kAsideTag) + utc_stamp();
    int err = EEXIST;
    for (int n = 0; n < kMaxAsideTries && err == EEXIST; ++n) {
        const fs::path candidate = file.parent_path() / (n == 0 ? base : base + "-" + std::to_string(n));
        err = rename_no_replace(file, candidate);
        if (err == 0) return candidate;
    }
    return "could not move the unreadable " + file.filename().string() + " aside: " + system_text(err);
}

bool append_queue_record(std::string& out, const Item& item) {
    out += "{\"id\":";
    out += std::to_string(item.id);
    // A string that is not UTF-8 (a path taken from the file system may not be) cannot be written;
    // nothing is saved then.
    if (!(append_key_string(out, "path", item.path) && append_key_string(out, "name", item.name)))
        return false;
    out += ",\"size\":";
    out += std::to_string(item.size);
    if (!append_key_string(out, "event", item.event)) return false;
    out += ",\"status\":\"";
    out += item_status_word(item.status);
    out += "\",\"sent\":";
    out += std::to_string(item.sent);
    if (!(append_key_optional(out, "error", item.error) &&
          append_key_optional(out, "final_name", item.final_name) &&
          append_key_optional(out, "url", item.url)))
        return false;
    // Only beside an error: a file without it reads the kind from the text.
    if (item.error && item.error_kind) {
        out += ",\"error_kind\":\"";
        out += item_error_kind_word(*item.error_kind);
        out += '"';
    }
    out += '}';
    return true;
}

std::optional<std::string> serialize_queue(const std::vector<Item>& items) {
    // Written by hand: a generic JSON tree of a large queue costs ten times as much to build as the
    // text itself.
    std::string out;
    out.reserve(64 + items.size() * 256);
    out += '[';
    for (const Item& item : items) {
        if (out.size() > 1) out += ',';
        if (!append_queue_record(out, item)) return std::nullopt;
    }
    out += ']';
    return out;
}

fs::path queue_temp_path(const fs::path& file) {
    return temp_sibling(file);
}

QueueFileRead read_queue_file(const fs::path& file) {
    std::vector<Item> items;
    QueueFileRead result = read_queue_file(file, [&items](Item& item) { items.push_back(std::move(item)); });
    if (!result.error && !result.set_aside) result.items = std::move(items);
    return result;
}

QueueFileRead read_queue_file(const fs::path& file, const ItemSink& take) {
    QueueFileRead result;
    std::string reason;
    // Read a piece at a time as it is parsed: the text of a long queue is never held whole.
    RegularFilePieces pieces;
    switch (pieces.open(file, reason)) {
        case ReadOutcome::missing:
            return result;
        case ReadOutcome::failed:
            break;
        case ReadOutcome::ok: {
            // Hashed as it is read, so the record beside the file knows it again.
            ContentHash content;
            const bool parsed = parse_queue_pieces(
                [&] {
                    const std::string_view piece = pieces.next_piece(reason);
                    content.add(piece);
                    return piece;
                },
                take);
            if (!pieces.failed()) {
                if (parsed) {
                    result.content = content;
                    return result;
                }
                // Keep the user's data out of the way of the next save, which would replace it with the
                // (empty) queue.
                auto aside = set_aside(file);
                if (auto* path = std::get_if<fs::path>(&aside))
                    result.set_aside = std::move(*path);
                else
                    result.error = std::get<std::string>(std::move(aside));
                return result;
            }
            break;
        }
    }
    // Perhaps only for now (refused, too many open files, a failing disk): the file stays.
    result.error = std::move(reason);
    return result;
}

}  // namespace lro
