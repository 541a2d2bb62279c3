/*
 * Runs export sheets against the real render engine and checks what ends up on disk. Opening a
 * sheet starts a render in a temporary folder, and saving puts the finished movie into the Videos
 * folder, where the tests probe its size, frame rate and sound. Between steps they wait on the
 * sheet's phase and progress, because renders run on threads of their own. They also count the
 * render folders left behind and the active exports, which must fall back to zero however a save
 * ends. Sheets have to go before the backend they were given.
 */
#include "Cadrion/timeline/EngineExportBackend.h"
#include "Cadrion/timeline/ExportPoster.h"
#include "Cadrion/timeline/ExportSettings.h"
#include "Cadrion/timeline/ExportSheet.h"
#include "Cadrion/timeline/ExportSheetView.h"

#include "Cadrion/model/Defaults.h"
#include "Cadrion/updates/MacUpdates.h"
#include "ExportTestSupport.h"

#include <QFileInfo>
#include <QPointer>
#include <QTest>
#include <memory>

using namespace brisma;
using namespace brisma::test;
using Kind = ExportPhase::Kind;

namespace {

class ExportSheetEngine : public ExportSheetFixture {
protected:
    void SetUp() override {
        ExportSheetFixture::SetUp();
        // Stored choices are cleared so that each test starts from the default quality and frame
        // rate, whatever an earlier one such as setFps(30) left.
        Defaults::standard().remove(ExportSettings::kQualityKey);
        Defaults::standard().remove(ExportSettings::kFpsKey);
        backend = std::make_unique<EngineExportBackend>();
    }
    // The backend goes first, so no render is still running while the base fixture cleans up.
    void TearDown() override {
        backend.reset(); // stops and waits for every render
        ExportSheetFixture::TearDown();
    }
    // The sheet is handed the fixture's backend and export counter, so the caller must let go of
    // it before TearDown.
    std::unique_ptr<ExportSheet> open(const CadrionProject& p) {
        auto sheet = std::make_unique<ExportSheet>(p, *backend, updates);
        sheet->appear();
        return sheet;
    }
    // Call this after save(): a sheet that is not exporting is judged at once. A timeout and a
    // failed export both give false, and the phase's message then tells more.
    bool saved(ExportSheet& sheet) {
        return waitUntil([&] { return sheet.phase().kind != Kind::exporting; }) && sheet.phase().kind == Kind::done;
    }

    std::unique_ptr<EngineExportBackend> backend;
    // A separate instance, so the counts seen here are not mixed with those of
    // MacUpdates::shared().
    MacUpdates updates{QStringLiteral("/nonexistent")};
};

} // namespace

TEST_F(ExportSheetEngine, SwitchingKeepsTheLastRenderAndSupersededOnesLeaveNothing) {
    const CadrionProject p = shortProject();
    auto sheet = open(p);
    // Opening began one render, and each switch replaces the one before it, which makes three.
    sheet->setQualityRaw("4K");
    sheet->setQualityRaw("1080p");
    // The key joins quality and frame rate; 60 is the default, as SetUp removed any stored value.
    EXPECT_EQ(sheet->renderKey(), "1080p|60");
    ASSERT_TRUE(waitUntil([&] { return sheet->renderProgress() == 1; })) << "the third render finishes";
    // The two cancelled renders' folders go once their threads have stopped.
    ASSERT_TRUE(waitUntil([&] { return renderFolders(tempFolder()).size() == 1; }))
        << renderFolders(tempFolder()).join(", ").toStdString();

    sheet->save();
    ASSERT_TRUE(saved(*sheet)) << sheet->phase().message.toStdString();
    const QString movie = sheet->phase().savedPath;
    EXPECT_EQ(movie, home.filePath("home") + "/Videos/Brisma/Trip.mp4");
    const ProbedMovie probed = probe(movie);
    EXPECT_EQ(probed.size, QSize(1080, 1920));
    EXPECT_NEAR(probed.fps, 60, 0.01);
    EXPECT_TRUE(probed.hasSound);
    // The sheet is still open, so the counter follows the save and not the sheet's life.
    EXPECT_EQ(updates.activeExports(), 0);

    sheet.reset();
    // No waiting is needed here: the render has finished, and its folder goes together with the
    // sheet.
    EXPECT_TRUE(renderFolders(tempFolder()).isEmpty()) << "the closed sheet's render goes";
    EXPECT_TRUE(QFileInfo::exists(movie)) << "the saved copy stays";
}

TEST_F(ExportSheetEngine, TwoSheetsOfOneProjectSaveTwoNumberedFiles) {
    const CadrionProject p = shortProject(CanvasAspect::Square, 0.5);
    ExportSettings::shared().setFps(30);
    // Each sheet closes before the next one opens, but the first movie stays in the folder. The
    // second save finds "Trip.mp4" taken and adds a number instead of overwriting it.
    for (const char* name : {"Trip.mp4", "Trip 2.mp4"}) {
        auto sheet = open(p);
        sheet->save();
        ASSERT_TRUE(saved(*sheet)) << sheet->phase().message.toStdString();
        EXPECT_EQ(QFileInfo(sheet->phase().savedPath).fileName(), name);
        const ProbedMovie probed = probe(sheet->phase().savedPath);
        EXPECT_EQ(probed.size, QSize(1920, 1920));
        EXPECT_NEAR(probed.fps, 30, 0.01);
    }
    EXPECT_TRUE(renderFolders(tempFolder()).isEmpty());
}

TEST_F(ExportSheetEngine, StopCancelsTheRealRenderAndTheNextSaveStartsAgain) {
    // Four seconds of movie leave enough work for stop() to meet a render that is still running.
    const CadrionProject p = shortProject(CanvasAspect::Story, 4);
    auto sheet = open(p);
    sheet->save();
    ASSERT_TRUE(waitUntil([&] { return sheet->phase().progress > 0; }));
    sheet->stop();
    ASSERT_TRUE(waitUntil([&] { return sheet->phase().kind != Kind::exporting; }));
    // A stop is no failure: the sheet returns to its options.
    EXPECT_EQ(sheet->phase(), ExportPhase::options());
    EXPECT_EQ(updates.activeExports(), 0);
    EXPECT_TRUE(waitUntil([&] { return renderFolders(tempFolder()).isEmpty(); }));

    sheet->save();
    // The stopped render is not resumed; progress starts from zero.
    EXPECT_EQ(sheet->phase(), ExportPhase::exporting(0));
    sheet.reset(); // closing mid-save: the counter falls and the render's folder goes once it stops
    EXPECT_EQ(updates.activeExports(), 0);
    // Destroying the backend blocks until its renders have stopped, so the folders can be checked
    // right after it.
    backend.reset();
    EXPECT_TRUE(renderFolders(tempFolder()).isEmpty());
}

TEST_F(ExportSheetEngine, AFailedSaveShowsItsSentenceAndTheNextStartsAfresh) {
    // A file where the Brisma folder of the Videos folder should be.
    QDir().mkpath(home.filePath("home/Videos"));
    // A plain file under that name keeps the folder from being created, which makes the save fail
    // for real.
    QFile blocker(home.filePath("home/Videos/Brisma"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const CadrionProject p = shortProject(CanvasAspect::Story, 0.5);
    auto sheet = open(p);
    sheet->save();
    ASSERT_TRUE(waitUntil([&] { return sheet->phase().kind != Kind::exporting; }));
    EXPECT_EQ(sheet->phase(), ExportPhase::failed(QStringLiteral("The folder “%1” couldn't be made.")
                                                      .arg(home.filePath("home/Videos/Brisma"))));
    EXPECT_EQ(updates.activeExports(), 0);
    // The failed save also gives up its render, so the key is empty and the next save has to
    // render again.
    EXPECT_TRUE(sheet->renderKey().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return renderFolders(tempFolder()).isEmpty(); }));

    ASSERT_TRUE(blocker.remove());
    sheet->save();
    EXPECT_EQ(sheet->phase(), ExportPhase::exporting(0));
    ASSERT_TRUE(saved(*sheet));
    // The name carries no number, so the failed attempt left no movie behind.
    EXPECT_EQ(QFileInfo(sheet->phase().savedPath).fileName(), "Trip.mp4");
}

TEST_F(ExportSheetEngine, PostersAreNineHundredOnTheirLongSide) {
    struct Case {
        CanvasAspect aspect;
        QSize size;
    } cases[] = {{CanvasAspect::Wide, {900, 506}}, {CanvasAspect::Square, {900, 900}}, {CanvasAspect::Story, {506, 900}}};
    // The short side follows from the aspect: 900 × 9 / 16 is 506.25, which becomes 506.
    for (const Case& c : cases) {
        const CadrionProject p = shortProject(c.aspect, 0.6, QStringLiteral("Poster %1").arg(int(c.aspect)));
        EXPECT_EQ(ExportPoster::size(c.aspect), c.size);
        auto sheet = open(p);
        // The poster arrives some time after the sheet has opened, hence the wait.
        ASSERT_TRUE(waitUntil([&] { return sheet->poster().has_value(); }));
        EXPECT_EQ(sheet->poster()->size(), c.size);
        keepPicture(*sheet->poster(), QStringLiteral("export-poster-%1.png").arg(int(c.aspect)));
    }
    // Half the length, but at most one second in: 0.6 s gives 0.3, while 12 s would give 6 and is
    // held at 1.
    EXPECT_DOUBLE_EQ(ExportPoster::time(0.6), 0.3);
    EXPECT_DOUBLE_EQ(ExportPoster::time(12), 1);

    CadrionProject unreadable = newProject("Unreadable");
    unreadable.clipList = QList<Clip>{clip("missing.mp4", 0, 1)};
    // A clip whose file cannot be read gives a null image.
    EXPECT_TRUE(ExportPoster::make(unreadable).isNull());
}

TEST_F(ExportSheetEngine, TheWholeRoadFromTheKeyboard) {
    const CadrionProject p = shortProject(CanvasAspect::Wide, 1.0, QStringLiteral("Road"));
    ExportSettings::shared().setFps(30);
    QWidget window;
    window.resize(900, 700);
    window.show();
    // The view deletes itself on closing; QPointer turns null then, where a plain pointer would
    // dangle.
    QPointer<ExportSheetView> view = presentExportSheet(p, &window);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    ExportSheet& sheet = view->sheet();
    ASSERT_TRUE(waitUntil([&] { return sheet.poster().has_value(); }));
    EXPECT_EQ(sheet.poster()->size(), QSize(900, 506));

    QTest::keyClick(view, Qt::Key_Return); // "Save Video"
    ASSERT_TRUE(waitUntil([&] { return sheet.phase().kind == Kind::exporting; }));
    // presentExportSheet is not given the fixture's counter, so the shared one is checked.
    EXPECT_EQ(MacUpdates::shared().activeExports(), 1);
    ASSERT_TRUE(waitUntil([&] { return sheet.phase().kind != Kind::exporting; }));
    ASSERT_EQ(sheet.phase().kind, Kind::done) << sheet.phase().message.toStdString();
    EXPECT_EQ(MacUpdates::shared().activeExports(), 0);
    // Copied now, because the sheet is gone after "Done".
    const QString movie = sheet.phase().savedPath;
    QTest::keyClick(view, Qt::Key_Return); // "Done"
    ASSERT_TRUE(waitUntil([&] { return view.isNull(); })) << "the sheet deletes itself once closed";

    EXPECT_EQ(movie, home.filePath("home") + "/Videos/Brisma/Road.mp4");
    const ProbedMovie probed = probe(movie);
    EXPECT_EQ(probed.size, QSize(1920, 1080));
    EXPECT_NEAR(probed.fps, 30, 0.01);
    EXPECT_EQ(probed.videoCodec, "h264");
    EXPECT_TRUE(probed.hasSound);
    EXPECT_NEAR(probed.seconds, 1.0, 0.1);
}
