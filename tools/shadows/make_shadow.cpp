// Build-time tool: writes the nine-patch image of a blurred drop shadow of a rounded rectangle, for a
// BorderImage (the software renderer has no blur of its own).
//   make_shadow OUT.png RADIUS BLUR ALPHA
// BLUR is the blur radius (a Gaussian of sigma BLUR / 2), ALPHA the shadow's opacity 0..255. The image
// is square; its border for the BorderImage is 2 * ceil(BLUR) + RADIUS on every side, and the shape sits
// ceil(BLUR) inside its edge.
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Share of the pixel (x, y) covered by the rounded rectangle [l, r] x [t, b] with corner radius rad,
// sampled 8 x 8 times.
double coverage(int x, int y, double l, double t, double r, double b, double rad) {
    int inside = 0;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            const double px = x + (i + 0.5) / 8;
            const double py = y + (j + 0.5) / 8;
            if (px < l || px > r || py < t || py > b) continue;
            const double cx = std::clamp(px, l + rad, r - rad);
            const double cy = std::clamp(py, t + rad, b - rad);
            if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= rad * rad) ++inside;
        }
    }
    return inside / 64.0;
}

// One pass of a Gaussian blur along rows (step 1) or columns (step = size).
std::vector<double> blur_pass(const std::vector<double>& in, int size, double sigma, bool rows) {
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> kernel(2 * reach + 1);
    double sum = 0;
    for (int k = -reach; k <= reach; ++k) sum += kernel[k + reach] = std::exp(-k * k / (2 * sigma * sigma));
    for (double& w : kernel) w /= sum;
    std::vector<double> out(in.size(), 0.0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double v = 0;
            for (int k = -reach; k <= reach; ++k) {
                const int sx = rows ? x + k : x;
                const int sy = rows ? y : y + k;
                if (sx >= 0 && sx < size && sy >= 0 && sy < size) v += kernel[k + reach] * in[sy * size + sx];
            }
            out[y * size + x] = v;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_shadow OUT.png RADIUS BLUR ALPHA\n");
        return 2;
    }
    const double radius = std::atof(argv[2]);
    const double blur = std::atof(argv[3]);
    const int alpha = std::atoi(argv[4]);
    const int reach = static_cast<int>(std::ceil(blur));
    const int border = 2 * reach + static_cast<int>(std::ceil(radius));
    // One middle pixel between the borders, far enough from the corners that it is the same along the edge.
    const int size = 2 * border + 1;

    std::vector<double> shape(size * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            shape[y * size + x] = coverage(x, y, reach, reach, size - reach, size - reach, radius);
        }
    }
    const double sigma = std::max(blur / 2, 0.01);
    const std::vector<double> blurred = blur_pass(blur_pass(shape, size, sigma, true), size, sigma, false);

    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int a = static_cast<int>(std::lround(std::clamp(blurred[y * size + x], 0.0, 1.0) * alpha));
            image.setPixel(x, y, qRgba(0, 0, 0, a));
        }
    }
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
