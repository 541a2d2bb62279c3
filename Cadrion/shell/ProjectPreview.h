#pragma once

#include "Cadrion/model/CadrionProject.h"

#include <QImage>
#include <QWidget>

class QLabel;

namespace brisma {

class PreviewPlayer;
class PreviewStage;
class SeekBar;
class ToolbarButton;

// What the detail column shows for a selected recording until the editor takes its place: the title bar
// (the sidebar toggle while the sidebar is hidden, the name, Settings), the live preview stage (a click
// plays or pauses) and a playhead bar under it (a click seeks).
class ProjectPreview : public QWidget {
    Q_OBJECT
public:
    ProjectPreview(const CadrionProject& project, QWidget* parent = nullptr);

    const CadrionProject& project() const { return project_; }
    // A new value of the same project (a rename, a save): the stage draws it.
    void setProject(const CadrionProject& project);

    PreviewPlayer* player() const { return player_; }
    PreviewStage* stage() const { return stage_; }
    SeekBar* seekBar() const { return seek_; }
    bool hasPoster() const;

private:
    void updateTexts();

    CadrionProject project_;
    PreviewPlayer* player_;
    PreviewStage* stage_;
    SeekBar* seek_;
    QLabel* title_;
    QLabel* caption_;
    ToolbarButton* toggle_;
};

} // namespace brisma
