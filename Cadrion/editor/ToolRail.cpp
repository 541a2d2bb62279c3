/*
 * Shows the editor's tools as a row of checkable buttons that mirror the model's current tool. A
 * click asks the model to show a tool, and both the click and the model's toolChanged end in sync,
 * which sets each button's checked state from the model. The buttons' own state is thus for
 * display only and decides nothing.
 */
#include "Cadrion/editor/ToolRail.h"

#include "Cadrion/editor/EditorModel.h"
#include "Cadrion/kit/AppIcon.h"
#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/kit/Typography.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>

namespace brisma {

namespace {

AppIcon toolIcon(EditorTool tool) {
    switch (tool) {
    case EditorTool::device:
        return AppIcon::iphone;
    case EditorTool::background:
        return AppIcon::background;
    case EditorTool::layout:
        return AppIcon::layout;
    case EditorTool::zoom:
        return AppIcon::zoom;
    case EditorTool::clips:
        return AppIcon::film;
    }
    // Reached only by a value outside the cases above; it keeps the function from ending without a
    // result.
    return AppIcon::iphone;
}

} // namespace

QString toolTitle(EditorTool tool) {
    switch (tool) {
    case EditorTool::device:
        return QStringLiteral("iPhone");
    case EditorTool::background:
        return QStringLiteral("Background");
    case EditorTool::layout:
        return QStringLiteral("Layout");
    case EditorTool::zoom:
        return QStringLiteral("Zoom");
    case EditorTool::clips:
        return QStringLiteral("Clips");
    }
    return {};
}

ToolButton::ToolButton(EditorTool tool, QWidget* parent) : QAbstractButton(parent), tool_(tool) {
    // Built from the tool's raw value, so finding a button by object name does not depend on the
    // title shown.
    setObjectName(QStringLiteral("tool.") + rawValue(tool));
    setText(toolTitle(tool));
    setAccessibleName(toolTitle(tool));
    setToolTip(toolTitle(tool));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(48);
}

void ToolButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    const QColor accent = AppSettings::shared().accentColor();
    const bool selected = isChecked();
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (selected) {
        QColor fill = accent;
        fill.setAlphaF(0.14f);
        p.fillPath(continuousRoundedRect(r, 12), fill);
    }
    const QColor color = selected ? accent : Palette::secondary(dark);
    const double side = 18;
    // Centres a block of 36: 20 for the icon, a gap of 3 and 13 for the title. In a button 48 high
    // the centre is 24 and top is 6, so the icon runs from 7 to 25 and the title starts at 29.
    const double top = r.center().y() - (20 + 3 + 13) / 2.0;
    paintIcon(p, toolIcon(tool_), QRectF(r.center().x() - side / 2, top + 1, side, side), color);
    // One step under the caption size, so "Background" fits a rail at the inspector's ideal width.
    QFont font = kitFont(TextStyle::caption, selected ? QFont::DemiBold : QFont::Normal);
    font.setPixelSize(pixelSize(TextStyle::caption) - 1);
    p.setFont(font);
    p.setPen(color);
    const QRectF textRect(r.left() + 2, top + 23, r.width() - 4, 14);
    // A title too wide for the button is cut with an ellipsis instead of running into its
    // neighbour.
    p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop,
               QFontMetrics(font).elidedText(text(), Qt::ElideRight, int(textRect.width())));
}

ToolRail::ToolRail(EditorModel* model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("toolRail"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(2);
    for (EditorTool tool : allEditorTools()) {
        auto* button = new ToolButton(tool, this);
        // A tap on the selected tool changes nothing, so the rail re-syncs itself after every tap.
        connect(button, &QAbstractButton::clicked, this, [this, tool] {
            if (model_) model_->show(tool);
            // The click has already toggled the button, so tapping the selected tool has just
            // unchecked it; this puts the check back from the model.
            sync();
        });
        row->addWidget(button);
        buttons_.append(button);
    }
    connect(model, &EditorModel::toolChanged, this, &ToolRail::sync);
    // The buttons read the accent colour as they paint, and repainting the rail repaints them too.
    connect(&AppSettings::shared(), &AppSettings::accentChanged, this, [this] { update(); });
    // Sets the first selection, as no toolChanged has come yet.
    sync();
}

ToolButton* ToolRail::button(EditorTool tool) const {
    for (ToolButton* b : buttons_)
        if (b->tool() == tool) return b;
    // Null when the rail has no button for the tool, so the caller must check.
    return nullptr;
}

void ToolRail::sync() {
    if (!model_) return;
    for (ToolButton* b : buttons_) {
        // Mirroring the model is not a user action, so setChecked must not send toggled to anyone
        // listening.
        const QSignalBlocker blocker(b);
        b->setChecked(b->tool() == model_->tool());
        b->update();
    }
}

} // namespace brisma
