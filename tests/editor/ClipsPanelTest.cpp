// The clips panel through its real widgets on a real model: what it shows for the clip list and the
// playhead, and that every control reaches the model's clip operations once.

#include "EditorTestSupport.h"

#include "Cadrion/editor/ClipsPanel.h"
#include "Cadrion/editor/ClipsPanelList.h"
#include "Cadrion/editor/ClipsPanelRow.h"
#include "Cadrion/editor/ClipsPanelTile.h"
#include "Cadrion/kit/ActivitySpinner.h"
#include "Cadrion/kit/MediaSourcePicker.h"
#include "Cadrion/kit/PillPicker.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace brisma;
using namespace brisma::test;

namespace {

class ClipsPanelTest : public EditorTest {
protected:
    // The panel is really shown at a fixed size: visibility checks fail on a hidden parent, and
    // the mouse positions need a finished layout.
    void show(const CadrionProject& project) {
        open(project);
        panel = std::make_unique<ClipsPanel>(model.get());
        panel->resize(360, 800);
        panel->show();
    }
    QList<ClipRow*> rows() const { return panel->clipList()->rows(); }
    QString speedHeader() const { return panel->speedSection()->headerLabel()->text(); }
    // One answer for every thumbnail strip asked for so far: `count` plain pictures.
    void answerThumbnails(int count) {
        // The callback is moved out and its entry erased before it is called, because the answer
        // may lead to new requests that change this list. Running until the list is empty answers
        // those too.
        while (!media->thumbnails.empty()) {
            auto done = std::move(media->thumbnails.front().second);
            media->thumbnails.erase(media->thumbnails.begin());
            QList<QImage> strip;
            for (int i = 0; i < count; ++i) {
                QImage frame(14, 30, QImage::Format_RGB32);
                // Steps of 10 give every frame its own hue. Hues end at 359, so a strip may have
                // at most 36 frames.
                frame.fill(QColor::fromHsv(i * 10, 200, 200));
                strip.append(frame);
            }
            done(strip);
        }
    }
    // Two neighbouring pieces of the same ten-second recording, 0 to 4 and 4 to 10. At normal
    // speed a moment on the timeline therefore equals the moment in the file, which keeps the
    // times in the tests easy to follow.
    CadrionProject twoClips() {
        CadrionProject p = recordingProject(10);
        p.clipList = QList<Clip>{clipOf("recording.mp4", 0, 4), clipOf("recording.mp4", 4, 10)};
        for (Clip& c : *p.clipList) c.length = 10;
        return p;
    }

    // Declared after the model so it goes first.
    std::unique_ptr<ClipsPanel> panel;
};

TEST_F(ClipsPanelTest, AProjectWithoutAClipListShowsItsRecordingAsClipOne) {
    show(recordingProject(12));
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0]->title(), "Clip 1");
    EXPECT_EQ(rows()[0]->detail(), "0:12.0");
    EXPECT_TRUE(rows()[0]->isCurrent());
    EXPECT_EQ(speedHeader(), "Speed");
    // The last remaining clip cannot be deleted, while a copy of it is always possible.
    EXPECT_FALSE(panel->deleteTile()->isEnabled());
    EXPECT_TRUE(panel->duplicateTile()->isEnabled());
    EXPECT_EQ(panel->speedPicker()->selection().toDouble(), 1.0);
}

TEST_F(ClipsPanelTest, TheSpeedHeaderAndTheCheckFollowThePlayheadAcrossABoundary) {
    show(twoClips());
    struct Case {
        double time;
        QString header;
        int current;
    };
    // Exactly on the boundary the later clip is the one under the playhead.
    for (const Case& c : {Case{3.9, "Speed · Clip 1", 0}, Case{4.0, "Speed · Clip 2", 1},
                          Case{9.99, "Speed · Clip 2", 1}, Case{0, "Speed · Clip 1", 0}}) {
        preview->setTime(c.time);
        EXPECT_EQ(speedHeader(), c.header) << c.time;
        EXPECT_EQ(rows()[c.current]->isCurrent(), true) << c.time;
        // With two rows, 1 minus the index is the other row, so exactly one of them carries the
        // check.
        EXPECT_EQ(rows()[1 - c.current]->isCurrent(), false) << c.time;
    }
    EXPECT_TRUE(panel->deleteTile()->isEnabled());
    EXPECT_TRUE(model->history().isEmpty()); // following the playhead writes nothing
}

TEST_F(ClipsPanelTest, TheDetailLineGivesThePlayedLengthAndASpeedOtherThanOne) {
    struct Case {
        std::optional<double> speed;
        QString detail;
    };
    // The source stretch is 10 seconds and is divided by the speed. At 1.5 that is 6.67 seconds,
    // shown as 6.6: tenths are cut off and not rounded. No speed and a speed of 1 read alike,
    // without a suffix.
    for (const Case& c : {Case{std::nullopt, "0:10.0"}, Case{1.0, "0:10.0"}, Case{2.0, "0:05.0 · 2×"},
                          Case{1.5, "0:06.6 · 1.5×"}, Case{0.5, "0:20.0 · 0.5×"}})
        EXPECT_EQ(clipRowDetail(clipOf("recording.mp4", 2, 12, c.speed)), c.detail);

    CadrionProject p = twoClips();
    (*p.clipList)[1].speed = 2.0;
    (*p.clipList)[1].end = 14;
    // The second clip now covers 4 to 14 in the file, so the recording has to be longer too. Ten
    // seconds at double speed play in five.
    p.duration = 14;
    show(p);
    EXPECT_EQ(rows()[1]->detail(), "0:05.0 · 2×");
    // The accessible name gives the title and the length without the speed.
    EXPECT_EQ(rows()[1]->accessibleName(), "Clip 2, 0:05.0");
}

TEST_F(ClipsPanelTest, SplitIsOfferedOnlyWellInsideTheClipAndCutsThere) {
    show(recordingProject(10));
    // This and the next position lie 0.19 seconds from the start and from the end, too close for a
    // cut.
    preview->setTime(0.19);
    EXPECT_FALSE(panel->splitTile()->isEnabled());
    preview->setTime(9.81);
    EXPECT_FALSE(panel->splitTile()->isEnabled());
    preview->setTime(4);
    ASSERT_TRUE(panel->splitTile()->isEnabled());
    panel->splitTile()->click();
    ASSERT_EQ(rows().size(), 2);
    EXPECT_EQ(rows()[0]->detail(), "0:04.0");
    EXPECT_EQ(rows()[1]->detail(), "0:06.0");
    EXPECT_TRUE(rows()[1]->isCurrent()); // the playhead stands on the cut
    // The playhead is now at the very start of the second clip, so a further split there would
    // leave an empty piece.
    EXPECT_FALSE(panel->splitTile()->isEnabled());
    EXPECT_EQ(model->history().size(), 1);
}

TEST_F(ClipsPanelTest, DuplicateAndDeleteActOnTheClipUnderThePlayhead) {
    show(twoClips());
    // Five seconds lies in the second clip, 4 to 10. Its copy goes right behind it, so the list
    // becomes 0 to 4, 4 to 10, 4 to 10. Deleting at 1 second then removes the first of these.
    preview->setTime(5);
    panel->duplicateTile()->click();
    ASSERT_EQ(clips().size(), 3);
    EXPECT_EQ(clips()[2].start, 4);
    EXPECT_EQ(rows().size(), 3);
    preview->setTime(1);
    panel->deleteTile()->click();
    ASSERT_EQ(clips().size(), 2);
    EXPECT_EQ(clips()[0].start, 4);
    EXPECT_EQ(rows()[0]->detail(), "0:06.0");
}

TEST_F(ClipsPanelTest, ThePickerSetsTheSpeedOfTheClipUnderThePlayheadAndShowsTheStoredOne) {
    CadrionProject p = twoClips();
    (*p.clipList)[1].speed = 1.5;
    show(p);
    preview->setTime(6);
    EXPECT_EQ(panel->speedPicker()->selection().toDouble(), 1.5);
    preview->setTime(1);
    EXPECT_EQ(panel->speedPicker()->selection().toDouble(), 1.0);
    // Moving the playhead changes the picker's selection from code. That must not count as a
    // choice by the user, or it would write a speed to the clip just reached.
    EXPECT_TRUE(model->history().isEmpty());

    // A click on the 2× segment.
    PillPicker* picker = panel->speedPicker();
    // Segment 3 is 2× and segment 1 is 1×. The test clicks the drawn segment instead of setting
    // the selection, since a selection made from code would not prove that a user's click reaches
    // the model.
    const QPoint at = picker->segmentRect(3).center().toPoint();
    QTest::mouseClick(picker, Qt::LeftButton, {}, at);
    EXPECT_EQ(clips()[0].speed, 2.0);
    EXPECT_EQ(model->history().size(), 1);
    EXPECT_EQ(rows()[0]->detail(), "0:02.0 · 2×");
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(1).center().toPoint());
    EXPECT_EQ(clips()[0].speed, std::nullopt); // 1× is stored as no speed
}

TEST_F(ClipsPanelTest, DraggingAHandleReordersAndAddVideoStaysLast) {
    CadrionProject p = twoClips();
    p.clipList->append(clipOf("clip-a.mov", 0, 3));
    show(p);
    // The clip is followed by its id because its position and its title both change with the move.
    const QUuid last = clips()[2].id;
    ClipList* list = panel->clipList();
    ClipRow* row = rows()[2];
    const QPoint grip = row->handleRect().center();
    QTest::mousePress(row, Qt::LeftButton, {}, grip);
    ASSERT_TRUE(list->isDragging());
    // Up past the middle of the first row, in steps as a pointer moves.
    for (int dy = -20; dy >= -2 * ClipRow::kHeight; dy -= 20) QTest::mouseMove(row, grip + QPoint(0, dy));
    QTest::mouseRelease(row, Qt::LeftButton, {}, grip + QPoint(0, -2 * ClipRow::kHeight));
    ASSERT_FALSE(list->isDragging());
    ASSERT_EQ(clips().size(), 3);
    EXPECT_EQ(clips()[0].id, last);
    // The order is committed once, on release, however many rows the pointer passed on the way.
    EXPECT_EQ(model->history().size(), 1);
    EXPECT_EQ(rows()[0]->clip().id, last);
    EXPECT_EQ(rows()[0]->title(), "Clip 1");
    // Both positions are converted to the panel's coordinates, since the two widgets may have
    // different parents. Subtracting 1 lets the control start exactly where the list ends.
    const QRect addVideo(panel->addVideo()->mapTo(panel.get(), QPoint(0, 0)), panel->addVideo()->size());
    EXPECT_GT(addVideo.top(), list->mapTo(panel.get(), QPoint(0, list->height())).y() - 1);

    // Escape during a drag puts the row back.
    const QPoint top = rows()[0]->handleRect().center();
    QTest::mousePress(rows()[0], Qt::LeftButton, {}, top);
    QTest::mouseMove(rows()[0], top + QPoint(0, ClipRow::kHeight));
    // The key goes to the list, which runs the drag, and not to the row. The release that follows
    // finds no drag and must move nothing.
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(list->isDragging());
    QTest::mouseRelease(rows()[0], Qt::LeftButton, {}, top + QPoint(0, ClipRow::kHeight));
    EXPECT_EQ(clips()[0].id, last);
    EXPECT_EQ(model->history().size(), 1);

    // Alt+Down on the first row moves it one place; a row click elsewhere is not a drag.
    QTest::keyClick(rows()[0], Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(clips()[1].id, last);
    // Sixty pixels left of the middle is clear of the handle, so the press counts as a click and
    // seeks to the start of that clip.
    const QPoint middle = rows()[2]->rect().center() - QPoint(60, 0);
    QTest::mouseClick(rows()[2], Qt::LeftButton, {}, middle);
    EXPECT_FALSE(list->isDragging());
    EXPECT_EQ(preview->seeks.back(), model->project().clipStarts()[2]);
}

TEST_F(ClipsPanelTest, AClickOnARowStopsThePreviewAndJumpsToTheClip) {
    show(twoClips());
    preview->playing = true;
    QTest::mouseClick(rows()[1], Qt::LeftButton, {}, QPoint(60, ClipRow::kHeight / 2));
    EXPECT_FALSE(preview->playing);
    // The second clip starts after the four seconds of the first, so the click seeks to 4.
    EXPECT_EQ(preview->time(), 4);
    EXPECT_TRUE(rows()[1]->isCurrent());
    // Again on the current row: it stays current.
    QTest::mouseClick(rows()[1], Qt::LeftButton, {}, QPoint(60, ClipRow::kHeight / 2));
    EXPECT_TRUE(rows()[1]->isCurrent());
}

TEST_F(ClipsPanelTest, AddVideoIsOffWhileAMovieComesInAndTheNewClipPlaysLast) {
    QTemporaryDir home;
    const QString picked = home.filePath("holiday.mov");
    QFile file(picked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("movie");
    file.close();
    show(recordingProject(8));
    preview->setTime(2);
    // The picked movie's temporary copy goes to the test's own folder.
    const std::optional<QByteArray> temporary =
        qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
    // On Unix, Qt takes its temporary folder from this variable, so the import's copy can be found
    // and counted below without touching the system's folder.
    qputenv("TMPDIR", home.path().toUtf8());
    // Runs even when a failed assertion leaves the test early. A variable that was not set before
    // is removed again instead of being left empty.
    const auto restore = qScopeGuard([&] { temporary ? qputenv("TMPDIR", *temporary) : qunsetenv("TMPDIR"); });

    panel->addPickedMovie(QUrl::fromLocalFile(picked));
    // The fake media keeps the callback and answers nothing by itself, so the panel stays busy
    // until the test calls it.
    ASSERT_EQ(media->clips.size(), 1u);
    EXPECT_FALSE(panel->addVideo()->isEnabled());
    EXPECT_TRUE(panel->addSpinner()->isVisible());
    EXPECT_TRUE(QFile::exists(picked)); // the user's own file is only copied
    EXPECT_EQ(QDir(home.path()).entryList({"import-*.mov"}).size(), 1);

    Clip added = clipOf("clip-1234abcd.mov", 0, 12);
    media->clips[0](added);
    ASSERT_EQ(rows().size(), 2);
    EXPECT_EQ(rows()[1]->title(), "Clip 2");
    // The recording lasts eight seconds and the new clip is appended, so the playhead jumps from 2
    // to 8.
    EXPECT_EQ(preview->time(), 8); // the start of the new clip
    EXPECT_TRUE(rows()[1]->isCurrent());
    EXPECT_FALSE(panel->addVideo()->isEnabled()); // until its thumbnails are there
    answerThumbnails(24);
    EXPECT_TRUE(rows()[1]->hasThumbnail());
    EXPECT_TRUE(panel->addVideo()->isEnabled());
    EXPECT_FALSE(panel->addSpinner()->isVisible());

    // A movie the store turns down changes nothing and gives the control back.
    panel->addPickedMovie(QUrl::fromLocalFile(picked));
    ASSERT_EQ(media->clips.size(), 2u);
    // An empty answer means the movie was refused. There are no thumbnails to wait for, so the
    // control comes back at once.
    media->clips[1](std::nullopt);
    EXPECT_EQ(rows().size(), 2);
    EXPECT_TRUE(panel->addVideo()->isEnabled());
}

TEST_F(ClipsPanelTest, ARowShowsTheFrameAtTheMiddleOfItsSourceStretch) {
    struct Case {
        Clip clip;
        int count;
        int index;
    };
    // The index is the middle of the source stretch, as a share of the file's length, times the
    // number of frames. Here 5 of 20 seconds is a quarter, and a quarter of 24 is 6.
    Clip slow = clipOf("recording.mp4", 0, 10, 0.5);
    slow.length = 20;
    // The middle is 19 of 20 seconds, and 19 / 20 times 24 is 22.8, cut down to 22. With no frames
    // the same clip gives -1, meaning there is no picture to show.
    Clip tail = clipOf("recording.mp4", 18, 20);
    tail.length = 20;
    // A middle at the very end would give 24, one past the last frame, so the index is held at 23.
    // The case with a length of 0 gives frame 0 and avoids a division by zero.
    Clip atEnd = clipOf("recording.mp4", 20, 20);
    atEnd.length = 20;
    // At half speed the middle is still 5 s into the file (the edited length would point at 10 s).
    for (const Case& c : {Case{slow, 24, 6}, Case{tail, 24, 22}, Case{atEnd, 24, 23}, Case{tail, 0, -1},
                          Case{clipOf("a.mov", 0, 0), 5, 0}})
        EXPECT_EQ(clipThumbnailIndex(c.clip, c.count), c.index) << c.clip.start << " " << c.count;

    CadrionProject p = twoClips();
    show(p);
    EXPECT_FALSE(rows()[0]->hasThumbnail());
    // Asks for the thumbnail strips, which the fake media holds back until they are answered on
    // the next line.
    model->preparePreview();
    answerThumbnails(24);
    EXPECT_TRUE(rows()[0]->hasThumbnail());
    EXPECT_TRUE(rows()[1]->hasThumbnail());
}

} // namespace
