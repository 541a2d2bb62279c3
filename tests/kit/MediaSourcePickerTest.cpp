/*
 * Checks how a picker hands a chosen file to its owner: a file from the importer arrives as a copy
 * in the temporary folder under a new name, while a library choice keeps its original URL. The
 * static functions are tried first on small files written into a QTemporaryDir. Whole rounds then
 * run on a shown window, where openDialog finds the dialog and the test answers it in place of the
 * user. The copies land outside the QTemporaryDir, so the tests remove them by hand.
 */
#include "Cadrion/kit/MediaSourcePicker.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace brisma;
using Kind = MediaSourcePicker::Kind;

namespace {

// The path is returned as f goes out of scope, which flushes and closes the file, so the caller
// can read the bytes at once.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
}

TEST(MediaSourcePicker, EachKindAcceptsItsOwnFiles) {
    struct Case {
        const char* name;
        bool video, image;
    };
    const Case cases[] = {
        {"clip.mov", true, false},   {"clip.mp4", true, false}, {"clip.m4v", true, false},
        {"shot.png", false, true},   {"shot.jpg", false, true}, {"shot.heic", false, true},
        {"notes.txt", false, false},
    };
    // Every name is tried against both kinds, so a movie must also be refused as an image, and
    // notes.txt by both.
    for (const Case& c : cases) {
        EXPECT_EQ(MediaSourcePicker::accepts(Kind::video, c.name), c.video) << c.name;
        EXPECT_EQ(MediaSourcePicker::accepts(Kind::image, c.name), c.image) << c.name;
    }
}

TEST(MediaSourcePicker, EveryChoiceBecomesItsOwnTemporaryCopy) {
    QTemporaryDir dir;
    const QString movie = write(dir, "Trip.mov", "not really a movie");
    const auto first = MediaSourcePicker::copyToTemporary(Kind::video, movie);
    const auto second = MediaSourcePicker::copyToTemporary(Kind::video, movie);
    ASSERT_TRUE(first && second);
    // Two choices of one file must not share a copy, or removing the first would take the second
    // away as well.
    EXPECT_NE(*first, *second);
    for (const QUrl& u : {*first, *second}) {
        const QFileInfo info(u.toLocalFile());
        EXPECT_EQ(info.suffix(), "mov");
        // 32 hex digits and 4 hyphens make 36; with braces around it the name would have 38.
        EXPECT_EQ(info.completeBaseName().size(), 36); // a UUID
        EXPECT_EQ(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        QFile f(u.toLocalFile());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("not really a movie"));
        QFile::remove(u.toLocalFile());
    }
    // A still is not a video.
    EXPECT_FALSE(MediaSourcePicker::copyToTemporary(Kind::video, write(dir, "a.png", "x")));
    // A file that cannot be read is dropped.
    EXPECT_FALSE(MediaSourcePicker::copyToTemporary(Kind::video, dir.filePath("missing.mov")));
}

TEST(MediaSourcePicker, AFileWithoutExtensionKeepsALonePoint) {
    QTemporaryDir dir;
    // An MPEG-4 file type box, so the content says video.
    const QByteArray ftyp = QByteArray::fromHex("0000001c667479706d703432000000006d70343269736f6d00000008");
    const QString bare = write(dir, "recording", ftyp + QByteArray(64, '\0'));
    const auto copy = MediaSourcePicker::copyToTemporary(Kind::video, bare);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->toLocalFile().endsWith('.'));
    // The 36 characters of the UUID plus the point that has no suffix after it.
    EXPECT_EQ(QFileInfo(copy->toLocalFile()).fileName().size(), 37);
    QFile::remove(copy->toLocalFile());
}

TEST(MediaSourcePicker, OffersTheTwoSources) {
    MediaSourcePicker picker(Kind::image, nullptr, new QLabel("Photo"));
    ASSERT_EQ(picker.menu()->actions().size(), 2);
    EXPECT_EQ(picker.menu()->actions()[0]->text(), "From Photos…");
    EXPECT_EQ(picker.menu()->actions()[1]->text(), "From Files…");
    EXPECT_FALSE(picker.showPhotos());
    EXPECT_FALSE(picker.showFiles());
    EXPECT_TRUE(picker.photosItem().isEmpty());
}

} // namespace

namespace {

// Runs the event loop for up to 2 seconds until a QFileDialog turns up among the window's
// descendants, and gives nullptr if none does. It takes the first one found and cannot tell a
// closed dialog from an open one.
QFileDialog* openDialog(QWidget* window) {
    QFileDialog* found = nullptr;
    if (!QTest::qWaitFor([&] { return (found = window->findChild<QFileDialog*>()) != nullptr; }, 2000))
        return nullptr;
    return found;
}

// The whole round: a menu item opens the importer, a chosen file arrives as a temporary copy, and
// cancelling calls nothing.
TEST(MediaSourcePicker, TheFileImporterHandsOverACopy) {
    QTemporaryDir dir;
    const QString movie = write(dir, "Trip.mp4", "frames");
    QWidget window;
    QList<QUrl> received;
    auto* picker = new MediaSourcePicker(
        Kind::video, [&](const QUrl& u) { received.append(u); }, new QLabel("Video"), &window);
    window.show();

    picker->openFiles();
    EXPECT_TRUE(picker->showFiles());
    QFileDialog* d = openDialog(&window);
    ASSERT_NE(d, nullptr);
    d->selectFile(movie);
    // QFileDialog declares accept() protected, while it is public in QDialog. The call is virtual,
    // so QFileDialog's own version still runs.
    static_cast<QDialog*>(d)->accept();
    EXPECT_FALSE(picker->showFiles());
    ASSERT_EQ(received.size(), 1);
    EXPECT_NE(received.first().toLocalFile(), movie);
    EXPECT_TRUE(QFileInfo::exists(received.first().toLocalFile()));
    QFile::remove(received.first().toLocalFile());
    QApplication::processEvents(); // the closed dialog is deleted

    // The second round needs a new dialog, which is why the first had to be deleted before
    // openDialog searches again.
    picker->openFiles();
    d = openDialog(&window);
    ASSERT_NE(d, nullptr);
    d->reject();
    EXPECT_FALSE(picker->showFiles());
    // Still the one URL from the first round.
    EXPECT_EQ(received.size(), 1);
}

TEST(MediaSourcePicker, ALibraryChoiceIsHandedBackAsItIs) {
    QTemporaryDir dir;
    const QString photo = write(dir, "Beach.png", "pixels");
    QWidget window;
    auto* picker = new MediaSourcePicker(Kind::image, nullptr, new QLabel("Photo"), &window);
    window.show();
    QSignalSpy chosen(picker, &MediaSourcePicker::photosItemChanged);
    picker->openPhotos();
    EXPECT_TRUE(picker->showPhotos());
    QFileDialog* d = openDialog(&window);
    ASSERT_NE(d, nullptr);
    d->selectFile(photo);
    static_cast<QDialog*>(d)->accept();
    EXPECT_FALSE(picker->showPhotos());
    // No callback was passed here: the choice is announced by the signal and read from
    // photosItem().
    ASSERT_EQ(chosen.count(), 1);
    // The URL is that of the chosen file itself, so there is no copy to remove.
    EXPECT_EQ(picker->photosItem(), QUrl::fromLocalFile(photo));
}

} // namespace
