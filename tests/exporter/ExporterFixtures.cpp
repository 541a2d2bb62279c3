/*
 * Generates movies whose frames carry their own number, reads that number, colours and tone
 * frequency back from pictures and files, and gives each test a private set of folders. makeMovie
 * draws frames with fixtureFrame and pipes them to the encoder; frameOf decodes one again and
 * frameNumberOf reads its number. Writer and reader share codeBlock and kBits, so the layout must
 * change for both at once. ExporterTest redirects the environment in SetUp before a test creates
 * projects, and TearDown restores it.
 */
#include "ExporterFixtures.h"

#include "Cadrion/engine/ProjectFiles.h"
#include "Cadrion/media/CompositionAudioReader.h"
#include "Cadrion/media/VideoDecoder.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/model/Identifiers.h"
#include "tests/support/MoviePipe.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <cmath>
#include <vector>

namespace brisma::test {

namespace {

// Ten bits number frames 0 to 1023; a higher number loses its upper bits and repeats.
constexpr int kBits = 10;

// The width is split into twelve columns: ten for the bits and one spare at each side. At 160 by
// 96 a block is 13 by 8, and bit 0 sits at x 13, y 44. Everything follows from the picture's size,
// so a scaled copy of the whole frame can still be read.
QRect codeBlock(int width, int height, int bit) {
    const int w = width / (kBits + 2);
    const int h = std::max(8, height / 12);
    return QRect(w * (bit + 1), height / 2 - h / 2, w, h);
}

QByteArray swapEnv(const char* name, const QString& value) {
    QByteArray old = qgetenv(name);
    qputenv(name, QFile::encodeName(value));
    return old;
}

void putBack(const char* name, const QByteArray& value) {
    // qgetenv gives an empty value for an unset variable, so empty is put back as unset.
    if (value.isEmpty())
        qunsetenv(name);
    else
        qputenv(name, value);
}

} // namespace

QImage fixtureFrame(const MovieSpec& recipe, int n) {
    QImage image(recipe.width, recipe.height, QImage::Format_RGB888);
    image.fill(recipe.fill);
    QPainter p(&image);
    // The lowest bit is leftmost and white means 1: frame 5 has blocks 0 and 2 white.
    for (int bit = 0; bit < kBits; ++bit)
        p.fillRect(codeBlock(recipe.width, recipe.height, bit), (n >> bit) & 1 ? Qt::white : Qt::black);
    // A yellow corner at the top left shows which way is up.
    const int s = std::max(8, recipe.width / 8);
    p.fillRect(QRect(0, 0, s, s), QColor(240, 220, 20));
    return image;
}

int frameNumberOf(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const QRect r = codeBlock(image.width(), image.height(), bit);
        // Averages a square around the block's centre, 5 by 5 pixels for a block 13 wide, to stay
        // clear of edges that compression or scaling has blurred.
        const int gray = qGray(colourAt(image, r.center(), std::max(1, r.width() / 5)).rgb());
        // Above 190 is a 1 and up to 70 a 0. A grey in between, as from two blended frames or a
        // wrong crop, makes the whole number unreadable and gives -1.
        if (gray > 190)
            n |= 1 << bit;
        else if (gray > 70)
            return -1;
    }
    return n;
}

QColor colourAt(const QImage& source, QPointF centre, int radius) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    long r = 0, g = 0, b = 0, count = 0;
    for (int y = int(centre.y()) - radius; y <= int(centre.y()) + radius; ++y)
        for (int x = int(centre.x()) - radius; x <= int(centre.x()) + radius; ++x) {
            // Pixels outside the picture are left out of the average, so a centre near the edge
            // still works; with none inside, the result is an invalid QColor.
            if (!image.valid(x, y)) continue;
            const QRgb c = image.pixel(x, y);
            r += qRed(c), g += qGreen(c), b += qBlue(c), ++count;
        }
    if (!count) return {};
    return QColor(int(r / count), int(g / count), int(b / count));
}

// Returns the movie's path, or an empty string when the frames could not be piped. A rotation is a
// second step: the encode goes to the path from unrotatedPath, and rotateMovie then makes the
// final file from it.
QString makeMovie(const QString& folder, const QString& name, const MovieSpec& recipe) {
    const QString out = QDir(folder).filePath(name);
    const QString encoded = unrotatedPath(folder, name, recipe.rotate);
    QStringList args = rawFramesInput(recipe.width, recipe.height, recipe.fps);
    if (recipe.tone) args << toneInput(recipe.seconds);
    QStringList filters;
    // Drops the ten frames 5 to 14. The commas are escaped because a bare comma would end the
    // filter.
    if (recipe.variable) filters << QStringLiteral("select='not(between(n\\,5\\,14))'");
    // Converts the RGB frames to limited-range BT.709, matching the colour tags set below; if the
    // two disagreed, decoded colours would shift.
    filters << QStringLiteral("scale=out_color_matrix=bt709:out_range=tv");
    args << "-vf" << filters.join(',') << "-c:v" << recipe.codec << "-pix_fmt" << recipe.pixelFormat
         << "-colorspace"
         << "bt709"
         << "-color_primaries"
         << "bt709"
         << "-color_trc"
         << "bt709"
         << "-color_range"
         << "tv";
    if (recipe.codec == "libx265")
        args << "-x265-params"
             << "log-level=error";
    // Keeps the remaining frames at their own times, so the dropped ones leave a hole instead of
    // being filled with repeats: at 10 fps, from 0.4 s to 1.5 s.
    if (recipe.variable)
        args << "-fps_mode"
             << "vfr";
    if (recipe.tone)
        args << "-c:a"
             << "aac"
             << "-b:a"
             << "128k"
             << "-shortest";
    args << "-tag:v" << (recipe.codec == "libx265" ? "hvc1" : "avc1") << encoded;

    // Rounded, not truncated: 1 s at 29.97 fps is 30 frames.
    const int frames = int(std::lround(recipe.seconds * recipe.fps));
    if (!pipeFrames(args, frames, [&](int n) { return fixtureFrame(recipe, n); })) return {};
    if (recipe.rotate) rotateMovie(encoded, out, recipe.rotate);
    return out;
}

void ExporterTest::SetUp() {
    ASSERT_TRUE(home.isValid());
    for (const char* sub : {"tmp", "home", "config", "settings", "Projects"})
        QDir(home.path()).mkpath(sub);
    // The old values are kept for TearDown, so a later test in the same process does not inherit
    // folders of this one.
    savedTmp_ = swapEnv("TMPDIR", home.filePath("tmp"));
    savedHome_ = swapEnv("HOME", home.filePath("home"));
    savedConfig_ = swapEnv("XDG_CONFIG_HOME", home.filePath("config"));
    Defaults::useLocation(home.filePath("settings"));
    ProjectFiles::setProjectsFolder(projectsFolder());
}

void ExporterTest::TearDown() {
    ProjectFiles::setProjectsFolder({});
    putBack("TMPDIR", savedTmp_);
    putBack("HOME", savedHome_);
    putBack("XDG_CONFIG_HOME", savedConfig_);
}

QString ExporterTest::projectsFolder() const {
    return home.filePath("Projects");
}

QString ExporterTest::tempFolder() const {
    return home.filePath("tmp");
}

CadrionProject ExporterTest::newProject(const QString& name) {
    CadrionProject p;
    p.name = name;
    p.background = QStringLiteral("solid:#2F6FDB"); // a plain colour, easy to tell from the phone
    p.clipList = QList<Clip>{};
    // addMovie writes straight into this folder, so it has to exist first.
    QDir().mkpath(folderOf(p));
    return p;
}

QString ExporterTest::folderOf(const CadrionProject& project) const {
    return projectsFolder() + u'/' + uuidString(project.id);
}

QString ExporterTest::addMovie(const CadrionProject& project, const QString& file, const MovieSpec& recipe) {
    return makeMovie(folderOf(project), file, recipe);
}

ZoomItem ExporterTest::zoom(double start, double duration, double scale) {
    ZoomItem z;
    z.id = QUuid::createUuid();
    z.start = start;
    z.duration = duration;
    z.scale = scale;
    return z;
}

Clip ExporterTest::clip(const QString& file, double start, double end, std::optional<double> speed) {
    Clip c;
    c.id = QUuid::createUuid();
    c.file = file;
    c.start = start;
    c.end = end;
    // Set to the trim's end, not to end minus start, and without looking at the file: a clip from
    // 2 to 8 says 8 even if the movie lasts 5 s.
    c.length = end;
    c.speed = speed;
    return c;
}

void keepPicture(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable("BRISMA_TEST_PICTURES");
    // Pictures are saved only when the variable names a folder, so ordinary runs write nothing.
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(name));
}

// Any failure, from an unreadable file to no frame at that time, gives a null image.
QImage frameOf(const QString& movie, double seconds) {
    const AssetPtr asset = Asset::load(movie);
    if (!asset || !asset->hasVideo()) return {};
    VideoDecoderOptions options;
    // Applies the track's rotation, so the picture comes as a player would show it.
    options.applyPreferredTransform = true;
    auto decoder = VideoDecoder::open(asset, asset->firstTrack(MediaType::Video)->trackID, options);
    if (!decoder) return {};
    const auto frame = decoder->frameAt(MediaTime::fromSeconds(seconds));
    return frame ? frame->image : QImage();
}

double toneFrequency(const QString& movie, double from, double to) {
    const AssetPtr asset = Asset::load(movie);
    const AssetTrack* track = asset ? asset->firstTrack(MediaType::Audio) : nullptr;
    if (!track) return 0;
    Composition composition;
    composition.addTrack(MediaType::Audio)
        .insertTimeRange(track->timeRange, asset, track->trackID, MediaTime::zero());
    CompositionAudioReader reader(composition);
    const AudioFormat format = reader.format();
    reader.seek(MediaTime::fromSeconds(from));
    const int64_t frames = int64_t((to - from) * format.sampleRate);
    std::vector<float> samples(size_t(frames) * format.channels);
    const int64_t got = reader.read(samples.data(), frames);
    int crossings = 0;
    for (int64_t i = 1; i < got; ++i) {
        // Samples are interleaved, so stepping by the channel count follows the first channel
        // alone.
        const float a = samples[size_t(i - 1) * format.channels], b = samples[size_t(i) * format.channels];
        if ((a < 0) != (b < 0)) ++crossings;
    }
    // A tone crosses zero twice per cycle: 880 crossings in 1 s make 440 Hz. Dividing by the
    // frames actually read keeps the result right when the sound ends before the requested range
    // does.
    return got > 0 ? crossings / 2.0 / (double(got) / format.sampleRate) : 0;
}

} // namespace brisma::test
