#pragma once
// A disk that stalls on demand: the file writer given to the application (settings and queue files)
// waits, while stalled, until the test releases it, then writes as usual.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lro/util/atomic_file.h"

namespace lro::test {

class StalledDisk {
  public:
    // Writes from now on wait until release(), or at the latest until `at_most` has passed, so that a
    // writer stuck on the calling thread ends the test with a failure instead of a hang.
    void stall(std::chrono::milliseconds at_most) {
        std::lock_guard lock(gate_->mutex);
        gate_->until = std::chrono::steady_clock::now() + at_most;
    }

    void release() {
        {
            std::lock_guard lock(gate_->mutex);
            gate_->until.reset();
        }
        gate_->released.notify_all();
    }

    // The writer to put in AppEnv; it may outlive this object on the runtime's threads.
    FileWriter writer() const {
        return [gate = gate_](const std::filesystem::path& file, const std::string& content) {
            {
                std::unique_lock lock(gate->mutex);
                if (gate->until) {
                    const auto deadline = *gate->until;
                    gate->released.wait_until(lock, deadline, [&] { return !gate->until; });
                }
            }
            return write_file_atomically_status(file, content);
        };
    }

  private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable released;
        std::optional<std::chrono::steady_clock::time_point> until;
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

}  // namespace lro::test
