#include "lro/queue/queue_journal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <variant>

#include "lro/api/strict_json.h"
#include "lro/queue/queue_file.h"
#include "lro/util/api_error.h"
#include "lro/util/atomic_file.h"
#include "lro/util/regular_file.h"

namespace lro {

namespace {

namespace fs = std::filesystem;

// The queue file is folded long before the journal gets here (a quarter of a queue of 100,000 items is
// about 8 MB); anything larger was not written by us.
constexpr std::uint64_t kMaxJournalBytes = 16 * 1024 * 1024;
// A line larger than this goes to the queue file instead: the journal stays far below its bound.
constexpr std::uint64_t kMaxLineBytes = 4 * 1024 * 1024;

// An upload's address alone, as earlier versions wrote it.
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

// The prefix and end of a line of changed records; between them, the records as the queue file holds
// them ("[...]").
constexpr std::string_view kChangedHead = "{\"changed\":";
constexpr std::string_view kChangedTail = "}";

// A numbered line: {"seq":N,"queue":"<identity>","<kind>":<body>}, written by stage.
constexpr std::string_view kSeqHead = "{\"seq\":";
constexpr std::string_view kQueueHead = ",\"queue\":\"";

struct NumberedLine {
    std::uint64_t seq = 0;
    std::string_view queue;
    std::string_view kind;  // added, changed or removed
    std::string_view body;  // the JSON value after the kind's key
};

// Nullopt for a line that is not numbered as stage writes it (a bad one, or one of an earlier version).
std::optional<NumberedLine> parse_numbered(std::string_view text) {
    if (!text.starts_with(kSeqHead) || !text.ends_with('}')) return std::nullopt;
    text.remove_prefix(kSeqHead.size());
    text.remove_suffix(1);
    NumberedLine line;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        const std::uint64_t d = static_cast<std::uint64_t>(text[digits] - '0');
        if (line.seq > (UINT64_MAX - d) / 10) return std::nullopt;
        line.seq = line.seq * 10 + d;
        ++digits;
    }
    if (digits == 0 || (digits > 1 && text[0] == '0')) return std::nullopt;
    text.remove_prefix(digits);
    if (!text.starts_with(kQueueHead)) return std::nullopt;
    text.remove_prefix(kQueueHead.size());
    const std::size_t end = text.find('"');
    if (end == std::string_view::npos || !FoldRecord::is_identity(text.substr(0, end))) return std::nullopt;
    line.queue = text.substr(0, end);
    text.remove_prefix(end + 1);
    for (const std::string_view kind : {"added", "changed", "removed"}) {
        const std::string key = ",\"" + std::string(kind) + "\":";
        if (text.starts_with(key)) {
            line.kind = kind;
            line.body = text.substr(key.size());
            return line;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint64_t>> parse_ids(std::string_view text) {
    try {
        const nlohmann::json value = json_in::parse_strict(text);
        return json_in::list_of<std::uint64_t>(value, "removed", [](const nlohmann::json& v) {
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
    // The file's items come in rising ids as the queue writes them: they are then found by a binary
    // search, and only the items the journal brings (and those of a file in another order) are indexed.
    explicit Replay(std::vector<Item>& items)
        : items_(items),
          file_count_(std::is_sorted(items.begin(), items.end(),
                                     [](const Item& a, const Item& b) { return a.id < b.id; })
                          ? items.size()
                          : 0) {
        for (std::size_t k = file_count_; k < items.size(); ++k) by_id_.emplace(items[k].id, k);
    }

    void apply(std::string_view text) {
        if (text.empty()) return;
        if (text.front() == '[') {
            add(text);
            return;
        }
        if (text.starts_with(kChangedHead) && text.ends_with(kChangedTail)) {
            change(text.substr(kChangedHead.size(), text.size() - kChangedHead.size() - kChangedTail.size()));
            return;
        }
        try {
            // The readers keep a reference: the value must outlive them.
            const nlohmann::json value = json_in::parse_strict(text);
            if (value.is_object() && value.contains("removed")) {
                if (auto ids = parse_removed(value)) remove(*ids);
                return;
            }
            AddressLine line;
            if (parse_address(value, line)) take_address(std::move(line));
        } catch (const json_in::DecodeError&) {
        }
    }

    void apply_numbered(const NumberedLine& line) {
        if (line.kind == "added") {
            if (line.body.starts_with('[')) add(line.body);
        } else if (line.kind == "changed") {
            change(line.body);
        } else if (auto ids = parse_ids(line.body)) {
            remove(*ids);
        }
    }

    // Removed items leave, wherever they came from: ids are never given out twice, so no later line
    // can mean a new item with the same id.
    std::uint64_t finish() {
        if (!removed_.empty())
            std::erase_if(items_, [this](const Item& item) { return removed_.contains(item.id); });
        return highest_;
    }

  private:
    void remove(const std::vector<std::uint64_t>& ids) {
        for (const std::uint64_t id : ids) {
            note_id(id);
            early_.erase(id);
            early_items_.erase(id);
        }
        removed_.insert(ids.begin(), ids.end());
    }

    void add(std::string_view text) {
        auto added = parse_queue(text);
        if (!added) return;
        for (Item& item : *added) {
            note_id(item.id);
            // Already in the file: the fold that wrote it came after this line.
            if (find(item.id) || removed_.contains(item.id)) continue;
            // A change journaled before its add's line (by an earlier version) is the newer record.
            if (auto early = early_items_.find(item.id); early != early_items_.end()) {
                item = std::move(early->second);
                early_items_.erase(early);
            }
            by_id_.emplace(item.id, items_.size());
            items_.push_back(std::move(item));
            // An earlier version could write an upload's address before its add's line.
            if (auto early = early_.find(items_.back().id); early != early_.end()) {
                give_address(items_.back(), early->second);
                early_.erase(early);
            }
        }
    }

    void change(std::string_view records) {
        auto changed = parse_queue(records);
        if (!changed) return;
        for (Item& item : *changed) {
            note_id(item.id);
            if (removed_.contains(item.id)) continue;
            if (auto k = find(item.id))
                items_[*k] = std::move(item);
            else
                early_items_.insert_or_assign(item.id, std::move(item));
        }
    }

    void take_address(AddressLine line) {
        note_id(line.id);
        auto k = find(line.id);
        if (!k) {
            early_.insert_or_assign(line.id, std::move(line));
            return;
        }
        give_address(items_[*k], line);
    }

    static void give_address(Item& item, const AddressLine& line) {
        const bool finished = item.status == ItemStatus::done || item.status == ItemStatus::skipped;
        if (!finished && item.path == line.path && item.size == line.size) item.url = line.url;
    }

    // The place of the first item with the id.
    std::optional<std::size_t> find(std::uint64_t id) const {
        const auto file_end = items_.begin() + static_cast<std::ptrdiff_t>(file_count_);
        const auto it = std::lower_bound(items_.begin(), file_end, id,
                                         [](const Item& item, std::uint64_t v) { return item.id < v; });
        if (it != file_end && it->id == id) return static_cast<std::size_t>(it - items_.begin());
        if (auto found = by_id_.find(id); found != by_id_.end()) return found->second;
        return std::nullopt;
    }

    // Every id a line names is kept from new items: a line left behind would meet them.
    void note_id(std::uint64_t id) { highest_ = std::max(highest_, id); }

    std::vector<Item>& items_;
    const std::size_t file_count_;  // the file's items found by search, the first ones
    std::unordered_map<std::uint64_t, std::size_t> by_id_;  // the first of each id among the others
    std::set<std::uint64_t> removed_;
    std::map<std::uint64_t, AddressLine> early_;  // addresses of ids no line has brought yet
    std::map<std::uint64_t, Item> early_items_;   // changed records of ids no line has brought yet
    std::uint64_t highest_ = 0;
};

}  // namespace

fs::path QueueJournal::path_for(const fs::path& queue_file) {
    fs::path journal = queue_file;
    journal += ".journal";
    return journal;
}

Status QueueJournal::replace_file(const fs::path& journal, const std::string& lines) {
    if (!lines.empty()) return write_file_atomically_status(journal, lines);
    if (::unlink(journal.c_str()) != 0) {
        if (errno == ENOENT) return ok_status();
        return ApiError::local(std::system_category().message(errno));
    }
    sync_folder(journal.parent_path());
    return ok_status();
}

QueueJournal::QueueJournal(const fs::path& queue_file, FileWriter replace)
    : path_(path_for(queue_file)), replace_(replace ? std::move(replace) : FileWriter(replace_file)) {}

std::uint64_t QueueJournal::load_into(std::vector<Item>& items, const std::optional<FoldBase>& base) {
    std::lock_guard file_lock(file_mutex_);
    std::lock_guard flush_lock(flush_mutex_);
    std::lock_guard lock(state_mutex_);
    ++epoch_;
    queue_ = base ? base->queue : std::string();
    seq_ = base ? base->seq : 0;
    std::string content;
    std::string reason;
    lines_.clear();
    written_ = flushed_ = 0;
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
        // Anything else at the name (a link, a FIFO, a folder) is not ours: the next fold replaces it.
        out_of_step_ = true;
        return 0;
    }
    // The addresses an earlier version kept in a file of their own come first.
    const fs::path legacy = fs::path(path_).replace_extension(".addresses");
    std::string earlier;
    const bool had_legacy =
        read_regular_file(legacy, earlier, reason, kMaxJournalBytes, true) == ReadOutcome::ok;
    if (had_legacy) content = earlier.substr(0, earlier.rfind('\n') + 1) + content;
    std::uint64_t highest = 0;
    std::size_t begin = 0;
    if (!content.empty()) {
        Replay replay(items);
        while (begin < content.size()) {
            const std::size_t end = content.find('\n', begin);
            // A line without its end was being written when the program stopped: its change was never
            // told.
            if (end == std::string::npos) break;
            const std::string_view text = std::string_view(content).substr(begin, end - begin);
            if (auto numbered = parse_numbered(text)) {
                // Only the lines of the queue whose file stands here, and only those it lacks.
                if (base && numbered->queue == base->queue) {
                    seq_ = std::max(seq_, numbered->seq);
                    if (numbered->seq > base->seq) replay.apply_numbered(*numbered);
                }
            } else if (!text.starts_with(kSeqHead) && (!base || base->earlier)) {
                // A line of an earlier version, to the file that version left.
                replay.apply(text);
            }
            begin = end + 1;
        }
        highest = replay.finish();
    }
    lines_ = std::move(content);
    // A cut line would swallow the next one appended after it.
    out_of_step_ = lines_.size() != begin;
    if (out_of_step_) lines_.resize(begin);
    written_ = flushed_ = lines_.size();
    if (had_legacy && write_file_atomically_status(path_, lines_).ok()) {
        out_of_step_ = false;
        ::unlink(legacy.c_str());
    }
    return highest;
}

bool QueueJournal::may_hold_lines() const {
    const auto holds = [](const fs::path& file) {
        std::error_code ec;
        const auto st = fs::symlink_status(file, ec);
        if (st.type() == fs::file_type::not_found) return false;
        // Anything else at the name is load_into's to judge.
        return !fs::is_regular_file(st) || fs::file_size(file, ec) != 0 || ec;
    };
    return holds(path_) || holds(fs::path(path_).replace_extension(".addresses"));
}

void QueueJournal::follow(const std::string& queue) {
    std::lock_guard lock(state_mutex_);
    queue_ = queue;
}

bool QueueJournal::stage_added(const std::string& records) {
    if (records.size() >= kMaxLineBytes || !records.starts_with('[') || !records.ends_with(']')) return false;
    return stage("added", records);
}

bool QueueJournal::stage_changed(const std::vector<const Item*>& items) {
    std::string records = "[";
    for (const Item* item : items) {
        if (records.size() > 1) records += ',';
        if (!append_queue_record(records, *item) || records.size() >= kMaxLineBytes) return false;
    }
    records += ']';
    return stage("changed", records);
}

bool QueueJournal::stage_removed(const std::vector<std::uint64_t>& ids) {
    std::string list = "[";
    for (std::size_t k = 0; k < ids.size(); ++k) {
        if (k > 0) list += ',';
        list += std::to_string(ids[k]);
    }
    list += "]";
    if (list.size() >= kMaxLineBytes) return false;
    return stage("removed", list);
}

bool QueueJournal::stage(std::string_view kind, std::string_view body) {
    std::lock_guard lock(state_mutex_);
    // No line before the queue's file stands beside the journal: the fold that writes it takes the change.
    if (queue_.empty() || hands_off_ || out_of_step_) return false;
    // The number is given here, under the lock the lines are ordered by.
    std::string line(kSeqHead);
    line += std::to_string(seq_ + 1);
    line += kQueueHead;
    line += queue_;
    line += "\",\"";
    line += kind;
    line += "\":";
    line += body;
    line += "}\n";
    if (lines_.size() + line.size() > kMaxJournalBytes) return false;
    ++seq_;
    lines_ += line;
    return true;
}

Status QueueJournal::write_staged(bool flush) {
    std::uint64_t target = 0;
    std::uint64_t epoch = 0;
    {
        std::lock_guard file_lock(file_mutex_);
        std::string pending;
        {
            std::lock_guard lock(state_mutex_);
            if (hands_off_) return ApiError::local("the journal cannot be read");
            if (out_of_step_) return ApiError::local("the journal waits for a fold");
            pending = lines_.substr(written_);
        }
        // Written already, by the thread that came first; perhaps not flushed.
        if (!pending.empty()) {
            bool creates = false;
            {
                std::lock_guard lock(state_mutex_);
                creates = written_ == 0;
            }
            // No line is staged past the bound, and none leaves lines_ while file_mutex_ is held.
            const Status appended = append_to_file(path_, pending, false);
            // A journal just made is in its folder for good before anything counts on it.
            if (appended && creates) sync_folder(path_.parent_path());
            std::lock_guard lock(state_mutex_);
            if (!appended) {
                // Part of the lines may have reached the file.
                out_of_step_ = true;
                return appended;
            }
            written_ += pending.size();
        }
        if (!flush) return ok_status();
        std::lock_guard lock(state_mutex_);
        target = written_;
        epoch = epoch_;
    }
    // The flush waits outside file_mutex_: other threads append their lines meanwhile, and one flush
    // takes in the lines of every thread that waited for it.
    std::lock_guard flush_lock(flush_mutex_);
    {
        std::lock_guard lock(state_mutex_);
        // The file was rewritten since, flushed whole, unless that failed.
        if (epoch_ != epoch) {
            if (out_of_step_) return ApiError::local("the journal waits for a fold");
            return ok_status();
        }
        if (flushed_ >= target) return ok_status();
        target = written_;
    }
    const Status flushed = append_to_file(path_, {}, true);
    if (!flushed) return flushed;
    std::lock_guard lock(state_mutex_);
    flushed_ = std::max(flushed_, target);
    return ok_status();
}

bool QueueJournal::takes_lines() const {
    std::lock_guard lock(state_mutex_);
    return !queue_.empty() && !hands_off_ && !out_of_step_;
}

bool QueueJournal::wants_fold(std::uint64_t file_bytes, std::uint64_t floor) const {
    std::lock_guard lock(state_mutex_);
    if (out_of_step_ && !hands_off_) return true;
    return lines_.size() > std::max(floor, file_bytes / 4) || lines_.size() > kMaxJournalBytes / 2;
}

JournalMark QueueJournal::mark() const {
    std::lock_guard lock(state_mutex_);
    return {lines_.size(), seq_};
}

Status QueueJournal::drop_through(const JournalMark& mark) {
    std::lock_guard file_lock(file_mutex_);
    std::lock_guard flush_lock(flush_mutex_);
    {
        std::lock_guard lock(state_mutex_);
        if (hands_off_)
            return ApiError::local("the journal beside the queue file can be neither read nor moved");
        if (lines_.empty() && !out_of_step_) {
            // Nothing was staged since the last drop; the file is already gone.
            return ok_status();
        }
        lines_.erase(0, std::min<std::uint64_t>(mark.bytes, lines_.size()));
    }
    return rewrite();
}

void QueueJournal::set_aside_file() {
    std::lock_guard file_lock(file_mutex_);
    std::lock_guard flush_lock(flush_mutex_);
    {
        std::lock_guard lock(state_mutex_);
        ++epoch_;
        lines_.clear();
        written_ = flushed_ = 0;
        // The next file is a new queue's.
        queue_.clear();
        seq_ = 0;
    }
    std::error_code ec;
    // Files added since the queue file was last written are in it: kept beside the queue file set aside.
    if (fs::is_regular_file(fs::symlink_status(path_, ec)) &&
        std::holds_alternative<fs::path>(set_aside(path_)))
        return;
    static_cast<void>(rewrite());
}

Status QueueJournal::rewrite() {
    // Nothing is written or dropped while file_mutex_ is held; lines staged meanwhile wait for the next
    // write_staged.
    std::string lines;
    {
        std::lock_guard lock(state_mutex_);
        if (hands_off_) return ok_status();
        lines = lines_;
    }
    // Lines that came during the fold stay, written whole to a new file that replaces the old one,
    // flushed, as the adds among them were; without any, the file goes. Something other than a file at
    // the name (a folder) stays, and writes keep failing.
    const Status replaced = replace_(path_, lines);
    std::lock_guard lock(state_mutex_);
    ++epoch_;
    out_of_step_ = !replaced.ok();
    written_ = flushed_ = replaced ? lines.size() : 0;
    return replaced;
}

}  // namespace lro
