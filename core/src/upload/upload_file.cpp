#include "upload/upload_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "api/api_error.h"
#include "runtime/runtime.h"
#include "upload/file_digest.h"
#include "upload/throttled_body.h"
#include "upload/tus.h"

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

Result<std::shared_ptr<const Chunk>> read_chunk(const std::string& path, std::uint64_t offset,
                                                std::uint64_t length) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ApiError::local(os_error_text(errno));
    auto chunk = std::make_shared<Chunk>(length);
    char* data = chunk->bytes.get();
    std::uint64_t got = 0;
    while (got < length) {
        ssize_t n = ::pread(fd, data + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return ApiError::local(os_error_text(err));
        }
        if (n == 0) {
            ::close(fd);
            return ApiError::local("early eof");
        }
        got += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    return std::shared_ptr<const Chunk>(std::move(chunk));
}

// One call of upload_file: the working state and its steps.
class Upload {
  public:
    Upload(const ApiClient& client, const UploadConfig& config, const Item& item, UploadControl& control,
           QueueProgress& progress, std::stop_token stop, const DigestCache* digests)
        : client_(client),
          config_(config),
          item_(item),
          control_(control),
          progress_(progress),
          stop_(stop),
          digests_(digests) {}

    UploadResult run();

  private:
    enum class Next { go_on, stop };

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

    Result<Done> create() {
        auto url = tus_create(client_, item_.event, file_name_, digest_, size_);
        if (!url) return url.error();
        url_ = url.value();
        offset_ = 0;
        high_water_ = 0;
        progress_.on_upload_url(url_);
        return ok_status();
    }

    // Waits the back-off for one more retry; the error when the retries are used up or a stop came.
    std::optional<ApiError> back_off(const ApiError& error) {
        if (retries_ >= config_.max_retries) return error;
        ++retries_;
        const auto deadline = steady_clock::now() + backoff_delay(config_, retries_);
        // The wait ends early on a pause, a removal or shutdown; all are acted on just below.
        while (steady_clock::now() < deadline && control_.state.load() == UploadControl::run) {
            auto step = std::min<steady_clock::duration>(deadline - steady_clock::now(), milliseconds(100));
            if (!interruptible_sleep(stop_, step)) break;
        }
        return stop_check();
    }

    // After a back-off: ask the service where it stands; an upload it no longer knows is made anew.
    std::optional<ApiError> resync() {
        auto head = tus_query_offset(client_, url_);
        if (head && head.value() && fits(*head.value())) {
            offset_ = head.value()->offset;
        } else if (head) {
            if (auto created = create(); !created) return created.error();
        }
        progress_.on_progress(offset_);
        return std::nullopt;
    }

    std::optional<ApiError> recover(const ApiError& error, bool no_progress);
    UploadResult send_chunk(bool& finished);

    const ApiClient& client_;
    const UploadConfig& config_;
    const Item& item_;
    UploadControl& control_;
    QueueProgress& progress_;
    std::stop_token stop_;
    const DigestCache* digests_;

    std::uint64_t size_ = 0;
    std::string file_name_;
    std::string digest_;
    std::string url_;
    std::uint64_t offset_ = 0;
    std::uint64_t high_water_ = 0;  // furthest offset the service confirmed for the current upload
    // A dropped upload (410, 460) is created anew at once only when the upload since the last such
    // creation got further than ever before in this call; otherwise the creation counts against the
    // retries, so a service that keeps dropping uploads cannot keep us busy for ever.
    bool progressed_since_create_ = true;
    std::uint64_t furthest_before_create_ = 0;
    std::uint32_t retries_ = 0;
    int recreated_ = 0;
};

std::optional<ApiError> Upload::recover(const ApiError& error, bool no_progress) {
    const bool gone = error.is_http_status(410) || (error.is_http_status(460) && recreated_ < 1);
    if (gone) {
        if (error.is_http_status(460)) ++recreated_;
        if (!progressed_since_create_) {
            if (auto e = back_off(error)) return e;
        }
        furthest_before_create_ = std::max(furthest_before_create_, high_water_);
        progressed_since_create_ = false;
        if (auto created = create(); !created) return created.error();
        return std::nullopt;
    }
    // 423: another request still holds the upload (say, one that an ended session is finishing); it
    // lets go once that request ends, so wait and ask again like for a busy service.
    const bool retryable = error.is(ApiError::Kind::Network) ||
                           (error.is(ApiError::Kind::Http) && error.http_error().retryable) ||
                           error.is_http_status(423) || no_progress;
    if (!retryable) return error;
    if (auto e = back_off(error)) return e;
    return resync();
}

UploadResult Upload::run() {
    struct stat st {};
    if (::stat(item_.path.c_str(), &st) != 0) return ApiError::local(os_error_text(errno));
    size_ = static_cast<std::uint64_t>(st.st_size);
    if (size_ == 0) return ApiError::local("the file is empty");
    auto name = upload_file_name(item_.path);
    if (!name) return ApiError::local("bad file name");
    file_name_ = *name;

    if (auto ready = digests_ ? digests_->lookup(item_.path, file_stamp(st)) : std::nullopt) {
        digest_ = *ready;
    } else {
        auto digest = file_sha256_hex(item_.path, stop_);
        if (!digest) return digest.error();
        digest_ = digest.value();
    }
    if (auto stop = stop_check()) return *stop;

    bool resumed = false;
    if (item_.url && is_usable_upload_url(client_, *item_.url)) {
        auto head = tus_query_offset(client_, *item_.url);
        if (head && head.value() && fits(*head.value())) {
            url_ = *item_.url;
            offset_ = head.value()->offset;
            high_water_ = offset_;
            resumed = true;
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
        std::min(patch_size_limit(config_, control_.limit.load()), size_ - std::min(offset_, size_));
    auto chunk = read_chunk(item_.path, offset_, length);
    if (!chunk) {
        finished = true;
        return chunk.error();
    }
    auto bytes = chunk.value();
    const std::uint64_t sent_at = offset_;
    auto answer = client_.send_authorized([&] {
        auto r = tus_request("PATCH", url_);
        r.header("Upload-Offset", std::to_string(sent_at));
        r.header("Content-Type", "application/offset+octet-stream");
        r.body_source = throttled_body_stream(bytes, sent_at, control_, progress_, stop_);
        r.body_length = length;
        return r;
    });

    std::optional<ApiError> error;
    bool no_progress = false;
    std::optional<std::string> final_name;
    std::uint64_t new_offset = offset_;
    if (!answer) {
        error = answer.error();
    } else if (const HttpResponse& r = answer.value(); r.status == 204 || r.status == 409) {
        auto reported = read_upload_offset(r);
        new_offset = reported ? *reported : (r.status == 204 ? sent_at + length : 0);
        if (r.status == 204) {
            if (auto name = r.header("x-final-name"); name && is_visible_ascii(*name)) final_name = *name;
        }
        if (new_offset <= high_water_ && !(r.status == 204 && new_offset >= size_)) {
            // The service took nothing: counts as a retry, so such answers cannot loop for ever.
            HttpError e = read_http_error(r);
            if (e.message.empty()) e.message = "the server did not accept the upload's data";
            error = ApiError::http(e);
            no_progress = true;
        }
    } else {
        error = ApiError::http(read_http_error(r));
    }

    if (!error) {
        offset_ = new_offset;
        high_water_ = std::max(high_water_, offset_);
        // Only new ground resets the retries: bytes sent again to a recreated upload do not.
        if (offset_ > furthest_before_create_) {
            progressed_since_create_ = true;
            retries_ = 0;
        }
        progress_.on_progress(offset_);
        if (offset_ >= size_) {
            finished = true;
            return final_name;
        }
        return std::optional<std::string>();
    }

    if (no_progress) {
        offset_ = new_offset;
        progress_.on_progress(offset_);
    }
    if (auto fatal = recover(*error, no_progress)) {
        finished = true;
        return *fatal;
    }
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
                         const DigestCache* digests) {
    return Upload(client, config, item, control, progress, stop, digests).run();
}

}  // namespace lro
