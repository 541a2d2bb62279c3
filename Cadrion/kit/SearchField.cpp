/*
 * Combines a frameless line edit with a painted capsule, a magnifying glass and a clear button.
 * Typing, setText and the clear button all change the line edit, and its textChanged signal is the
 * one path that updates the button's visibility and is passed on to listeners. The text lives in
 * the line edit alone.
 */
#include "Cadrion/kit/SearchField.h"

#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/kit/Typography.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace brisma {

namespace {

// The round clear button ("xmark.circle.fill"): a tertiary disc with a cross cut out.
class ClearButton : public QAbstractButton {
public:
    explicit ClearButton(QWidget* parent) : QAbstractButton(parent) {
        setAccessibleName(QStringLiteral("Clear Search"));
        setToolTip(QStringLiteral("Clear Search"));
        setCursor(Qt::ArrowCursor);
        // Taking no focus, the button leaves the cursor in the line edit when clicked, so typing
        // can go on.
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = Palette::isDark(this);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::tertiary(dark));
        p.drawEllipse(r);
        // The cross is drawn in the background colour rather than erased from the disc.
        p.setPen(QPen(Palette::background(dark), 1.4, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = r.center();
        // The disc is 14 wide, so each arm reaches 2.8 from the centre in both directions.
        const double d = r.width() * 0.2;
        p.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
        p.drawLine(c + QPointF(-d, d), c + QPointF(d, -d));
    }
};

} // namespace

SearchField::SearchField(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    // The magnifying glass is painted in the first 32 points.
    row->setContentsMargins(31, 0, 8, 0);
    row->setSpacing(6);
    // Created without a parent; adding it to the row below gives it to this widget.
    edit_ = new QLineEdit;
    edit_->setPlaceholderText(QStringLiteral("Search"));
    edit_->setFrame(false);
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The capsule below is the field's background.
    edit_->setAutoFillBackground(false);
    edit_->setBackgroundRole(QPalette::NoRole);
    auto clearBase = [this] {
        QPalette pal = edit_->palette();
        // A line edit fills itself with Base, which would cover the painted capsule.
        pal.setColor(QPalette::Base, Qt::transparent);
        edit_->setPalette(pal);
    };
    clearBase();
    setKitFont(edit_, TextStyle::callout);
    row->addWidget(edit_, 1);
    clear_ = new ClearButton(this);
    // The field starts empty, and no textChanged comes to hide the button.
    clear_->hide();
    row->addWidget(clear_, 0, Qt::AlignVCenter);
    setFixedHeight(30);

    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Visibility is updated before the signal goes out, so listeners find the button in its
        // new state.
        clear_->setVisible(!text.isEmpty());
        emit textChanged(text);
    });
    connect(static_cast<QAbstractButton*>(clear_), &QAbstractButton::clicked, this,
            [this] { edit_->clear(); });
}

QString SearchField::text() const {
    return edit_->text();
}

void SearchField::setText(const QString& text) {
    edit_->setText(text);
}

QWidget* SearchField::clearButton() const {
    return clear_;
}

void SearchField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = Palette::primary(dark);
    // Dark schemes get a slightly stronger tint than light ones.
    fill.setAlphaF(dark ? 0.08f : 0.055f);
    p.fillPath(capsule(r), fill);
    // "magnifyingglass": a ring and its handle, in the secondary colour.
    const double cy = r.center().y();
    p.setPen(QPen(Palette::secondary(dark), 1.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(17.5, cy - 1), 4.6, 4.6);
    // The handle starts 3.4 right of and below the ring's centre, about 4.8 away and so just
    // outside the radius of 4.6.
    p.drawLine(QPointF(20.9, cy + 2.4), QPointF(24, cy + 5.5));
}

} // namespace brisma
