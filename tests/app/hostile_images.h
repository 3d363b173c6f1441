#pragma once
// Image files as a hostile service could serve them, small on the wire and costly to decode, with
// their harmless counterparts; for tests and benches.
#include <zlib.h>
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QRect>
#include <QtEndian>
#include <vector>

namespace lro::test {

// A PNG chunk of that type and body, with its length and CRC.
inline QByteArray png_chunk(const char* type, const QByteArray& body) {
    QByteArray typed(type, 4);
    typed += body;
    QByteArray chunk(4, '\0');
    qToBigEndian(static_cast<quint32>(body.size()), chunk.data());
    chunk += typed;
    QByteArray crc(4, '\0');
    qToBigEndian(static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()),
                                            static_cast<uInt>(typed.size()))),
                 crc.data());
    return chunk + crc;
}

// The PNG with these chunks put right after its header chunk.
inline QByteArray png_with_chunks(QByteArray png, const QByteArray& chunks) {
    constexpr qsizetype kAfterHeader = 8 + 12 + 13;
    return png.insert(kAfterHeader, chunks);
}

// A zTXt chunk: the keyword, then that many letters deflated (a few kilobytes for megabytes).
inline QByteArray ztxt_chunk(const QByteArray& keyword, qsizetype inflated) {
    const QByteArray text(inflated, 'a');
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    QByteArray deflated(static_cast<qsizetype>(size), '\0');
    compress2(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), Z_BEST_COMPRESSION);
    deflated.truncate(static_cast<qsizetype>(size));
    return png_chunk("zTXt", keyword + '\0' + '\0' + deflated);
}

// A 1 × 1 PNG carrying count zTXt chunks, each inflating to just under what the PNG reader allows for
// one (8,000,000 bytes): about 8 KB each on the wire.
inline QByteArray png_with_inflating_text(int count) {
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pixel.save(&buffer, "PNG");
    const QByteArray one = ztxt_chunk("Comment", 7'900'000);
    QByteArray chunks;
    for (int i = 0; i < count; ++i) chunks += one;
    return png_with_chunks(png, chunks);
}

// A progressive JPEG of that size and one colour, as libjpeg's progressive script writes it (ten scans,
// the later ones a few dozen bytes).
inline QByteArray progressive_jpeg(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(90, 140, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    return bytes;
}

// The JPEG's starts of scan (its only segments are the writer's own, none holding 0xff 0xda).
inline std::vector<qsizetype> jpeg_scan_starts(const QByteArray& jpeg) {
    std::vector<qsizetype> starts;
    for (qsizetype at = jpeg.indexOf("\xff\xda"); at >= 0; at = jpeg.indexOf("\xff\xda", at + 2))
        starts.push_back(at);
    return starts;
}

// The JPEG with its last scan repeated until it holds that many scans: a few dozen bytes each, each a
// pass over the whole image for the decoder.
inline QByteArray with_scans(const QByteArray& jpeg, int scans) {
    const std::vector<qsizetype> starts = jpeg_scan_starts(jpeg);
    const qsizetype end = jpeg.lastIndexOf("\xff\xd9");
    const QByteArray last = jpeg.mid(starts.back(), end - starts.back());
    QByteArray out = jpeg.left(end);
    for (int i = static_cast<int>(starts.size()); i < scans; ++i) out += last;
    return out + QByteArray("\xff\xd9", 2);
}

// GIF pieces. The colour table has 256 entries: entry i is gif_colour(i).
inline QRgb gif_colour(int index) {
    return qRgb(index, 255 - index, 64);
}

// Codes of 9 bits (code size 8), least significant bit first, in data sub-blocks.
class GifCodes {
  public:
    void put(int code, int bits) {
        for (int i = 0; i < bits; ++i) {
            if (code >> i & 1) current_ |= static_cast<char>(1 << used_);
            if (++used_ == 8) flush();
        }
    }
    QByteArray blocks() {
        if (used_ > 0) flush();
        QByteArray out;
        for (qsizetype at = 0; at < bytes_.size(); at += 255) {
            const QByteArray block = bytes_.mid(at, 255);
            out += static_cast<char>(block.size());
            out += block;
        }
        return out + '\0';
    }

  private:
    void flush() {
        bytes_ += current_;
        current_ = 0;
        used_ = 0;
    }
    QByteArray bytes_;
    char current_ = 0;
    int used_ = 0;
};

constexpr int kGifClear = 256;
constexpr int kGifEnd = 257;

// A frame's image data: pixels of one colour, a clear code often enough that codes stay 9 bits.
inline QByteArray gif_solid_data(int pixels, int colour) {
    GifCodes codes;
    codes.put(kGifClear, 9);
    for (int i = 0; i < pixels; ++i) {
        if (i > 0 && i % 250 == 0) codes.put(kGifClear, 9);
        codes.put(colour, 9);
    }
    codes.put(kGifEnd, 9);
    return '\x08' + codes.blocks();
}

// Image data whose codes each name the longest string the table can hold, repeated: every code, a
// byte and a half, paints thousands of pixels, far more than any frame has.
inline QByteArray gif_runaway_data(int long_codes) {
    GifCodes codes;
    codes.put(kGifClear, 9);
    codes.put(0, 9);
    int next = kGifEnd + 1;
    int bits = 9;
    // Each code is the one about to be made (the previous string and its own first byte): one longer.
    while (next < 4096) {
        codes.put(next, bits);
        ++next;
        if (next >= (1 << bits) && bits < 12) ++bits;
    }
    for (int i = 0; i < long_codes; ++i) codes.put(4095, 12);
    codes.put(kGifEnd, 12);
    return '\x08' + codes.blocks();
}

inline QByteArray gif_u16(int v) {
    QByteArray b(2, '\0');
    b[0] = static_cast<char>(v & 0xff);
    b[1] = static_cast<char>(v >> 8 & 0xff);
    return b;
}

// A GIF's header, logical screen and 256-colour table.
inline QByteArray gif_start(int screen_width, int screen_height) {
    QByteArray gif("GIF89a");
    gif += gif_u16(screen_width) + gif_u16(screen_height);
    gif += QByteArray("\xf7\x00\x00", 3);  // a global table of 256 colours
    for (int i = 0; i < 256; ++i) {
        const QRgb c = gif_colour(i);
        gif += static_cast<char>(qRed(c));
        gif += static_cast<char>(qGreen(c));
        gif += static_cast<char>(qBlue(c));
    }
    return gif;
}

// A frame at that place, with that image data.
inline QByteArray gif_frame(QRect at, const QByteArray& data) {
    return ',' + gif_u16(at.x()) + gif_u16(at.y()) + gif_u16(at.width()) + gif_u16(at.height()) + '\0' + data;
}

inline QByteArray gif_comment(const QByteArray& text) {
    return QByteArray("\x21\xfe", 2) + static_cast<char>(text.size()) + text + '\0';
}

// A GIF of frames each filling the screen with one colour: the colours are the frames' indexes.
inline QByteArray gif_frames(int width, int height, int frames) {
    QByteArray gif = gif_start(width, height);
    for (int i = 0; i < frames; ++i)
        gif += gif_frame(QRect(0, 0, width, height), gif_solid_data(width * height, 1 + i % 255));
    return gif + ';';
}

}  // namespace lro::test
