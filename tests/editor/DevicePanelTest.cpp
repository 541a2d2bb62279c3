// The device panel through its real widgets on a scripted editor model: the model menu and swatches, the
// orientation, status bar and centre rows, the foldable's sections and what each of their choices writes,
// the per-clip pose, the tile pictures, and the cover video rows.

#include "EditorTestSupport.h"

#include "Cadrion/editor/DevicePanel.h"
#include "Cadrion/editor/DevicePanelControls.h"
#include "Cadrion/editor/DuoThumbnails.h"
#include "Cadrion/editor/DuoTilePicker.h"
#include "Cadrion/editor/FoldableSection.h"
#include "Cadrion/editor/PanelButton.h"
#include "Cadrion/editor/TileRow.h"
#include "Cadrion/kit/ActivitySpinner.h"
#include "Cadrion/kit/MediaSourcePicker.h"
#include "Cadrion/kit/PillPicker.h"
#include "Cadrion/kit/ToggleSwitch.h"
#include "Cadrion/model/BezelInfo.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>

#include <tuple>

using namespace brisma;
using namespace brisma::test;

namespace {

// Leaves style, screen, pose and orientation unset, so a test that uses it unchanged sees the
// panel's defaults, and a field found set later was written by the code under test.
CadrionProject duoProject() {
    CadrionProject p = recordingProject(9);
    p.device = CadrionProject::kDuoDevice;
    return p;
}

// A test opens a project with show(), acts through a widget, an emitted signal or model->edit(),
// then reads both project() and the widgets to see that they agree. Imports and renders finish
// when the test calls the callback the scripted media kept, so the order in which results arrive
// is the test's to choose.
class DevicePanelTest : public EditorTest {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running, so no test works on a folder
        // that is not there.
        ASSERT_TRUE(home.isValid());
        folder = home.filePath("project");
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    DevicePanel& show(const CadrionProject& p) {
        // Some tests call show() once per case. The old panel holds a plain pointer to the model,
        // so it has to be gone before open() brings in the next project.
        panel.reset();
        open(p, folder);
        panel = std::make_unique<DevicePanel>(model.get());
        return *panel;
    }
    // Needs a show() first, and the reference lasts until the next show() or panel.reset(), so the
    // tests call it afresh instead of keeping it. It works for a flat phone too: the foldable part
    // still exists then, with its sections hidden.
    FoldableSection& duo() const { return *panel->foldable(); }
    // The scripted media reports file names without creating anything, so a test puts an empty
    // file in place for the later QFile::exists checks. A failed ASSERT leaves this helper alone;
    // the calling test goes on.
    void touch(const QString& name) {
        QFile f(QDir(folder).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Another edit, far enough from the last to be its own undo step.
    void later() { clock->advance(1); }
    // Looks the value up among the options first, so a test cannot pass by choosing something the
    // picker does not offer. FAIL() returns from the function it stands in, which is why this one
    // returns void.
    static void choose(PillPicker* picker, const QVariant& value) {
        for (int i = 0; i < picker->options().size(); ++i)
            if (picker->options()[i].first == value) {
                // The picker's own path for a tap: the thumb moves and the choice is reported.
                picker->setSelection(value);
                return;
            }
        FAIL() << "no such option";
    }
    // The sections the panel shows, by header (the header-less ones by their first row's look).
    QStringList shownHeaders() const {
        QStringList shown;
        // The panel is not put on screen, so isVisible() would be false for all sections;
        // isHidden() tells whether a section itself was hidden. The resulting lists are compared
        // in order, so a section in the wrong place fails as well as a missing one.
        for (PanelSection* s : panel->findChildren<PanelSection*>())
            if (!s->isHidden() && !s->headerLabel()->text().isEmpty()) shown << s->headerLabel()->text();
        return shown;
    }

    // Removes the folder and the touched files when the test ends. Members are destroyed in
    // reverse order, so this happens after the panel is gone.
    QTemporaryDir home;
    QString folder;
    std::unique_ptr<DevicePanel> panel; // goes before the model it reads
};

} // namespace

TEST_F(DevicePanelTest, TheModelMenuChecksTheDeviceAndFixesTheColourUp) {
    const QStringList models = BezelInfo::models();
    ASSERT_GE(models.size(), 2);
    show(recordingProject(9));
    // The caller owns the menu. A new one is made after each change below, because the test wants
    // the check mark that belongs to the project at that moment.
    std::unique_ptr<QMenu> menu(panel->modelMenu()->makeMenu());
    ASSERT_EQ(menu->actions().size(), models.size());
    // The check mark is the item's icon. Comparing the two conditions covers both directions: the
    // current device has an icon and the others have none.
    for (QAction* item : menu->actions())
        EXPECT_EQ(!item->icon().isNull(), item->text() == project().device) << item->text().toStdString();
    EXPECT_EQ(panel->modelMenu()->accessibleName(), "Model, " + project().device);

    // A colour the chosen model has stays; one it lacks becomes its first.
    const QString other = models[1];
    const QStringList colors = BezelInfo::colors(other);
    ASSERT_FALSE(colors.isEmpty());
    // The colour is set before the switch and belongs to the model about to be chosen, so the
    // choice has no reason to replace it.
    model->edit([&](CadrionProject& p) { p.color = colors.last(); });
    emit panel->modelMenu()->modelChosen(other);
    EXPECT_EQ(project().color, colors.last());
    later();
    model->edit([&](CadrionProject& p) { p.color = "No Such Colour"; });
    menu.reset(panel->modelMenu()->makeMenu());
    // Triggering the action takes the menu's own path, where the earlier choice emitted the signal
    // directly. The device is already this model, so it also shows that choosing the current model
    // again still replaces a colour it lacks.
    menu->actions()[models.indexOf(other)]->trigger();
    EXPECT_EQ(project().device, other);
    EXPECT_EQ(project().color, colors.first());

    // The swatches are the model's colours in order, the current one selected; a click writes the name.
    ASSERT_EQ(panel->swatches().size(), colors.size());
    for (qsizetype i = 0; i < colors.size(); ++i) {
        EXPECT_EQ(panel->swatches()[i]->name(), colors[i]);
        EXPECT_EQ(panel->swatches()[i]->selected(), i == 0);
    }
    EXPECT_EQ(panel->colorName()->text(), colors.first());
    panel->swatches().last()->click();
    EXPECT_EQ(project().color, colors.last());
    EXPECT_TRUE(panel->swatches().last()->selected());
    EXPECT_FALSE(panel->swatches().first()->selected());

    // A device the catalogue does not list keeps its name on the menu, checks no item and has no swatches.
    model->edit([](CadrionProject& p) { p.device = "iPhone 3G"; });
    EXPECT_EQ(panel->modelMenu()->current(), "iPhone 3G");
    menu.reset(panel->modelMenu()->makeMenu());
    for (QAction* item : menu->actions()) EXPECT_TRUE(item->icon().isNull());
    EXPECT_TRUE(panel->swatches().isEmpty());
    EXPECT_EQ(panel->colorName()->text(), colors.last());
}

TEST_F(DevicePanelTest, OrientationStatusBarAndCentreOfAFlatPhone) {
    show(recordingProject(9));
    EXPECT_EQ(shownHeaders(), QStringList{"Orientation"});
    EXPECT_EQ(panel->orientationPicker()->selection(), false) << "absent reads as portrait";
    EXPECT_FALSE(panel->centerButton()->isEnabled()) << "a new project is centred";
    // Counts preview calls from here so the total below can be exact: nothing for choosing
    // portrait again, one for the turn to landscape and one for the status bar, which makes edits
    // + 2.
    const qsizetype edits = preview->calls.size();
    choose(panel->orientationPicker(), false);
    EXPECT_EQ(project().landscape, std::nullopt) << "choosing what shows already writes nothing";
    choose(panel->orientationPicker(), true);
    EXPECT_EQ(project().landscape, true);
    EXPECT_EQ(preview->calls.last(), "turn 90");
    EXPECT_FALSE(project().duoStyleName) << "no foldable field for a flat phone";
    later();
    panel->cleanStatusBarSwitch()->click();
    EXPECT_FALSE(project().cleanStatusBar);
    EXPECT_EQ(preview->calls.size(), edits + 2);

    later();
    // A drag arrives as changes followed by an end. It takes the device off centre, which is what
    // enables the centre button.
    model->previewDragChanged({30, 0}, {}, {300, 500});
    model->previewDragEnded();
    EXPECT_TRUE(panel->centerButton()->isEnabled());
    later();
    panel->centerButton()->click();
    EXPECT_EQ(project().deviceX, 0.0);
    EXPECT_EQ(project().deviceY, 0.0);
    EXPECT_FALSE(panel->centerButton()->isEnabled());

    // Undo shows the earlier values without writing anything back.
    const qsizetype history = model->history().size();
    model->undo();
    EXPECT_TRUE(panel->centerButton()->isEnabled());
    model->undo(); // the drag
    model->undo();
    EXPECT_TRUE(panel->cleanStatusBarSwitch()->isChecked());
    EXPECT_EQ(model->history().size(), history - 3);
}

// Which of the foldable's sections show, for each style, screen and pose.
TEST_F(DevicePanelTest, TheFoldableSectionsFollowStyleScreenAndPose) {
    // An empty optional means the field is absent from the project. The older name "tabletop"
    // brings the 3-D style with it although no style is stored. In 3-D the pose decides about the
    // cover rows: the last case stores innerOpen, which hides them in the flat style, yet the
    // closed pose shows them.
    const struct {
        const char* what;
        std::optional<QString> style, screen, pose;
        QStringList headers;
    } cases[] = {
        {"never chosen", {}, {}, {}, {"Style", "Screen", "Orientation", "Outer Screen"}},
        {"flat, inner open", "flat", "innerOpen", {}, {"Style", "Screen", "Orientation"}},
        {"flat, outer open", "flat", "outerOpen", {}, {"Style", "Screen", "Outer Screen"}},
        {"an older 3-D screen name", {}, "tabletop", {}, {"Style", "Pose"}},
        {"3-D, book", "3d", {}, "book", {"Style", "Pose"}},
        {"3-D, tent", "3d", {}, "tent", {"Style", "Pose", "Outer Screen"}},
        {"3-D, closed", "3d", "innerOpen", "closed", {"Style", "Pose", "Outer Screen"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CadrionProject p = duoProject();
        p.duoStyleName = c.style;
        p.duoScreenName = c.screen;
        p.duoPoseName = c.pose;
        show(p);
        EXPECT_EQ(shownHeaders(), c.headers);
        // This section has no header, so shownHeaders() leaves it out and it needs a check of its
        // own.
        EXPECT_FALSE(duo().fillSection()->isHidden());
    }
    // A project that never chose shows the flat style, the outer closed screen and portrait.
    show(duoProject());
    EXPECT_EQ(duo().stylePicker()->selection(), int(DuoStyle::Flat));
    EXPECT_EQ(duo().screenPicker()->selection(), int(DuoScreen::OuterClosed));
    EXPECT_EQ(duo().screenSection()->footerLabel()->text(), "Folded shut, the cover screen facing you.");
    EXPECT_EQ(duo().orientationPicker()->selection(), false);

    // Choices swap the sections at once; choosing a screen pins the style first.
    emit duo().screenPicker()->chosen(int(DuoScreen::OuterOpen));
    EXPECT_EQ(project().duoScreenName, "outerOpen");
    EXPECT_EQ(project().duoStyleName, "flat");
    EXPECT_TRUE(duo().orientationSection()->isHidden());
    later();
    emit duo().screenPicker()->chosen(int(DuoScreen::InnerOpen));
    EXPECT_FALSE(duo().orientationSection()->isHidden());
    EXPECT_TRUE(duo().outerScreenSection()->isHidden());
    later();
    // Goes through the picker itself, since the style is flat at this point and ThreeD is a real
    // change. The screen and orientation sections give way to the pose.
    choose(duo().stylePicker(), int(DuoStyle::ThreeD));
    EXPECT_EQ(project().duoStyleName, "3d");
    EXPECT_EQ(shownHeaders(), (QStringList{"Style", "Pose"}));
}

TEST_F(DevicePanelTest, AnOlderLandscapeScreenReadsAsLandscapeAndPortraitWritesOnlyTheOrientation) {
    CadrionProject p = duoProject();
    // One older name carries two facts, the inner screen being open and the device lying in
    // landscape, and both pickers have to read their part from it.
    p.duoScreenName = "innerLandscape";
    show(p);
    EXPECT_EQ(duo().orientationPicker()->selection(), true);
    EXPECT_EQ(duo().screenPicker()->selection(), int(DuoScreen::InnerOpen));
    // Comparing whole projects shows that one field changed and the older screen name stayed as it
    // was. The choice has to store an explicit false: with the field absent, that name would go on
    // reading as landscape.
    CadrionProject expected = project();
    choose(duo().orientationPicker(), false);
    expected.duoLandscape = false;
    EXPECT_EQ(project(), expected);
    EXPECT_EQ(preview->calls.last(), "update framing") << "the foldable takes the new layout without a turn";

    later();
    duo().fillSwitch()->click();
    expected.duoFill = true;
    EXPECT_EQ(project(), expected);
}

TEST_F(DevicePanelTest, GoingToAnotherPhoneAndBackKeepsEveryFoldableChoice) {
    CadrionProject p = duoProject();
    p.duoStyleName = "3d";
    p.duoScreenName = "outerOpen";
    p.duoPoseName = "tent";
    p.duoLandscape = true;
    p.duoFill = true;
    p.coverVideo = "cover-11111111.mov";
    p.color = BezelInfo::colors(CadrionProject::kDuoDevice).value(0);
    show(p);
    // The first model in the catalogue serves as the flat phone, and the assertion below stops the
    // test if that happens to be the foldable.
    const QString flat = BezelInfo::models().first();
    ASSERT_NE(flat, CadrionProject::kDuoDevice);
    emit panel->modelMenu()->modelChosen(flat);
    // The flat phone and the foldable have separate orientation sections under the same header
    // text, so shownHeaders() cannot tell which one is up. They are checked directly here and
    // after the way back.
    EXPECT_FALSE(panel->orientationSection()->isHidden());
    EXPECT_TRUE(duo().styleSection()->isHidden());
    later();
    emit panel->modelMenu()->modelChosen(CadrionProject::kDuoDevice);
    CadrionProject back = project();
    // The colour is the one field that a change of model may rewrite, so it is evened out before
    // the rest of the project is compared as a whole.
    back.color = p.color; // the flat phone may have had other colours
    EXPECT_EQ(back, p);
    EXPECT_TRUE(panel->orientationSection()->isHidden());
    EXPECT_EQ(shownHeaders(), (QStringList{"Style", "Pose", "Outer Screen"}));
}

TEST_F(DevicePanelTest, WithOneClipThePoseIsTheProjectsAndPinsTheStyle) {
    CadrionProject p = duoProject();
    p.duoScreenName = "handheld"; // the older way of choosing the 3-D device: no style stored
    show(p);
    EXPECT_EQ(duo().posePicker()->selection(), int(DuoPose::Handheld));
    // The signal is emitted without a tap on a tile, so the selection checked further down has to
    // come back from the project. Pose and style are written together, and the project still gets
    // no clip list.
    emit duo().posePicker()->chosen(int(DuoPose::Tabletop));
    EXPECT_EQ(project().duoPoseName, "tabletop");
    EXPECT_EQ(project().duoStyleName, "3d");
    EXPECT_FALSE(project().clipList);
    EXPECT_EQ(duo().poseSection()->headerLabel()->text(), "Pose");
    EXPECT_EQ(duo().poseSection()->footerLabel()->text(), "Resting on a table like a laptop, 55% open.");
    EXPECT_EQ(duo().posePicker()->selection(), int(DuoPose::Tabletop));
    // The fold starts from handheld, the pose read from the older screen name, although no pose
    // was stored in the project before this choice.
    EXPECT_EQ(preview->calls.last(), "fold handheld>tabletop");
}

TEST_F(DevicePanelTest, WithSeveralClipsThePoseIsTheClipUnderThePlayhead) {
    CadrionProject p = duoProject();
    p.duoStyleName = "3d";
    p.duoPoseName = "book";
    p.clipList = QList<Clip>{clipOf("recording.mp4", 0, 3), clipOf("recording.mp4", 3, 6), clipOf("recording.mp4", 6, 9)};
    show(p);
    // 4.5 lies in the second clip, 3 to 6, which has index 1 and is called Clip 2 in the header.
    // The test emits the signal itself to tell the panel that the time has moved.
    preview->setTime(4.5);
    emit model->playheadTimeChanged();
    EXPECT_EQ(duo().poseSection()->headerLabel()->text(), "Pose · Clip 2");
    EXPECT_EQ(duo().posePicker()->selection(), int(DuoPose::Book)) << "no pose of its own: the project's";
    emit duo().posePicker()->chosen(int(DuoPose::Closed));
    ASSERT_TRUE(project().clipList);
    const QList<Clip> clips = *project().clipList;
    // The choice lands on the clip under the playhead alone. Its neighbours stay without a pose
    // and go on following the project's "book", which is why the project's own field must not
    // change here.
    EXPECT_EQ(clips[0].duoPoseName, std::nullopt);
    EXPECT_EQ(clips[1].duoPoseName, "closed");
    EXPECT_EQ(clips[2].duoPoseName, std::nullopt);
    EXPECT_EQ(project().duoPoseName, "book");
    EXPECT_EQ(duo().poseSection()->footerLabel()->text(),
              "Folded shut, the cover screen facing you. Each clip keeps its own pose, and the Duo folds into it "
              "as the clip starts.");
    EXPECT_FALSE(duo().outerScreenSection()->isHidden()) << "a closed clip shows the cover screen";

    // A boundary belongs to the later clip; the first clip shows the project's pose.
    for (const auto& [time, header, pose] : {std::tuple{3.0, "Pose · Clip 2", DuoPose::Closed},
                                             std::tuple{0.5, "Pose · Clip 1", DuoPose::Book}}) {
        preview->setTime(time);
        emit model->playheadTimeChanged();
        EXPECT_EQ(duo().poseSection()->headerLabel()->text(), header);
        EXPECT_EQ(duo().posePicker()->selection(), int(pose));
    }
}

TEST_F(DevicePanelTest, TheTilePicturesAreTenDrawnFromTheFixedProjectInColourAndOrientation) {
    CadrionProject p = duoProject();
    p.color = "Sky Blue";
    // The orientation reaches the pictures as duoLandscape, already worked out from the older
    // name. The background and the device position are set so that the checks below can catch them
    // leaking into a job.
    p.duoScreenName = "innerLandscape";
    p.background = "solid:#000000";
    p.deviceX = 0.3;
    const QList<DuoThumbnailJob> jobs = duoThumbnailJobs(p);
    QStringList keys;
    for (const DuoThumbnailJob& job : jobs) {
        keys << job.key;
        EXPECT_EQ(job.project.color, "Sky Blue");
        EXPECT_EQ(job.project.duoLandscape, true);
        EXPECT_EQ(job.project.background, "light-wave") << "nothing else of the edited project";
        EXPECT_FALSE(job.project.deviceX);
        EXPECT_EQ(job.project.duoStyle(), job.key.startsWith("screen.") ? DuoStyle::Flat : DuoStyle::ThreeD);
    }
    // Three screens and seven poses make the ten jobs. Auto is not among them, since its tile
    // draws an icon. The order matters for the two indexes used below: 4 is pose.book and 2 is
    // screen.outerOpen.
    EXPECT_EQ(keys, (QStringList{"screen.innerOpen", "screen.outerClosed", "screen.outerOpen", "pose.closed",
                                 "pose.book", "pose.open", "pose.openPortrait", "pose.handheld", "pose.tabletop",
                                 "pose.tent"}));
    EXPECT_EQ(jobs[4].project.duoPose(), DuoPose::Book);
    EXPECT_EQ(jobs[2].project.duoScreen(), DuoScreen::OuterOpen);
}

// The tiles are rendered while the section shows and again for each new colour or orientation; a set
// that finishes after a newer one was asked for is dropped, so colour A then B quickly shows B.
TEST_F(DevicePanelTest, ALateRenderOfAnEarlierColourNeverReplacesANewerOne) {
    show(recordingProject(9));
    EXPECT_TRUE(media->duoRenders.empty()) << "no foldable, no pictures";
    emit panel->modelMenu()->modelChosen(CadrionProject::kDuoDevice);
    ASSERT_EQ(media->duoRenders.size(), 1u);
    EXPECT_EQ(media->duoRenders[0].jobs.size(), 10);
    later();
    model->edit([](CadrionProject& p) { p.cleanStatusBar = false; });
    EXPECT_EQ(media->duoRenders.size(), 1u) << "neither colour nor orientation changed";
    // Without the current colour in the list, both edits below are real changes. One that repeated
    // it would ask for no pictures, and the count would stop at 2 instead of 3.
    QStringList colors = BezelInfo::colors(CadrionProject::kDuoDevice);
    colors.removeAll(project().color);
    ASSERT_GE(colors.size(), 2);
    for (const QString& color : {colors[0], colors[1]}) {
        later();
        model->edit([&](CadrionProject& p) { p.color = color; });
    }
    ASSERT_EQ(media->duoRenders.size(), 3u);
    EXPECT_EQ(media->duoRenders[2].jobs[0].project.color, colors[1]);

    const auto picture = [](Qt::GlobalColor c) {
        // 228 by 174 pixels at a ratio of 3 make a picture of 76 by 58 points.
        QImage i(228, 174, QImage::Format_ARGB32_Premultiplied);
        i.fill(c);
        i.setDevicePixelRatio(3);
        return QHash<QString, QImage>{{"pose.book", i}};
    };
    // The newest request is answered first and the older two after it, so blue survives only if
    // red and green are both turned away on arrival.
    media->duoRenders[2].done(picture(Qt::blue));
    media->duoRenders[1].done(picture(Qt::red));
    media->duoRenders[0].done(picture(Qt::green));
    ASSERT_TRUE(model->duoThumbs().contains("pose.book"));
    EXPECT_EQ(model->duoThumbs()["pose.book"].pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(duo().posePicker()->pictures()["pose.book"].pixelColor(0, 0), QColor(Qt::blue));

    // A panel built anew (another tool and back) shows the pictures at once and asks for a fresh set.
    panel = std::make_unique<DevicePanel>(model.get());
    EXPECT_EQ(duo().screenPicker()->pictures().keys(), QStringList{"pose.book"});
    EXPECT_EQ(media->duoRenders.size(), 4u);
    // The panel goes before its render is done. The callback then has to finish with the model
    // alone, which holds the pictures for whichever panel comes next.
    panel.reset();
    media->duoRenders[3].done({});
    EXPECT_TRUE(model->duoThumbs().isEmpty()) << "the set is replaced whole";
}

TEST_F(DevicePanelTest, AutoShowsItsIconAndEveryOtherTileWaitsForItsPicture) {
    DuoTilePicker picker(DuoTilePicker::poseItems());
    ASSERT_EQ(picker.row()->tiles().size(), 8);
    picker.setSelection(int(DuoPose::Tent));
    EXPECT_TRUE(picker.tile(int(DuoPose::Tent))->selected());
    EXPECT_EQ(picker.tile(int(DuoPose::Tent))->accessibleDescription(),
              "Standing on its long edges, hinge up, the cover screen facing you.");
    // Renders at two pixels per point, so the centre of the picture area, given in points, is
    // doubled to find its pixel. The fill is needed because a new QImage starts with undefined
    // contents.
    const auto centre = [](BackgroundTile* tile) {
        QImage image(tile->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        tile->render(&image);
        return image.pixelColor((tile->pictureRect().center() * 2).toPoint());
    };
    // No layout has run on these tiles, so they get their natural size by hand before they are
    // rendered.
    for (BackgroundTile* tile : {picker.tile(int(DuoPose::Auto)), picker.tile(int(DuoPose::Open))})
        tile->resize(tile->sizeHint());
    // The Open tile has no picture yet, which makes it the measure of an empty tile, so it has to
    // be read before setPictures(). Tent is the selected one, so neither of the two compared tiles
    // carries the selected look.
    const QColor bareFill = centre(picker.tile(int(DuoPose::Open)));
    EXPECT_NE(centre(picker.tile(int(DuoPose::Auto))), bareFill) << "the sparkles are drawn from the start";
    QImage red(228, 174, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    red.setDevicePixelRatio(3);
    picker.setPictures({{"pose.open", red}});
    EXPECT_EQ(centre(picker.tile(int(DuoPose::Open))), QColor(Qt::red));
}

TEST_F(DevicePanelTest, TheCoverRowsChooseReplaceAndRemove) {
    CadrionProject p = duoProject();
    p.duoScreenName = "outerClosed";
    show(p);
    EXPECT_EQ(duo().coverTitle()->text(), "Choose Video");
    EXPECT_EQ(duo().outerScreenSection()->rowLook(duo().coverRow()), RowLook::framed);
    // The row around the button is what gets hidden. The button's own isHidden() would stay false
    // inside a hidden row, so the parent is asked.
    EXPECT_TRUE(duo().removeCoverButton()->parentWidget()->isHidden());

    emit duo().coverPicker()->photosItemChanged(QUrl::fromLocalFile("/videos/walk.mov"));
    EXPECT_TRUE(model->loadingCover());
    EXPECT_FALSE(duo().coverPicker()->isEnabled());
    EXPECT_FALSE(duo().coverSpinner()->isHidden());
    ASSERT_EQ(media->received.size(), 1u);
    EXPECT_EQ(media->received[0].first, "/videos/walk.mov");
    // An import has two steps: the picked item is copied to a temporary file, then that file is
    // moved in under a cover name. Finishing the first starts the second, and loading lasts until
    // the second reports.
    media->received[0].second(TemporaryFile{"/tmp/import-A.mov"});
    ASSERT_EQ(media->covers.size(), 1u);
    EXPECT_TRUE(model->loadingCover()) << "still moving in";
    touch("cover-11111111.mov");
    media->covers[0](QStringLiteral("cover-11111111.mov"));
    EXPECT_FALSE(model->loadingCover());
    EXPECT_TRUE(duo().coverSpinner()->isHidden());
    EXPECT_EQ(project().coverVideo, "cover-11111111.mov");
    EXPECT_EQ(duo().coverTitle()->text(), "Replace Video");
    EXPECT_EQ(duo().outerScreenSection()->rowLook(duo().coverRow()), RowLook::plain);
    EXPECT_FALSE(duo().removeCoverButton()->parentWidget()->isHidden());

    // A second cover: the first file stays while undo can still bring it back.
    later();
    // Starts from a temporary file and so skips the copying step. That adds a second entry to
    // covers, which is why its callback is number 1.
    model->importCover(TemporaryFile{"/tmp/import-B.mov"});
    touch("cover-22222222.mov");
    media->covers[1](QStringLiteral("cover-22222222.mov"));
    EXPECT_EQ(project().coverVideo, "cover-22222222.mov");
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath("cover-11111111.mov")));
    model->undo();
    EXPECT_EQ(project().coverVideo, "cover-11111111.mov");
    EXPECT_EQ(duo().coverTitle()->text(), "Replace Video");
    // Brings the second cover back, so that the removal below acts on cover-22222222.mov and its
    // undo has that name to restore.
    model->redo();

    // Remove Video: the project lets go; undo brings the cover back with its file.
    later();
    duo().removeCoverButton()->click();
    EXPECT_FALSE(project().coverVideo);
    EXPECT_EQ(duo().coverTitle()->text(), "Choose Video");
    EXPECT_TRUE(duo().removeCoverButton()->parentWidget()->isHidden());
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath("cover-22222222.mov")));
    model->undo();
    EXPECT_EQ(project().coverVideo, "cover-22222222.mov");
    EXPECT_EQ(duo().coverTitle()->text(), "Replace Video");
}

TEST_F(DevicePanelTest, ACoverThatCannotComeInEndsTheSpinner) {
    const struct {
        const char* what;
        bool copied;
    } cases[] = {{"the library item cannot be copied", false}, {"the copy cannot be moved in", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh media object for each case makes received[0] and covers[0] belong to that case.
        // It is put in place before show() opens the project.
        media = std::make_shared<ScriptedMedia>();
        CadrionProject p = duoProject();
        // A cover is already set, so the failed import has something to lose: the name must
        // survive and no undo step may appear.
        p.coverVideo = "cover-00000000.mov";
        show(p);
        model->importPickedCover("/videos/broken.mov");
        EXPECT_TRUE(model->loadingCover());
        // The first case fails at the copy, so the move is not reached. The second gets its
        // temporary file and fails at the move, which the next line reports.
        media->received[0].second(c.copied ? std::optional(TemporaryFile{"/tmp/import-C.mov"}) : std::nullopt);
        if (c.copied) media->covers[0](std::nullopt);
        EXPECT_FALSE(model->loadingCover());
        EXPECT_TRUE(duo().coverPicker()->isEnabled());
        EXPECT_EQ(project().coverVideo, "cover-00000000.mov");
        EXPECT_TRUE(model->history().isEmpty());
    }
}
