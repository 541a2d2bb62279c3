#include "Cadrion/shell/ProjectPreview.h"

#include "Cadrion/kit/AppIcon.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/kit/Typography.h"
#include "Cadrion/model/Enumerations.h"
#include "Cadrion/shell/DaySections.h"
#include "Cadrion/shell/MacActions.h"
#include "Cadrion/shell/ProjectPoster.h"
#include "Cadrion/shell/ToolbarButton.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace brisma {

namespace {

constexpr int kBarHeight = 52;
constexpr int kCaptionHeight = 44;
constexpr double kStagePadding = 28;

// Two values draw the same frame when they differ only in what the frame does not show.
bool drawsAlike(CadrionProject a, CadrionProject b) {
    a.name = b.name;
    a.created = b.created;
    return a == b;
}

} // namespace

ProjectPreview::ProjectPreview(const CadrionProject& project, const QString& folder, const QImage& thumbnail,
                               QWidget* parent)
    : QWidget(parent), project_(project), folder_(folder), picture_(thumbnail) {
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
    connect(&actions, &MacActions::sidebarHiddenChanged, toggle_, &QWidget::setVisible);
    bar->addWidget(toggle_);
    title_ = plainLabel(project.name, TextStyle::headline, QFont::DemiBold);
    bar->addWidget(title_, 1);
    auto* settings = new ToolbarButton(AppIcon::settings, QStringLiteral("Settings"));
    settings->setToolTip(QStringLiteral("Settings"));
    connect(settings, &QAbstractButton::clicked, this, [] { MacActions::shared().setShowSettings(true); });
    bar->addWidget(settings);
    column->addLayout(bar);
    column->addStretch(1);

    caption_ = plainLabel(QString(), TextStyle::callout);
    setTextTone(caption_, TextTone::secondary);
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setFixedHeight(kCaptionHeight);
    column->addWidget(caption_);
    updateTexts();
    drawPoster();
}

void ProjectPreview::setProject(const CadrionProject& project, const QImage& thumbnail) {
    const bool redraw = !drawsAlike(project, project_);
    project_ = project;
    updateTexts();
    if (redraw) {
        if (!hasPoster_ && !thumbnail.isNull()) picture_ = thumbnail;
        drawPoster();
    }
}

void ProjectPreview::updateTexts() {
    title_->setText(project_.name);
    QStringList parts{rowDurationText(project_), project_.device, rawValue(project_.aspect)};
    caption_->setText(parts.join(QStringLiteral("  \u00B7  ")));
}

void ProjectPreview::drawPoster() {
    const int generation = ++generation_;
    const CadrionProject project = project_;
    const QString folder = folder_;
    const QSize size = brisma::size(project.aspect, kPosterLongSide);
    QPointer<ProjectPreview> self(this);
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // A newer value is being drawn; this frame is stale.
        if (generation != generation_) return;
        const QImage image = watcher->result();
        if (image.isNull()) return;
        picture_ = image;
        hasPoster_ = true;
        update();
        emit posterReady();
    });
    watcher->setFuture(QtConcurrent::run([project, folder, size] {
        return ProjectPoster::draw(project, ProjectPoster::posterTime(project), size, folder);
    }));
}

QRectF ProjectPreview::stageRect() const {
    const QRectF area =
        QRectF(rect()).adjusted(kStagePadding, kBarHeight + 8, -kStagePadding, -kCaptionHeight);
    const QSize canvas = brisma::size(project_.aspect, 1000);
    if (area.isEmpty() || canvas.isEmpty()) return {};
    QSizeF fitted = QSizeF(canvas).scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

void ProjectPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool dark = Palette::isDark(this);
    const QRectF stage = stageRect();
    if (stage.isEmpty()) return;
    const QPainterPath shape = continuousRoundedRect(stage, 14);
    paintShadow(p, shape, QColor(0, 0, 0, dark ? 120 : 46), 18, QPointF(0, 6));
    p.fillPath(shape, dark ? QColor(0x2C, 0x2C, 0x2E) : QColor(0xF2, 0xF2, 0xF7));
    if (!picture_.isNull()) {
        p.save();
        p.setClipPath(shape);
        p.drawImage(stage, picture_);
        p.restore();
    }
    QColor edge = Palette::primary(dark);
    edge.setAlphaF(dark ? 0.12f : 0.06f);
    p.setPen(QPen(edge, 1));
    p.drawPath(continuousRoundedRect(stage.adjusted(0.5, 0.5, -0.5, -0.5), 13.5));
}

} // namespace brisma
