// Images made to cost memory or time out of a few bytes: the parts that draw nothing never reach a
// reader, a JPEG with more scans than any encoder writes and a decode past its processor time give no
// image, and a GIF shows its first frame only.
#include <gtest/gtest.h>
#include <time.h>

#include <QFile>
#include <QImage>
#include <QThread>
#include <chrono>
#include <optional>

#include "../encoded_image.h"
#include "../hostile_images.h"
#include "events/decode_fit.h"
#include "thread_cpu_time.h"

namespace lro::test {
namespace {

using namespace std::chrono_literals;

// The process's peak resident memory in kB ("VmHWM"), which writing 5 to clear_refs sets back to the
// present one.
long peak_resident_kb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

bool reset_peak_resident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

struct Decoded {
    std::optional<QImage> image;
    std::chrono::milliseconds cpu;
};

Decoded decode_timed(const QByteArray& bytes, std::uint32_t limit = 300) {
    const auto start = thread_cpu_time();
    std::optional<QImage> image = decode_fit(bytes, limit);
    return {std::move(image),
            std::chrono::duration_cast<std::chrono::milliseconds>(thread_cpu_time() - start)};
}

// Each of these text chunks inflates to almost 8 MB in the PNG reader, as it reads them, before any
// pixel: 50 took 1.9 GB. None reaches the reader now.
TEST(CostlyImages, ThePngReaderNeverSeesTextChunks) {
    const QByteArray bytes = png_with_inflating_text(50);
    ASSERT_LT(bytes.size(), 1024 * 1024);
    ASSERT_TRUE(reset_peak_resident()) << "no clear_refs to measure the peak with";
    const long before = peak_resident_kb();
    ASSERT_GT(before, 0);
    const std::optional<QImage> image = decode_fit(bytes, 300);
    const long grown_kb = peak_resident_kb() - before;
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_LT(grown_kb, 64 * 1024) << "the decode's peak grew by " << grown_kb / 1024 << " MB";
}

// What a PNG needs to be drawn stays; the text any writer adds is dropped without a trace; a PNG whose
// chunks cannot be followed is no image.
TEST(CostlyImages, PngsWithTextOrOddChunksShowAsTheyDraw) {
    QImage two(2, 1, QImage::Format_ARGB32);
    two.setPixel(0, 0, qRgba(0, 0, 255, 255));
    two.setPixel(1, 0, qRgba(0, 255, 0, 128));
    two.setText(QStringLiteral("Title"), QStringLiteral("A short title"));
    two.setText(QStringLiteral("Description"), QString(3000, QLatin1Char('d')));  // written compressed
    const QByteArray written = encoded_bytes(two, "PNG");
    ASSERT_TRUE(written.contains("tEXt") || written.contains("zTXt") || written.contains("iTXt"));
    const QByteArray text = png_chunk("tEXt", QByteArray("Comment\0made by hand", 20)) +
                            ztxt_chunk("Software", 100) +
                            png_chunk("iTXt", QByteArray("Title\0\0\0\0\0a", 12));
    const QByteArray with_text = png_with_chunks(written, text);
    const QByteArray gamma = png_chunk("gAMA", QByteArray("\x00\x00\xb1\x8f", 4));
    const QByteArray private_chunk = png_chunk("prIv", QByteArray(64, 'p'));
    QByteArray no_end_crc = written;
    no_end_crc.chop(4);
    const QByteArray end = written.right(12);
    QByteArray long_length = written;
    long_length.replace(33, 4, "\x7f\xff\xff\xff");  // the chunk after the header claims 2 GB
    const struct {
        const char* name;
        QByteArray bytes;
        bool shown;
    } cases[] = {
        {"as written, with text", written, true},
        {"tEXt, zTXt and iTXt added", with_text, true},
        {"gamma and a private chunk", png_with_chunks(written, gamma + private_chunk), true},
        {"data after the end", written + QByteArray(1000, 'x'), true},
        {"the end's CRC left out", no_end_crc, true},
        {"an unknown critical chunk", png_with_chunks(written, png_chunk("CRIT", "x")), false},
        {"a chunk type that is no word", png_with_chunks(written, png_chunk("a1b2", "x")), false},
        {"a length past the end", long_length, false},
        {"no end", written.chopped(12), false},
        {"text before the header", written.left(8) + text + written.mid(8), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QImage> image = decode_fit(c.bytes, 300);
        ASSERT_EQ(image.has_value(), c.shown);
        if (!image) continue;
        EXPECT_EQ(image->size(), QSize(2, 1));
        EXPECT_EQ(image->pixel(0, 0), qRgba(0, 0, 255, 255));
        EXPECT_EQ(qAlpha(image->pixel(1, 0)), 128);
    }
}

// Every scan is a pass over the whole image, however few bytes it takes: a progressive JPEG whose
// last scan is repeated (33 bytes each) took 20 s for 10,000 of them. Past the cap the image is refused
// from its markers, before the decoder runs.
TEST(CostlyImages, JpegsWithMoreScansThanAnyEncoderWritesAreRefusedAtOnce) {
    const QByteArray written = progressive_jpeg(1024, 1024);
    ASSERT_EQ(jpeg_scan_starts(written).size(), 10u);
    const struct {
        const char* name;
        QByteArray bytes;
        bool shown;
    } cases[] = {
        {"ten scans, as written", written, true},
        {"the cap", with_scans(written, kMaxJpegScans), true},
        {"one past the cap", with_scans(written, kMaxJpegScans + 1), false},
        {"10,000 scans", with_scans(written, 10'000), false},
        {"50,000 scans", with_scans(written, 50'000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = decode_timed(c.bytes);
        EXPECT_EQ(decoded.image.has_value(), c.shown);
        if (!c.shown) {
            EXPECT_LT(decoded.cpu, 500ms);
        }
    }
}

// A frame whose codes keep painting past its last pixel (a byte and a half paints 3,800 pixels) would
// take minutes; the decode ends when its processor time is spent.
TEST(CostlyImages, ADecodeEndsWhenItsProcessorTimeIsSpent) {
    const QByteArray short_run =
        gif_start(64, 64) + gif_frame(QRect(0, 0, 64, 64), gif_runaway_data(20)) + ';';
    const QByteArray long_run =
        gif_start(64, 64) + gif_frame(QRect(0, 0, 64, 64), gif_runaway_data(5'000'000)) + ';';
    ASSERT_LT(long_run.size(), kMaxImageFileBytes);
    // The same codes, fewer of them: a picture.
    const Decoded shown = decode_timed(short_run);
    ASSERT_TRUE(shown.image.has_value());
    EXPECT_EQ(shown.image->pixel(0, 0), gif_colour(0));

    const Decoded refused = decode_timed(long_run);
    EXPECT_FALSE(refused.image.has_value());
    const auto budget =
        std::chrono::duration_cast<std::chrono::milliseconds>(decode_cpu_budget(QSize(64, 64)));
    EXPECT_GE(refused.cpu, budget);
    EXPECT_LT(refused.cpu, budget + 1s);
}

// A decode on a thread asked to stop ends at once, with no image, even one the caps admit.
TEST(CostlyImages, ADecodeOnAThreadAskedToStopEndsAtOnce) {
    const QByteArray bytes = with_scans(progressive_jpeg(2048, 2048), kMaxJpegScans);
    ASSERT_TRUE(decode_fit(bytes, 300).has_value());
    std::optional<Decoded> decoded;
    std::unique_ptr<QThread> thread(QThread::create([&] { decoded = decode_timed(bytes); }));
    thread->start();
    thread->requestInterruption();
    ASSERT_TRUE(thread->wait());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_FALSE(decoded->image.has_value());
    EXPECT_LT(decoded->cpu, 500ms);
}

// GIF previews: the first frame, under the same caps as any image held whole.
TEST(CostlyImages, AGifShowsItsFirstFrameOnly) {
    const QByteArray many_frames = gif_frames(64, 64, 3000);
    ASSERT_LT(many_frames.size(), kMaxImageFileBytes);
    const QByteArray small_frame = gif_solid_data(1, 7);
    const struct {
        const char* name;
        QByteArray bytes;
        std::optional<QSize> shown;
        QRgb corner;
    } cases[] = {
        {"64 x 64", gif_frames(64, 64, 1), QSize(64, 64), gif_colour(1)},
        {"3000 frames", many_frames, QSize(64, 64), gif_colour(1)},
        {"comments first",
         gif_start(64, 64) + gif_comment("hello") + gif_frame(QRect(0, 0, 1, 1), small_frame) + ';',
         QSize(64, 64), gif_colour(7)},
        // Large enough to be fitted, small enough that an unoptimised, sanitised build on a loaded
        // machine stays well within the decode's processor budget (1000 x 500 took up to 300 ms of
        // its 575 there).
        {"600 x 300, fitted", gif_frames(600, 300, 1), QSize(300, 150), gif_colour(1)},
        {"a screen of 65535 x 65535",
         gif_start(65535, 65535) + gif_frame(QRect(0, 0, 1, 1), small_frame) + ';', std::nullopt, 0},
        {"a screen of 5000 x 5000", gif_start(5000, 5000) + gif_frame(QRect(0, 0, 1, 1), small_frame) + ';',
         std::nullopt, 0},
        {"a frame reaching 20000 x 20000",
         gif_start(64, 64) + gif_frame(QRect(19999, 19999, 1, 1), small_frame) + ';', std::nullopt, 0},
        {"no screen, a frame of 5000 x 5000",
         gif_start(0, 0) + gif_frame(QRect(0, 0, 5000, 5000), small_frame) + ';', std::nullopt, 0},
        {"no frame", gif_start(64, 64) + ';', std::nullopt, 0},
        {"a frame cut short", gif_frames(64, 64, 1).chopped(40), std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = decode_timed(c.bytes);
        ASSERT_EQ(decoded.image.has_value(), c.shown.has_value());
        EXPECT_LT(decoded.cpu, 1000ms);
        if (!decoded.image) continue;
        EXPECT_EQ(decoded.image->size(), *c.shown);
        EXPECT_EQ(decoded.image->pixel(0, 0), c.corner);
    }
}

}  // namespace
}  // namespace lro::test
