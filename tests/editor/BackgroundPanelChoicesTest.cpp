// The background choices: which family a background string opens on, exact selection, the user's stored
// photo, photo imports into the project folder, and the pictures decoded once per file.

#include "EditorTestSupport.h"

#include "Cadrion/editor/BackgroundChoices.h"
#include "Cadrion/editor/BackgroundChoicesView.h"
#include "Cadrion/editor/BackgroundPictures.h"
#include "Cadrion/editor/StoreMedia.h"
#include "Cadrion/kit/PillPicker.h"
#include "Cadrion/kit/SwatchCell.h"
#include "Cadrion/model/BackgroundPresets.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

using namespace brisma;
using namespace brisma::test;

namespace {

// Runs the event loop in slices of up to 20 ms until the condition holds or 60 seconds have
// passed. Import and decoding results reach the test through this loop, so a plain sleep would
// never see them. The condition is asked once more at the end, so one that turns true in the last
// slice still counts. It runs many times and must have no side effects.
template <typename F> bool waitUntil(const F& done) {
    QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The temporary home holds the project folder as a subfolder, so a test can put a photo outside
// the project and still have it removed with everything else.
class BackgroundChoicesTest : public EditorTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        folder = home.filePath("project");
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    QString writePhoto(const QString& path, QSize size, QColor color = QColor(40, 120, 200)) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Hands over the real folder as well, because an image: background is looked up among the
    // files there.
    void openWith(const QString& background) {
        CadrionProject p = recordingProject(10);
        p.background = background;
        open(p, folder);
    }
    static QStringList labels(const BackgroundChoicesView& view) {
        QStringList out;
        for (const BackgroundChoice& c : view.choices()) out << c.label;
        return out;
    }
    // Pairs tiles and choices by index, so it holds only while the view keeps both lists in the
    // same order. It returns a list instead of one string so that a test also notices two selected
    // tiles or none.
    static QStringList selected(const BackgroundChoicesView& view) {
        QStringList out;
        const QList<SwatchCell*> tiles = view.tiles();
        for (qsizetype i = 0; i < tiles.size(); ++i)
            if (tiles[i]->selected()) out << view.choices()[i].background;
        return out;
    }

    QTemporaryDir home;
    QString folder;
};

TEST(BackgroundKindTest, EachStringOpensItsFamily) {
    struct Case {
        QString background;
        BackgroundKind kind;
    };
    // The prefix alone decides for solid:, whether or not a colour can be read after it. A string
    // without that prefix has to match a gradient id letter for letter; whatever matches neither
    // falls through to photos, which is why a retired gradient lands there.
    const Case cases[] = {
        {"solid:#FF6633", BackgroundKind::colors},
        {"solid:not a colour", BackgroundKind::colors},
        {"aurora", BackgroundKind::gradients},
        {"light-wave", BackgroundKind::gradients},
        {"Aurora", BackgroundKind::photos}, // ids compare exactly
        {"preset:sage", BackgroundKind::photos},
        {"image:background-1A2B3C4D.jpg", BackgroundKind::photos},
        {"retired-gradient", BackgroundKind::photos},
        {"", BackgroundKind::photos},
    };
    for (const Case& c : cases) EXPECT_EQ(backgroundKindOf(c.background), c.kind) << c.background.toStdString();
}

TEST(BackgroundChoiceListTest, FamiliesListTheirTilesInOrder) {
    const QList<BackgroundChoice> photos = backgroundChoices(BackgroundKind::photos, std::nullopt);
    ASSERT_EQ(photos.size(), 9);
    EXPECT_EQ(photos.first().background, "preset:monterey");
    EXPECT_EQ(photos.last().label, "Unity");
    // The function gets a file name and no folder, so it cannot look on disk: naming a photo is
    // enough to put one more tile in front, and nine become ten.
    const QList<BackgroundChoice> withPhoto =
        backgroundChoices(BackgroundKind::photos, QStringLiteral("background-9F000000.jpg"));
    ASSERT_EQ(withPhoto.size(), 10);
    EXPECT_EQ(withPhoto.first().background, "image:background-9F000000.jpg");
    EXPECT_EQ(withPhoto.first().label, "Your Photo");

    const QList<BackgroundChoice> gradients = backgroundChoices(BackgroundKind::gradients, QStringLiteral("x.jpg"));
    ASSERT_EQ(gradients.size(), 20) << "the user's photo is a photo tile only";
    EXPECT_EQ(gradients[3].background, "aurora");
    const QList<BackgroundChoice> colors = backgroundChoices(BackgroundKind::colors, std::nullopt);
    ASSERT_EQ(colors.size(), 8);
    for (const BackgroundChoice& c : colors) {
        EXPECT_EQ(c.label, "Color");
        EXPECT_TRUE(c.tooltip.isEmpty());
    }
    EXPECT_EQ(colors[4].background, "solid:#FF6633");
}

TEST(BackgroundChoiceListTest, SelectionIsExactStringEquality) {
    const QList<BackgroundChoice> colors = backgroundChoices(BackgroundKind::colors, std::nullopt);
    const BackgroundChoice& white = colors[0];
    // Case and trailing spaces count, so the same white in lower case selects nothing.
    EXPECT_TRUE(isChosen(white, "solid:#FFFFFF"));
    EXPECT_FALSE(isChosen(white, "solid:#ffffff"));
    EXPECT_FALSE(isChosen(white, "solid:#FFFFFF "));
    const BackgroundChoice yours = backgroundChoices(BackgroundKind::photos, QStringLiteral("a.jpg")).first();
    // The exception to exact comparison: the photo tile stands for any image: string, even one
    // that names a different file from its own.
    EXPECT_TRUE(isChosen(yours, "image:another.jpg")) << "every photo background is the user's photo";
    EXPECT_FALSE(isChosen(yours, "preset:sage"));
}

TEST_F(BackgroundChoicesTest, TheStoredPhotoIsTheLastByNameWhateverTheImportOrder) {
    // The greater name is written first, so name order and writing order disagree: 9F000000 sorts
    // after 1A2B3C4D. The clip- file would sort after both, which shows that only names starting
    // with background- are considered.
    writePhoto(QDir(folder).filePath("background-9F000000.jpg"), {8, 8});
    writePhoto(QDir(folder).filePath("background-1A2B3C4D.jpg"), {8, 8});
    writePhoto(QDir(folder).filePath("clip-00000000.jpg"), {8, 8});
    CadrionProject p = recordingProject(10);
    p.background = "aurora";
    EXPECT_EQ(userPhotoFile(p, folder), "background-9F000000.jpg");
    p.background = "image:background-1A2B3C4D.jpg";
    EXPECT_EQ(userPhotoFile(p, folder), "background-1A2B3C4D.jpg") << "the named photo wins";
    // The folder still holds two usable photos here, so an empty result also proves that a
    // rejected name does not fall back to one of them.
    p.background = "image:../elsewhere/photo.jpg";
    EXPECT_EQ(userPhotoFile(p, folder), std::nullopt) << "a name that leaves the folder names nothing";
    p.background = "aurora";
    EXPECT_EQ(userPhotoFile(p, home.filePath("no such folder")), std::nullopt);
}

TEST_F(BackgroundChoicesTest, PhotosOpenWithYourPhotoOnceItDecodesAndADeletedOneShowsNone) {
    writePhoto(QDir(folder).filePath("background-1A2B3C4D.jpg"), {600, 400});
    openWith("image:background-1A2B3C4D.jpg");
    BackgroundChoicesView view(model.get());
    // The list starts with the nine presets and grows to ten when the picture has been decoded on
    // another thread, so the test has to wait for the tile.
    ASSERT_TRUE(waitUntil([&] { return view.choices().size() == 10; }));
    EXPECT_EQ(labels(view).first(), "Your Photo");
    EXPECT_EQ(selected(view), QStringList{"image:background-1A2B3C4D.jpg"});
    ASSERT_NE(view.photoPicker(), nullptr);

    // Your Photo sits at index 0 and moves the presets up by one: Sage is the eighth preset, at
    // index 7 without the photo and 8 with it.
    view.tiles()[8]->click(); // Sage
    EXPECT_EQ(project().background, "preset:sage");
    EXPECT_EQ(labels(view).first(), "Your Photo") << "the photo stays offered, unselected";
    EXPECT_EQ(selected(view), QStringList{"preset:sage"});

    // The file goes before the background names it again. The picture was decoded earlier, so the
    // missing tile shows that a remembered picture does not stand in for a deleted file. The edit
    // updates the view at once and needs no wait.
    ASSERT_TRUE(QFile::remove(QDir(folder).filePath("background-1A2B3C4D.jpg")));
    model->edit([](CadrionProject& p) { p.background = "image:background-1A2B3C4D.jpg"; });
    EXPECT_EQ(view.choices().size(), 9) << "a deleted photo shows no tile";
    EXPECT_TRUE(selected(view).isEmpty());
}

TEST_F(BackgroundChoicesTest, TheFamilyFollowsTheBackgroundOnlyWhenAsked) {
    openWith("solid:#ffffff");
    // The family is state of the model, separate from the project's background, so the test sets
    // it explicitly before building the view.
    model->setBackgroundKind(backgroundKindOf(project().background));
    BackgroundChoicesView view(model.get());
    EXPECT_EQ(view.kindPicker()->selection().toInt(), int(BackgroundKind::colors));
    EXPECT_EQ(view.photoPicker(), nullptr);
    EXPECT_TRUE(selected(view).isEmpty()) << "lower-case hexadecimal selects no colour";

    // The spy starts after the setup, so the one edit it counts is the tile click. The count is
    // read again after the family changes, where it must still be one.
    QSignalSpy edits(model.get(), &EditorModel::projectChanged);
    view.tiles()[0]->click();
    EXPECT_EQ(project().background, "solid:#FFFFFF");
    EXPECT_EQ(edits.count(), 1);

    view.kindPicker()->setSelection(QVariant::fromValue(int(BackgroundKind::gradients)));
    EXPECT_EQ(model->backgroundKind(), BackgroundKind::gradients);
    EXPECT_EQ(view.choices().size(), 20);
    EXPECT_EQ(project().background, "solid:#FFFFFF") << "a segment changes no project field";
    EXPECT_EQ(edits.count(), 1);
}

TEST_F(BackgroundChoicesTest, ImportingALargePhotoWritesAReducedJpegAndSelectsIt) {
    // This test runs the real import code, so the fixture's fake media is dropped and the model is
    // built by hand with a StoreMedia.
    media.reset();
    auto preview = std::make_unique<FakePreview>();
    // The raw pointer has to be taken before the move below, which gives the preview to the model.
    // The local variable hides the fixture's member, hence the explicit this.
    this->preview = preview.get();
    CadrionProject start = recordingProject(10);
    start.background = "aurora";
    model = std::make_unique<EditorModel>(
        start, folder, [this](const CadrionProject& p) { handed.push_back(p); },
        EditorModel::Services{std::move(preview), std::make_unique<ManualClock>(), std::make_shared<StoreMedia>(),
                              {}});
    BackgroundChoicesView view(model.get());
    const QString copy = writePhoto(home.filePath("6F1C.png"), {4000, 3000});

    model->importBackgroundFile(copy, true);
    // The project starts on a gradient, so the image: prefix can appear only once the import has
    // finished.
    ASSERT_TRUE(waitUntil([&] { return project().background.startsWith("image:"); }));
    // Skips the six characters of image: and leaves the bare file name.
    const QString name = project().background.mid(6);
    EXPECT_TRUE(QRegularExpression("^background-[0-9A-F]{8}\\.jpg$").match(name).hasMatch()) << name.toStdString();
    QImageReader written(QDir(folder).filePath(name));
    EXPECT_EQ(written.format(), "jpeg");
    // Both sides shrink by the same factor, 0.6: 4000 becomes 2400 and 3000 becomes 1800, so the
    // 4:3 shape is kept.
    EXPECT_EQ(written.size(), QSize(2400, 1800));
    EXPECT_FALSE(QFile::exists(copy)) << "the picker's temporary copy goes";

    model->setBackgroundKind(BackgroundKind::photos);
    ASSERT_TRUE(waitUntil([&] { return view.choices().size() == 10; }));
    EXPECT_EQ(selected(view), QStringList{project().background});

    // The user's own library photo is read, never removed; data that is no picture changes nothing.
    const QString own = writePhoto(home.filePath("Holiday.png"), {300, 200});
    model->importBackgroundFile(own, false);
    // Read after the import was started, yet still the earlier background, because the result is
    // applied later from the event loop. Waiting for a difference works since the new import gets
    // a name of its own.
    const QString first = project().background;
    ASSERT_TRUE(waitUntil([&] { return project().background != first; }));
    EXPECT_TRUE(QFile::exists(own));
    QFile junk(home.filePath("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    const QString second = project().background;
    model->importBackgroundFile(junk.fileName(), true);
    // A failed import gives no change to wait for. The test first lets the worker threads finish
    // and then runs the event loop a few times, so that a wrongly applied result would have
    // arrived before the background is compared.
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(project().background, second);
    EXPECT_TRUE(QFile::exists(junk.fileName())) << "a failed import keeps the copy";
    EXPECT_EQ(QDir(folder).entryList({"background-*"}, QDir::Files).size(), 2) << "earlier photos stay";
}

TEST_F(BackgroundChoicesTest, PicturesAreDecodedOncePerFileVersion) {
    BackgroundPictures pictures;
    QSignalSpy decoded(&pictures, &BackgroundPictures::changed);
    const QString path = writePhoto(home.filePath("photo.jpg"), {1200, 800});
    EXPECT_EQ(pictures.picture(path).state, BackgroundPictures::State::decoding);
    // The second request comes while the first is still being decoded and must join it; the signal
    // count further down would otherwise reach two.
    EXPECT_EQ(pictures.picture(path).state, BackgroundPictures::State::decoding);
    // Counts only signals sent after the wait begins, so the test relies on the result being
    // delivered by the event loop and not straight from the decoding thread.
    ASSERT_TRUE(decoded.wait(30000));
    const BackgroundPictures::Picture ready = pictures.picture(path);
    ASSERT_EQ(ready.state, BackgroundPictures::State::ready);
    // What is kept is a small copy: 1200 wide becomes 260, and 800 times 260 / 1200 is 173.3,
    // stored as 173.
    EXPECT_EQ(ready.image.size(), QSize(260, 173));
    for (int i = 0; i < 5; ++i) pictures.picture(path);
    QCoreApplication::processEvents();
    EXPECT_EQ(decoded.count(), 1) << "asking again decodes nothing";

    // A rewritten file is a new version; one that does not decode is remembered as broken.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("broken");
    file.close();
    file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    EXPECT_EQ(pictures.picture(path).state, BackgroundPictures::State::decoding);
    ASSERT_TRUE(decoded.wait(30000));
    EXPECT_EQ(pictures.picture(path).state, BackgroundPictures::State::broken);
    // A path without a file is answered immediately, with a state of its own, so callers can tell
    // it from a file that is there but cannot be read.
    EXPECT_EQ(pictures.picture(home.filePath("missing.jpg")).state, BackgroundPictures::State::missing);

    // Asks for four more distinct files than the store may hold, waiting for each picture before
    // the next request. The size must then stand at the limit, which means older entries were
    // dropped.
    for (int i = 0; i < BackgroundPictures::kCapacity + 4; ++i) {
        pictures.picture(writePhoto(home.filePath(QString("p%1.png").arg(i)), {20, 10}));
        ASSERT_TRUE(decoded.wait(30000)) << i;
    }
    EXPECT_EQ(pictures.size(), BackgroundPictures::kCapacity);
}

} // namespace
