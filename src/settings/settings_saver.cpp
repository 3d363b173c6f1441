/*
 * Writes settings on a serial lane and passes a new failure reason on to the UI thread. Each
 * queued save carries its own copy of the settings and the writer, and shares the failure state,
 * so it uses nothing of the saver object itself.
 */
#include "settings/settings_saver.h"

#include <mutex>
#include <optional>

#include "lro/util/api_error.h"
#include "threading/ui_post.h"

namespace lro {

struct SettingsSaver::Shared {
    std::mutex mutex;
    FailureSink sink;
    // The cause last reported; a success forgets it, so the same cause is told again after one.
    // Only the lane touches it.
    std::optional<std::string> told;
};

SettingsSaver::SettingsSaver(Runtime& runtime, FileWriter write)
    : write_(std::move(write)), lane_(runtime), shared_(std::make_shared<Shared>()) {}

void SettingsSaver::save(Settings settings) {
    lane_.post([shared = shared_, write = write_, settings = std::move(settings)] {
        // settings_path() also creates a missing data folder, so that disk work stays on the lane
        // too.
        const Status saved = write_settings_file(settings_path(), settings, write);
        if (saved) {
            shared->told.reset();
            return;
        }
        std::string reason = display_api_error(saved.error());
        // Failures A, A, B, A report A, B, A: only the last cause is remembered.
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
