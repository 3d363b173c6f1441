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
    pool_.start([this, job = std::move(job)] { run(job); });
}

void ImagePool::run(const std::function<void()>& job) {
    QThread* const thread = QThread::currentThread();
    {
        const std::lock_guard lock(mutex_);
        // Taken from the queue just as the pool stopped: it runs, told to stop at once.
        if (stopped_) thread->requestInterruption();
        running_.push_back(thread);
    }
    struct Done {
        ImagePool& pool;
        QThread* thread;
        ~Done() {
            const std::lock_guard lock(pool.mutex_);
            std::erase(pool.running_, thread);
        }
    } done{*this, thread};
    job();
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
        run([&] { job(bytes); });
    });
    return true;
}

void ImagePool::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        waiting_bytes_ = 0;
        for (QThread* thread : running_) thread->requestInterruption();
    }
    room_.notify_all();
    // Outside the lock: a dropped job may hold the last handle of what owns this pool.
    pool_.clear();
    // Short: every decode reads its input a little at a time and ends at the next read.
    pool_.waitForDone();
}

}  // namespace lro
