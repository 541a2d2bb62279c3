#pragma once

#include "Cadrion/kit/AppIcon.h"

#include <QString>
#include <QWidget>

namespace brisma {

// One row of the welcome and import-advice lists: an icon in the accent colour in a column of its own,
// then the title over its wrapping detail.
struct Feature {
    AppIcon icon;
    QString title;
    QString detail;
};

// The text column of a row: the title (headline) over the detail (callout, secondary), 2 points apart.
QWidget* featureRowText(const Feature& feature);
// The whole row: the icon at `iconSize` centred in a column `columnWidth` wide, 14 points before the text.
QWidget* featureRow(const Feature& feature, double iconSize, int columnWidth);

} // namespace brisma
