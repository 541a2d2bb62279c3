// Compares two folders of frames kept by engine_bench (BRISMA_BENCH_FRAMES), picture by picture: for each
// PNG in both, the largest difference of any channel and how many pixels differ at all, then the same over
// every picture. Used to check that a faster path draws the same pictures as before.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <before folder> <after folder>\n", argv[0]);
        return 2;
    }
    const QDir before(QString::fromLocal8Bit(argv[1])), after(QString::fromLocal8Bit(argv[2]));
    int worst = 0, missing = 0;
    long long differing = 0, pixels = 0;
    for (const QString& name : before.entryList({"*.png"}, QDir::Files, QDir::Name)) {
        const QImage a = QImage(before.filePath(name)).convertToFormat(QImage::Format_ARGB32);
        const QImage b = QImage(after.filePath(name)).convertToFormat(QImage::Format_ARGB32);
        if (b.isNull() || a.size() != b.size()) {
            std::printf("%-48s missing or of another size\n", qPrintable(name));
            ++missing;
            continue;
        }
        int largest = 0;
        long long n = 0;
        for (int y = 0; y < a.height(); ++y) {
            const uchar* p = a.constScanLine(y);
            const uchar* q = b.constScanLine(y);
            for (int x = 0; x < a.width(); ++x) {
                int d = 0;
                for (int c = 0; c < 4; ++c)
                    d = std::max(d, std::abs(int(p[4 * x + c]) - int(q[4 * x + c])));
                largest = std::max(largest, d);
                n += d > 0;
            }
        }
        std::printf("%-48s largest difference %3d, %8lld of %lld pixels differ\n", qPrintable(name), largest,
                    n, (long long)a.width() * a.height());
        worst = std::max(worst, largest);
        differing += n;
        pixels += (long long)a.width() * a.height();
    }
    std::printf("all: largest difference %d, %lld of %lld pixels differ, %d missing\n", worst, differing,
                pixels, missing);
    return missing ? 1 : 0;
}
