/*
 * Checks how movies and photos enter a project's folder and how they leave it again. A test starts
 * with the empty folder that MediaTest makes, builds its input with the helpers at the top, hands
 * it to ProjectMedia or PickedMovie, and compares the returned name with the files really on the
 * disk. A movie import takes the file it is given, so a fresh copy is made for each one. The
 * returned cover name is not stored by the import: the caller puts it in the project, and later
 * calls find the old file through it.
 */
#include "Cadrion/store/ProjectMedia.h"

#include "StoreTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>

using namespace brisma;
using namespace brisma::test;

namespace {

class MediaTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        folder = home.filePath("project");
        // A failed assertion in SetUp keeps the test body from running, so no test goes on without
        // its folder.
        ASSERT_TRUE(QDir().mkpath(folder));
    }

    // Wraps the path in a TemporaryFile, which gives the file up to the import, and waits for the
    // future before reading it. The check is an EXPECT because the ASSERT macros return without a
    // value and do not compile in a function that returns one.
    std::optional<Clip> importClip(const QString& movie) {
        auto future = ProjectMedia::importClip(TemporaryFile{movie}, folder);
        EXPECT_TRUE(waitFor(future));
        return future.result();
    }
    // Hidden files are listed too, so a leftover dot file would show up, and sorting by name lets
    // tests compare whole lists.
    QStringList folderFiles() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    QString folder;
};

// The buffer writes straight into data, so the bytes are complete as soon as the writer returns.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image));
    return data;
}

QImage gradient(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
    return image;
}

// A JPEG carrying an EXIF orientation, as cameras write them.
QByteArray withOrientation(QByteArray jpeg, quint16 orientation) {
    // Big-endian TIFF header: "MM", the number 42 (the asterisk) and the offset 8, where the first
    // directory follows directly. The length is given because the literal holds zero bytes, which
    // would otherwise end it early.
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    const char entry[] = {0,
                          1, // one entry
                          0x01,
                          0x12,
                          0,
                          3,
                          0,
                          0,
                          0,
                          1, // Orientation, SHORT, count 1
                          char(orientation >> 8),
                          char(orientation & 0xFF),
                          0,
                          0,
                          0,
                          0,
                          0,
                          0}; // no next directory
    tiff.append(entry, sizeof entry);
    QByteArray app1("\xFF\xE1", 2);
    // The segment length counts its own two bytes but not the marker. With 8 header bytes and 18
    // directory bytes it is 2 + 6 + 26 = 34, written high byte first as 00 22.
    const int length = 2 + 6 + int(tiff.size());
    app1.append(char(length >> 8)).append(char(length & 0xFF)).append("Exif\0\0", 6).append(tiff);
    return jpeg.insert(2, app1); // right after the start-of-image marker
}

// Runs ImageMagick's convert, which picks the output format from the file name, so "photo.heic"
// gives HEIC. A missing program, a timeout after a minute or a non-zero exit code all give empty
// bytes, which the caller has to check for.
QByteArray viaCommand(const QStringList& args, const QString& output) {
    QProcess p;
    p.start("convert", args + QStringList{output});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    QFile f(output);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(MediaTest, ClipFilesAreNamedAndMeasured) {
    const std::pair<const char*, const char*> cases[] = {
        {"Take.MOV", "mov"}, {"take", "mov"}, {"take.Mp4", "mp4"}};
    // The extension is lowercased, and a name without one falls back to "mov".
    for (const auto& [source, extension] : cases) {
        SCOPED_TRACE(source);
        const QString handed = Movies::copy(Movies::shared().portrait, home.filePath(source));
        const auto clip = importClip(handed);
        ASSERT_TRUE(clip);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^clip-[0-9A-F]{8}\\.%1$").arg(extension))
                        .match(clip->file)
                        .hasMatch())
            << clip->file.toStdString();
        EXPECT_TRUE(QFileInfo::exists(folder + u'/' + clip->file));
        EXPECT_FALSE(QFileInfo::exists(handed));
        // A fresh clip spans the whole movie, so its end equals its length. The tolerance is there
        // because the measured duration need not be exactly one second.
        EXPECT_EQ(clip->start, 0);
        EXPECT_NEAR(clip->end, 1, 0.1);
        EXPECT_EQ(clip->length, clip->end);
        EXPECT_FALSE(clip->speed || clip->duoPoseName);
    }
    // Too short, or no movie at all: no clip and no file left behind.
    const QString before = folderFiles().join(',');
    const QString notAMovie = home.filePath("x.mov");
    touch(notAMovie, "text");
    for (const QString& source : {Movies::copy(Movies::shared().tiny, home.filePath("tiny.mp4")), notAMovie})
        EXPECT_FALSE(importClip(source));
    EXPECT_EQ(folderFiles().join(','), before);
}

TEST_F(MediaTest, CoverVideoReplacesTheOldFile) {
    CadrionProject p;
    const auto first = ProjectMedia::importCoverVideo(
        p, TemporaryFile{Movies::copy(Movies::shared().portrait, home.filePath("A.MOV"))}, folder);
    ASSERT_TRUE(first);
    EXPECT_TRUE(QRegularExpression("^cover-[0-9A-F]{8}\\.mov$").match(*first).hasMatch());
    // The next import learns from this field which file to replace. Without it the first cover
    // would not be known as the old one.
    p.coverVideo = first;
    EXPECT_TRUE(ProjectMedia::hasCoverVideoFile(p, folder));

    // The new movie cannot be moved in: the old cover stays.
    EXPECT_FALSE(ProjectMedia::importCoverVideo(p, TemporaryFile{home.filePath("missing.mov")}, folder));
    EXPECT_TRUE(QFileInfo::exists(folder + u'/' + *first));

    const auto second = ProjectMedia::importCoverVideo(
        p, TemporaryFile{Movies::copy(Movies::shared().landscape, home.filePath("b"))}, folder);
    ASSERT_TRUE(second);
    EXPECT_FALSE(QFileInfo::exists(folder + u'/' + *first));
    EXPECT_TRUE(QFileInfo::exists(folder + u'/' + *second));
    // The project still names a cover here, but the file is gone: the name alone is not enough for
    // hasCoverVideoFile.
    QFile::remove(folder + u'/' + *second);
    p.coverVideo = second;
    EXPECT_FALSE(ProjectMedia::hasCoverVideoFile(p, folder));
}

TEST_F(MediaTest, PickedMoviesAreCopiedAsTheyAre) {
    const QString original = Movies::copy(Movies::shared().portrait, home.filePath("Holiday.MOV"));
    const auto picked = PickedMovie::receive(original, nullptr, home.filePath(""));
    ASSERT_TRUE(picked);
    // The extension keeps its letter case here, unlike the names given to clips and covers inside
    // a project.
    EXPECT_TRUE(QRegularExpression("/import-[0-9A-F-]{36}\\.MOV$").match(picked->file.path).hasMatch());
    EXPECT_TRUE(QFileInfo::exists(original)); // the user's file stays
    EXPECT_TRUE(QFileInfo::exists(picked->file.path));
    QString error;
    EXPECT_FALSE(PickedMovie::receive(home.filePath("missing"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(MediaTest, BackgroundPhotos) {
    struct Case {
        const char* name;
        QByteArray data;
        QSize stored;
    };
    const QImage big = gradient(6000, 4000);
    // The longer side is limited to 2400 and the shape is kept: 6000 × 4000 shrinks by 0.4 to 2400
    // × 1600, and 3000 × 4500 becomes 1600 × 2400. A picture already below the limit is not
    // enlarged.
    std::vector<Case> cases = {
        {"6000 × 4000 JPEG", encoded(big, "jpg"), {2400, 1600}},
        {"1200 × 800 PNG", encoded(gradient(1200, 800), "png"), {1200, 800}},
        {"portrait 3000 × 4500 PNG", encoded(gradient(3000, 4500), "png"), {1600, 2400}},
    };
    // Turned upright by its EXIF orientation (6: the camera was held upright).
    const QString plain = home.filePath("plain.jpg");
    ASSERT_TRUE(gradient(600, 400).save(plain));
    cases.push_back(
        {"EXIF orientation 6", withOrientation(encoded(gradient(600, 400), "jpg"), 6), {400, 600}});
    const QByteArray heic = viaCommand({plain}, home.filePath("photo.heic"));
    ASSERT_FALSE(heic.isEmpty());
    cases.push_back({"HEIC", heic, {600, 400}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto background = ProjectMedia::importBackgroundImage(c.data, folder);
        ASSERT_TRUE(background);
        // The result is a reference, not a bare file name: the "image:" prefix has to come off
        // before the file can be opened. PNG and HEIC input is stored as JPEG as well.
        const QRegularExpressionMatch m =
            QRegularExpression("^image:(background-[0-9A-F]{8}\\.jpg)$").match(*background);
        ASSERT_TRUE(m.hasMatch()) << background->toStdString();
        QImageReader reader(folder + u'/' + m.captured(1));
        EXPECT_EQ(reader.format(), "jpeg");
        EXPECT_EQ(reader.size(), c.stored);
    }
    // Counted after the good imports, so undecodable or empty data must not add even a partial
    // file.
    const qsizetype files = folderFiles().size();
    EXPECT_FALSE(ProjectMedia::importBackgroundImage("not a picture", folder));
    EXPECT_FALSE(ProjectMedia::importBackgroundImage({}, folder));
    EXPECT_EQ(folderFiles().size(), files);
}

TEST_F(MediaTest, UnusedClipAndCoverFilesGo) {
    for (const char* name : {"clip-AAAAAAAA.mov", "clip-BBBBBBBB.mov", "cover-CCCCCCCC.mov", "cover-EEEEEEEE.mp4",
                             "recording.mp4", "project.json", "thumb.jpg", "background-DDDDDDDD.jpg"})
        touch(folder + u'/' + name);
    // One clip and one cover are named by the project. The other clip and cover must go, while
    // files with other kinds of names stay although the project does not mention them.
    CadrionProject p;
    p.clipList = QList<Clip>{Clip{QUuid::createUuid(), "clip-AAAAAAAA.mov", 0, 1, 1, {}, {}}};
    p.coverVideo = "cover-EEEEEEEE.mp4";
    ProjectMedia::removeUnusedMediaFiles(p, folder);
    EXPECT_EQ(folderFiles(), (QStringList{"background-DDDDDDDD.jpg", "clip-AAAAAAAA.mov", "cover-EEEEEEEE.mp4",
                                          "project.json", "recording.mp4", "thumb.jpg"}));
    p.coverVideo.reset();
    ProjectMedia::removeUnusedMediaFiles(p, folder);
    EXPECT_FALSE(folderFiles().contains("cover-EEEEEEEE.mp4"));
    EXPECT_TRUE(folderFiles().contains("recording.mp4")) << "the default clip names the recording";
}

TEST_F(MediaTest, HostileNamesTouchNothingOutsideTheFolder) {
    const QString outside = home.filePath("x");
    touch(outside, "keep");
    touch(folder + "/inside.mov", "keep");
    // Relative to the folder, "../x" is the outside file itself, and the last name leads back into
    // the folder by way of its parent. It is refused as well, which is why inside.mov has to
    // survive.
    const QString hostile[] = {"../x", outside, "/etc/passwd", ".", "..", "", "../project/inside.mov"};
    for (const QString& name : hostile) {
        SCOPED_TRACE(name.toStdString());
        // Each name goes through every route that could delete a file: direct removal, the old
        // cover of an import, and the clip list during clean-up.
        ProjectMedia::removeMediaFile(folder, name);
        CadrionProject p;
        p.coverVideo = name;
        EXPECT_FALSE(ProjectMedia::hasCoverVideoFile(p, folder));
        const auto cover = ProjectMedia::importCoverVideo(
            p, TemporaryFile{Movies::copy(Movies::shared().tiny, home.filePath("c.mov"))}, folder);
        ASSERT_TRUE(cover);
        // The new cover has a plain name, so this removal works and the next round starts with the
        // same files.
        ProjectMedia::removeMediaFile(folder, *cover);
        p.clipList = QList<Clip>{Clip{QUuid::createUuid(), name, 0, 1, 1, {}, {}}};
        ProjectMedia::removeUnusedMediaFiles(p, folder);
    }
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(folder + "/inside.mov"));
    EXPECT_TRUE(QFileInfo::exists("/etc/passwd"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}
