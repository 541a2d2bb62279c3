/*
 * Draws two buttons for choosing a device, a capsule that opens a menu of models and a round
 * colour swatch. Both keep their value in the button's text: the menu checks the entry equal to
 * it, and the swatch looks up its colour by it. Choosing from the menu only emits modelChosen, so
 * the capsule keeps its old label until setModel brings the new name.
 */
#include "Cadrion/editor/DevicePanelControls.h"

#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/FocusRing.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/kit/Typography.h"
#include "Cadrion/model/BezelInfo.h"
#include "Cadrion/timeline/MenuItems.h"

#include <QAction>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>

#include <cmath>

namespace brisma {

namespace {
constexpr double kCapsuleHeight = 28;
constexpr double kSidePadding = 14;
constexpr double kChevron = 10;
constexpr double kChevronGap = 6;
constexpr double kDisc = 30;

QFont menuLabelFont() {
    return kitFont(TextStyle::callout, QFont::DemiBold);
}
} // namespace

ModelMenuButton::ModelMenuButton(QWidget* parent) : QAbstractButton(parent), press_(this) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    trackKeyboardFocus(this);
    connect(this, &QAbstractButton::clicked, this, [this] {
        QMenu* menu = makeMenu();
        // popup returns at once, so the menu has to outlive this handler. Deleting it on close
        // keeps menus from piling up as children of the button, and building a new one for each
        // click picks up the latest models_.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(QPoint(0, height() + 4)));
    });
}

void ModelMenuButton::setModel(const QString& current, const QStringList& models) {
    // The list is stored before the early return, because it may change while the current model
    // stays the same.
    models_ = models;
    if (text() == current) return;
    setText(current);
    setAccessibleName(QStringLiteral("Model, ") + current);
    // The width hint follows the text, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QMenu* ModelMenuButton::makeMenu() {
    auto* menu = new QMenu(this);
    for (const QString& model : models_) {
        QAction* item = menu->addAction(plainMenuText(model));
        // The check and the signal both use the model name itself, not the label that
        // plainMenuText returns for display.
        if (model == text()) item->setIcon(menuIcon(AppIcon::check, menu));
        connect(item, &QAction::triggered, this, [this, model] { emit modelChosen(model); });
    }
    return menu;
}

QSize ModelMenuButton::sizeHint() const {
    const double textWidth = QFontMetricsF(menuLabelFont()).horizontalAdvance(text());
    // Rounding down could cost the text a fraction of a pixel and have it elided: a text 80.3 wide
    // needs 28 + 80.3 + 6 + 10 = 124.3, so the hint is 125.
    return {static_cast<int>(std::ceil(2 * kSidePadding + textWidth + kChevronGap + kChevron)),
            static_cast<int>(kCapsuleHeight)};
}

void ModelMenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    // The capsule keeps its height of 28 and is centred when the layout makes the button taller.
    const QRectF r(0, (height() - kCapsuleHeight) / 2, width(), kCapsuleHeight);
    press_.apply(p, r);
    QColor fill = Palette::primary(dark);
    fill.setAlphaF(0.08f);
    p.fillPath(capsule(r), fill);
    if (hasKeyboardFocus(this)) {
        QColor ring = AppSettings::shared().accentColor();
        ring.setAlphaF(0.5f);
        p.setPen(QPen(ring, 2));
        p.drawPath(capsule(r.adjusted(1, 1, -1, -1)));
    }
    const QFont font = menuLabelFont();
    p.setFont(font);
    p.setPen(Palette::primary(dark));
    // The right side gives up 14 + 6 + 10 = 30 pixels, so a long name is elided before it reaches
    // the chevron.
    const QRectF textRect = r.adjusted(kSidePadding, 0, -(kSidePadding + kChevronGap + kChevron), 0);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(text(), Qt::ElideRight, textRect.width()));
    const QRectF chevron(r.right() - kSidePadding - kChevron, r.center().y() - kChevron / 2, kChevron, kChevron);
    paintIcon(p, AppIcon::chevronDown, chevron, Palette::primary(dark));
}

ColorSwatch::ColorSwatch(const QString& name, QWidget* parent) : QAbstractButton(parent), press_(this) {
    setCheckable(true);
    setText(name);
    setAccessibleName(name);
    setToolTip(plainToolTip(name));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    trackKeyboardFocus(this);
    setFixedSize(sizeHint());
    connect(&AppSettings::shared(), &AppSettings::accentChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::toggled, this, [this] { update(); });
}

void ColorSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    const QRectF disc((width() - kDisc) / 2, (height() - kDisc) / 2, kDisc, kDisc);
    // The ring's area reaches 3 pixels beyond the disc; its 2 pixel stroke takes the outer part
    // and leaves a gap of 1 around the disc.
    const QRectF ring = disc.adjusted(-3, -3, 3, 3);
    press_.apply(p, ring);
    p.setPen(Qt::NoPen);
    p.setBrush(deviceColorSwatch(text()));
    p.drawEllipse(disc);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Palette::separator(dark), 0.5));
    // The inset is half the pen's width, which keeps the hairline within the disc's edge.
    p.drawEllipse(disc.adjusted(0.25, 0.25, -0.25, -0.25));
    QColor accent = AppSettings::shared().accentColor();
    if (isChecked() || hasKeyboardFocus(this)) {
        // Selection shows the full accent and keyboard focus alone a half-strength one, so a
        // selected swatch looks the same with or without focus.
        if (!isChecked()) accent.setAlphaF(0.5f);
        p.setPen(QPen(accent, 2));
        p.drawEllipse(ring.adjusted(1, 1, -1, -1));
    }
}

} // namespace brisma
