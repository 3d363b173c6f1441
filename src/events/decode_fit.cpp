#include "events/decode_fit.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cmath>

namespace lro {

namespace {

// Enough for the largest accepted image in 32-bit pixels, so the limit never refuses what the pixel
// bound admits, and nothing hostile can ask for more.
constexpr int kAllocationLimitMb = static_cast<int>(kMaxImagePixels * 4 / (1024 * 1024)) + 1;

int fitted_side(int side, double ratio) {
    return std::max(1L, std::lround(static_cast<double>(side) * ratio));
}

}  // namespace

std::optional<QImage> decode_fit(const QByteArray& bytes, std::uint32_t limit) {
    if (bytes.isEmpty() || bytes.size() > kMaxImageFileBytes || limit == 0) return std::nullopt;
    QByteArray data = bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kAllocationLimitMb);
    // The header's size first: a huge announced image is refused before any pixel is allocated.
    const QSize announced = reader.size();
    if (!announced.isValid() || announced.isEmpty()) return std::nullopt;
    if (static_cast<std::int64_t>(announced.width()) * announced.height() > kMaxImagePixels)
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    const int width = image.width();
    const int height = image.height();
    if (static_cast<std::uint32_t>(width) > limit || static_cast<std::uint32_t>(height) > limit) {
        const double ratio =
            std::min(static_cast<double>(limit) / width, static_cast<double>(limit) / height);
        // Smooth scaling averages the covered source area when shrinking.
        image = image.scaled(fitted_side(width, ratio), fitted_side(height, ratio), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    image = image.convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull()) return std::nullopt;
    return image;
}

}  // namespace lro
