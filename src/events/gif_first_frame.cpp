#include "events/gif_first_frame.h"

namespace lro {

namespace {

constexpr qsizetype kHeader = 6;
constexpr qsizetype kScreen = 7;
constexpr qsizetype kDescriptor = 10;  // with its introducer
constexpr char kExtension = 0x21;
constexpr char kImage = 0x2c;
constexpr char kTrailer = 0x3b;
constexpr unsigned char kGraphicControl = 0xf9;

int u16(QByteArrayView bytes, qsizetype at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

// Bytes of a colour table announced by these flags (present when the top bit is set).
qsizetype colour_table(unsigned char flags) {
    return flags & 0x80 ? 3 * (2 << (flags & 0x07)) : 0;
}

// The end of the data sub-blocks that start at at (past their zero-length terminator); none past the end.
std::optional<qsizetype> after_sub_blocks(QByteArrayView bytes, qsizetype at) {
    while (at < bytes.size()) {
        const auto length = static_cast<unsigned char>(bytes[at]);
        at += 1 + length;
        if (length == 0) return at;
    }
    return std::nullopt;
}

}  // namespace

std::optional<GifFirstFrame> gif_first_frame(QByteArrayView gif) {
    if (!gif.startsWith("GIF87a") && !gif.startsWith("GIF89a")) return std::nullopt;
    if (gif.size() < kHeader + kScreen) return std::nullopt;
    GifFirstFrame out;
    out.screen = QSize(u16(gif, 6), u16(gif, 8));
    qsizetype at = kHeader + kScreen + colour_table(static_cast<unsigned char>(gif[10]));
    if (at > gif.size()) return std::nullopt;
    out.bytes = gif.first(at).toByteArray();
    QByteArrayView control;  // the last graphic control before the frame: it says which colour is clear
    while (at < gif.size()) {
        const char introducer = gif[at];
        if (introducer == kExtension) {
            if (at + 2 > gif.size()) return std::nullopt;
            const std::optional<qsizetype> end = after_sub_blocks(gif, at + 2);
            if (!end) return std::nullopt;
            if (static_cast<unsigned char>(gif[at + 1]) == kGraphicControl)
                control = gif.sliced(at, *end - at);
            at = *end;
        } else if (introducer == kImage) {
            if (at + kDescriptor + 1 > gif.size()) return std::nullopt;
            const int left = u16(gif, at + 1);
            const int top = u16(gif, at + 3);
            out.extent = QSize(left + u16(gif, at + 5), top + u16(gif, at + 7));
            // Past the descriptor and its colours, the code size, then the image data.
            const qsizetype data =
                at + kDescriptor + colour_table(static_cast<unsigned char>(gif[at + 9])) + 1;
            const std::optional<qsizetype> end = after_sub_blocks(gif, data);
            if (!end) return std::nullopt;
            out.bytes += control;
            out.bytes += gif.sliced(at, *end - at);
            out.bytes += kTrailer;
            return out;
        } else {
            return std::nullopt;  // the trailer before any frame, or no block at all
        }
    }
    return std::nullopt;
}

}  // namespace lro
