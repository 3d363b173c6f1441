#include "settings_saver.h"

#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>

#include "ui_post.h"

namespace lro {

struct SettingsSaver::Shared {
    std::mutex mutex;
    FailureSink sink;
    // The cause last reported; a success forgets it, so the same cause is told again after one.
    // Only the lane touches it.
    std::optional<std::string> told;
};

SettingsSaver::SettingsSaver(Runtime& runtime) : lane_(runtime), shared_(std::make_shared<Shared>()) {}

void SettingsSaver::save(Settings settings) {
    lane_.post([shared = shared_, settings = std::move(settings)] {
        const std::filesystem::path path = settings_path();
        errno = 0;
        const bool saved = write_settings_file(path, settings);
        // The writer stops at the first failing call, whose errno is still there.
        const int error = errno;
        if (saved) {
            shared->told.reset();
            return;
        }
        std::string reason = std::generic_category().message(error != 0 ? error : EIO);
        if (shared->told == reason) return;
        shared->told = reason;
        FailureSink sink;
        {
            std::lock_guard lock(shared->mutex);
            sink = shared->sink;
        }
        if (sink) post_to_ui([sink, reason = std::move(reason)] { sink(reason); });
    });
}

void SettingsSaver::set_failure_sink(FailureSink sink) {
    std::lock_guard lock(shared_->mutex);
    shared_->sink = std::move(sink);
}

bool SettingsSaver::wait_idle(std::chrono::milliseconds timeout) {
    return lane_.wait_idle(timeout);
}

}  // namespace lro
