#include "queue/address_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string_view>
#include <system_error>

#include "api/api_error.h"
#include "api/strict_json.h"
#include "util/atomic_file.h"
#include "util/json_text.h"
#include "util/regular_file.h"

namespace lro {

namespace {

namespace fs = std::filesystem;

// Far more than the addresses of one second of uploads; anything larger was not written by us.
constexpr std::uint64_t kMaxJournalBytes = 16 * 1024 * 1024;

struct Line {
    std::uint64_t id = 0;
    std::string path;
    std::uint64_t size = 0;
    std::string url;
};

// Read as strictly as the queue file's records.
bool parse_line(std::string_view text, Line& line) {
    try {
        // The reader keeps a reference: the value must outlive it.
        const nlohmann::json value = json_in::parse_strict(text);
        const json_in::RecordReader r(value, {"id", "path", "size", "url"});
        line.id = r.req_u64("id");
        line.path = r.req_string("path");
        line.size = r.req_u64("size");
        line.url = r.req_string("url");
    } catch (const json_in::DecodeError&) {
        return false;
    }
    return !line.url.empty();
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Appends bytes to the file, creating it readable by the user only; a link at its name is not followed,
// and a FIFO without a reader fails at once instead of blocking the upload.
Status append_to(const fs::path& file, std::string_view bytes) {
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    const int fd = ::open(file.c_str(), flags, 0600);
    if (fd < 0) return ApiError::local(std::system_category().message(errno));
    int err = write_all(fd, bytes) ? 0 : errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) return ApiError::local(std::system_category().message(err));
    return ok_status();
}

}  // namespace

fs::path AddressJournal::path_for(const fs::path& queue_file) {
    fs::path journal = queue_file;
    journal += ".addresses";
    return journal;
}

AddressJournal::AddressJournal(const fs::path& queue_file) : path_(path_for(queue_file)) {}

void AddressJournal::load_into(std::vector<Item>& items) {
    std::lock_guard file_lock(file_mutex_);
    std::lock_guard lock(state_mutex_);
    std::string content;
    std::string reason;
    lines_.clear();
    out_of_step_ = false;
    const ReadOutcome read = read_regular_file(path_, content, reason, kMaxJournalBytes, true);
    if (read == ReadOutcome::missing) return;
    if (read == ReadOutcome::failed) {
        // Nothing of it can be trusted or kept in step: the next save replaces it.
        out_of_step_ = true;
        return;
    }
    std::map<std::uint64_t, Item*> by_id;
    for (Item& item : items) by_id.emplace(item.id, &item);
    std::size_t begin = 0;
    while (begin < content.size()) {
        const std::size_t end = content.find('\n', begin);
        // A line without its end was being written when the program stopped: its upload never began.
        if (end == std::string::npos) break;
        Line line;
        if (parse_line(std::string_view(content).substr(begin, end - begin), line)) {
            auto it = by_id.find(line.id);
            if (it != by_id.end()) {
                Item& item = *it->second;
                const bool finished = item.status == ItemStatus::done || item.status == ItemStatus::skipped;
                if (!finished && item.path == line.path && item.size == line.size) item.url = line.url;
            }
        }
        begin = end + 1;
    }
    lines_ = std::move(content);
    // A cut line would swallow the next one appended after it.
    out_of_step_ = lines_.size() != begin;
    if (out_of_step_) lines_.resize(begin);
}

Status AddressJournal::append(const Item& item) {
    if (!item.url || !is_valid_utf8(item.path) || !is_valid_utf8(*item.url))
        return ApiError::local("the address cannot be written");
    std::string line = "{\"id\":" + std::to_string(item.id) + ",\"path\":";
    append_json_string(line, item.path);
    line += ",\"size\":" + std::to_string(item.size) + ",\"url\":";
    append_json_string(line, *item.url);
    line += "}\n";
    std::lock_guard file_lock(file_mutex_);
    {
        std::lock_guard lock(state_mutex_);
        if (out_of_step_) return ApiError::local("the journal waits for a save");
    }
    const Status appended = append_to(path_, line);
    std::lock_guard lock(state_mutex_);
    if (!appended) {
        // Part of the line may have reached the file.
        out_of_step_ = true;
        return appended;
    }
    lines_ += line;
    return ok_status();
}

std::uint64_t AddressJournal::mark() const {
    std::lock_guard lock(state_mutex_);
    return lines_.size();
}

void AddressJournal::drop_through(std::uint64_t mark) {
    std::lock_guard file_lock(file_mutex_);
    {
        std::lock_guard lock(state_mutex_);
        if (lines_.empty() && !out_of_step_) {
            // Nothing was appended since the last drop; the file is already gone.
            return;
        }
        lines_.erase(0, std::min<std::uint64_t>(mark, lines_.size()));
    }
    rewrite();
}

void AddressJournal::discard() {
    std::lock_guard file_lock(file_mutex_);
    {
        std::lock_guard lock(state_mutex_);
        lines_.clear();
    }
    rewrite();
}

void AddressJournal::rewrite() {
    // No append can come while file_mutex_ is held: lines_ stays as it is.
    std::string lines;
    {
        std::lock_guard lock(state_mutex_);
        lines = lines_;
    }
    bool failed = false;
    if (lines.empty()) {
        // Something other than a file at the name (a folder) stays, and appends keep failing.
        failed = ::unlink(path_.c_str()) != 0 && errno != ENOENT;
    } else {
        // Lines that came during the save stay, written whole to a new file that replaces the old one.
        failed = !write_file_atomically_unflushed(path_, lines).ok();
    }
    std::lock_guard lock(state_mutex_);
    out_of_step_ = failed;
}

}  // namespace lro
