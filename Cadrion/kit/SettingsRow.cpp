/*
 * Builds a settings row from an icon, a title, an optional detail and a trailing widget, and a
 * clickable variant that opens a link. SettingsLinkRow is a button with a SettingsRow as its
 * child: the row shows the content, while the button handles clicks, focus and the highlight. No
 * layout joins the two, so the button passes on the size hint and sets the row's geometry itself.
 */
#include "Cadrion/kit/SettingsRow.h"

#include "Cadrion/kit/FocusRing.h"
#include "Cadrion/kit/Icon.h"
#include "Cadrion/kit/MacSettingsIcon.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/Shapes.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace brisma {

SettingsRow::SettingsRow(AppIcon icon, const QColor& color, const QString& title,
                         const std::optional<QString>& detail, QWidget* trailing, QWidget* parent)
    : QWidget(parent), trailing_(trailing) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new MacSettingsIcon(icon, color, 26), 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(1);
    title_ = plainLabel(title, TextStyle::callout, QFont::Medium);
    text->addWidget(title_);
    // nullopt leaves out the second line, whereas an empty string still adds a label.
    if (detail) {
        detail_ = plainLabel(*detail, TextStyle::subheadline);
        detail_->setWordWrap(true);
        setTextTone(detail_, TextTone::secondary);
        text->addWidget(detail_);
    }
    // The text takes all spare width, which pushes the trailing widget to the right edge.
    row->addLayout(text, 1);
    row->addSpacing(12);
    if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
    setMinimumHeight(30);
}

SettingsLinkRow::SettingsLinkRow(AppIcon icon, const QColor& color, const QString& title, const QUrl& url,
                                 QWidget* parent)
    : QAbstractButton(parent), url_(url), opener_([](const QUrl& u) { QDesktopServices::openUrl(u); }) {
    // Created before the row, which takes it as its trailing widget, and kept so that tintChevron
    // can recolour it.
    chevron_ = new Icon(AppIcon::chevronRight, 13);
    row_ = new SettingsRow(icon, color, title, std::nullopt, chevron_, this);
    tintChevron();
    // Lets clicks pass through the row to the button underneath.
    row_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    trackKeyboardFocus(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // An empty opener_ makes a click do nothing.
        if (opener_) opener_(url_);
    });
}

QSize SettingsLinkRow::sizeHint() const {
    // A row hint lower than 30 is raised to 30; the width is left as it is.
    return row_->sizeHint().expandedTo(QSize(0, 30));
}

void SettingsLinkRow::resizeEvent(QResizeEvent*) {
    row_->setGeometry(rect());
}

void SettingsLinkRow::changeEvent(QEvent* event) {
    // The chevron stores its colour, so it has to be tinted again after a scheme switch.
    if (event->type() == QEvent::PaletteChange) tintChevron();
    QAbstractButton::changeEvent(event);
}

void SettingsLinkRow::tintChevron() {
    chevron_->setColor(Palette::tertiary(Palette::isDark(this)));
}

void SettingsLinkRow::paintEvent(QPaintEvent*) {
    if (!isDown() && !hasKeyboardFocus(this)) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = Palette::primary(Palette::isDark(this));
    // Pressed wins over focused when both apply, with the stronger tint.
    c.setAlphaF(isDown() ? 0.06f : 0.04f);
    p.fillPath(continuousRoundedRect(QRectF(rect()).adjusted(-4, -2, 4, 2), 8), c);
}

} // namespace brisma
