#pragma once
// The bytes of an image file as the service would serve it, made from a QImage for tests and benches.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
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

}  // namespace lro::test
