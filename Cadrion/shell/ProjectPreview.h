#pragma once

#include "Cadrion/model/CadrionProject.h"

#include <QImage>
#include <QWidget>

class QLabel;

namespace brisma {

class ToolbarButton;

// What the detail column shows for a selected recording until the editor takes its place: the title bar
// (the sidebar toggle while the sidebar is hidden, the name, Settings) and the recording's finished
// frame on a stage, drawn by the composer at poster size. The live preview stage goes where the frame is.
class ProjectPreview : public QWidget {
    Q_OBJECT
public:
    ProjectPreview(const CadrionProject& project, const QString& folder, const QImage& thumbnail,
                   QWidget* parent = nullptr);

    const CadrionProject& project() const { return project_; }
    // A new value of the same project (a rename, a save); the frame is drawn again when it looks different.
    void setProject(const CadrionProject& project, const QImage& thumbnail);
    // The frame shown: the poster once drawn, the store's thumbnail until then.
    const QImage& picture() const { return picture_; }
    bool hasPoster() const { return hasPoster_; }

    static constexpr double kPosterLongSide = 1000;

signals:
    void posterReady();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void drawPoster();
    QRectF stageRect() const;
    void updateTexts();

    CadrionProject project_;
    QString folder_;
    QImage picture_;
    bool hasPoster_ = false;
    int generation_ = 0;
    QLabel* title_;
    QLabel* caption_;
    ToolbarButton* toggle_;
};

} // namespace brisma
