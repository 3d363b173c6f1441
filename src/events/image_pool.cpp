#include "events/image_pool.h"

namespace lro {

ImagePool::ImagePool(int threads, qsizetype max_waiting_bytes) : max_waiting_bytes_(max_waiting_bytes) {
    pool_.setObjectName(QStringLiteral("lro-image"));
    pool_.setMaxThreadCount(threads);
}

ImagePool::~ImagePool() {
    stop();
}

void ImagePool::start(std::function<void()> job) {
    const std::lock_guard lock(mutex_);
    if (stopped_) return;
    pool_.start(std::move(job));
}

bool ImagePool::start_with_bytes(QByteArray bytes, std::function<void(const QByteArray&)> job) {
    const qsizetype size = bytes.size();
    std::unique_lock lock(mutex_);
    // One body alone always fits, whatever its size.
    room_.wait(
        lock, [&] { return stopped_ || waiting_bytes_ == 0 || waiting_bytes_ + size <= max_waiting_bytes_; });
    if (stopped_) return false;
    waiting_bytes_ += size;
    pool_.start([this, size, bytes = std::move(bytes), job = std::move(job)] {
        {
            const std::lock_guard started(mutex_);
            waiting_bytes_ -= size;
        }
        room_.notify_all();
        job(bytes);
    });
    return true;
}

void ImagePool::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        waiting_bytes_ = 0;
    }
    room_.notify_all();
    // Outside the lock: a dropped job may hold the last handle of what owns this pool.
    pool_.clear();
    pool_.waitForDone();
}

}  // namespace lro
