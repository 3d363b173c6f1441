#pragma once
// A GIF cut down to its first frame, before any reader sees the rest.
#include <QByteArray>
#include <QByteArrayView>
#include <QSize>
#include <optional>

namespace lro {

struct GifFirstFrame {
    QByteArray bytes;  // header, screen, global colours, the frame's graphic control, the frame, the end
    QSize screen;      // the logical screen the header declares
    QSize extent;      // from the screen's corner to the far corner of the frame
};

// The GIF with only its first frame: comments, application blocks (the loop count), plain text and
// every later frame are left out, so a reader decodes one frame however many follow. None when the
// blocks cannot be followed up to the end of that frame.
std::optional<GifFirstFrame> gif_first_frame(QByteArrayView gif);

}  // namespace lro
