#pragma once
// What a JPEG's markers say about the work of decoding it, read before the decoder sees it.
#include <QByteArrayView>

namespace lro {

enum class JpegKind {
    scales,     // sequential, its first scan holding every component: decoded a band at a time, scaled
    whole,      // progressive, several scans, lossless or hierarchical: coefficients held for every pixel
    malformed,  // markers that cannot be followed up to the first scan
};

struct JpegLayout {
    JpegKind kind = JpegKind::malformed;
    // The scans the decoder would read: every start of scan up to the end of image (or of the bytes),
    // past the segments' bodies and the entropy-coded data, as the decoder itself finds its markers.
    // Each scan is a pass over the whole image, however few bytes it takes.
    int scans = 0;
};

JpegLayout jpeg_layout(QByteArrayView bytes);

}  // namespace lro
