#include "events/jpeg_layout.h"

#include <cstring>

namespace lro {

namespace {

constexpr int kStartOfScan = 0xda;
constexpr int kEndOfImage = 0xd9;
constexpr int kStartOfImage = 0xd8;

bool is_restart(int marker) {
    return marker >= 0xd0 && marker <= 0xd7;
}

struct Walk {
    QByteArrayView bytes;
    int byte(qsizetype at) const { return static_cast<unsigned char>(bytes[at]); }
    // The length of the segment whose marker is at at, when its body lies within the bytes.
    qsizetype segment(qsizetype at) const {
        if (at + 2 >= bytes.size()) return -1;
        const qsizetype length = byte(at + 1) << 8 | byte(at + 2);
        if (length < 2 || at + 1 + length > bytes.size()) return -1;
        return length;
    }
};

// Scans after the first, whose header ends at at. The decoder looks for its next marker as this does:
// past any byte that is not 0xff, past fill bytes, past a stuffed zero (0xff 0x00 in entropy-coded data)
// and the markers that carry nothing (restarts); segments are skipped by their length. Where the decoder
// would stop (the end, a second start of image, a segment that runs past the bytes), so does the count.
int later_scans(const Walk& w, qsizetype at) {
    int scans = 0;
    const qsizetype size = w.bytes.size();
    while (at < size) {
        const void* ff = std::memchr(w.bytes.data() + at, 0xff, static_cast<std::size_t>(size - at));
        if (!ff) break;
        at = static_cast<const char*>(ff) - w.bytes.data();
        while (at < size && w.byte(at) == 0xff) ++at;
        if (at >= size) break;
        const int marker = w.byte(at);
        if (marker == 0x00 || marker == 0x01 || is_restart(marker)) continue;
        if (marker == kEndOfImage || marker == kStartOfImage) break;
        const qsizetype length = w.segment(at);
        if (length < 0) break;
        if (marker == kStartOfScan) ++scans;
        at += 1 + length;
    }
    return scans;
}

}  // namespace

JpegLayout jpeg_layout(QByteArrayView bytes) {
    const Walk w{bytes};
    int frame_marker = 0;
    int frame_components = 0;
    qsizetype at = 2;  // past the start of image
    while (at < bytes.size()) {
        if (w.byte(at) != 0xff) return {};
        while (at < bytes.size() && w.byte(at) == 0xff) ++at;  // fill bytes
        if (at + 2 >= bytes.size()) return {};
        const int marker = w.byte(at);
        // Before the first scan every marker carries a length; the lengthless ones (restarts, end
        // of image, a second start) have no place here.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd9)) return {};
        const qsizetype length = w.segment(at);
        if (length < 0) return {};
        const qsizetype body = at + 3;
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (frame_marker != 0 || length < 8) return {};
            frame_marker = marker;
            frame_components = w.byte(body + 5);
        } else if (marker == kStartOfScan) {
            if (frame_marker == 0 || length < 3) return {};
            const bool sequential = frame_marker == 0xc0 || frame_marker == 0xc1 || frame_marker == 0xc9;
            const JpegKind kind =
                sequential && w.byte(body) == frame_components ? JpegKind::scales : JpegKind::whole;
            return {kind, 1 + later_scans(w, body + length - 2)};
        }
        at = body + length - 2;
    }
    return {};
}

}  // namespace lro
