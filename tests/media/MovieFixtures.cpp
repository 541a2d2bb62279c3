/*
 * Draws numbered or colour-bar pictures, feeds them to ffmpeg to make test movies, and reads the
 * numbers back from decoded pictures. Drawing and reading share one block layout computed from the
 * picture's size, so a number can still be read after scaling. makeMovie turns a recipe into one
 * list of ffmpeg arguments and applies any rotation to the encoded file as a separate last step.
 */
#include "media/MovieFixtures.h"

#include "tests/support/MoviePipe.h"

#include <QDir>
#include <QPainter>
#include <QProcess>
#include <gtest/gtest.h>

namespace brisma::test {

namespace {
constexpr int kBits = 12;

// Splits the width into kBits + 2 columns, which leaves grey on both sides of the row. At 320 ×
// 240 a block is 22 × 24 pixels, with bit 0 at x = 22 and bit 11 at x = 264.
QRect codeBlock(int width, int height, int bit) {
    const int w = width / (kBits + 2);
    const int h = std::max(8, height / 10);
    return QRect(w * (bit + 1), h / 2, w, h);
}
} // namespace

QImage fixtureFrame(int width, int height, int n) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(128, 128, 128));
    QPainter p(&image);
    for (int bit = 0; bit < kBits; ++bit)
        p.fillRect(codeBlock(width, height, bit), (n >> bit) & 1 ? Qt::white : Qt::black);
    // At 320 × 240 the squares are 40 pixels wide. The decoder tests sample fixed spots inside
    // them, so moving a square breaks those tests.
    const int s = std::max(8, std::min(width, height) / 6);
    p.fillRect(QRect(0, height - s * 2, s, s), QColor(220, 30, 30));     // red, lower left
    p.fillRect(QRect(width - s, height - s, s, s), QColor(30, 30, 220)); // blue, bottom right
    return image;
}

QList<QColor> barColours() {
    return {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue, Qt::black};
}

QPoint barCentre(int width, int height, int i) {
    return QPoint((2 * i + 1) * width / 16, height / 3);
}

QPoint rampCentre(int width, int height, int i) {
    return QPoint((2 * i + 1) * width / 16, height * 5 / 6);
}

QImage barsFrame(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    QPainter p(&image);
    const QList<QColor> colours = barColours();
    for (int i = 0; i < 8; ++i) {
        // Both edges come from the same formula, so neighbouring bars meet without a gap even when
        // the width isn't a multiple of 8.
        const int left = i * width / 8, right = (i + 1) * width / 8;
        p.fillRect(QRect(left, 0, right - left, height * 2 / 3), colours[i]);
        const int level = i * 255 / 7;
        p.fillRect(QRect(left, height * 2 / 3, right - left, height - height * 2 / 3),
                   QColor(level, level, level));
    }
    return image;
}

int frameNumberOf(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const QRect r = codeBlock(image.width(), image.height(), bit);
        const QPoint c = r.center();
        int sum = 0, count = 0;
        // Averages only the middle of the block, since scaling and lossy coding blur its edges.
        for (int dy = -r.height() / 4; dy <= r.height() / 4; ++dy)
            for (int dx = -r.width() / 4; dx <= r.width() / 4; ++dx) {
                sum += qGray(image.pixel(c.x() + dx, c.y() + dy));
                ++count;
            }
        const int gray = sum / std::max(1, count);
        // The grey field averages about 128 and falls between the two limits. An all-black picture
        // reads as frame 0, so a caller that expects black has to test for it separately.
        if (gray > 190)
            n |= 1 << bit;
        else if (gray > 70)
            return -1; // neither black nor white: not a code block
    }
    return n;
}

QByteArray run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    // ADD_FAILURE doesn't end the test, so the caller carries on with an empty result.
    if (!process.waitForStarted(10000) || !process.waitForFinished(120000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

QString makeMovie(const QString& folder, const QString& name, const MovieSpec& recipe) {
    const QString out = QDir(folder).filePath(name);
    const QString encoded = unrotatedPath(folder, name, recipe.rotate);
    QStringList args = rawFramesInput(recipe.width, recipe.height, recipe.fps);
    if (recipe.tone) args << toneInput(recipe.seconds);
    QStringList filters;
    if (recipe.dropFrom >= 0)
        filters
            << QStringLiteral("select='not(between(n\\,%1\\,%2))'").arg(recipe.dropFrom).arg(recipe.dropTo);
    const QString range = recipe.fullRange ? "pc" : "tv";
    if (recipe.hdr.isEmpty()) {
        // The filter converts the pixels, while -colorspace and -color_range describe them to the
        // decoder. Both use the same values, or the colours would come back shifted.
        filters << QStringLiteral("scale=out_color_matrix=%1:out_range=%2").arg(recipe.matrix, range);
        args << "-c:v" << recipe.codec << "-pix_fmt"
             << "yuv420p"
             << "-colorspace" << recipe.matrix << "-color_range" << range;
        if (recipe.matrix == "bt709")
            args << "-color_primaries"
                 << "bt709"
                 << "-color_trc"
                 << "bt709";
        else
            args << "-color_primaries"
                 << "smpte170m"
                 << "-color_trc"
                 << "smpte170m";
    } else {
        // An HDR recipe ignores codec, matrix and fullRange, and any value other than "pq" is
        // encoded as HLG.
        const QString trc = recipe.hdr == "pq" ? "smpte2084" : "arib-std-b67";
        // The fixture's picture carried in an HDR signal, as a phone's HDR mode would carry an ordinary
        // scene.
        filters << QStringLiteral("format=gbrp,zscale=tin=bt709:pin=bt709:min=gbr:rin=full:t=%1:p=bt2020:m="
                                  "bt2020nc:r=tv:npl=203,format=yuv420p10le")
                       .arg(trc);
        args << "-c:v"
             << "libx265"
             << "-x265-params"
             << "log-level=error"
             << "-color_primaries"
             << "bt2020"
             << "-color_trc" << trc << "-colorspace"
             << "bt2020nc";
    }
    if (recipe.codec == "libx265" && recipe.hdr.isEmpty())
        args << "-x265-params"
             << "log-level=error";
    if (!filters.isEmpty()) args << "-vf" << filters.join(',');
    // Keeps the remaining frames at their own times; a constant rate would fill the gap with
    // repeats.
    if (recipe.dropFrom >= 0)
        args << "-vsync"
             << "vfr";
    if (recipe.tone)
        args << "-c:a"
             << "aac"
             << "-b:a"
             << "128k";
    args << "-tag:v" << (recipe.codec == "libx265" || !recipe.hdr.isEmpty() ? "hvc1" : "avc1");
    // These come after the options above because ffmpeg lets a repeated option replace the earlier
    // one: a recipe with its own -x265-params must therefore repeat log-level=error.
    args << recipe.extraArgs << encoded;

    // Counts the frames before any are dropped, so with 20 to 80 left out the next picture still
    // carries number 81.
    const int frames = int(std::lround(recipe.seconds * recipe.fps));
    if (!pipeFrames(args, frames, [&](int n) {
            return recipe.bars ? barsFrame(recipe.width, recipe.height)
                               : fixtureFrame(recipe.width, recipe.height, n);
        }))
        return {};
    if (recipe.rotate) rotateMovie(encoded, out, recipe.rotate);
    return out;
}

QString makeToneOnly(const QString& folder, const QString& name, double seconds) {
    const QString out = QDir(folder).filePath(name);
    run("ffmpeg", QStringList{"-v", "error", "-y"} << toneInput(seconds) << "-c:a"
                                                   << "aac" << out);
    return out;
}

} // namespace brisma::test
