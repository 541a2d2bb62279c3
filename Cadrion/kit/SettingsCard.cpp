/*
 * Stacks settings widgets in a column over a painted panel, and builds the headings for such
 * groups. The shape chosen at construction decides both the side margins and the outline.
 */
#include "Cadrion/kit/SettingsCard.h"

#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/Shapes.h"

#include <QPainter>
#include <QVBoxLayout>

namespace brisma {

SettingsCard::SettingsCard(bool capsule, QWidget* parent) : QWidget(parent), capsule_(capsule) {
    column_ = new QVBoxLayout(this);
    column_->setSpacing(0);
    // A capsule gets wider side margins, so the content stays clear of its round ends.
    column_->setContentsMargins(capsule ? 18 : 12, 12, capsule ? 18 : 12, 12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SettingsCard::addWidget(QWidget* w) {
    column_->addWidget(w);
}

void SettingsCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    p.fillPath(capsule_ ? capsule(r) : continuousRoundedRect(r, 14),
               Palette::panelFill(Palette::isDark(this)));
}

QWidget* settingsHeading(const QString& text) {
    // The label has no parent yet; the caller has to place it in a layout or delete it.
    QLabel* l = plainLabel(text, TextStyle::footnote, QFont::DemiBold);
    setTextTone(l, TextTone::secondary);
    l->setContentsMargins(4, 0, 0, 0);
    return l;
}

} // namespace brisma
