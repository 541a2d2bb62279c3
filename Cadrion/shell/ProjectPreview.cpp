/*
 * Shows one recording with a title bar, a stage, a seek bar and a caption, all built in the
 * constructor. One player sits in the middle: taps on the stage and seeks on the bar go to it, and
 * its time and duration signals move the bar. The widget keeps its own copy of the project, from
 * which the texts and the player are fed. The signals are connected before the project is loaded,
 * so changes announced while loading reach the bar.
 */
#include "Cadrion/shell/ProjectPreview.h"

#include "Cadrion/actions/MacActions.h"
#include "Cadrion/kit/AppIcon.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/SeekBar.h"
#include "Cadrion/kit/ToolbarButton.h"
#include "Cadrion/model/Enumerations.h"
#include "Cadrion/model/Formatting.h"
#include "Cadrion/preview/PreviewPlayer.h"
#include "Cadrion/preview/PreviewStage.h"
#include "Cadrion/shell/DaySections.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace brisma {

ProjectPreview::ProjectPreview(const CadrionProject& project, QWidget* parent)
    : QWidget(parent), project_(project) {
    setObjectName(QStringLiteral("projectPreview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 12, 14, 0);
    bar->setSpacing(8);
    MacActions& actions = MacActions::shared();
    toggle_ = new ToolbarButton(AppIcon::sidebar, QStringLiteral("Sidebar"));
    toggle_->setToolTip(QStringLiteral("Show Sidebar"));
    toggle_->setVisible(actions.sidebarHidden());
    connect(toggle_, &QAbstractButton::clicked, this, [] { MacActions::shared().setSidebarHidden(false); });
    // The toggle shows itself exactly while the sidebar is hidden, so the signal's value can go to
    // setVisible as it is. The call above sets the starting state, which no signal reports.
    connect(&actions, &MacActions::sidebarHiddenChanged, toggle_, &QWidget::setVisible);
    bar->addWidget(toggle_);
    title_ = plainLabel(project.name, TextStyle::headline, QFont::DemiBold);
    bar->addWidget(title_, 1);
    auto* settings = new ToolbarButton(AppIcon::settings, QStringLiteral("Settings"));
    settings->setToolTip(QStringLiteral("Settings"));
    connect(settings, &QAbstractButton::clicked, this, [] { MacActions::shared().setShowSettings(true); });
    bar->addWidget(settings);
    column->addLayout(bar);

    player_ = new PreviewPlayer(this);
    stage_ = new PreviewStage(player_);
    // The namespace is spelled out because a plain size would find QWidget::size() inside this
    // class. The canvas is used here just for its proportions.
    const QSize canvas = brisma::size(project.aspect, 1000);
    // The cast keeps the fraction; dividing the two integers would turn 9:16 into 0.
    stage_->setAspect(double(canvas.width()) / canvas.height());
    stage_->setShowsPlayBadge(true);
    stage_->setShowsTimecode(true);
    stage_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(stage_, &PreviewStage::tapped, player_, [this] { player_->togglePlay(); });
    auto* stageRow = new QVBoxLayout;
    stageRow->setContentsMargins(28, 16, 28, 8);
    stageRow->addWidget(stage_, 1);
    column->addLayout(stageRow, 1);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->addStretch(1);
    seek_ = new SeekBar;
    seek_->setFixedWidth(420);
    connect(seek_, &SeekBar::seekRequested, player_, [this](double t) { player_->seek(t); });
    // Time and duration are passed together on either signal, so a changed duration also moves the
    // playhead to its new share of the bar.
    auto follow = [this] { seek_->setPosition(player_->time(), player_->duration()); };
    connect(player_, &PreviewPlayer::timeChanged, this, follow);
    connect(player_, &PreviewPlayer::durationChanged, this, follow);
    controls->addWidget(seek_);
    controls->addStretch(1);
    column->addLayout(controls);

    caption_ = plainLabel(QString(), TextStyle::callout);
    setTextTone(caption_, TextTone::secondary);
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setFixedHeight(40);
    column->addWidget(caption_);
    // Fills the title and caption from the stored project; the caption label was made empty above.
    updateTexts();
    player_->load(project_);
}

void ProjectPreview::setProject(const CadrionProject& project) {
    // Compared before the stored copy is overwritten, as afterwards the two would always be equal.
    // The texts are set again either way, while the player is left alone when nothing changed.
    const bool same = project == project_;
    project_ = project;
    updateTexts();
    if (!same) player_->update(project_, false);
}

bool ProjectPreview::hasPoster() const {
    return !player_->poster().isNull();
}

void ProjectPreview::updateTexts() {
    title_->setText(project_.name);
    const QStringList parts{clockText(project_.editedDuration()), project_.device, rawValue(project_.aspect)};
    caption_->setText(parts.join(QStringLiteral("  \u00B7  ")));
}

} // namespace brisma
