#include "lro/upload/upload_file.h"
#include "lro/util/utf8.h"

#include <algorithm>
#include <chrono>

#include "lro/api/account_calls.h"
#include "lro/runtime/runtime.h"
#include "lro/upload/file_digest.h"
#include "lro/upload/photo_file.h"
#include "lro/upload/throttled_body.h"
#include "lro/upload/tus.h"
#include "lro/util/api_error.h"

namespace lro {

namespace {

using namespace std::chrono;

constexpr std::uint64_t kMinPatchBytes = 64 * 1024;
constexpr std::uint64_t kMaxPatchSeconds = 240;

bool is_visible_ascii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 32 && u <= 126);
    });
}

constexpr char kImpossibleOffset[] = "the server reported an impossible upload offset";
constexpr char kTookNothing[] = "the server did not accept the upload's data";
constexpr char kLostTooOften[] = "the server lost the uploaded data too often";

// Refusals that say "not now": a busy or overloaded service, or an upload another request still holds.
bool is_busy_refusal(const ApiError& e) {
    return e.is(ApiError::Kind::Http) && (e.http_error().retryable || e.http_error().status == 423);
}

// The photo for the PATCH of `length` bytes from `offset`, opened anew for every PATCH: it may have
// been replaced since, by anything. A file already too short fails before any byte is sent.
Result<std::shared_ptr<const PhotoFile>> open_for_patch(const std::string& path, std::uint64_t offset,
                                                        std::uint64_t length) {
    auto file = PhotoFile::open(path);
    if (!file) return file.error();
    if (file->size() < offset + length) return ApiError::local("early eof");
    return std::make_shared<const PhotoFile>(std::move(file.value()));
}

// One call of upload_file: the working state and its steps.
class Upload {
  public:
    Upload(const ApiClient& client, const UploadConfig& config, const Item& item, UploadControl& control,
           QueueProgress& progress, std::stop_token stop, const DigestCache* digests,
           const BackoffSleep& sleep)
        : client_(client),
          config_(config),
          item_(item),
          control_(control),
          progress_(progress),
          stop_(stop),
          digests_(digests),
          sleep_(sleep) {}

    UploadResult run();

  private:
    // How an error is handled: by its kind alone, or as an answer that calls for a retry whatever its
    // status (the service took nothing, or said something that cannot be true).
    enum class Retry { by_kind, always };

    std::optional<ApiError> stop_check() const {
        if (stop_.stop_requested()) return ApiError::cancelled();
        switch (control_.state.load()) {
            case UploadControl::pause:
                return ApiError::paused();
            case UploadControl::cancel:
                return ApiError::cancelled();
            default:
                return std::nullopt;
        }
    }

    // An offset from HEAD that still belongs to this file: same length, not beyond its end.
    bool fits(const TusOffset& o) const { return o.offset <= size_ && (!o.length || *o.length == size_); }

    void wait(milliseconds delay) {
        if (sleep_) return sleep_(delay);
        const auto deadline = steady_clock::now() + delay;
        // The wait ends early on a pause, a removal or shutdown; the caller acts on them.
        while (steady_clock::now() < deadline && control_.state.load() == UploadControl::run) {
            auto step = std::min<steady_clock::duration>(deadline - steady_clock::now(), milliseconds(100));
            if (!interruptible_sleep(stop_, step)) break;
        }
    }

    // Waits the back-off for one more retry counted in `count`; the error when the retries are used up,
    // or the stop that came during the wait.
    std::optional<ApiError> back_off(const ApiError& error, std::uint32_t& count) {
        if (count >= config_.max_retries) return error;
        ++count;
        wait(backoff_delay(config_, count));
        return stop_check();
    }

    // A new upload from the first byte. Refusals that say "not now" are tried again like a PATCH.
    Status create() {
        std::uint32_t tries = 0;
        for (;;) {
            auto url = tus_create(client_, item_.event, file_name_, digest_, size_);
            if (url) {
                url_ = url.value();
                offset_ = 0;
                progress_.on_upload_url(url_);
                return ok_status();
            }
            if (!is_busy_refusal(url.error())) return url.error();
            if (auto e = back_off(url.error(), tries)) return *e;
        }
    }

    // The service confirmed offset_ (taken, or found by HEAD or a 409).
    void confirmed() {
        if (offset_ > furthest_) {
            furthest_ = offset_;
            gained_since_create_ = true;
        }
    }

    ApiError lost_too_often(std::uint16_t status) const {
        return ApiError::http(HttpError::from(kLostTooOften, status));
    }

    // The service holds fewer bytes than it confirmed: they go again from `to`, a bounded number of times.
    std::optional<ApiError> roll_back(std::uint64_t to, std::uint16_t status) {
        if (++rollbacks_ > kMaxRollbacks) return lost_too_often(status);
        offset_ = to;
        progress_.on_progress(offset_);
        return std::nullopt;
    }

    // The service no longer has the upload: a new one from the first byte. A new upload lost again
    // before it got further than ever counts as a rollback and, after a refused PATCH (`refusal`),
    // first waits a back-off.
    std::optional<ApiError> recreate(std::uint16_t status, const ApiError* refusal) {
        if (!gained_since_create_) {
            if (++rollbacks_ > kMaxRollbacks) return lost_too_often(status);
            if (refusal != nullptr) {
                if (auto e = back_off(*refusal, retries_)) return e;
            }
        }
        gained_since_create_ = false;
        if (auto created = create(); !created) return created.error();
        return std::nullopt;
    }

    // The service no longer knows the upload (HEAD 404 or 410). It may have finished it and moved it
    // away, its last answer lost to a kill or a broken connection: the event's upload check tells
    // whether it has the file, before the photo goes again. Refusals that say "not now" and network
    // failures are asked again after a back-off; a failure never counts as having it.
    Result<bool> event_has_file() {
        std::uint32_t tries = 0;
        for (;;) {
            auto known = check_uploads(client_, item_.event, {UploadCheckFile{file_name_, size_}});
            if (known) return std::find(known->begin(), known->end(), 0u) != known->end();
            const ApiError& e = known.error();
            if (!e.is(ApiError::Kind::Network) && !is_busy_refusal(e)) return e;
            if (auto stop = back_off(e, tries)) return *stop;
        }
    }

    std::optional<ApiError> resync();
    std::optional<ApiError> recover(const ApiError& error, Retry retry);
    UploadResult send_chunk(bool& finished);

    const ApiClient& client_;
    const UploadConfig& config_;
    const Item& item_;
    UploadControl& control_;
    QueueProgress& progress_;
    std::stop_token stop_;
    const DigestCache* digests_;
    const BackoffSleep& sleep_;

    std::uint64_t size_ = 0;
    std::string file_name_;
    std::string digest_;
    std::string url_;
    std::uint64_t offset_ = 0;         // where the service stands, as it last said
    std::uint64_t furthest_ = 0;       // the furthest offset any upload of this call reached
    bool gained_since_create_ = true;  // got beyond furthest_ since the last new upload after a loss
    std::uint32_t retries_ = 0;        // back-off retries since the service last took a PATCH
    std::uint32_t rollbacks_ = 0;
    int recreated_ = 0;
    bool event_has_it_ = false;  // the service finished an upload of the file that it no longer knows
};

// After a back-off: ask the service where it stands; an upload it no longer knows is made anew (unless
// the event has the file: the upload finished), and an answer without a usable offset leaves the offset
// as it was (the next PATCH finds out).
std::optional<ApiError> Upload::resync() {
    auto head = tus_query_offset(client_, url_);
    if (head && !head.value()) {
        auto has = event_has_file();
        if (!has) return has.error();
        event_has_it_ = has.value();
        if (event_has_it_) return std::nullopt;
    }
    if (head && (!head.value() || !fits(*head.value()))) {
        if (auto e = recreate(404, nullptr)) return e;
    } else if (head && head.value()->offset < offset_) {
        if (auto e = roll_back(head.value()->offset, 200)) return e;
    } else if (head) {
        offset_ = head.value()->offset;
        confirmed();
    }
    progress_.on_progress(offset_);
    return std::nullopt;
}

std::optional<ApiError> Upload::recover(const ApiError& error, Retry retry) {
    const bool gone = error.is_http_status(410) || (error.is_http_status(460) && recreated_ < 1);
    if (gone) {
        if (error.is_http_status(460)) ++recreated_;
        return recreate(error.http_error().status, &error);
    }
    // 423: another request still holds the upload (say, one that an ended session is finishing); it
    // lets go once that request ends, so wait and ask again like for a busy service.
    const bool retryable =
        retry == Retry::always || error.is(ApiError::Kind::Network) || is_busy_refusal(error);
    if (!retryable) return error;
    if (auto e = back_off(error, retries_)) return e;
    return resync();
}

UploadResult Upload::run() {
    FileStamp stamp;
    {
        auto file = PhotoFile::open(item_.path);
        if (!file) return file.error();
        size_ = file->size();
        stamp = file_stamp(file->status());
    }
    if (size_ == 0) return ApiError::local("the file is empty");
    auto name = upload_file_name(item_.path);
    if (!name) return ApiError::local("bad file name");
    file_name_ = *name;

    // A digest being computed ahead is waited for, not computed a second time.
    auto digest = digests_ ? digests_->digest(item_.path, stamp, [this] { return stop_check().has_value(); })
                           : file_sha256_hex(item_.path, stop_);
    if (auto stop = stop_check()) return *stop;
    if (!digest) return digest.error();
    digest_ = digest.value();

    bool resumed = false;
    if (item_.url && is_usable_upload_url(client_, *item_.url)) {
        auto head = tus_query_offset(client_, *item_.url);
        if (head && head.value() && fits(*head.value())) {
            url_ = *item_.url;
            offset_ = head.value()->offset;
            furthest_ = offset_;
            resumed = true;
        } else if (head && !head.value()) {
            // Gone: a photo the event has is done without going again.
            auto has = event_has_file();
            if (!has) return has.error();
            if (has.value()) return std::optional<std::string>();
        }
    }
    if (resumed) {
        progress_.on_upload_url(url_);
    } else if (auto created = create(); !created) {
        return created.error();
    }
    progress_.on_progress(offset_);

    for (;;) {
        if (auto stop = stop_check()) {
            if (stop->is(ApiError::Kind::Cancelled) && !stop_.stop_requested()) tus_terminate(client_, url_);
            return *stop;
        }
        bool finished = false;
        auto outcome = send_chunk(finished);
        if (finished) return outcome;
    }
}

// Sends one PATCH and moves the state on; finished is set when the call ends with outcome.
UploadResult Upload::send_chunk(bool& finished) {
    const std::uint64_t length =
        std::min(patch_size_limit(config_, control_.patch_limit.load()), size_ - std::min(offset_, size_));
    auto file = open_for_patch(item_.path, offset_, length);
    if (!file) {
        finished = true;
        return file.error();
    }
    auto body_failure = std::make_shared<std::optional<ApiError>>();
    const std::uint64_t sent_at = offset_;
    const std::uint64_t end = sent_at + length;
    auto answer = client_.send_authorized([&] {
        auto r = tus_request("PATCH", url_);
        r.header("Upload-Offset", std::to_string(sent_at));
        r.header("Content-Type", "application/offset+octet-stream");
        // A repeated request (after a token refresh) reads its body again from the same file.
        r.body_source =
            throttled_body_stream(file.value(), sent_at, length, control_, progress_, stop_, body_failure);
        r.body_length = length;
        return r;
    });
    if (*body_failure) {
        // The file changed under the PATCH; the transfer was aborted, so the service took no short body.
        finished = true;
        return **body_failure;
    }

    std::optional<ApiError> error;
    Retry retry = Retry::by_kind;
    auto fail = [&](ApiError e) {
        error = std::move(e);
        retry = Retry::always;
    };
    if (!answer) {
        error = answer.error();
    } else if (const HttpResponse& r = answer.value(); r.status != 204 && r.status != 409) {
        error = ApiError::http(refused_answer(r));
    } else if (const auto reported = read_upload_offset(r); !reported) {
        fail(unusable_offset(r.status));
    } else if (*reported > end || (r.status == 204 && *reported < sent_at)) {
        // More than this PATCH could have brought, or a 204 that took bytes and stands before them.
        fail(ApiError::http(HttpError::from(kImpossibleOffset, r.status)));
    } else if (*reported == sent_at && (sent_at < size_ || r.status == 409)) {
        // Nothing taken; only the empty PATCH at the end may be answered with the offset it was sent at.
        HttpError e = refused_answer(r);
        if (r.status == 204) e.message = kTookNothing;
        fail(ApiError::http(std::move(e)));
    } else if (*reported < sent_at) {
        // 409 below what the service had confirmed: it lost data, which goes again from there.
        if (auto e = roll_back(*reported, r.status)) {
            finished = true;
            return *e;
        }
        return std::optional<std::string>();
    } else {
        offset_ = *reported;
        confirmed();
        // A PATCH the service took is progress, also when it took bytes it had lost before.
        if (r.status == 204) retries_ = 0;
        progress_.on_progress(offset_);
        if (r.status == 204 && offset_ >= size_) {
            finished = true;
            if (auto name = r.header("x-final-name"); name && is_visible_ascii(*name))
                return std::optional<std::string>(*name);
            return std::optional<std::string>();
        }
        return std::optional<std::string>();
    }

    if (auto fatal = recover(*error, retry)) {
        finished = true;
        return *fatal;
    }
    finished = event_has_it_;
    return std::optional<std::string>();
}

}  // namespace

std::uint64_t patch_size_limit(const UploadConfig& config, std::uint64_t limit) {
    if (limit == 0) return config.chunk_bytes;
    const std::uint64_t at_limit =
        limit > UINT64_MAX / kMaxPatchSeconds ? UINT64_MAX : limit * kMaxPatchSeconds;
    return std::min(config.chunk_bytes, std::max(kMinPatchBytes, at_limit));
}

std::chrono::milliseconds backoff_delay(const UploadConfig& config, std::uint32_t retry) {
    const std::uint64_t ms = config.retry_base_ms << std::min<std::uint32_t>(retry, 5);
    return std::chrono::milliseconds(std::min<std::uint64_t>(ms, 30'000));
}

std::optional<std::string> upload_file_name(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.rfind('/');
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (name.empty() || name == ".." || name == "." || name == "/") return std::nullopt;
    if (!is_valid_utf8(name)) return std::nullopt;
    return name;
}

UploadResult upload_file(const ApiClient& client, const UploadConfig& config, const Item& item,
                         UploadControl& control, QueueProgress& progress, std::stop_token stop,
                         const DigestCache* digests, const BackoffSleep& sleep) {
    return Upload(client, config, item, control, progress, stop, digests, sleep).run();
}

}  // namespace lro
