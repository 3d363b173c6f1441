// Images for the photo grid and previews: decoded from their bytes, fitted in a square, refused when
// of another format than the service's or too large or too slow to decode safely.
#include <gtest/gtest.h>
#include <time.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <chrono>

#include "../encoded_image.h"
#include "../hostile_images.h"
#include "events/decode_fit.h"

namespace lro::test {
namespace {

// A GIF whose canvas has this size, holding one black pixel at its corner (Qt reads GIF but cannot
// write it).
QByteArray gif(quint16 width, quint16 height) {
    QByteArray bytes("GIF89a");
    for (quint16 v : {width, height}) {
        bytes.append(static_cast<char>(v & 0xff));
        bytes.append(static_cast<char>(v >> 8));
    }
    bytes.append("\x80\x00\x00", 3);                               // a global table of two colours
    bytes.append("\x00\x00\x00\xff\xff\xff", 6);                   // black, white
    bytes.append("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);  // one 1 × 1 image
    bytes.append("\x02\x02\x44\x01\x00\x3b", 6);                   // its pixel, the end
    return bytes;
}

QByteArray encoded(int width, int height, const char* format) {
    if (QByteArray(format) == "GIF") return gif(static_cast<quint16>(width), static_cast<quint16>(height));
    const std::string bytes = test::solid_image_file(width, height, Qt::blue, format);
    EXPECT_FALSE(bytes.empty()) << format;
    return QByteArray::fromStdString(bytes);
}

QByteArray grey_jpeg(int width, int height) {
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(128);
    return test::encoded_bytes(image, "JPEG");
}

// A colour JPEG written in progressive scans (or baseline when not).
QByteArray colour_jpeg(int width, int height, bool progressive) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image)) return {};
    return bytes;
}

// The JPEG with a comment segment of that body put before its frame header.
QByteArray with_comment(QByteArray jpeg, const QByteArray& comment) {
    QByteArray segment("\xff\xfe", 2);
    const auto length = static_cast<quint16>(comment.size() + 2);
    segment.append(static_cast<char>(length >> 8));
    segment.append(static_cast<char>(length & 0xff));
    segment += comment;
    return jpeg.insert(2, segment);
}

struct FitCase {
    int width;
    int height;
    const char* format;
    std::uint32_t limit;
    int want_width;
    int want_height;
};

TEST(DecodeFit, ScalesDownToTheLimitKeepingTheAspectAndNeverEnlarges) {
    const FitCase cases[] = {
        {1000, 500, "PNG", 300, 300, 150},   {10, 1000, "PNG", 300, 3, 300},
        {1, 1000, "PNG", 300, 1, 300},       {200, 100, "PNG", 300, 200, 100},
        {1920, 1080, "JPEG", 480, 480, 270}, {400, 300, "JPEG", 480, 400, 300},
        {1000, 500, "WEBP", 300, 300, 150},  {600, 600, "WEBP", 512, 512, 512},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.format);
        const std::optional<QImage> image = decode_fit(encoded(c.width, c.height, c.format), c.limit);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->size(), QSize(c.want_width, c.want_height));
        EXPECT_EQ(image->format(), QImage::Format_RGBA8888);
        EXPECT_EQ(qAlpha(image->pixel(0, 0)), 255);
    }
}

TEST(DecodeFit, GivesNoImageForWhatIsNotAnImageOrTooLarge) {
    QByteArray padded = encoded(20, 10, "PNG");
    padded.append(QByteArray(40 * 1024 * 1024, '\0'));  // decodable, but a body no image needs
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"text", QByteArray("just some words in a text file\n")},
        {"empty", QByteArray()},
        {"40 MiB body", padded},
        {"truncated png", encoded(300, 300, "PNG").left(60)},
        {"png signature only", encoded(300, 300, "PNG").left(8)},
        {"jpeg start only", encoded(300, 300, "JPEG").left(3)},
        {"riff without webp", QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decode_fit(c.bytes, 300).has_value());
    }
}

// Formats Qt could read but the service never serves: their readers follow links, open files and
// spend without bound, so the bytes never reach them, whatever the file was named.
TEST(DecodeFit, ReadsOnlyJpegPngWebpAndGifRecognisedFromTheContent) {
    const QByteArray svg(
        "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
        "<rect width='40' height='20' fill='red'/></svg>");
    const QByteArray svg_with_file(
        "<?xml version='1.0'?><svg xmlns='http://www.w3.org/2000/svg' "
        "xmlns:xlink='http://www.w3.org/1999/xlink' width='40' height='20'>"
        "<rect width='40' height='20' fill='red'/>"
        "<image xlink:href='file:///etc/passwd' width='40' height='20'/></svg>");
    const struct {
        const char* name;
        QByteArray bytes;
    } refused[] = {
        {"svg", svg},
        {"svg naming a local file", svg_with_file},
        {"bmp", encoded(40, 20, "BMP")},
        {"svg after blank lines", "\n\n" + svg},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        EXPECT_FALSE(decode_fit(c.bytes, 300).has_value());
    }
    for (const char* format : {"JPEG", "PNG", "WEBP", "GIF"}) {
        SCOPED_TRACE(format);
        const std::optional<QImage> image = decode_fit(encoded(40, 20, format), 300);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->size(), QSize(40, 20));
    }
}

// A body decoded into a 300-pixel square: shown at the size given, or refused (none).
struct ShownCase {
    const char* name;
    QByteArray bytes;
    std::optional<QSize> shown;
};

template <std::size_t N>
void expect_shown_in_300(const ShownCase (&cases)[N]) {
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        ASSERT_LT(c.bytes.size(), kMaxImageFileBytes);
        const std::optional<QImage> image = decode_fit(c.bytes, 300);
        EXPECT_EQ(image.has_value(), c.shown.has_value());
        if (image && c.shown) {
            EXPECT_EQ(image->size(), *c.shown);
        }
    }
}

// PNG and WebP pass through the decoder whole, so past a cap they are refused by their header; a
// JPEG is read at a reduced scale, so a camera's largest photos still show.
TEST(DecodeFit, RefusesPngPastThePixelCapButShowsLargeCameraJpegs) {
    const ShownCase cases[] = {
        {"png 10000x10000", test::black_png(10000, 10000), std::nullopt},
        {"png 5000x4000", test::black_png(5000, 4000), std::nullopt},
        {"png 4096x4096", test::black_png(4096, 4096), QSize(300, 300)},
        {"jpeg 8000x6000", grey_jpeg(8000, 6000), QSize(300, 225)},
    };
    expect_shown_in_300(cases);
}

// A progressive JPEG is held whole by the decoder whatever size it is read at, so it is bounded as a
// PNG is; a JPEG whose markers cannot be followed to its frame header is no image.
TEST(DecodeFit, BoundsProgressiveJpegsAsPngsAndRefusesBrokenMarkers) {
    const QByteArray small_baseline = colour_jpeg(40, 20, false);
    QByteArray cut_segment = small_baseline.left(2);
    cut_segment.append("\xff\xe1\x7f\xff", 4);  // an APP1 segment longer than what follows
    cut_segment.append(QByteArray(100, 'x'));
    const ShownCase cases[] = {
        {"progressive 6000x6000", colour_jpeg(6000, 6000, true), std::nullopt},
        {"progressive 5000x4000", colour_jpeg(5000, 4000, true), std::nullopt},
        {"progressive 4000x3000", colour_jpeg(4000, 3000, true), QSize(300, 225)},
        {"baseline 8000x6000", colour_jpeg(8000, 6000, false), QSize(300, 225)},
        {"progressive 6000x6000 after a comment", with_comment(colour_jpeg(6000, 6000, true), "made here"),
         std::nullopt},
        {"baseline after a comment", with_comment(small_baseline, QByteArray(300, 'c')), QSize(40, 20)},
        {"segment past the end", cut_segment, std::nullopt},
        {"no marker after the start", small_baseline.left(3) + QByteArray(200, '\0'), std::nullopt},
    };
    expect_shown_in_300(cases);
}

// Qt reads a 16-bit PNG at eight bytes a pixel whatever size is asked; one under the pixel cap still
// shows.
TEST(DecodeFit, ShowsA16BitPngUnderThePixelCap) {
    QImage deep(4000, 4000, QImage::Format_RGBA64);
    deep.fill(Qt::blue);
    const QByteArray bytes = test::encoded_bytes(deep, "PNG");
    deep = QImage();
    ASSERT_FALSE(bytes.isEmpty());
    ASSERT_EQ(bytes.at(24), 16);  // the header's bit depth
    const std::optional<QImage> image = decode_fit(bytes, 300);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(300, 300));
    EXPECT_EQ(image->pixel(150, 150), qRgb(0, 0, 255));
}

TEST(DecodeFit, AveragesTheAreaItShrinks) {
    // Alternating black and white columns average to grey, not to one of the two.
    QImage stripes(400, 4, QImage::Format_RGB32);
    for (int x = 0; x < stripes.width(); ++x)
        for (int y = 0; y < stripes.height(); ++y) stripes.setPixel(x, y, x % 2 ? 0xffffffff : 0xff000000);
    const QByteArray bytes = test::encoded_bytes(stripes, "PNG");
    ASSERT_FALSE(bytes.isEmpty());
    const std::optional<QImage> image = decode_fit(bytes, 100);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->size(), QSize(100, 1));
    const int grey = qRed(image->pixel(50, 0));
    EXPECT_GT(grey, 90);
    EXPECT_LT(grey, 165);
}

}  // namespace
}  // namespace lro::test
