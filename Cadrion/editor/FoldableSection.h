#pragma once

// The foldable's sections of the device panel, shown in place of the Orientation section while the device
// is the "iPhone Duo": Style (Flat / 3D); for the flat style the Screen tiles and, unless the outer open
// screen shows, the Orientation; for the 3-D style the Pose tiles, per clip when there are several; the
// cover video while the cover screen shows; Fill Screen. They follow the model (sync never writes) and
// each choice is one edit through it. While shown, the tile pictures are rendered again whenever the
// colour or the orientation changes. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QLabel;

namespace brisma {

class ActivitySpinner;
class DuoTilePicker;
class EditorModel;
class MediaSourcePicker;
class PanelForm;
class PanelSection;
class PillPicker;
class PanelButton;
class ToggleSwitch;

class FoldableSection : public QObject {
    Q_OBJECT
public:
    // Appends the sections to the form, hidden until the first sync.
    FoldableSection(EditorModel* model, PanelForm* form);

    // Shows the sections when `shown` (the device is the foldable) and brings every row up to date.
    void sync(bool shown);

    PanelSection* styleSection() const { return style_; }
    PanelSection* screenSection() const { return screen_; }
    PanelSection* orientationSection() const { return orientation_; }
    PanelSection* poseSection() const { return pose_; }
    PanelSection* outerScreenSection() const { return outer_; }
    PanelSection* fillSection() const { return fill_; }
    PillPicker* stylePicker() const { return stylePicker_; }
    DuoTilePicker* screenPicker() const { return screenPicker_; }
    PillPicker* orientationPicker() const { return orientationPicker_; }
    DuoTilePicker* posePicker() const { return posePicker_; }
    MediaSourcePicker* coverPicker() const { return coverPicker_; }
    QLabel* coverTitle() const { return coverTitle_; }
    ActivitySpinner* coverSpinner() const { return coverSpinner_; }
    PanelButton* removeCoverButton() const { return removeCover_; }
    ToggleSwitch* fillSwitch() const { return fillSwitch_; }
    QWidget* coverRow() const { return coverRow_; }

private:
    void buildStyle(PanelForm* form);
    void buildScreen(PanelForm* form);
    void buildPose(PanelForm* form);
    void buildOuterScreen(PanelForm* form);
    void buildFill(PanelForm* form);
    void syncRows();
    void syncPose();
    void syncCover();
    void renderThumbnailsWhenDue();

    QPointer<EditorModel> model_;
    bool shown_ = false;
    // What the tile pictures were last asked for (colour and orientation); none while hidden, so showing
    // the section again renders them again.
    std::optional<QString> thumbnailIdentity_;

    PanelSection* style_ = nullptr;
    PanelSection* screen_ = nullptr;
    PanelSection* orientation_ = nullptr;
    PanelSection* pose_ = nullptr;
    PanelSection* outer_ = nullptr;
    PanelSection* fill_ = nullptr;
    PillPicker* stylePicker_ = nullptr;
    DuoTilePicker* screenPicker_ = nullptr;
    PillPicker* orientationPicker_ = nullptr;
    DuoTilePicker* posePicker_ = nullptr;
    MediaSourcePicker* coverPicker_ = nullptr;
    QLabel* coverTitle_ = nullptr;
    ActivitySpinner* coverSpinner_ = nullptr;
    QWidget* coverRow_ = nullptr;
    QWidget* removeRow_ = nullptr;
    PanelButton* removeCover_ = nullptr;
    ToggleSwitch* fillSwitch_ = nullptr;
};

// The Portrait / Landscape pill picker of the device panel and of the foldable's flat style.
PillPicker* makeOrientationPicker();

} // namespace brisma
