#include "window/shadow_pieces.h"

#include <QHash>
#include <QMutex>
#include <algorithm>
#include <cstring>

#include "window/bundled_images.h"

namespace lro {

namespace {

// An edge longer than any screen is a fault of the caller, not a reason to allocate gigabytes.
constexpr int kLongestEdge = 1 << 15;

bool plain_name(const QString& name) {
    return !name.isEmpty() &&
           std::all_of(name.begin(), name.end(), [](QChar c) { return c >= u'a' && c <= u'z'; });
}

// The nine-patch of `name`, premultiplied, decoded once per program: every piece of every shadow on
// screen is cut from it, on the UI thread, while the page is built.
QImage nine_patch(const QString& name) {
    static QMutex mutex;
    static QHash<QString, QImage> decoded;
    const QMutexLocker lock(&mutex);
    if (const auto found = decoded.constFind(name); found != decoded.cend()) return *found;
    QImage image = read_bundled_image(QStringLiteral("shadows/") + name + QStringLiteral(".png"));
    if (image.isNull()) return {};  // only the shadows there are take room here
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    decoded.insert(name, image);
    return image;
}

// An edge `length` long whose every line across is the nine-patch's middle pixel on that line: the top
// edge from its first `corner` rows, the bottom one from its last, the left and right ones likewise
// from its columns.
QImage horizontal_edge(const QImage& patch, int row_from, int corner, int middle, int length) {
    QImage edge(length, corner, QImage::Format_ARGB32_Premultiplied);
    if (edge.isNull()) return {};
    for (int y = 0; y < corner; ++y) {
        const QRgb value = reinterpret_cast<const QRgb*>(patch.constScanLine(row_from + y))[middle];
        auto* line = reinterpret_cast<QRgb*>(edge.scanLine(y));
        std::fill(line, line + length, value);
    }
    return edge;
}

QImage vertical_edge(const QImage& patch, int column_from, int corner, int middle, int length) {
    QImage edge(corner, length, QImage::Format_ARGB32_Premultiplied);
    if (edge.isNull()) return {};
    const auto* source = reinterpret_cast<const QRgb*>(patch.constScanLine(middle)) + column_from;
    for (int y = 0; y < length; ++y) std::memcpy(edge.scanLine(y), source, sizeof(QRgb) * corner);
    return edge;
}

}  // namespace

QImage shadow_piece(const QString& id, QSize requested) {
    const qsizetype slash = id.indexOf(u'/');
    if (slash < 0) return {};
    const QString name = id.left(slash);
    const QString piece = id.mid(slash + 1);
    if (!plain_name(name)) return {};
    const QImage patch = nine_patch(name);
    const int side = patch.width();
    if (patch.isNull() || patch.height() != side || side < 3 || side % 2 == 0) return {};
    const int corner = side / 2;  // the middle row and column sit at this index
    const int far = corner + 1;   // where the right and bottom corners start

    if (piece == u"top-left") return patch.copy(0, 0, corner, corner);
    if (piece == u"top-right") return patch.copy(far, 0, corner, corner);
    if (piece == u"bottom-left") return patch.copy(0, far, corner, corner);
    if (piece == u"bottom-right") return patch.copy(far, far, corner, corner);

    const bool across = piece == u"top" || piece == u"bottom";
    const bool down = piece == u"left" || piece == u"right";
    if (!across && !down) return {};
    const int length = across ? requested.width() : requested.height();
    if (length < 1 || length > kLongestEdge) return {};
    if (piece == u"top") return horizontal_edge(patch, 0, corner, corner, length);
    if (piece == u"bottom") return horizontal_edge(patch, far, corner, corner, length);
    if (piece == u"left") return vertical_edge(patch, 0, corner, corner, length);
    return vertical_edge(patch, far, corner, corner, length);
}

}  // namespace lro
