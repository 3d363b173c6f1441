#include "events/png_chunks.h"

#include <QtEndian>
#include <array>

namespace lro {

namespace {

constexpr QByteArrayView kSignature("\x89PNG\r\n\x1a\n", 8);
constexpr QByteArrayView kEndChunk("\0\0\0\0IEND\xae\x42\x60\x82", 12);

// Critical chunks (their type's first letter is upper case): a reader refuses any other.
constexpr std::array<QByteArrayView, 4> kCritical{"IHDR", "PLTE", "IDAT", "IEND"};
// Ancillary chunks the pixels or their colours need; each is a few bytes and never compressed.
constexpr std::array<QByteArrayView, 4> kKeptAncillary{"tRNS", "gAMA", "cHRM", "sRGB"};

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

template <std::size_t N>
bool one_of(QByteArrayView type, const std::array<QByteArrayView, N>& types) {
    for (QByteArrayView t : types)
        if (type == t) return true;
    return false;
}

}  // namespace

std::optional<QByteArray> png_drawing_chunks(QByteArrayView png) {
    if (!png.startsWith(kSignature)) return std::nullopt;
    QByteArray out;
    out.reserve(png.size());
    out.append(kSignature);
    qsizetype at = kSignature.size();
    bool first = true;
    for (;;) {
        const qsizetype left = png.size() - at;
        // Some writers leave out the end chunk's CRC: the end is known all the same.
        if (left >= 8 && left < 12 && png.sliced(at, 8) == kEndChunk.first(8)) {
            out.append(kEndChunk);
            return out;
        }
        if (left < 12) return std::nullopt;
        const quint32 length = qFromBigEndian<quint32>(png.data() + at);
        if (length > static_cast<quint64>(left - 12)) return std::nullopt;
        const QByteArrayView type = png.sliced(at + 4, 4);
        for (char c : type)
            if (!is_letter(c)) return std::nullopt;
        if (first != (type == "IHDR")) return std::nullopt;
        first = false;
        const qsizetype whole = 12 + static_cast<qsizetype>(length);
        const bool critical = (type[0] & 0x20) == 0;
        if (critical && !one_of(type, kCritical)) return std::nullopt;
        if (critical || one_of(type, kKeptAncillary)) out.append(png.sliced(at, whole));
        if (type == "IEND") return out;
        at += whole;
    }
}

}  // namespace lro
