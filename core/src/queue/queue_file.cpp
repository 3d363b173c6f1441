#include "queue/queue_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

#include "api/strict_json.h"

namespace lro {

namespace {

namespace fs = std::filesystem;
using json_in::DecodeError;
using json_in::RecordReader;
using nlohmann::json;
using nlohmann::ordered_json;

ordered_json optional_text(const std::optional<std::string>& v) {
    return v ? ordered_json(*v) : ordered_json(nullptr);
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

bool write_all(int fd, const std::string& content) {
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Makes a rename durable; not every system can sync a directory, so failures are ignored.
void sync_directory(const fs::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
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
    ordered_json list = ordered_json::array();
    for (const Item& item : items) {
        ordered_json o = ordered_json::object();
        o["id"] = item.id;
        o["path"] = item.path;
        o["name"] = item.name;
        o["size"] = item.size;
        o["event"] = item.event;
        o["status"] = item_status_word(item.status);
        o["sent"] = item.sent;
        o["error"] = optional_text(item.error);
        o["final_name"] = optional_text(item.final_name);
        o["url"] = optional_text(item.url);
        list.push_back(std::move(o));
    }
    try {
        // The strict handler refuses any string that is not valid UTF-8 (a path taken from the
        // file system may not be); nothing is written then.
        return list.dump(-1, ' ', false, ordered_json::error_handler_t::strict);
    } catch (const ordered_json::type_error&) {
        return std::nullopt;
    }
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
    fs::path tmp = file;
    tmp.replace_extension("tmp");
    return tmp;
}

bool write_file_atomically(const fs::path& file, const std::string& content) {
    const fs::path tmp = queue_temp_path(file);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // The rename must only ever expose a complete file, so the data reaches the disk first.
    bool ok = write_all(fd, content) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) return false;
    if (std::rename(tmp.c_str(), file.c_str()) != 0) return false;
    sync_directory(file.parent_path());
    return true;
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
