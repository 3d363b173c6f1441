#pragma once
// The few threads that decode, scale and write images for the events screens, apart from the
// network workers and the UI thread.
#include <QThreadPool>
#include <functional>
#include <memory>
#include "window/ui_post.h"

namespace lro {

class ImagePool {
  public:
    explicit ImagePool(int threads = 2);
    // Waits for the running jobs; queued ones that have not started are dropped.
    ~ImagePool();
    ImagePool(const ImagePool&) = delete;
    ImagePool& operator=(const ImagePool&) = delete;

    // Runs job on one of the pool's threads.
    void start(std::function<void()> job);
    QThreadPool& pool() { return pool_; }

  private:
    QThreadPool pool_;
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
