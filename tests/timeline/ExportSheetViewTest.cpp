/*
 * Drives the export sheet's real window with keys, clicks and menu actions, while a scripted
 * backend stands in for the encoder. Input goes to the view, the view acts on the ExportSheet, and
 * the sheet's phase decides which controls are shown and what Return and Escape do. The tests end
 * renders through the backend and then look at the widgets, the settings store, opened folders and
 * the clipboard. The last test draws the phases in both appearances into one picture for the docs.
 */
#include "Cadrion/timeline/ExportSheetView.h"

#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/MacButton.h"
#include "Cadrion/kit/PillPicker.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/kit/ActivitySpinner.h"
#include "Cadrion/timeline/ExportPosterArea.h"
#include "Cadrion/timeline/ExportProgressRow.h"
#include "Cadrion/timeline/ExportSettings.h"
#include "Cadrion/timeline/ExportSheet.h"
#include "Cadrion/timeline/PlainButton.h"
#include "Cadrion/updates/MacUpdates.h"
#include "FakeExportBackend.h"
#include "UrlCatcher.h"
#include "support/DocsOutput.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace brisma;
using namespace brisma::test;
using Kind = ExportPhase::Kind;

namespace {

// The view owns the sheet as its Qt parent, so the raw sheet pointer is valid only as long as view
// is. view is declared last and therefore destroyed first, while backend and updates still exist
// for the sheet to use.
class ExportSheetScreen : public ::testing::Test {
public:
    void SetUp() override {
        Defaults::standard().remove(ExportSettings::kQualityKey);
        Defaults::standard().remove(ExportSettings::kFpsKey);
        project.name = QStringLiteral("Trip");
        project.aspect = CanvasAspect::Wide;
    }
    void open() {
        sheet = new ExportSheet(project, backend, updates);
        view = std::make_unique<ExportSheetView>(*sheet);
        sheet->setParent(view.get());
        view->show();
        view->activateWindow();
        // Shortcuts reach only an active window, so keys sent before this point could be lost.
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }
    // Presses a key and waits until its effect is complete, including the queued start of a save.
    // After a Return that saves, the backend can report straight away.
    void press(int key) {
        QTest::keyClick(view.get(), Qt::Key(key));
        QTest::qWait(250); // a shortcut's click is animated
        settle();
    }
    // A widget named in neither list is not checked, so each use lists the controls that matter
    // for its phase.
    struct Shown {
        QString title;
        std::vector<QWidget*> visible;
        std::vector<QWidget*> hidden;
    };
    void expectShown(const Shown& want) {
        EXPECT_EQ(view->titleLabel()->text(), want.title);
        for (QWidget* w : want.visible)
            EXPECT_TRUE(w->isVisible()) << w->accessibleName().toStdString();
        for (QWidget* w : want.hidden)
            EXPECT_FALSE(w->isVisible()) << w->accessibleName().toStdString();
    }

    CadrionProject project;
    FakeExportBackend backend;
    MacUpdates updates{QStringLiteral("/nonexistent")};
    ExportSheet* sheet = nullptr;
    std::unique_ptr<ExportSheetView> view;
};

} // namespace

TEST_F(ExportSheetScreen, EachPhaseShowsItsControlsAndKeys) {
    open();
    ExportSheetView& v = *view;
    // Kept in a variable because the same screen must come back after a stop, with no failure
    // sentence left on it.
    const Shown options{"Save Video",
                        {v.optionsSection(), v.cancelButton(), v.saveButton()},
                        {v.progressRow(), v.stopButton(), v.savingButton(), v.doneButton(),
                         v.showInFinderButton(), v.shareButton(), v.failedLabel()}};
    expectShown(options);
    EXPECT_TRUE(v.posterArea()->spinner()->isVisible()) << "the placeholder waits for the poster";
    EXPECT_EQ(v.subtitleLabel()->text(), "A 0:00 video, saved in the Brisma folder of your Videos folder.");

    press(Qt::Key_Return); // "Save Video"
    expectShown({"Saving Video…",
                 {v.progressRow(), v.stopButton(), v.savingButton()},
                 {v.optionsSection(), v.cancelButton(), v.saveButton(), v.doneButton(), v.shareButton()}});
    // The saving button takes the place of the save button but is neither enabled nor the default,
    // so a second Return cannot start anything.
    EXPECT_FALSE(v.savingButton()->isEnabled());
    EXPECT_FALSE(v.savingButton()->isDefault());
    press(Qt::Key_Return);
    EXPECT_EQ(sheet->phase().kind, Kind::exporting) << "Return does nothing while exporting";
    view->close();
    EXPECT_TRUE(view->isVisible()) << "no closing while exporting";

    // The clock has not moved since the render began, so the estimate is 0 × 0.58 / 0.42 = 0
    // seconds and the row shows the percentage alone.
    backend.last().report(0.42);
    EXPECT_EQ(v.progressRow()->percentText(), "42%");
    EXPECT_TRUE(v.progressRow()->timeLeftText().isEmpty()) << "3 seconds or less shows no time left";
    press(Qt::Key_Escape); // "Stop"
    // Escape only asks the render to stop; the options come back once it reports its end.
    backend.last().endCancelled();
    expectShown(options);

    press(Qt::Key_Return);
    backend.last().finish(EngineFailure::media("The disk is full."));
    expectShown({"Save Video", {v.optionsSection(), v.failedLabel(), v.saveButton()}, {v.progressRow()}});
    EXPECT_EQ(v.failedLabel()->text(), "The disk is full.");
    EXPECT_TRUE(v.resolutionPicker()->isEnabled());

    press(Qt::Key_Return); // "Save Video" is the default again
    settle();
    backend.last().succeed();
    expectShown({"Saved to Videos",
                 {v.doneButton(), v.showInFinderButton(), v.shareButton()},
                 {v.optionsSection(), v.progressRow(), v.saveButton(), v.stopButton()}});
    EXPECT_TRUE(v.posterArea()->isBadgeShown());
    press(Qt::Key_Return); // "Done"
    EXPECT_FALSE(view->isVisible());
    // The flag is set although this render had already succeeded: going away cancels whatever
    // render the sheet still holds.
    EXPECT_TRUE(backend.last().cancelled) << "the sheet going cancels its render";
}

TEST_F(ExportSheetScreen, EscapeCancelsTheOptions) {
    open();
    press(Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(backend.last().cancelled);
}

TEST_F(ExportSheetScreen, PickersShowTheStoredChoiceAndWriteIt) {
    // Stored before open(), so the pickers meet these values when they are first filled. Neither
    // "720p" nor 24 has a segment, and the sheet must show that as no selection and not quietly
    // pick another value.
    Defaults::standard().set(ExportSettings::kQualityKey, "720p");
    Defaults::standard().set(ExportSettings::kFpsKey, 24);
    open();
    EXPECT_EQ(view->resolutionPicker()->selectedIndex(), -1) << "no segment for a text of neither case";
    EXPECT_EQ(view->frameRatePicker()->selectedIndex(), -1);

    QTest::mouseClick(view->resolutionPicker(), Qt::LeftButton, {},
                      view->resolutionPicker()->segmentRect(1).center().toPoint());
    QTest::mouseClick(view->frameRatePicker(), Qt::LeftButton, {},
                      view->frameRatePicker()->segmentRect(0).center().toPoint());
    // One click has to reach three places: the store, the sheet's render key and the picker's own
    // selection.
    EXPECT_EQ(Defaults::standard().stringValue(ExportSettings::kQualityKey), "4K");
    EXPECT_EQ(Defaults::standard().doubleValue(ExportSettings::kFpsKey), 30);
    EXPECT_EQ(sheet->renderKey(), "4K|30");
    EXPECT_EQ(view->resolutionPicker()->selectedIndex(), 1);
}

TEST_F(ExportSheetScreen, TheSavedVideosFolderAndTheClipboard) {
    UrlCatcher catcher;
    // Takes over file URLs so that no real file manager opens and the test can read what was asked
    // for.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    open();
    view->saveButton()->click();
    settle();
    backend.last().succeed();
    const QString saved = sheet->phase().savedPath;

    view->showInFinderButton()->click();
    ASSERT_EQ(catcher.opened.size(), 1);
    // The folder is opened, not the video: the saved path ends in copy-1.mp4 and only its parent
    // is passed on.
    EXPECT_EQ(catcher.opened[0], QUrl::fromLocalFile("/home/u/Videos/Brisma"));
    EXPECT_FALSE(view->noticeLabel()->isVisible());

    // No file manager: the sheet says where the video is.
    QDesktopServices::unsetUrlHandler("file");
    qputenv("BROWSER", "/nonexistent-browser");
    // Whether a folder can be opened now depends on the machine, so the call is tried first and
    // the notice is expected only where it fails.
    if (!ExportSheetView::showInFinder(saved)) {
        view->showInFinderButton()->click();
        EXPECT_TRUE(view->noticeLabel()->isVisible());
        EXPECT_TRUE(view->noticeLabel()->text().contains(saved));
    }

    view->shareMenu()->actions().at(0)->trigger(); // "Copy Video"
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(saved)});
    // GNOME's file manager reads its own clipboard format, the word "copy" followed by the URL on
    // the next line, so the video is offered in that form beside the plain URL list.
    EXPECT_EQ(data->data("x-special/gnome-copied-files"), "copy\nfile://" + saved.toUtf8());
    EXPECT_EQ(view->shareButton()->label().title, "Copied");
}

// Every phase, light above dark: docs/export-sheet.png.
TEST_F(ExportSheetScreen, Pictures) {
    AppSettings::shared().installOnApplication();
    // The other tests have no clips and show 0:00; one clip gives the subtitle a length for the
    // picture.
    project.clipList = QList<Clip>{};
    Clip c;
    c.file = "recording.mp4";
    c.end = 42.4;
    c.length = 60;
    project.clipList->append(c);
    // Takes four shots in one appearance: placeholder, saving at 37%, failure and done. Each call
    // opens a new view with its own sheet, so no estimate or failure carries over from the light
    // row to the dark one.
    auto row = [&](AppearanceMode mode) {
        AppSettings::shared().setAppearance(mode);
        backend.renders.clear();
        open();
        QImage poster(900, 506, QImage::Format_RGB32);
        {
            // The inner block ends the painter before the image is handed on, since an image
            // should not be used elsewhere while it is still being painted.
            QPainter p(&poster);
            QLinearGradient g(0, 0, 900, 506);
            g.setColorAt(0, QColor(74, 92, 230));
            g.setColorAt(1, QColor(232, 110, 160));
            p.fillRect(poster.rect(), g);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(20, 20, 24));
            p.drawRoundedRect(QRectF(300, 60, 300, 386), 40, 40);
        }
        QList<QImage> shots;
        auto shot = [&] {
            QTest::qWait(450);
            shots << view->grab().toImage();
        };
        shot(); // the placeholder while the poster is drawn
        // The poster list is not cleared between rows, so back() is the request of the view just
        // opened.
        backend.posters.back()(poster);
        view->saveButton()->click();
        settle();
        // With 20 seconds gone at 0.37 the estimate is 20 × 0.63 / 0.37, about 34 seconds, so the
        // shot includes the time left.
        backend.clock += 20;
        backend.last().report(0.37);
        shot();
        view->stopButton()->click();
        settle();
        backend.last().endCancelled();
        view->saveButton()->click();
        settle();
        backend.last().finish(EngineFailure::media("The video couldn't be copied to “~/Videos/Brisma”. Check that there is enough space."));
        shot();
        view->saveButton()->click();
        settle();
        backend.last().succeed();
        shot();
        view.reset();
        return shots;
    };
    const QList<QImage> light = row(AppearanceMode::light);
    const QList<QImage> dark = row(AppearanceMode::dark);
    // The appearance is shared by the whole application and would otherwise stay dark for the
    // tests that follow.
    AppSettings::shared().setAppearance(AppearanceMode::system);
    const QImage picture = lightAboveDark(light, dark);
    // Only the writing of the file is checked; the picture is not compared with an earlier one.
    EXPECT_TRUE(picture.save(docsOutputPath(QStringLiteral("export-sheet.png"))));
}

