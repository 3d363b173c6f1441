/*
 * Feeds a decoder the image's bytes and withholds them once its time is up. Reads arrive in
 * readData, which first asks should_end and latches a yes in cut_, so an input that has ended
 * stays ended. The clock is that of the calling thread, so the input must be made and read on one
 * thread.
 */
#include "events/decode_input.h"

#include <time.h>

#include <algorithm>
#include <cstring>

namespace lro {

namespace {

// The processor clock is a system call: looked at once per this many bytes, far below a decoder's
// cost for them.
constexpr qint64 kClockEvery = 4096;

std::chrono::nanoseconds thread_cpu_time() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

DecodeInput::DecodeInput(QByteArray bytes, std::chrono::nanoseconds cpu_budget, qint64 read_size,
                         QByteArray once_cut)
    : bytes_(std::move(bytes)),
      thread_(QThread::currentThread()),
      read_size_(read_size),
      once_cut_(std::move(once_cut)),
      cpu_start_(thread_cpu_time()),
      cpu_deadline_(cpu_start_ + cpu_budget) {}

void DecodeInput::set_cpu_budget(std::chrono::nanoseconds cpu_budget) {
    cpu_deadline_ = cpu_start_ + cpu_budget;
}

bool DecodeInput::should_end() {
    if (thread_->isInterruptionRequested()) return true;
    if (read_since_clock_ < kClockEvery) return false;
    // After 64 full reads of 64 bytes the count is 4,096, so the next read looks at the clock.
    read_since_clock_ = 0;
    return thread_cpu_time() > cpu_deadline_;
}

qint64 DecodeInput::readData(char* data, qint64 max_size) {
    if (cut_ || should_end()) {
        cut_ = true;
        if (once_cut_.isEmpty()) return -1;
        // Each cut read starts again at the first byte of once_cut_, whatever the position.
        const qint64 count = std::min<qint64>(max_size, once_cut_.size());
        std::memcpy(data, once_cut_.constData(), static_cast<std::size_t>(count));
        return count;
    }
    const qint64 at = pos();
    // With 100 bytes and a read size of 64, large requests get 64, then 36, then 0.
    const qint64 count = std::min({max_size, read_size_, bytes_.size() - at});
    if (count <= 0) return 0;
    std::memcpy(data, bytes_.constData() + at, static_cast<std::size_t>(count));
    read_since_clock_ += count;
    return count;
}

}  // namespace lro
