#include "events/decode_fit.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace lro {

namespace {

// Enough for the largest image held whole at eight bytes a pixel (Qt reads a 16-bit PNG so, whatever
// size is asked; a JPEG is read smaller), so the limit never refuses what the pixel bounds admit, and
// nothing hostile can ask for more. Such an image is decoded one at a time (below).
constexpr int kAllocationLimitMb = static_cast<int>(kMaxImagePixels * 8 / (1024 * 1024)) + 1;

// Past this many pixels an image held whole (PNG, WebP, a progressive JPEG) is decoded one at a time
// in the process, so the pool's threads together never hold more than one such image.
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

enum class JpegKind { scales, whole, malformed };

// How the decoder will hold this JPEG, from its markers up to the first scan. Only a sequential DCT
// frame whose first scan holds every component is decoded a band at a time at the scaled size; for
// any other (progressive, several scans, lossless, hierarchical) the decoder keeps coefficients for
// the whole image, whatever size it is read at.
JpegKind jpeg_kind(const QByteArray& bytes) {
    const auto byte = [&bytes](qsizetype at) { return static_cast<unsigned char>(bytes[at]); };
    int frame_marker = 0;
    int frame_components = 0;
    qsizetype at = 2;  // past the start of image
    while (at < bytes.size()) {
        if (byte(at) != 0xff) return JpegKind::malformed;
        while (at < bytes.size() && byte(at) == 0xff) ++at;  // fill bytes
        if (at + 2 >= bytes.size()) return JpegKind::malformed;
        const int marker = byte(at);
        // Before the first scan every marker carries a length; the lengthless ones (restarts, end
        // of image, a second start) have no place here.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd9))
            return JpegKind::malformed;
        const qsizetype length = byte(at + 1) << 8 | byte(at + 2);
        const qsizetype body = at + 3;
        if (length < 2 || body + length - 2 > bytes.size()) return JpegKind::malformed;
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (frame_marker != 0 || length < 8) return JpegKind::malformed;
            frame_marker = marker;
            frame_components = byte(body + 5);
        } else if (marker == 0xda) {
            if (frame_marker == 0 || length < 3) return JpegKind::malformed;
            const bool sequential = frame_marker == 0xc0 || frame_marker == 0xc1 || frame_marker == 0xc9;
            return sequential && byte(body) == frame_components ? JpegKind::scales : JpegKind::whole;
        }
        at = body + length - 2;
    }
    return JpegKind::malformed;
}

// The format the content says it is; none for anything but the three the service serves. Qt's own
// detection is never asked: it would hand SVG, GIF and others to their plugins.
std::optional<Format> format_of(const QByteArray& bytes) {
    if (starts_with(bytes, 0, QByteArrayView("\xff\xd8\xff", 3))) {
        switch (jpeg_kind(bytes)) {
            case JpegKind::scales:
                return Format{"jpeg", kMaxJpegPixels, true};
            case JpegKind::whole:
                return Format{"jpeg", kMaxImagePixels, false};
            case JpegKind::malformed:
                return std::nullopt;
        }
    }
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
