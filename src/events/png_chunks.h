#pragma once
// A PNG cut down to the chunks that draw it, before any reader sees the rest.
#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace lro {

// The PNG with only the chunks its pixels need: the header, the palette, the transparency, the small
// colour chunks (gAMA, cHRM, sRGB), the image data and the end, each copied as it stands with its CRC.
// Text (zTXt and iTXt are inflated by the reader, up to megabytes each), the ICC profile (compressed
// too, and never applied: previews are not colour managed), animation and every other chunk are left
// out. Whatever follows the end is dropped. None when the chunks cannot be followed (a length past the
// end, no header first, no end) or a critical chunk is one no reader knows.
std::optional<QByteArray> png_drawing_chunks(QByteArrayView png);

}  // namespace lro
