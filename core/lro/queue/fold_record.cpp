/*
 * Keeps a small JSON record of which files may stand at the queue file's name. Opening starts with
 * read_for, which takes over the identity and the matching entry; when it finds none, adopt writes
 * a record under a new identity. Later, record and placed go in pairs around a rename: record
 * writes the new entry ahead of those in standing_ and leaves it in pending_, and placed moves it
 * into standing_. An empty queue_ means no identity is settled yet.
 */
#include "lro/queue/fold_record.h"

#include <algorithm>
#include <random>

#include "lro/api/strict_json.h"
#include "lro/util/api_error.h"
#include "lro/util/atomic_file.h"
#include "lro/util/regular_file.h"

namespace lro {

namespace {

namespace fs = std::filesystem;

// A record names a handful of files; anything larger was not written by us.
constexpr std::uint64_t kMaxRecordBytes = 64 * 1024;
// Files a record names at most: the new one and those that failed renames may have left in place.
constexpr std::size_t kMaxStanding = 4;
std::string new_identity() {
    std::random_device random;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    // 128 bits: four draws of 32.
    for (int k = 0; k < 4; ++k) {
        const std::uint32_t v = random();
        // Highest four bits first with leading zeros kept, so a draw gives eight digits and the
        // whole 32, as is_identity asks.
        for (int shift = 28; shift >= 0; shift -= 4) id += kDigits[(v >> shift) & 0xf];
    }
    return id;
}

}  // namespace

fs::path FoldRecord::path_for(const fs::path& queue_file) {
    fs::path record = queue_file;
    record += ".fold";
    return record;
}

bool FoldRecord::is_identity(std::string_view text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

FoldRecord::FoldRecord(const fs::path& queue_file) : path_(path_for(queue_file)) {}

std::optional<FoldBase> FoldRecord::read_for(const ContentHash& file) {
    // Forgotten before anything can fail: after a nullopt, queue_ is empty and identity() makes a
    // new one.
    queue_.clear();
    standing_.clear();
    pending_.reset();
    std::string text;
    std::string reason;
    if (read_regular_file(path_, text, reason, kMaxRecordBytes, true) != ReadOutcome::ok) return std::nullopt;
    std::string queue;
    std::vector<Fold> folds;
    try {
        const nlohmann::json value = json_in::parse_strict(text);
        const json_in::RecordReader r(value, {"queue", "folds"});
        queue = r.req_string("queue");
        folds = json_in::list_of<Fold>(r.require("folds"), "folds", [](const nlohmann::json& v) {
            const json_in::RecordReader f(v, {"seq", "bytes", "hash", "earlier"});
            const nlohmann::json* earlier = f.find("earlier");
            if (earlier != nullptr && !earlier->is_boolean()) throw json_in::DecodeError("`earlier`");
            return Fold{f.req_u64("seq"), f.req_u64("bytes"), f.req_u64("hash"),
                        earlier != nullptr && earlier->get<bool>()};
        });
    } catch (const json_in::DecodeError&) {
        return std::nullopt;
    }
    if (!is_identity(queue)) return std::nullopt;
    // record puts the newest entry first, so of two entries with the same length and hash the
    // newer one is taken.
    const auto found = std::find_if(folds.begin(), folds.end(), [&](const Fold& f) {
        return f.bytes == file.bytes() && f.hash == file.value();
    });
    if (found == folds.end()) return std::nullopt;
    queue_ = std::move(queue);
    // The file has been read, so the other entries can no longer stand there and the next record
    // drops them.
    standing_ = {*found};
    return FoldBase{queue_, found->seq, found->earlier};
}

Result<FoldBase> FoldRecord::adopt(const ContentHash& file) {
    queue_ = new_identity();
    const Fold fold{0, file.bytes(), file.value(), true};
    standing_.clear();
    pending_.reset();
    // write takes the identity from queue_, which is why it is set above and emptied again when
    // the write fails.
    if (Status written = write({fold}); !written) {
        queue_.clear();
        return written.error();
    }
    standing_ = {fold};
    return FoldBase{queue_, 0, true};
}

const std::string& FoldRecord::identity() {
    if (queue_.empty()) queue_ = new_identity();
    return queue_;
}

Status FoldRecord::write(const std::vector<Fold>& folds) {
    std::string text = "{\"queue\":\"" + identity() + "\",\"folds\":[";
    for (const Fold& f : folds) {
        if (!text.ends_with('[')) text += ',';
        text += "{\"seq\":" + std::to_string(f.seq) + ",\"bytes\":" + std::to_string(f.bytes) +
                ",\"hash\":" + std::to_string(f.hash);
        if (f.earlier) text += ",\"earlier\":true";
        text += "}";
    }
    text += "]}";
    return write_file_atomically_status(path_, text);
}

Status FoldRecord::record(std::uint64_t seq, const ContentHash& file) {
    const Fold fold{seq, file.bytes(), file.value(), false};
    std::vector<Fold> folds = {fold};
    // With four standing, the new entry and the three newest are written and the oldest is left
    // out.
    for (std::size_t k = 0; k < standing_.size() && folds.size() < kMaxStanding; ++k)
        folds.push_back(standing_[k]);
    const Status written = write(folds);
    if (written) pending_ = fold;
    return written;
}

void FoldRecord::placed(bool surely) {
    if (!pending_) return;
    // With B standing and C pending, a sure rename leaves {C}, an unsure one {C, B}, which the
    // next record names too.
    if (surely) standing_.clear();
    standing_.insert(standing_.begin(), *pending_);
    if (standing_.size() > kMaxStanding) standing_.resize(kMaxStanding);
    pending_.reset();
}

}  // namespace lro
