#include "upload/add_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "lro/api/account_calls.h"
#include "lro/util/api_error.h"
#include "lro/util/utf8.h"
#include "text/translations.h"
#include "upload/queue_view.h"

namespace lro {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 4> kPhotoExtensions = {"jpg", "jpeg", "png", "webp"};

// A folder as the file system identifies it, whatever path reached it.
using FolderId = std::pair<dev_t, ino_t>;

bool is_hidden_name(const std::string& name) {
    return !name.empty() && name.front() == '.' && is_valid_utf8(name);
}

void walk(const fs::path& path, int depth, std::set<FolderId>& entered, std::vector<fs::path>& files) {
    struct stat st {};
    // stat follows links; a missing path, or anything that is not a folder, is a file to check.
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        files.push_back(path);
        return;
    }
    // A link back to a folder already walked would otherwise loop for ever.
    if (depth > kMaxFolderDepth || !entered.insert({st.st_dev, st.st_ino}).second) return;

    std::vector<fs::path> entries;
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) return;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        entries.push_back(it->path());
    }
    // Byte order of the names: "B.jpg" before "a.jpg".
    std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().native() < b.filename().native();
    });
    for (const fs::path& entry : entries) {
        if (is_hidden_name(entry.filename().native())) continue;
        walk(entry, depth + 1, entered, files);
    }
}

std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool is_photo_extension(const fs::path& file) {
    std::string ext = file.extension().native();
    if (ext.empty()) return false;
    ext = lower_ascii(ext.substr(1));
    return std::find(kPhotoExtensions.begin(), kPhotoExtensions.end(), ext) != kPhotoExtensions.end();
}

std::string decimal(std::uint64_t n) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    (void)ec;
    return std::string(buf, end);
}

}  // namespace

void collect_files(const fs::path& path, std::vector<fs::path>& files) {
    std::set<FolderId> entered;
    walk(path, 0, entered, files);
}

AddResult add_files_task(const std::string& event_slug, const std::vector<fs::path>& paths,
                         UploadQueue& queue, const InSession& in_session) {
    std::vector<fs::path> files;
    for (const fs::path& p : paths) collect_files(p, files);

    AddResult result;
    struct Candidate {
        fs::path path;
        std::uint64_t size;
    };
    // Type and size first, without any lock of the queue: metadata reads can be slow.
    std::vector<Candidate> candidates;
    for (const fs::path& file : files) {
        const std::string name = file.filename().native();
        if (is_hidden_name(name)) continue;
        // The queue file stores paths as JSON text.
        if (!is_valid_utf8(file.native()) || !is_photo_extension(file)) {
            ++result.ignored;
            continue;
        }
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(file, ec);
        if (ec || size == 0 || size > kMaxPhotoBytes) {
            ++result.ignored;
            continue;
        }
        candidates.push_back({file, size});
    }

    std::set<fs::path> taken;
    for (const Item& item : queue.queue_items()) {
        if (item.event == event_slug && holds_file(item.status)) taken.insert(fs::path(item.path));
    }
    std::vector<Item> new_items;
    for (Candidate& c : candidates) {
        // A path given twice in one batch is queued once.
        if (!taken.insert(c.path).second) {
            ++result.in_queue;
            continue;
        }
        Item item;
        item.path = c.path.native();
        item.name = c.path.filename().native();
        item.event = event_slug;
        item.size = c.size;
        item.status = ItemStatus::queued;
        item.sent = 0;
        new_items.push_back(std::move(item));
    }

    std::vector<bool> known(new_items.size(), false);
    bool lost_sign_in = false;
    for (std::size_t start = 0; start < new_items.size(); start += kUploadCheckChunk) {
        const std::size_t count = std::min(kUploadCheckChunk, new_items.size() - start);
        std::vector<UploadCheckFile> chunk;
        chunk.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            chunk.push_back({new_items[start + i].name, new_items[start + i].size});
        }
        auto answer = check_uploads(queue.client(), event_slug, chunk);
        if (answer.ok()) {
            // A position outside this request names none of its files.
            for (std::uint64_t pos : answer.value()) {
                if (pos < count) known[start + pos] = true;
            }
        } else if (answer.error().is(ApiError::Kind::SignedOut)) {
            lost_sign_in = true;
        }
        // Any other failure: the chunk's files are uploaded even if the event has them.
    }

    Result<Appended> appended = Appended{};
    auto append = [&] { appended = queue.finish_add(std::move(new_items), known); };
    if (in_session) {
        if (!in_session(append)) return AddResult{.dropped = true};
    } else {
        append();
    }
    // Only now: hearing of it, the window ends the session, and by then the files are in the saved queue.
    if (lost_sign_in) queue.mark_signed_out();
    // The queue file does not hold them: they are not added, whatever the queue's memory holds.
    if (!appended) {
        if (appended.error().local_reason() == ApiError::LocalReason::queue_ids_used_up)
            result.ids_used_up = true;
        else
            result.not_saved = display_api_error(appended.error());
        return result;
    }
    // Another add may have queued some of them since the look above.
    result.added = appended->added;
    result.known = appended->known;
    result.in_queue += appended->in_queue;
    return result;
}

std::string add_result_message(const AddResult& result, Language lang) {
    const std::pair<TextKey, std::uint64_t> parts[] = {
        {TextKey::added, result.added},
        {TextKey::known, result.known},
        {TextKey::in_queue, result.in_queue},
        {TextKey::ignored, result.ignored},
    };
    if (result.ids_used_up) return std::string(tr(lang, TextKey::queue_ids_used_up));
    if (!result.not_saved.empty()) return queue_save_failed_text(result.not_saved, lang);
    std::string text;
    for (const auto& [key, n] : parts) {
        if (n == 0) continue;
        if (!text.empty()) text += " \u00b7 ";
        text += trf(lang, key, {decimal(n)});
    }
    if (text.empty()) text = tr(lang, TextKey::nothing_added);
    return text;
}

}  // namespace lro
