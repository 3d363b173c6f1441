#pragma once
// The processor time the calling thread has had: what a test bounds when a busy machine may stretch
// the wall time as it likes.

#include <time.h>

#include <chrono>

namespace lro::test {

inline std::chrono::nanoseconds thread_cpu_time() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace lro::test
