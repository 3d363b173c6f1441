#pragma once
// The few threads that decode, scale and write images for the events screens, apart from the
// network workers and the UI thread.
#include <QByteArray>
#include <QThread>
#include <QThreadPool>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include "threading/ui_post.h"

namespace lro {

// Fetched bytes waiting for a decoding thread, at most: about one of the largest bodies accepted.
inline constexpr qsizetype kMaxWaitingImageBytes = 32 * 1024 * 1024;

class ImagePool {
  public:
    explicit ImagePool(int threads = 2, qsizetype max_waiting_bytes = kMaxWaitingImageBytes);
    // Stops the pool (see stop).
    ~ImagePool();
    ImagePool(const ImagePool&) = delete;
    ImagePool& operator=(const ImagePool&) = delete;

    // Runs job on one of the pool's threads; nothing once the pool has stopped.
    void start(std::function<void()> job);
    // Runs job with bytes on one of the pool's threads. While the bytes of jobs not yet started would
    // pass the bound, the caller waits for room, so the fetching thread slows down to the decoding
    // instead of piling up bodies: never call it on the UI thread. False, and job never runs, once the
    // pool has stopped.
    bool start_with_bytes(QByteArray bytes, std::function<void(const QByteArray&)> job);
    // Drops the jobs that have not started, refuses new ones, wakes callers waiting for room, asks the
    // running jobs' threads to stop (QThread::requestInterruption: a decode ends at its next read of
    // the input, within milliseconds) and waits for them. Called before the window and the application
    // object go, so no decoding outlives them, and closing never waits for a whole decode. Safe to call
    // twice.
    void stop();
    QThreadPool& pool() { return pool_; }

  private:
    // Runs job with its thread known to stop(), which interrupts it.
    void run(const std::function<void()>& job);

    QThreadPool pool_;
    const qsizetype max_waiting_bytes_;
    std::mutex mutex_;
    std::condition_variable room_;
    qsizetype waiting_bytes_ = 0;    // under mutex_
    bool stopped_ = false;           // under mutex_
    std::vector<QThread*> running_;  // under mutex_: the threads running a job
};

// Runs job on the pool, then done on the UI thread with its result.
template <class T>
void run_on_image_pool(ImagePool& images, std::function<T()> job, std::function<void(T)> done) {
    images.start([job = std::move(job), done = std::move(done)]() mutable {
        T result = job();
        post_to_ui(
            [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    });
}

}  // namespace lro
