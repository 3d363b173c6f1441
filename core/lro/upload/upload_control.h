#pragma once
// How the queue steers one running upload, and where that upload reports back.

#include <atomic>
#include <cstdint>
#include <string>

namespace lro {

// The link between the queue and one running upload.
struct UploadControl {
    enum : std::uint8_t { run = 0, pause = 1, cancel = 2 };
    std::atomic<std::uint64_t> limit{0};  // bytes per second; 0 = none
    // The least share of the limit this upload can get while it runs (as many uploads as may run):
    // PATCHes are sized for it, so one still ends in time after more uploads start. 0 = none.
    std::atomic<std::uint64_t> patch_limit{0};
    std::atomic<std::uint8_t> state{run};
};

// Where one running upload reports back to its queue.
class QueueProgress {
  public:
    virtual ~QueueProgress() = default;
    virtual void on_progress(std::uint64_t sent) = 0;
    virtual void on_upload_url(const std::string& url) = 0;
};

}  // namespace lro
