#include "queue/queue_file.h"

#include "util/atomic_file.h"
#include "util/json_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

#include "api/api_error.h"
#include "api/strict_json.h"

namespace lro {

namespace {

namespace fs = std::filesystem;
using json_in::DecodeError;
using json_in::RecordReader;
using nlohmann::json;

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

ItemStatus decode_status(const json& v) {
    std::string_view word;
    if (v.is_string()) {
        word = v.get_ref<const std::string&>();
    } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
        // The tagged form of a word: {"done": null}.
        word = v.begin().key();
    } else {
        throw DecodeError("invalid type " + std::string(v.type_name()) + " for `status`");
    }
    if (auto s = item_status_from_word(word)) return *s;
    throw DecodeError("unknown variant `" + std::string(word) + "`");
}

Item decode_item(const json& v) {
    RecordReader r(v,
                   {"id", "path", "name", "size", "event", "status", "sent", "error", "final_name", "url"});
    Item item;
    item.id = r.req_u64("id");
    item.path = r.req_string("path");
    item.name = r.req_string("name");
    item.size = r.req_u64("size");
    item.event = r.req_string("event");
    item.status = decode_status(r.require("status"));
    item.sent = r.req_u64("sent");
    item.error = r.opt_string("error");
    item.final_name = r.opt_string("final_name");
    item.url = r.opt_string("url");
    return item;
}

enum class ReadOutcome { ok, missing, unreadable };

ReadOutcome read_whole_file(const fs::path& file, std::string& out) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadOutcome::missing : ReadOutcome::unreadable;
    char buf[64 * 1024];
    ReadOutcome outcome = ReadOutcome::ok;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            outcome = ReadOutcome::unreadable;
            break;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return outcome;
}

std::string utc_stamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%S", &tm);
    return buf;
}

// Renames a bad queue file to "<name>.unreadable-<UTC time>[-n]" beside it; nullopt if that fails.
std::optional<fs::path> set_aside(const fs::path& file) {
    const std::string base = file.filename().string() + ".unreadable-" + utc_stamp();
    for (int n = 0; n < 1000; ++n) {
        const fs::path candidate = file.parent_path() / (n == 0 ? base : base + "-" + std::to_string(n));
        std::error_code ec;
        if (fs::exists(fs::symlink_status(candidate, ec))) continue;
        fs::rename(file, candidate, ec);
        if (ec) return std::nullopt;
        return candidate;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> serialize_queue(const std::vector<Item>& items) {
    // Written by hand: the file is saved after every upload, and a generic JSON tree of a large queue
    // costs ten times as much to build as the text itself.
    std::string out;
    out.reserve(64 + items.size() * 256);
    out += '[';
    for (const Item& item : items) {
        if (out.size() > 1) out += ',';
        out += "{\"id\":";
        out += std::to_string(item.id);
        // A string that is not UTF-8 (a path taken from the file system may not be) cannot be written;
        // nothing is saved then.
        if (!(append_key_string(out, "path", item.path) && append_key_string(out, "name", item.name)))
            return std::nullopt;
        out += ",\"size\":";
        out += std::to_string(item.size);
        if (!append_key_string(out, "event", item.event)) return std::nullopt;
        out += ",\"status\":\"";
        out += item_status_word(item.status);
        out += "\",\"sent\":";
        out += std::to_string(item.sent);
        if (!(append_key_optional(out, "error", item.error) &&
              append_key_optional(out, "final_name", item.final_name) &&
              append_key_optional(out, "url", item.url)))
            return std::nullopt;
        out += '}';
    }
    out += ']';
    return out;
}

std::optional<std::vector<Item>> parse_queue(std::string_view content) {
    try {
        const json v = json_in::parse_strict(content);
        if (!v.is_array()) return std::nullopt;
        std::vector<Item> items;
        items.reserve(v.size());
        for (const json& e : v) items.push_back(decode_item(e));
        return items;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

fs::path queue_temp_path(const fs::path& file) {
    return temp_sibling(file);
}

QueueFileRead read_queue_file(const fs::path& file) {
    QueueFileRead result;
    std::string content;
    const ReadOutcome outcome = read_whole_file(file, content);
    if (outcome == ReadOutcome::missing) return result;
    if (outcome == ReadOutcome::ok) {
        if (auto items = parse_queue(content)) {
            result.items = std::move(*items);
            return result;
        }
    }
    // Keep the user's data out of the way of the next save, which would replace it with the
    // (empty) queue.
    result.set_aside = set_aside(file);
    return result;
}

}  // namespace lro
