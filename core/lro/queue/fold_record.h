#pragma once
// The record beside the queue file ("<queue file>.fold") that ties the journal to the file it follows:
// the queue's identity (random, made when the file is first written) and, for each file a fold may have
// left at the queue file's name, the highest journal line it holds, the file known by its length and a
// hash of its bytes. A fold writes the record, flushed, before its file takes the queue file's place,
// naming the new file beside those that may stand there now: whichever a crash leaves, the record names
// it. A file it does not name (one of an earlier version, one put there by hand) holds no line of this
// queue's journal: the queue opened on it takes a new identity, and the record then names that file as
// holding none of the new queue's lines but not the lines of earlier versions beside it either.
//
// The queue file itself stays the plain JSON array of items, which earlier versions read and write.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lro/util/content_hash.h"
#include "lro/util/result.h"

namespace lro {

// What the file at the queue file's name holds of the journal: the lines of this queue up to seq.
struct FoldBase {
    std::string queue;
    std::uint64_t seq = 0;
    // The file lacks the lines of earlier versions in the journal (a file such a version wrote).
    bool earlier = false;
    bool operator==(const FoldBase&) const = default;
};

class FoldRecord {
  public:
    static std::filesystem::path path_for(const std::filesystem::path& queue_file);
    // Identities are 32 lower-case hexadecimal digits.
    static bool is_identity(std::string_view text);

    explicit FoldRecord(const std::filesystem::path& queue_file);

    // At opening, for the queue file as read (a missing one: the hash of nothing): what it holds of the
    // journal; none when the record names no such file (no record, an unreadable one, or another file).
    std::optional<FoldBase> read_for(const ContentHash& file);
    // When read_for found none: a new identity, recorded for the file as it stands (flushed), holding
    // none of its lines and none of the earlier versions'.
    Result<FoldBase> adopt(const ContentHash& file);
    // The queue's identity: the record's when it named the file, else made now.
    const std::string& identity();
    // Before a file holding the journal's lines through seq takes the queue file's place: records it
    // first, beside the files that may stand there now, flushed.
    Status record(std::uint64_t seq, const ContentHash& file);
    // After the rename that was to put the recorded file in place: whether it surely did. When not,
    // the file there may be either, and the record keeps naming both.
    void placed(bool surely);

  private:
    struct Fold {
        std::uint64_t seq = 0;
        std::uint64_t bytes = 0;
        std::uint64_t hash = 0;
        bool earlier = false;
    };

    // Writes the record of queue_ naming these files, flushed.
    Status write(const std::vector<Fold>& folds);

    std::filesystem::path path_;
    std::string queue_;
    // The files that may stand at the queue file's name now, newest first.
    std::vector<Fold> standing_;
    std::optional<Fold> pending_;  // recorded, not yet placed
};

}  // namespace lro
