// Build-time tool: writes a bundled image at the size it is shown, read exactly as the program would
// read it at that size (Qt's own PNG reader, scaling while it reads), so the program can decode the
// small file instead of the whole one and get the same pixels.
//   make_scaled IN.png OUT.png WIDTH HEIGHT
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_scaled IN.png OUT.png WIDTH HEIGHT\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]), "png");
    reader.setAutoDetectImageFormat(false);
    reader.setScaledSize(QSize(std::atoi(argv[3]), std::atoi(argv[4])));
    const QImage image = reader.read();
    // Straight ARGB32 is what the reader gives and what PNG stores without loss.
    if (image.isNull() || image.format() != QImage::Format_ARGB32) {
        std::fprintf(stderr, "make_scaled: cannot read %s as ARGB32\n", argv[1]);
        return 1;
    }
    QImageWriter writer(QString::fromLocal8Bit(argv[2]), "png");
    if (!writer.write(image)) {
        std::fprintf(stderr, "make_scaled: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
