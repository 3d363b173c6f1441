#include "events/image_pool.h"

namespace lro {

ImagePool::ImagePool(int threads) {
    pool_.setObjectName(QStringLiteral("lro-image"));
    pool_.setMaxThreadCount(threads);
}

ImagePool::~ImagePool() {
    pool_.clear();
    pool_.waitForDone();
}

void ImagePool::start(std::function<void()> job) {
    pool_.start(std::move(job));
}

}  // namespace lro
