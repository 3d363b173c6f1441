#pragma once
// Adding photos to the queue: the walk of files and folders, the checks of type and size, the upload
// check with the service and the append to the queue. Runs on a background thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "lro/queue/upload_queue.h"
#include "text/language.h"

namespace lro {

inline constexpr std::uint64_t kMaxPhotoBytes = 52428800;  // 50 MiB
inline constexpr std::size_t kUploadCheckChunk = 500;
inline constexpr int kMaxFolderDepth = 64;

struct AddResult {
    std::uint64_t added = 0;     // appended as queued
    std::uint64_t known = 0;     // appended as skipped: the event has them
    std::uint64_t in_queue = 0;  // left out: the queue holds them for that event
    std::uint64_t ignored = 0;   // left out: type, size, unreadable, or a path that is not UTF-8
    bool dropped = false;        // the add was dropped before the append (sign-out): nothing was appended
    // Why the files reached no queue file (their queue closed, its save failing); empty when they did.
    // The counts of added and known files are then 0.
    std::string not_saved{};
    // The queue refused the files: it has used up its item numbers. Nothing was appended.
    bool ids_used_up = false;
    bool operator==(const AddResult&) const = default;
};

// Appends path to files, or the files under it when it is a folder (entries sorted by name, hidden
// entries skipped). Never enters a folder twice and stops at kMaxFolderDepth.
void collect_files(const std::filesystem::path& path, std::vector<std::filesystem::path>& files);

// Runs the append unless the add was dropped (its user signed out), so that no session ends half-way
// through it; false, without running it, when it was dropped. An add whose session ended otherwise (a
// lost sign-in) still appends: its queue hands the files on to the user's queue file.
using InSession = std::function<bool(const std::function<void()>& append)>;

// Walks the paths, checks the files, asks the service which the event has (chunks of 500) and appends
// the rest to the queue for that event, through in_session when given (else at once). A sign-in found
// lost by the check is reported to the queue only after the append, so the files are saved with it.
// Files that reached no queue file (their queue closed meanwhile and could not write them) are reported
// in not_saved, not as added.
AddResult add_files_task(const std::string& event_slug, const std::vector<std::filesystem::path>& paths,
                         UploadQueue& queue, const InSession& in_session = {});

// The toast after an add: the counts joined by " · ", or the text of "nothing_added"; the notice of a
// failed queue save when the files reached no queue file; the text of "queue_ids_used_up" when the
// queue refused them.
std::string add_result_message(const AddResult& result, Language lang);

}  // namespace lro
