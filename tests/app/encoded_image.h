#pragma once
// The bytes of an image file as the service would serve it, made from a QImage for tests and benches.
#include <zlib.h>
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QtEndian>
#include <string>

namespace lro::test {

// The image encoded in that format ("PNG", "JPEG", …); empty when Qt cannot write it.
inline QByteArray encoded_bytes(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) return {};
    return bytes;
}

// A picture of one colour, encoded.
inline std::string solid_image_file(int width, int height, QColor colour, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return encoded_bytes(image, format).toStdString();
}

// A black greyscale PNG of that size, written row by row, so a file that announces (and holds) a
// hundred million pixels costs a few hundred kilobytes to make.
inline QByteArray black_png(quint32 width, quint32 height) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&png](const char* type, const QByteArray& data) {
        QByteArray body(type, 4);
        body += data;
        quint32 be = qToBigEndian(static_cast<quint32>(data.size()));
        png.append(reinterpret_cast<const char*>(&be), 4);
        png += body;
        be = qToBigEndian(static_cast<quint32>(
            crc32(0, reinterpret_cast<const Bytef*>(body.constData()), static_cast<uInt>(body.size()))));
        png.append(reinterpret_cast<const char*>(&be), 4);
    };
    QByteArray header(13, '\0');
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    header[8] = 8;  // bits per sample; colour type 0 (grey), no interlacing
    chunk("IHDR", header);
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    const QByteArray row(static_cast<qsizetype>(width) + 1, '\0');  // filter byte, then the samples
    QByteArray out;
    char buffer[1 << 16];
    for (quint32 y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, static_cast<qsizetype>(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk("IDAT", out);
    chunk("IEND", {});
    return png;
}

}  // namespace lro::test
