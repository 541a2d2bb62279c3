/*
 * Takes the main window through whole user flows and checks what they leave in the store, on the
 * disk and in the alerts: importing a movie, handing edits over, playing a recording, and storage
 * that refuses a change. The hand-over tests select a recording, change the project copy held by
 * the open editor, and compare it with the store's copy after handOver() or after the editor has
 * gone. Results that arrive later are awaited with waitUntil, while a fixed spin gives an unwanted
 * second result time to show up. Several objects used here are process-wide, such as the recorder
 * and the editor factory, so what a test sets on them outlasts its window.
 */
#include "Cadrion/engine/ProjectFiles.h"
#include "Cadrion/kit/SeekBar.h"
#include "Cadrion/preview/PreviewPlayer.h"
#include "Cadrion/preview/PreviewStage.h"
#include "Cadrion/shell/CadrionApp.h"
#include "Cadrion/shell/DarwinNotifications.h"
#include "Cadrion/shell/IPhoneRecorderOpener.h"
#include "Cadrion/shell/MacAlert.h"
#include "Cadrion/shell/ProjectPreview.h"
#include "Cadrion/shell/RecordingMonitor.h"
#include "Cadrion/shell/RecordingsSidebar.h"
#include "Cadrion/store/ProjectMedia.h"
#include "ShellTestSupport.h"
#include "support/ReadOnlyFolder.h"

#include <QAbstractButton>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <cstring>

using namespace brisma;
using namespace brisma::test;

namespace {

class ImportFlowTest : public ShellTest {
protected:
    // Files in the temporary folder named like the importer's copies: an upper-case UUID and a point.
    static QStringList temporaryCopies() {
        // The 36 characters are 32 hexadecimal digits and four dashes; names with lower-case
        // letters before the point do not match.
        return QDir(QDir::tempPath()).entryList(QDir::Files).filter(QRegularExpression("^[0-9A-F-]{36}\\."));
    }
};

TEST_F(ImportFlowTest, AnImportedMovieBecomesTheSelectedProjectNamedAfterTheFile) {
    MacRootView& view = makeRoot();
    // The inner point matters: only the last suffix may be dropped, so the project is called
    // "Clip.final" and not "Clip".
    const QString picked = home.filePath("Clip.final.mov");
    ASSERT_TRUE(QFile::copy(Movies::shared().phone, picked));
    // The temporary folder is shared with other programs, so the list is compared with this one
    // afterwards instead of being expected empty.
    const QStringList before = temporaryCopies();

    // The import goes on after this call returns. The checks up to the wait run before the event
    // loop turns again, so the flag and the overlay must be set within the call itself.
    view.imports().importFile(picked);
    EXPECT_TRUE(view.imports().importing());
    EXPECT_TRUE(view.importOverlay()->isVisible());
    // It veils the detail column, not the sidebar.
    EXPECT_EQ(view.importOverlay()->geometry(), view.detail()->rect());
    EXPECT_EQ(view.importOverlay()->parentWidget(), view.detail());
    ASSERT_TRUE(waitUntil([&] { return !view.imports().importing(); }));

    ASSERT_EQ(store->projects().size(), 1);
    const CadrionProject p = store->projects().first();
    EXPECT_EQ(p.name, "Clip.final");
    EXPECT_EQ(view.selection(), p.id);
    EXPECT_FALSE(view.imports().importFailed());
    EXPECT_FALSE(view.importOverlay()->isVisible());
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->project.id, p.id);
    // The user’s file stays; it was copied straight into the project, with no temporary copy.
    EXPECT_TRUE(QFileInfo::exists(picked));
    // The copy gets a fixed name whatever the picked file was called, here even with another
    // suffix.
    EXPECT_TRUE(QFileInfo::exists(store->folder(p.id) + "/recording.mp4"));
    EXPECT_EQ(temporaryCopies(), before);
    EXPECT_EQ(view.sidebar()->list()->lines(), (QStringList{"Today", "Clip.final"}));
}

TEST_F(ImportFlowTest, FailuresShowCouldntImportVideo) {
    MacRootView& view = makeRoot();
    // A project that is already there and selected, to show that a failed import changes neither
    // the list nor the selection.
    const CadrionProject kept = imported("Kept");
    view.setSelection(kept.id);

    struct Case {
        const char* what;
        QString path;
        QString says; // which file, and why
    };
    // The first path names no file, and its whole message is known. The second file exists but the
    // store refuses it; only the start of that message is compared, since a reason follows.
    const QList<Case> cases{
        {"the file is gone", home.filePath("missing.mov"), "“missing.mov” could not be found."},
        {"the store cannot use the file", Movies::shared().notMovie, "“notes.mov” could not be opened"},
    };
    for (const Case& c : cases) {
        view.imports().importFile(c.path);
        ASSERT_TRUE(waitUntil([&] { return !view.imports().importing(); })) << c.what;
        EXPECT_TRUE(view.imports().importFailed()) << c.what;
        // The local variable hides the fixture's method of the same name even in its own
        // initializer, hence `this->`.
        auto* alert = qobject_cast<MacAlert*>(this->alert());
        ASSERT_NE(alert, nullptr) << c.what;
        EXPECT_EQ(alert->title(), "Couldn't Import Video");
        EXPECT_TRUE(alert->subtitle().value_or("").contains(c.says))
            << alert->subtitle().value_or("").toStdString();
        EXPECT_TRUE(
            alert->subtitle().value_or("").endsWith("Choose a different video, or record a new one."));
        // Closing the alert is what clears the failed state, so the next case starts without it.
        alert->button("OK")->click();
        EXPECT_FALSE(view.imports().importFailed());
        EXPECT_EQ(store->projects().size(), 1) << c.what;
        EXPECT_EQ(view.selection(), kept.id) << c.what;
    }
}

TEST_F(ImportFlowTest, ALibraryVideoIsNamedByTheStore) {
    MacRootView& view = makeRoot();
    // Unlike importFile, this path does not take the project's name from the file.
    view.imports().importPicked(Movies::shared().phone);
    ASSERT_TRUE(waitUntil([&] { return !view.imports().importing(); }));
    ASSERT_EQ(store->projects().size(), 1);
    EXPECT_EQ(store->projects().first().name, "Screen Recording");
    EXPECT_EQ(view.selection(), store->projects().first().id);
    EXPECT_TRUE(QFileInfo::exists(Movies::shared().phone));

    // A failure after a success: the selection must stay on the project imported before.
    view.imports().importPicked(home.filePath("gone.mp4"));
    ASSERT_TRUE(waitUntil([&] { return !view.imports().importing(); }));
    EXPECT_TRUE(view.imports().importFailed());
    EXPECT_EQ(view.selection(), store->projects().first().id);
}

// Two stored recordings, A and B, in a window with a short thumbnail delay. Saves and drawings are
// counted per recording, so a test can tell one that never happened from one that happened twice.
class HandOverTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        a = imported("A");
        b = imported("B");
        // 150 ms is long enough for edits 40 ms apart to fall into one wait, and short enough for
        // the later spins of 300 and 400 ms to outlast it.
        makeRoot().editorHandOver().setThumbnailDelay(150);
        // Created after both imports, so that the counts cover what the test itself does.
        sync = std::make_unique<CountingSync>(*store);
        // The imports drew their own thumbnails.
        QMutexLocker lock(renderer.mutex.get());
        // Drawing counts start from zero here; the list is only touched while its mutex is held.
        renderer.ids->clear();
    }
    void TearDown() override {
        // The counter was built on a reference to the store, so it goes before the base class
        // takes the fixture down.
        sync.reset();
        ShellTest::TearDown();
    }
    int savesOf(const QUuid& id) const { return static_cast<int>(sync->saves.count(id)); }

    CadrionProject a, b;
    std::unique_ptr<CountingSync> sync;
};

TEST_F(HandOverTest, OnlyDifferingProjectsAreSavedAndTheThumbnailIsDrawnOnce) {
    root->setSelection(a.id);
    ASSERT_NE(editor(), nullptr);

    // Equal to the stored copy: nothing is saved, nothing is drawn.
    editor()->handOver();
    // Longer than the thumbnail delay, so a drawing wrongly scheduled by the hand-over would have
    // been counted by now.
    spin(400);
    EXPECT_EQ(savesOf(a.id), 0);
    EXPECT_EQ(renderer.drawingsOf(a.id), 0);

    // The three hand-overs come at about 0, 40 and 80 ms, all inside the 150 ms wait: each one is
    // saved, but they share a single drawing.
    for (double scale : {0.7, 0.72, 0.74}) {
        editor()->project.deviceScale = scale;
        editor()->handOver();
        spin(40);
    }
    EXPECT_EQ(savesOf(a.id), 3);
    EXPECT_EQ(store->project(a.id)->deviceScale, 0.74);
    ASSERT_TRUE(waitUntil([&] { return renderer.drawingsOf(a.id) > 0; }));
    // The wait above ends at the first drawing; this pause would let a second one appear.
    spin(400);
    EXPECT_EQ(renderer.drawingsOf(a.id), 1);
}

TEST_F(HandOverTest, SwitchingRecordingsSavesAndRedrawsBoth) {
    root->setSelection(a.id);
    editor()->project.deviceScale = 0.6;
    editor()->handOver();
    // Leaving A hands its last value over at once; B's edit follows within A's wait.
    editor()->project.deviceScale = 0.62;
    // 0.62 was never handed over explicitly, so it can reach the store only through the switch.
    // The check follows without running the event loop, which means the save has to happen inside
    // setSelection.
    root->setSelection(b.id);
    EXPECT_EQ(store->project(a.id)->deviceScale, 0.62);
    editor()->project.deviceScale = 0.5;
    editor()->handOver();

    // A's drawing is still pending when B's is asked for. If both shared one timer that B took
    // over, A's drawing would be lost and this wait would run out.
    ASSERT_TRUE(waitUntil([&] { return renderer.drawingsOf(a.id) == 1 && renderer.drawingsOf(b.id) == 1; }));
    spin(300);
    EXPECT_EQ(renderer.drawingsOf(a.id), 1);
    EXPECT_EQ(renderer.drawingsOf(b.id), 1);
}

TEST_F(HandOverTest, ARenameIsNotUndoneByTheEditorsOlderCopy) {
    root->setSelection(a.id);
    // The rename goes to the store while the editor is open. The hand-over has to bring in the new
    // scale without writing the old name back.
    store->rename(a.id, "Renamed");
    editor()->project.deviceScale = 0.65;
    editor()->handOver();
    EXPECT_EQ(store->project(a.id)->name, "Renamed");
    EXPECT_EQ(store->project(a.id)->deviceScale, 0.65);
    // Deselecting closes the editor, which is one more chance for its copy to overwrite the name.
    root->setSelection(std::nullopt);
    EXPECT_EQ(store->project(a.id)->name, "Renamed");
}

TEST_F(HandOverTest, ADeletedRecordingIsNotSavedAgain) {
    root->setSelection(a.id);
    // Left without a hand-over on purpose: the editor still holds an unsaved change when its
    // recording is deleted, and saving it on the way out would bring the project back.
    editor()->project.deviceScale = 0.55;
    root->flows().beginDelete(a.id);
    root->flows().confirmDelete();
    EXPECT_FALSE(store->project(a.id));
    EXPECT_FALSE(QFileInfo::exists(store->folder(a.id)));
    EXPECT_EQ(savesOf(a.id), 0);
    spin(300);
    EXPECT_EQ(renderer.drawingsOf(a.id), 0);
    EXPECT_EQ(store->projects().size(), 1);
}

TEST_F(HandOverTest, AClipAddedJustBeforeSwitchingKeepsItsFile) {
    root->setSelection(a.id);
    const QString folder = store->folder(a.id);
    // An unused clip file left from before, and one the editor has just added to its copy.
    QFile stale(folder + "/clip-aaaaaaaa.mov");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    ASSERT_TRUE(QFile::copy(Movies::shared().phone, folder + "/clip-bbbbbbbb.mov"));
    // There is one clip at this point, so the stored list is expected to hold two at the end.
    QList<Clip> clips = editor()->project.clips();
    Clip added = clips.first();
    added.id = QUuid::createUuid();
    added.file = "clip-bbbbbbbb.mov";
    clips.append(added);
    editor()->project.clipList = clips;

    // The switch must save first and clean up after. Measured against the older stored copy,
    // clip-bbbbbbbb.mov would count as unused and be removed along with the stale file.
    root->setSelection(b.id);
    EXPECT_TRUE(QFileInfo::exists(folder + "/clip-bbbbbbbb.mov"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/clip-aaaaaaaa.mov"));
    ASSERT_TRUE(store->project(a.id)->clipList);
    EXPECT_EQ(store->project(a.id)->clipList->size(), 2);

    // Selecting nothing after B cleans B the same way; selecting A from nothing removes nothing.
    QFile bStale(store->folder(b.id) + "/clip-cccccccc.mov");
    ASSERT_TRUE(bStale.open(QIODevice::WriteOnly));
    bStale.close();
    root->setSelection(std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(store->folder(b.id) + "/clip-cccccccc.mov"));
    root->setSelection(a.id);
    EXPECT_TRUE(QFileInfo::exists(folder + "/clip-bbbbbbbb.mov"));
}

// A replaced cover stays while the editor's undo could bring it back; once the editor has gone (a switch
// or the window closing) only the cover the project names is left.
TEST_F(HandOverTest, AReplacedCoverGoesOnlyOnceItsEditorHasGone) {
    const struct {
        const char* what;
        bool closeWindow;
    } cases[] = {{"switching to another recording", false}, {"closing the window", true}};
    // In the second pass the stored project already names cover-22222222.mov, so the hand-over
    // brings no change, yet the recreated old cover must still go when the window closes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A pass that closed the window leaves no root for the one after it.
        if (!root) makeRoot();
        root->setSelection(a.id);
        ASSERT_NE(editor(), nullptr);
        const QString folder = store->folder(a.id);
        for (const char* name : {"cover-11111111.mov", "cover-22222222.mov"}) {
            // Opening for writing creates an empty file, or empties an existing one; the cleanup
            // is judged by names alone. Each file is closed at the end of its pass.
            QFile file(folder + u'/' + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        editor()->project.device = CadrionProject::kDuoDevice;
        editor()->project.coverVideo = "cover-22222222.mov";
        // From here the store names the new cover while the editor is still open, which is the
        // moment the old file must survive.
        editor()->handOver();
        EXPECT_TRUE(QFileInfo::exists(folder + "/cover-11111111.mov")) << "the editor is still open";

        if (c.closeWindow)
            root.reset();
        else
            root->setSelection(b.id);
        EXPECT_FALSE(QFileInfo::exists(folder + "/cover-11111111.mov"));
        EXPECT_TRUE(QFileInfo::exists(folder + "/cover-22222222.mov"));
        EXPECT_EQ(store->project(a.id)->coverVideo, "cover-22222222.mov");
    }
}

TEST_F(HandOverTest, TheRecordButtonsPresentOneRecordingSheet) {
    IPhoneRecorder& recorder = IPhoneRecorder::shared();
    int sheets = 0;
    // A plain dialog stands in for the recording sheet and each creation is counted.
    IPhoneRecorderOpener::setSheetFactory([&](QWidget* parent) {
        ++sheets;
        return new QDialog(parent);
    });
    root->sidebar()->recordButton()->click();
    EXPECT_TRUE(recorder.isPresented());
    // Already presented, so asking again must not create a second sheet.
    recorder.setPresented(true);
    EXPECT_EQ(sheets, 1);
    // Closing the sheet clears the flag.
    QDialog* sheet = nullptr;
    // The factory does not hand its dialog to the test, so it is looked up. A dialog with a parent
    // is still a window of its own and appears among the top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) sheet = d;
    ASSERT_NE(sheet, nullptr);
    sheet->reject();
    EXPECT_FALSE(recorder.isPresented());
    // The factory is static and its lambda refers to the local counter, so it must not outlive
    // this test.
    IPhoneRecorderOpener::setSheetFactory(nullptr);
}

TEST_F(HandOverTest, AFinishedRecordingIsSelected) {
    // The window selects the recording and also consumes the id: finished() is empty afterwards,
    // so the same recording is not selected a second time.
    IPhoneRecorder::shared().setFinished(b.id);
    EXPECT_EQ(root->selection(), b.id);
    EXPECT_FALSE(IPhoneRecorder::shared().finished());
}

} // namespace

namespace {

class PreviewColumnTest : public ShellTest {};

TEST_F(PreviewColumnTest, TheSelectedRecordingPlaysPausesAndSeeks) {
    // With no factory set, the detail column opens a ProjectPreview, which the cast below relies
    // on.
    DetailColumn::setEditorFactory(nullptr);
    // Set before the selection, because selecting is what starts the player loading the project's
    // media.
    ProjectFiles::setProjectsFolder(store->projectsFolder());
    const CadrionProject p = imported("Playable");
    MacRootView& view = makeRoot();
    view.setSelection(p.id);
    auto* preview = qobject_cast<ProjectPreview*>(view.detail()->editor());
    ASSERT_NE(preview, nullptr);
    PreviewPlayer* player = preview->player();
    // An error also ends the wait, so a failed load is reported at once by the next check instead
    // of after a minute.
    ASSERT_TRUE(waitUntil([&] { return player->isReady() || player->errorMessage(); }, 60000));
    ASSERT_FALSE(player->errorMessage());
    EXPECT_NEAR(player->duration(), p.editedDuration(), 1e-6);

    // A click on the bar seeks to the moment under it.
    SeekBar* bar = preview->seekBar();
    const int x = bar->width() / 2;
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(x, bar->height() / 2));
    EXPECT_NEAR(player->time(), bar->timeAt(x), 1e-6);
    // Rules out a click that did nothing: if the player and the bar both stayed at zero, the
    // comparisons on either side could still hold.
    EXPECT_GT(player->time(), 0.5);
    EXPECT_NEAR(bar->time(), player->time(), 1e-6);

    // A click on the stage plays, another pauses.
    emit preview->stage()->tapped(QPointF(10, 10), QSizeF(100, 100));
    EXPECT_TRUE(player->isPlaying());
    emit preview->stage()->tapped(QPointF(10, 10), QSizeF(100, 100));
    EXPECT_FALSE(player->isPlaying());

    // A rename reaches the open preview.
    store->rename(p.id, "Renamed");
    // The same object as before: a rename updates the open preview in place and does not replace
    // it.
    EXPECT_EQ(view.detail()->editor(), preview);
    EXPECT_EQ(preview->project().name, "Renamed");
}

// What the store could not do, told in the window: the list and the open editor keep what is on the disk.
class StoreFailureTest : public ShellTest {
protected:
    // Hidden alerts are passed over, since a closed one can still be listed among the top-level
    // widgets until it is deleted.
    static QList<MacAlert*> alertsTitled(const QString& title) {
        QList<MacAlert*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* a = qobject_cast<MacAlert*>(w); a && a->isVisible() && a->title() == title) out << a;
        return out;
    }
    // The one alert of that title says `says`; closed with its "OK".
    static void expectAlert(const QString& title, const QString& says) {
        // Lets queued work run first, so that an alert shown from the event loop is there to be
        // counted.
        QApplication::processEvents();
        const QList<MacAlert*> shown = alertsTitled(title);
        // A failed ASSERT leaves only this function: the calling test goes on, with the alert
        // still open.
        ASSERT_EQ(shown.size(), 1) << title.toStdString();
        EXPECT_EQ(shown.first()->subtitle().value_or(""), says);
        shown.first()->button("OK")->click();
        QApplication::processEvents();
    }
    // The alerts are expected to carry the system's own wording, so the tests build it from the
    // error number and do not spell it out.
    static QString systemSays(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
};

TEST_F(StoreFailureTest, ARefusedRenameSaveDeleteOrDuplicateIsSaid) {
    MacRootView& view = makeRoot();
    const CadrionProject trip = imported("Trip");
    view.setSelection(trip.id);
    ASSERT_NE(editor(), nullptr);
    {
        // The block limits how long the folder stays read-only; the last checks of the test need
        // it writable again.
        ReadOnlyFolder readOnly(store->folder(trip.id));
        if (!readOnly.on()) GTEST_SKIP() << "this file system cannot make a folder read-only";
        const QString why = systemSays(readOnly.error());

        view.flows().beginRename(trip.id);
        auto* rename = qobject_cast<MacAlert*>(alert());
        ASSERT_NE(rename, nullptr);
        rename->textField()->setText("Beach");
        rename->button("Save")->click();
        // The alert and the list both use the old name, because the refused rename must not change
        // the store's copy in memory either.
        expectAlert("Couldn't Rename Recording", "“Trip” could not be renamed: " + why + ".");
        EXPECT_EQ(view.sidebar()->list()->lines(), (QStringList{"Today", "Trip"}));

        // The editor's autosave fails at each change; one alert says so, not one a change.
        editor()->project.deviceScale = 0.5;
        editor()->handOver();
        editor()->project.deviceScale = 0.45;
        editor()->handOver();
        // Two hand-overs have failed by now, 0.5 and 0.45; expectAlert insists on exactly one
        // alert.
        expectAlert("Couldn't Save Changes", "“Trip” could not be saved: " + why + ".");
        EXPECT_EQ(store->project(trip.id)->deviceScale, trip.deviceScale);

        view.flows().beginDelete(trip.id);
        view.flows().confirmDelete();
        expectAlert("Couldn't Delete Recording", "“Trip” could not be deleted: " + why + ".");
        // A refused delete leaves the recording selected with its editor open, so the unsaved 0.45
        // is still there for the end of the test.
        EXPECT_EQ(view.selection(), trip.id);
        ASSERT_NE(editor(), nullptr);
    }
    {
        // A duplicate needs a new folder beside the original, so this time the parent folder is
        // the one locked.
        ReadOnlyFolder readOnly(store->projectsFolder());
        view.flows().duplicate(trip.id);
        expectAlert("Couldn't Duplicate Recording",
                    "“Trip” could not be duplicated: " + systemSays(readOnly.error()) + ".");
        EXPECT_EQ(view.sidebar()->list()->lines(), (QStringList{"Today", "Trip"}));
    }
    // Once the disk takes changes again, the editor's next hand-over is saved.
    editor()->handOver();
    // No edit was made since the refused save: 0.45 is the value the editor kept.
    EXPECT_EQ(store->project(trip.id)->deviceScale, 0.45);
    EXPECT_TRUE(alertsTitled("Couldn't Save Changes").isEmpty());
}

TEST_F(StoreFailureTest, BroadcastRecordingsThatCouldNotBeImportedAreSaid) {
    MacRootView& view = makeRoot();
    // No connection was opened under this name, so nothing arrives from the bus and the test fires
    // the notifications itself.
    DarwinNotifications table(QDBusConnection(QStringLiteral("none")));
    QTemporaryDir temporary;
    RecordingMonitor monitor(&table);
    monitor.setTemporaryFolder(temporary.path());
    monitor.setStore(store.get());
    view.follow(monitor);
    const QString folder = temporary.filePath("Recordings");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(Movies::shared().phone, folder + "/good.mov"));
    for (const char* name : {"/bad.mov", "/worse.mov"}) {
        QFile broken(folder + name);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("cut short");
    }
    // The good file stands between two broken ones: a failure must neither stop the run nor hide
    // the next failure.
    Defaults::standard().set("pendingRecordings", QStringList{"bad.mov", "good.mov", "worse.mov"});

    // Watching starts before the notification is fired, so the end of the run cannot be missed.
    QSignalSpy done(&monitor, &RecordingMonitor::importsFinished);
    table.fire(RecordingMonitor::kFinished);
    ASSERT_TRUE(waitUntil([&] { return done.count() > 0; }));
    QApplication::processEvents();
    const QList<MacAlert*> shown = alertsTitled("Couldn't Import Video");
    ASSERT_EQ(shown.size(), 1);
    const QStringList lines = shown.first()->subtitle().value_or("").split(u'\n');
    // One alert covers the whole run with a line for each failed file, in the order they were
    // pending; the imported file is not mentioned.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("“bad.mov”")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("“worse.mov”")) << lines[1].toStdString();
    shown.first()->button("OK")->click();
    EXPECT_EQ(store->projects().size(), 1);

    // A run in which nothing failed says nothing.
    Defaults::standard().remove("pendingRecordings");
    table.fire(RecordingMonitor::kFinished);
    // The spy still holds the first run's signal, so the second run has ended only when the count
    // passes one.
    ASSERT_TRUE(waitUntil([&] { return done.count() > 1; }));
    QApplication::processEvents();
    EXPECT_TRUE(alertsTitled("Couldn't Import Video").isEmpty());
}

} // namespace
