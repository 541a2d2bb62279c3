/*
 * Builds six form sections once and from then on only shows, hides and refreshes them. A choice by
 * the user goes to the model as an edit; the way back runs through sync, which sets the controls
 * with their signals blocked so that a refresh is not taken for a new choice. Playhead, cover
 * loading and accent changes refresh just the part they affect, and only while the sections are
 * shown. Tile pictures are requested from the model and arrive later through duoThumbsChanged.
 */
#include "Cadrion/editor/FoldableSection.h"

#include "Cadrion/editor/DuoTilePicker.h"
#include "Cadrion/editor/EditorModel.h"
#include "Cadrion/editor/FoldableSectionTexts.h"
#include "Cadrion/editor/PanelButton.h"
#include "Cadrion/editor/PanelForm.h"
#include "Cadrion/kit/ActivitySpinner.h"
#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/MediaSourcePicker.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PillPicker.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace brisma {

namespace {

// Without the blocker, setting the selection from the model could emit the picker's change signal
// and come back as another edit. The blocker lifts when the function returns.
template <typename Widget, typename Value> void showQuietly(Widget* widget, const Value& value) {
    const QSignalBlocker quiet(widget);
    widget->setSelection(value);
}

void setCoverTitleColor(QLabel* title, bool enabled) {
    QPalette palette = title->palette();
    // Sets the colour for the enabled and disabled palette groups alike, so the greyed look has to
    // be picked here by hand.
    palette.setColor(QPalette::WindowText, enabled ? AppSettings::shared().accentColor()
                                                   : Palette::tertiary(Palette::isDark(title)));
    title->setPalette(palette);
}

} // namespace

PillPicker* makeOrientationPicker() {
    // The pill values are bools, with true for landscape; handlers read them back with toBool, and
    // Portrait is the starting selection.
    auto* picker = new PillPicker(false, {{false, QStringLiteral("Portrait")}, {true, QStringLiteral("Landscape")}});
    picker->setAccessibleName(QStringLiteral("Orientation"));
    return picker;
}

// The form is the parent, so this object lives as long as the widgets it points to. The build
// order is the order of the sections in the form.
FoldableSection::FoldableSection(EditorModel* model, PanelForm* form) : QObject(form), model_(model) {
    buildStyle(form);
    buildScreen(form);
    buildPose(form);
    buildOuterScreen(form);
    buildFill(form);
    for (PanelSection* section : {style_, screen_, orientation_, pose_, outer_, fill_}) section->hide();

    const auto showPictures = [this] {
        if (!model_) return;
        screenPicker_->setPictures(model_->duoThumbs());
        posePicker_->setPictures(model_->duoThumbs());
    };
    showPictures(); // a set rendered for an earlier panel stays until the new one comes
    connect(model, &EditorModel::duoThumbsChanged, this, showPictures);
    // Moving the playhead can reach another clip with another pose, so only the pose section is
    // refreshed, not the whole panel.
    connect(model, &EditorModel::playheadTimeChanged, this, [this] {
        if (shown_) syncPose();
    });
    connect(model, &EditorModel::loadingCoverChanged, this, [this] {
        if (shown_) syncCover();
    });
    // The cover title is drawn in the accent colour through its own palette and would otherwise
    // keep the old one.
    connect(&AppSettings::shared(), &AppSettings::accentChanged, this, [this] {
        if (shown_) syncCover();
    });
}

void FoldableSection::buildStyle(PanelForm* form) {
    style_ = form->addSection(tr("Style"));
    // Styles travel through the picker as ints, since its values are QVariants; the handler casts
    // them back to DuoStyle.
    stylePicker_ = new PillPicker(int(DuoStyle::Flat),
                                  {{int(DuoStyle::Flat), QStringLiteral("Flat")}, {int(DuoStyle::ThreeD), QStringLiteral("3D")}});
    stylePicker_->setAccessibleName(tr("Style"));
    style_->addRow(stylePicker_, RowLook::clear);
    connect(stylePicker_, &PillPicker::selectionChanged, this, [this](const QVariant& value) {
        // Only the style: the other style's screen, pose and orientation wait for a switch back.
        if (model_) model_->edit([&](CadrionProject& p) { p.duoStyleName = rawValue(DuoStyle(value.toInt())); });
    });
}

void FoldableSection::buildScreen(PanelForm* form) {
    screen_ = form->addSection(tr("Screen"));
    screenPicker_ = new DuoTilePicker(DuoTilePicker::screenItems());
    screen_->addRow(screenPicker_);
    connect(screenPicker_, &DuoTilePicker::chosen, this, [this](int value) {
        // The tile's int is cast straight to DuoScreen, so the values in screenItems must match
        // that enum.
        if (model_) model_->edit([&](CadrionProject& p) { p.setDuoScreen(DuoScreen(value)); });
    });

    orientation_ = form->addSection(tr("Orientation"));
    orientationPicker_ = makeOrientationPicker();
    orientation_->addRow(orientationPicker_, RowLook::clear);
    connect(orientationPicker_, &PillPicker::selectionChanged, this, [this](const QVariant& value) {
        if (model_) model_->edit([&](CadrionProject& p) { p.setDuoLandscape(value.toBool()); });
    });
}

void FoldableSection::buildPose(PanelForm* form) {
    pose_ = form->addSection(tr("Pose"));
    posePicker_ = new DuoTilePicker(DuoTilePicker::poseItems());
    pose_->addRow(posePicker_);
    connect(posePicker_, &DuoTilePicker::chosen, this, [this](int value) {
        // Goes through the model's own setter, the counterpart of currentDuoPose, which syncPose
        // reads; the section does not need to know which clip the pose belongs to.
        if (model_) model_->setCurrentDuoPose(DuoPose(value));
    });
}

void FoldableSection::buildOuterScreen(PanelForm* form) {
    outer_ = form->addSection(tr("Outer Screen"), tr("Plays on the cover screen. Without one, it shows your recording."));
    // Title and spinner share one widget that becomes the face of the picker, so the spinner can
    // appear at the right while the title stays in place.
    auto* label = new QWidget;
    auto* box = new QHBoxLayout(label);
    box->setContentsMargins(0, 0, 0, 0);
    coverTitle_ = plainLabel(QString());
    // Inside a button a label would take the button text colour; the title is drawn like a row button.
    coverTitle_->setForegroundRole(QPalette::WindowText);
    box->addWidget(coverTitle_);
    box->addStretch(1);
    coverSpinner_ = new ActivitySpinner(16);
    coverSpinner_->hide();
    box->addWidget(coverSpinner_);
    // The picker reports a choice in two ways. The callback gets a local file, handed on as a
    // TemporaryFile to importCover, while photosItemChanged passes a path to importPickedCover.
    coverPicker_ = new MediaSourcePicker(
        MediaSourcePicker::Kind::video,
        [this](const QUrl& copy) {
            if (model_) model_->importCover(TemporaryFile{copy.toLocalFile()});
        },
        label);
    coverPicker_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(coverPicker_, &MediaSourcePicker::photosItemChanged, this, [this](const QUrl& item) {
        if (model_) model_->importPickedCover(item.toLocalFile());
    });
    // The row is kept because syncCover changes its look once a video is there.
    coverRow_ = outer_->addRow(coverPicker_, RowLook::framed);

    removeCover_ = new PanelButton(tr("Remove Video"), std::nullopt, PanelButton::Role::destructive);
    connect(removeCover_, &QAbstractButton::clicked, this, [this] {
        if (model_) model_->removeCoverVideo();
    });
    removeRow_ = outer_->addRow(removeCover_);
}

void FoldableSection::buildFill(PanelForm* form) {
    fill_ = form->addSection({}, tr("The iPhone Duo's screens are wider than other iPhones. Fill crops your "
                                    "recording to cover them; off shows all of it."));
    fillSwitch_ = new ToggleSwitch(tr("Fill Screen"));
    fill_->addRow(labeledContent(tr("Fill Screen"), fillSwitch_), RowLook::framed);
    // clicked comes from a click and not from setChecked, so the refresh in syncRows does not run
    // this edit.
    connect(fillSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
        if (model_) model_->edit([&](CadrionProject& p) { p.setDuoFill(on); });
    });
}

// Call it again after each project change while the device is shown; it is safe to repeat, because
// the rows are set quietly and the pictures are requested only when their inputs differ.
void FoldableSection::sync(bool shown) {
    if (!model_) return;
    shown_ = shown;
    if (!shown) {
        for (PanelSection* section : {style_, screen_, orientation_, pose_, outer_, fill_}) section->hide();
        thumbnailIdentity_.reset();
        return;
    }
    syncRows();
    renderThumbnailsWhenDue();
}

void FoldableSection::syncRows() {
    const CadrionProject& p = model_->project();
    const bool flat = p.duoStyle() == DuoStyle::Flat;
    const DuoScreen screen = p.duoScreen();
    // All pickers are updated, even those in sections hidden below, so they are already right when
    // a change of style brings them back.
    showQuietly(stylePicker_, QVariant(int(p.duoStyle())));
    showQuietly(screenPicker_, int(screen));
    showQuietly(orientationPicker_, QVariant(p.isDuoLandscape()));
    screen_->setFooter(duoScreenDescription(screen));
    {
        const QSignalBlocker quiet(fillSwitch_);
        fillSwitch_->setChecked(p.isDuoFill());
    }
    style_->show();
    // Flat with OuterOpen shows the screen tiles but neither orientation nor pose; ThreeD shows
    // the pose tiles and hides both others. The outer section depends on showsOuterScreen alone.
    screen_->setVisible(flat);
    orientation_->setVisible(flat && screen != DuoScreen::OuterOpen);
    pose_->setVisible(!flat);
    outer_->setVisible(p.showsOuterScreen());
    fill_->show();
    syncPose();
    syncCover();
}

// Also runs on its own as the playhead moves, so it reads everything it needs from the model and
// relies on nothing from syncRows.
void FoldableSection::syncPose() {
    const DuoPose pose = model_->currentDuoPose();
    showQuietly(posePicker_, int(pose));
    pose_->setHeader(duoPoseHeader(model_->poseClipNumber()));
    pose_->setFooter(duoPoseFooter(pose, model_->project().clips().size() >= 2));
}

void FoldableSection::syncCover() {
    const bool hasFile = model_->hasCoverVideoFile();
    const bool loading = model_->loadingCover();
    const QString title = hasFile ? tr("Replace Video") : tr("Choose Video");
    if (coverTitle_->text() != title) coverTitle_->setText(title);
    coverPicker_->setAccessibleName(title);
    // Keeps a second import from being started here while one is still loading.
    coverPicker_->setEnabled(!loading);
    setCoverTitleColor(coverTitle_, !loading);
    coverSpinner_->setVisible(loading);
    outer_->setRowLook(coverRow_, hasFile ? RowLook::plain : RowLook::framed);
    // Needs both the file and the project's reference to it; with just one of them the row stays
    // hidden.
    removeRow_->setVisible(hasFile && model_->project().coverVideo.has_value());
}

void FoldableSection::renderThumbnailsWhenDue() {
    const CadrionProject& p = model_->project();
    // Joins the two inputs that call for new pictures: the colour "black" in landscape gives
    // "black|true". A change in any other project setting leaves the key as it is.
    const QString identity = p.color + u'|' + (p.isDuoLandscape() ? QStringLiteral("true") : QStringLiteral("false"));
    // An empty optional equals no string, so the first call after a reset always renders.
    if (thumbnailIdentity_ == identity) return;
    // Stored before the request, so a sync triggered while the request runs finds the key equal
    // and does not ask again.
    thumbnailIdentity_ = identity;
    // The screens are drawn with the accent as the light look resolves it, whatever the scheme in force.
    model_->renderDuoThumbnails(accentColor(AppSettings::shared().accent(), false));
}

} // namespace brisma
