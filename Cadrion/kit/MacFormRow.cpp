/*
 * Builds two-column form rows on a QGridLayout, normally one prepared by makeGrid().
 */
#include "Cadrion/kit/MacFormRow.h"

#include "Cadrion/kit/PlainText.h"

#include <QGridLayout>
#include <QLabel>

namespace brisma {

QLabel* MacFormRow::addTo(QGridLayout* grid) const {
    // An empty QGridLayout already reports one row, so rowCount() alone would leave row 0 blank.
    // The first call gives 0, the next 1, then 2.
    const int row = grid->rowCount() == 1 && !grid->itemAtPosition(0, 0) ? 0 : grid->rowCount();
    QLabel* l = plainLabel(label + QLatin1Char(':'), TextStyle::body);
    setTextTone(l, TextTone::secondary);
    grid->addWidget(l, row, 0, Qt::AlignRight | Qt::AlignVCenter);
    // Without content the row holds just its label.
    if (content) grid->addWidget(content, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

QGridLayout* MacFormRow::makeGrid(QWidget* parent) {
    auto* g = new QGridLayout(parent);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(12);
    g->setColumnStretch(1, 1);
    return g;
}

} // namespace brisma
