#include "events/decode_fit.h"

#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "events/decode_input.h"
#include "events/gif_first_frame.h"
#include "events/jpeg_layout.h"
#include "events/png_chunks.h"

namespace lro {

namespace {

// Enough for the largest image held whole at eight bytes a pixel (Qt reads a 16-bit PNG so, whatever
// size is asked; a JPEG is read smaller), so the limit never refuses what the pixel bounds admit, and
// nothing hostile can ask for more. Such an image is decoded one at a time (below).
constexpr int kAllocationLimitMb = static_cast<int>(kMaxImagePixels * 8 / (1024 * 1024)) + 1;

// Past this many pixels an image held whole (PNG, WebP, GIF, a progressive JPEG) is decoded one at a
// time in the process, so the pool's threads together never hold more than one such image.
constexpr std::int64_t kWholeDecodePixels = 2048 * 2048;
std::mutex whole_decode;

// What the reader is given: the bytes it may see, in the format the content says.
struct Source {
    const char* format;
    QByteArray bytes;
    std::int64_t max_pixels;
    bool scales_while_reading;  // the reader allocates only about the scaled size
    qint64 read_size;           // what one read of the input hands out at most
    QByteArray once_cut;        // what the input gives once cut
    // The canvas as our own reading of the blocks found it, where the reader's header size may be
    // another (a GIF's reader paints into its logical screen, or the frame's extent without one).
    std::optional<QSize> size;
};

bool starts_with(const QByteArray& bytes, qsizetype at, QByteArrayView magic) {
    return bytes.size() >= at + magic.size() && QByteArrayView(bytes).sliced(at, magic.size()) == magic;
}

std::int64_t pixels(QSize size) {
    return static_cast<std::int64_t>(size.width()) * size.height();
}

// The JPEG decoder takes the end of its input for the end of the image and still runs its last pass
// over every block; a second start of image stops it with an error at once.
const QByteArray kJpegStop("\xff\xd8", 2);

std::optional<Source> jpeg_source(const QByteArray& bytes) {
    const JpegLayout layout = jpeg_layout(bytes);
    if (layout.kind == JpegKind::malformed || layout.scans > kMaxJpegScans) return std::nullopt;
    // Only a sequential DCT frame whose first scan holds every component is decoded a band at a time
    // at the scaled size; for any other the decoder keeps coefficients for the whole image.
    if (layout.kind == JpegKind::scales)
        return Source{"jpeg", bytes, kMaxJpegPixels, true, DecodeInput::kShortReads, kJpegStop, {}};
    return Source{"jpeg", bytes, kMaxImagePixels, false, DecodeInput::kShortReads, kJpegStop, {}};
}

std::optional<Source> gif_source(const QByteArray& bytes) {
    std::optional<GifFirstFrame> gif = gif_first_frame(bytes);
    if (!gif) return std::nullopt;
    // Whichever of the two the reader paints into stays within the cap.
    const QSize canvas = pixels(gif->screen) >= pixels(gif->extent) ? gif->screen : gif->extent;
    if (pixels(gif->screen) > kMaxImagePixels || pixels(gif->extent) > kMaxImagePixels) return std::nullopt;
    return Source{"gif", std::move(gif->bytes), kMaxImagePixels, false, DecodeInput::kShortReads, {}, canvas};
}

// What to read, from the content; none for anything but the four formats the service serves. Qt's own
// detection is never asked: it would hand SVG and others to their plugins.
std::optional<Source> source_of(const QByteArray& bytes) {
    if (starts_with(bytes, 0, QByteArrayView("\xff\xd8\xff", 3))) return jpeg_source(bytes);
    if (starts_with(bytes, 0, QByteArrayView("\x89PNG\r\n\x1a\n", 8))) {
        std::optional<QByteArray> drawn = png_drawing_chunks(bytes);
        if (!drawn) return std::nullopt;
        return Source{"png", std::move(*drawn), kMaxImagePixels, false, DecodeInput::kWholeReads, {}, {}};
    }
    if (starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WEBP"))
        return Source{"webp", bytes, kMaxImagePixels, false, DecodeInput::kWholeReads, {}, {}};
    if (starts_with(bytes, 0, "GIF87a") || starts_with(bytes, 0, "GIF89a")) return gif_source(bytes);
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

std::chrono::nanoseconds decode_cpu_budget(QSize announced) {
    const std::int64_t count = std::max<std::int64_t>(0, pixels(announced));
    // Compared before multiplying: a size that cannot be decoded must not overflow.
    if (count > std::chrono::nanoseconds(kMaxDecodeCpu).count() / kDecodeCpuPerPixel.count())
        return kMaxDecodeCpu;
    return std::min<std::chrono::nanoseconds>(kDecodeBaseCpu + kDecodeCpuPerPixel * count, kMaxDecodeCpu);
}

std::optional<QImage> decode_fit(const QByteArray& bytes, std::uint32_t limit) {
    if (bytes.isEmpty() || bytes.size() > kMaxImageFileBytes || limit == 0) return std::nullopt;
    std::optional<Source> source = source_of(bytes);
    if (!source) return std::nullopt;
    // The header is read within the base budget, the image within the budget for its size.
    DecodeInput input(std::move(source->bytes), kDecodeBaseCpu, source->read_size, source->once_cut);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return std::nullopt;
    QImageReader reader(&input, source->format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    QImageReader::setAllocationLimit(kAllocationLimitMb);
    // The header's size first: a huge announced image is refused before any pixel is allocated.
    const QSize announced = source->size ? *source->size : reader.size();
    if (!announced.isValid() || announced.isEmpty()) return std::nullopt;
    if (pixels(announced) > source->max_pixels) return std::nullopt;
    input.set_cpu_budget(decode_cpu_budget(announced));
    // Decoded at the size shown: JPEG at a reduced scale, a colour PNG row by row into the small image.
    // A GIF's reader cannot, and is not told its canvas: the image is scaled below.
    const QSize shown = fitted(announced, limit);
    if (shown != announced && !source->size) reader.setScaledSize(shown);
    std::unique_lock<std::mutex> one_at_a_time(whole_decode, std::defer_lock);
    if (!source->scales_while_reading && pixels(announced) > kWholeDecodePixels) one_at_a_time.lock();
    QImage image = reader.read();
    if (one_at_a_time.owns_lock()) one_at_a_time.unlock();
    // A cut input leaves the decoder with an error or with part of an image: neither is shown.
    if (input.cut() || image.isNull()) return std::nullopt;
    if (const QSize size = fitted(image.size(), limit); size != image.size()) {
        // Smooth scaling averages the covered source area when shrinking.
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    image = image.convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull()) return std::nullopt;
    return image;
}

}  // namespace lro
