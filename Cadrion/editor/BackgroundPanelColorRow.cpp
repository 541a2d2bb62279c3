/*
 * Draws the round colour buttons and turns clicks on them into a colour choice for the pattern. A
 * click calls the owner's callback and marks nothing itself; the selection ring moves when the
 * owner answers with showColor. The well takes a longer path: it opens a dialog, whose confirmed
 * colour passes through chooseCustom to the same callback.
 */
#include "Cadrion/editor/BackgroundPanelColorRow.h"

#include "Cadrion/editor/BackgroundChoices.h"
#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/FocusRing.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/model/Formatting.h"

#include <QColorDialog>
#include <cmath>
#include <QConicalGradient>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace brisma {

namespace {

constexpr double kDisc = 26;
constexpr double kPad = 3;

// Serve both as the values reported and as the ones compared in showColor. The comparison is
// case-sensitive, so a stored "#ffffff" would leave the White disc unmarked.
const QString kWhite = QStringLiteral("#FFFFFF");
const QString kBlack = QStringLiteral("#000000");

} // namespace

ColorDiscButton::ColorDiscButton(Fill fill, const QString& label, QWidget* parent)
    : QAbstractButton(parent), fill_(fill), press_(this) {
    // setChecked has no effect on a button that is not checkable, so setSelected depends on this.
    // The empty nextCheckState keeps a click from toggling the mark.
    setCheckable(true);
    setAccessibleName(label);
    setToolTip(plainToolTip(label));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(40, 40);
    trackKeyboardFocus(this);
    // The selection and focus rings are painted in the accent colour, so a new accent needs a
    // repaint.
    connect(&AppSettings::shared(), &AppSettings::accentChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::toggled, this, [this] { update(); });
}

void ColorDiscButton::setWellColor(const QColor& color) {
    // An unchanged colour costs no repaint, which matters because showColor passes one on every
    // call.
    if (color == well_) return;
    well_ = color;
    update();
}

void ColorDiscButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    // With a 40-point button the ring starts at (40 - 26) / 2 - 3 = 4 and is 26 + 2 × 3 = 32 wide,
    // which leaves 4 points free on each side.
    const QRectF ring((width() - kDisc) / 2 - kPad, (height() - kDisc) / 2 - kPad, kDisc + 2 * kPad,
                      kDisc + 2 * kPad);
    press_.apply(p, ring);
    const QRectF disc = ring.adjusted(kPad, kPad, -kPad, -kPad);
    p.setPen(Qt::NoPen);
    switch (fill_) {
    case Fill::automatic: {
        // White and black meet on the diagonal from the top right to the bottom left.
        p.setBrush(Qt::white);
        p.drawEllipse(disc);
        QPainterPath lower;
        lower.moveTo(disc.topRight());
        lower.lineTo(disc.bottomRight());
        lower.lineTo(disc.bottomLeft());
        lower.closeSubpath();
        QPainterPath circle;
        circle.addEllipse(disc);
        p.setBrush(Qt::black);
        // The lower right triangle is clipped to the circle and laid over the full white disc, so
        // black covers just that half.
        p.drawPath(circle.intersected(lower));
        break;
    }
    case Fill::white: p.setBrush(Qt::white); p.drawEllipse(disc); break;
    case Fill::black: p.setBrush(Qt::black); p.drawEllipse(disc); break;
    case Fill::well: {
        // A colour well: the hue wheel as a ring around the chosen colour.
        QConicalGradient hues(disc.center(), 90);
        // Seven stops for six hue steps: at i = 6 fmod brings the hue back to 0, so the wheel ends
        // on the red it began with and shows no seam.
        for (int i = 0; i <= 6; ++i) hues.setColorAt(i / 6.0, QColor::fromHsvF(std::fmod(i / 6.0, 1.0), 0.85, 1));
        p.setPen(QPen(QBrush(hues), 3));
        p.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so an inset of half the 3-point pen keeps its outer
        // edge on the disc's edge. The colour inside starts at 5, leaving a gap of 2.
        p.drawEllipse(disc.adjusted(1.5, 1.5, -1.5, -1.5));
        p.setPen(Qt::NoPen);
        // An invalid colour, as before the first setWellColor, is painted red.
        p.setBrush(well_.isValid() ? well_ : QColor(Qt::red));
        p.drawEllipse(disc.adjusted(5, 5, -5, -5));
        break;
    }
    }
    p.setBrush(Qt::NoBrush);
    if (fill_ != Fill::well) { // the hue ring is the well's own border
        p.setPen(QPen(Palette::separator(dark), 0.5));
        p.drawEllipse(disc.adjusted(0.25, 0.25, -0.25, -0.25));
    }
    // The selection ring takes precedence over the focus ring, since both use the same circle;
    // focus alone is drawn at half opacity.
    if (isChecked()) {
        p.setPen(QPen(AppSettings::shared().accentColor(), 2));
        p.drawEllipse(ring.adjusted(1, 1, -1, -1));
    } else if (hasKeyboardFocus(this)) {
        QColor f = AppSettings::shared().accentColor();
        f.setAlphaF(0.5f);
        p.setPen(QPen(f, 2));
        p.drawEllipse(ring.adjusted(1, 1, -1, -1));
    }
}

// The callback must not be empty: the clicks call it unchecked, and an empty std::function throws.
PatternColorRow::PatternColorRow(Chosen chosen, QWidget* parent) : QWidget(parent), chosen_(std::move(chosen)) {
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(4);
    using Fill = ColorDiscButton::Fill;
    automatic_ = new ColorDiscButton(Fill::automatic, QStringLiteral("Automatic"), this);
    white_ = new ColorDiscButton(Fill::white, QStringLiteral("White"), this);
    black_ = new ColorDiscButton(Fill::black, QStringLiteral("Black"), this);
    custom_ = new ColorDiscButton(Fill::well, QCoreApplication::translate("Editor", "Custom Color"), this);
    for (QWidget* w : {automatic_, white_, black_, custom_}) box->addWidget(w);
    // Listens to clicked, not toggled, so marks set by showColor do not come back as user choices.
    connect(automatic_, &QAbstractButton::clicked, this, [this] { chosen_(std::nullopt); });
    connect(white_, &QAbstractButton::clicked, this, [this] { chosen_(kWhite); });
    connect(black_, &QAbstractButton::clicked, this, [this] { chosen_(kBlack); });
    connect(custom_, &QAbstractButton::clicked, this, &PatternColorRow::openDialog);
    showColor(std::nullopt);
}

void PatternColorRow::showColor(const std::optional<QString>& color) {
    automatic_->setSelected(!color);
    white_->setSelected(color == kWhite);
    black_->setSelected(color == kBlack);
    // The well follows every stored colour, white and black included, and falls back to the
    // default when none is stored. It is never marked as selected.
    custom_->setWellColor(colorFromHex(color.value_or(QString::fromLatin1(kCustomColorDefault))));
}

void PatternColorRow::chooseCustom(const QColor& color) {
    // An invalid QColor has no colour to store and is dropped.
    if (color.isValid()) chosen_(hexString(color));
}

void PatternColorRow::openDialog() {
    // At most one dialog per row: a second click raises the open one. Deletion on close clears the
    // QPointer, so the next click creates a new dialog.
    if (dialog_) {
        dialog_->raise();
        return;
    }
    dialog_ = new QColorDialog(custom_->wellColor(), window());
    dialog_->setWindowTitle(custom_->accessibleName());
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    // One choice is one edit: only the confirmed colour is written.
    connect(dialog_, &QColorDialog::colorSelected, this, &PatternColorRow::chooseCustom);
    // open() returns at once, so the result arrives later through colorSelected.
    dialog_->open();
}

} // namespace brisma
