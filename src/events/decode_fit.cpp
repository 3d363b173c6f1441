#include "events/decode_fit.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace lro {

namespace {

// Enough for the largest PNG or WebP accepted in 32-bit pixels (a JPEG is read smaller), so the limit
// never refuses what the pixel bounds admit, and nothing hostile can ask for more.
constexpr int kAllocationLimitMb = static_cast<int>(kMaxImagePixels * 4 / (1024 * 1024)) + 1;

// Past this many pixels a PNG or WebP is decoded whole, one at a time in the process, so the pool's
// threads together never hold more than one such image.
constexpr std::int64_t kWholeDecodePixels = 2048 * 2048;
std::mutex whole_decode;

struct Format {
    const char* name;
    std::int64_t max_pixels;
    bool scales_while_reading;  // the reader allocates only about the scaled size
};

bool starts_with(const QByteArray& bytes, qsizetype at, QByteArrayView magic) {
    return bytes.size() >= at + magic.size() && QByteArrayView(bytes).sliced(at, magic.size()) == magic;
}

// The format the content says it is; none for anything but the three the service serves. Qt's own
// detection is never asked: it would hand SVG, GIF and others to their plugins.
std::optional<Format> format_of(const QByteArray& bytes) {
    if (starts_with(bytes, 0, QByteArrayView("\xff\xd8\xff", 3))) return Format{"jpeg", kMaxJpegPixels, true};
    if (starts_with(bytes, 0, QByteArrayView("\x89PNG\r\n\x1a\n", 8)))
        return Format{"png", kMaxImagePixels, false};
    if (starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WEBP"))
        return Format{"webp", kMaxImagePixels, false};
    return std::nullopt;
}

// size fitted within limit × limit, aspect kept, never enlarged.
QSize fitted(QSize size, std::uint32_t limit) {
    if (static_cast<std::uint32_t>(size.width()) <= limit &&
        static_cast<std::uint32_t>(size.height()) <= limit)
        return size;
    const double ratio =
        std::min(static_cast<double>(limit) / size.width(), static_cast<double>(limit) / size.height());
    const auto side = [ratio](int s) {
        return static_cast<int>(std::max(1L, std::lround(static_cast<double>(s) * ratio)));
    };
    return {side(size.width()), side(size.height())};
}

}  // namespace

std::optional<QImage> decode_fit(const QByteArray& bytes, std::uint32_t limit) {
    if (bytes.isEmpty() || bytes.size() > kMaxImageFileBytes || limit == 0) return std::nullopt;
    const std::optional<Format> format = format_of(bytes);
    if (!format) return std::nullopt;
    QByteArray data = bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    QImageReader reader(&buffer, format->name);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    QImageReader::setAllocationLimit(kAllocationLimitMb);
    // The header's size first: a huge announced image is refused before any pixel is allocated.
    const QSize announced = reader.size();
    if (!announced.isValid() || announced.isEmpty()) return std::nullopt;
    if (static_cast<std::int64_t>(announced.width()) * announced.height() > format->max_pixels)
        return std::nullopt;
    // Decoded at the size shown: JPEG at a reduced scale, a colour PNG row by row into the small image.
    const QSize shown = fitted(announced, limit);
    if (shown != announced) reader.setScaledSize(shown);
    std::unique_lock<std::mutex> one_at_a_time(whole_decode, std::defer_lock);
    if (!format->scales_while_reading &&
        static_cast<std::int64_t>(announced.width()) * announced.height() > kWholeDecodePixels)
        one_at_a_time.lock();
    QImage image = reader.read();
    if (one_at_a_time.owns_lock()) one_at_a_time.unlock();
    if (image.isNull()) return std::nullopt;
    if (const QSize size = fitted(image.size(), limit); size != image.size()) {
        // Smooth scaling averages the covered source area when shrinking.
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    image = image.convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull()) return std::nullopt;
    return image;
}

}  // namespace lro
