#include "queue/queue_journal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <variant>

#include "api/api_error.h"
#include "api/strict_json.h"
#include "queue/queue_file.h"
#include "util/atomic_file.h"
#include "util/json_text.h"
#include "util/regular_file.h"

namespace lro {

namespace {

namespace fs = std::filesystem;

// Far more than one second of changes; anything larger was not written by us.
constexpr std::uint64_t kMaxJournalBytes = 16 * 1024 * 1024;
// An add or a removal larger than this goes to the queue file: the journal stays far below its bound.
constexpr std::uint64_t kMaxLineBytes = 4 * 1024 * 1024;

struct AddressLine {
    std::uint64_t id = 0;
    std::string path;
    std::uint64_t size = 0;
    std::string url;
};

// Read as strictly as the queue file's records.
bool parse_address(const nlohmann::json& value, AddressLine& line) {
    try {
        const json_in::RecordReader r(value, {"id", "path", "size", "url"});
        line.id = r.req_u64("id");
        line.path = r.req_string("path");
        line.size = r.req_u64("size");
        line.url = r.req_string("url");
    } catch (const json_in::DecodeError&) {
        return false;
    }
    return !line.url.empty() && line.id <= kMaxStoredItemId;
}

std::optional<std::vector<std::uint64_t>> parse_removed(const nlohmann::json& value) {
    try {
        const json_in::RecordReader r(value, {"removed"});
        return json_in::list_of<std::uint64_t>(r.require("removed"), "removed", [](const nlohmann::json& v) {
            const std::uint64_t id = json_in::as_u64(v, "id");
            if (id > kMaxStoredItemId) throw json_in::DecodeError("`id` out of range");
            return id;
        });
    } catch (const json_in::DecodeError&) {
        return std::nullopt;
    }
}

// The lines of a journal read at opening, applied to the items in order.
class Replay {
  public:
    explicit Replay(std::vector<Item>& items) : items_(items), from_file_(items.size()) {
        for (std::size_t k = 0; k < items.size(); ++k) by_id_.emplace(items[k].id, k);
    }

    void apply(std::string_view text) {
        if (text.empty()) return;
        if (text.front() == '[') {
            add(text);
            return;
        }
        try {
            // The readers keep a reference: the value must outlive them.
            const nlohmann::json value = json_in::parse_strict(text);
            if (value.is_object() && value.contains("removed")) {
                if (auto ids = parse_removed(value)) {
                    for (const std::uint64_t id : *ids) note_id(id);
                    removed_.insert(ids->begin(), ids->end());
                }
                return;
            }
            AddressLine line;
            if (parse_address(value, line)) take_address(std::move(line));
        } catch (const json_in::DecodeError&) {
        }
    }

    // Added items removed since leave again; the file's own items stay as the file holds them.
    std::uint64_t finish() {
        if (!removed_.empty()) {
            std::vector<Item> kept(
                std::make_move_iterator(items_.begin() + static_cast<std::ptrdiff_t>(from_file_)),
                std::make_move_iterator(items_.end()));
            items_.resize(from_file_);
            for (Item& item : kept)
                if (!removed_.contains(item.id)) items_.push_back(std::move(item));
        }
        return highest_;
    }

  private:
    void add(std::string_view text) {
        auto added = parse_queue(text);
        if (!added) return;
        for (Item& item : *added) {
            note_id(item.id);
            // Already in the file: the save that wrote it came after this line.
            if (by_id_.contains(item.id)) continue;
            by_id_.emplace(item.id, items_.size());
            items_.push_back(std::move(item));
            // An upload may start before its add's line is written: its address can come first.
            if (auto early = early_.find(items_.back().id); early != early_.end()) {
                give_address(items_.back(), early->second);
                early_.erase(early);
            }
        }
    }

    void take_address(AddressLine line) {
        note_id(line.id);
        auto it = by_id_.find(line.id);
        if (it == by_id_.end()) {
            early_.insert_or_assign(line.id, std::move(line));
            return;
        }
        give_address(items_[it->second], line);
    }

    static void give_address(Item& item, const AddressLine& line) {
        const bool finished = item.status == ItemStatus::done || item.status == ItemStatus::skipped;
        if (!finished && item.path == line.path && item.size == line.size) item.url = line.url;
    }

    // Every id a line names is kept from new items: a line left behind would meet them.
    void note_id(std::uint64_t id) { highest_ = std::max(highest_, id); }

    std::vector<Item>& items_;
    const std::size_t from_file_;
    std::map<std::uint64_t, std::size_t> by_id_;  // the first item of each id
    std::set<std::uint64_t> removed_;
    std::map<std::uint64_t, AddressLine> early_;  // addresses of ids no line has brought yet
    std::uint64_t highest_ = 0;
};

}  // namespace

fs::path QueueJournal::path_for(const fs::path& queue_file) {
    fs::path journal = queue_file;
    journal += ".journal";
    return journal;
}

QueueJournal::QueueJournal(const fs::path& queue_file) : path_(path_for(queue_file)) {}

std::uint64_t QueueJournal::load_into(std::vector<Item>& items) {
    std::lock_guard file_lock(file_mutex_);
    std::lock_guard lock(state_mutex_);
    std::string content;
    std::string reason;
    lines_.clear();
    add_ends_.clear();
    out_of_step_ = false;
    hands_off_ = false;
    const ReadOutcome read = read_regular_file(path_, content, reason, kMaxJournalBytes, true);
    if (read == ReadOutcome::failed) {
        std::error_code ec;
        // A file of ours that cannot be read now (refused, a failing disk, grown too large) may hold
        // files the user added: it goes aside, kept, as an unreadable queue file does, and a new
        // journal begins. One that cannot be moved is never written over.
        if (fs::is_regular_file(fs::symlink_status(path_, ec))) {
            hands_off_ = !std::holds_alternative<fs::path>(set_aside(path_));
            return 0;
        }
        // Anything else at the name (a link, a FIFO, a folder) is not ours: the next save replaces it.
        out_of_step_ = true;
        return 0;
    }
    // The addresses an earlier version kept in a file of their own come first.
    const fs::path legacy = fs::path(path_).replace_extension(".addresses");
    std::string earlier;
    const bool had_legacy =
        read_regular_file(legacy, earlier, reason, kMaxJournalBytes, true) == ReadOutcome::ok;
    if (had_legacy) content = earlier.substr(0, earlier.rfind('\n') + 1) + content;
    Replay replay(items);
    std::size_t begin = 0;
    while (begin < content.size()) {
        const std::size_t end = content.find('\n', begin);
        // A line without its end was being written when the program stopped: its change was never told.
        if (end == std::string::npos) break;
        if (content[begin] == '[') add_ends_.push_back(end + 1);
        replay.apply(std::string_view(content).substr(begin, end - begin));
        begin = end + 1;
    }
    lines_ = std::move(content);
    // A cut line would swallow the next one appended after it.
    out_of_step_ = lines_.size() != begin;
    if (out_of_step_) lines_.resize(begin);
    if (had_legacy && write_file_atomically_status(path_, lines_).ok()) {
        out_of_step_ = false;
        ::unlink(legacy.c_str());
    }
    return replay.finish();
}

Status QueueJournal::append(const Item& item) {
    if (!item.url || !is_valid_utf8(item.path) || !is_valid_utf8(*item.url))
        return ApiError::local("the address cannot be written");
    std::string line = "{\"id\":" + std::to_string(item.id) + ",\"path\":";
    append_json_string(line, item.path);
    line += ",\"size\":" + std::to_string(item.size) + ",\"url\":";
    append_json_string(line, *item.url);
    line += "}\n";
    std::lock_guard file_lock(file_mutex_);
    return append_line(line, false);
}

void QueueJournal::begin_add() {
    std::lock_guard lock(state_mutex_);
    ++adds_begun_;
}

Status QueueJournal::append_added(const std::string& records) {
    std::lock_guard file_lock(file_mutex_);
    Status appended = records.size() < kMaxLineBytes && records.starts_with('[') && records.ends_with(']')
                          ? append_line(records + "\n", true)
                          : ApiError::local("the add is too large for the journal");
    std::lock_guard lock(state_mutex_);
    --adds_begun_;
    if (appended) add_ends_.push_back(lines_.size());
    return appended;
}

bool QueueJournal::wants_removals() const {
    std::lock_guard lock(state_mutex_);
    return adds_begun_ > 0 || !add_ends_.empty();
}

Status QueueJournal::append_removed(const std::vector<std::uint64_t>& ids) {
    std::string line = "{\"removed\":[";
    for (std::size_t k = 0; k < ids.size(); ++k) {
        if (k > 0) line += ',';
        line += std::to_string(ids[k]);
    }
    line += "]}\n";
    if (line.size() >= kMaxLineBytes) return ApiError::local("too many removals for the journal");
    std::lock_guard file_lock(file_mutex_);
    return append_line(line, false);
}

Status QueueJournal::append_line(const std::string& line, bool flush) {
    {
        std::lock_guard lock(state_mutex_);
        if (hands_off_) return ApiError::local("the journal cannot be read");
        if (out_of_step_) return ApiError::local("the journal waits for a save");
        if (lines_.size() + line.size() > kMaxJournalBytes) return ApiError::local("the journal is full");
    }
    const Status appended = append_to_file(path_, line, flush);
    std::lock_guard lock(state_mutex_);
    if (!appended) {
        // Part of the line may have reached the file.
        out_of_step_ = true;
        return appended;
    }
    lines_ += line;
    return ok_status();
}

std::uint64_t QueueJournal::mark() const {
    std::lock_guard lock(state_mutex_);
    return lines_.size();
}

void QueueJournal::drop_through(std::uint64_t mark) {
    std::lock_guard file_lock(file_mutex_);
    {
        std::lock_guard lock(state_mutex_);
        if (lines_.empty() && !out_of_step_) {
            // Nothing was appended since the last drop; the file is already gone.
            return;
        }
        mark = std::min<std::uint64_t>(mark, lines_.size());
        lines_.erase(0, mark);
        std::erase_if(add_ends_, [mark](std::uint64_t end) { return end <= mark; });
        for (std::uint64_t& end : add_ends_) end -= mark;
    }
    rewrite();
}

void QueueJournal::set_aside_file() {
    std::lock_guard file_lock(file_mutex_);
    {
        std::lock_guard lock(state_mutex_);
        lines_.clear();
        add_ends_.clear();
    }
    std::error_code ec;
    // Files added since the queue file was last written are in it: kept beside the queue file set aside.
    if (fs::is_regular_file(fs::symlink_status(path_, ec)) &&
        std::holds_alternative<fs::path>(set_aside(path_)))
        return;
    rewrite();
}

void QueueJournal::rewrite() {
    // No append can come while file_mutex_ is held: lines_ stays as it is.
    std::string lines;
    bool holds_add = false;
    {
        std::lock_guard lock(state_mutex_);
        if (hands_off_) return;
        lines = lines_;
        holds_add = !add_ends_.empty();
    }
    bool failed = false;
    if (lines.empty()) {
        // Something other than a file at the name (a folder) stays, and appends keep failing.
        failed = ::unlink(path_.c_str()) != 0 && errno != ENOENT;
    } else {
        // Lines that came during the save stay, written whole to a new file that replaces the old one.
        // An add that stays is flushed again, as when it was appended.
        failed = !(holds_add ? write_file_atomically_status(path_, lines)
                             : write_file_atomically_unflushed(path_, lines))
                      .ok();
    }
    std::lock_guard lock(state_mutex_);
    out_of_step_ = failed;
}

}  // namespace lro
