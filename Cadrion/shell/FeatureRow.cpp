/*
 * Builds the rows of an icon beside its text out of plain widgets and layouts. featureRow places
 * the column made by featureRowText next to the icon. Both functions return a widget without a
 * parent, so the caller must put it in a layout or give it a parent that will own it.
 */
#include "Cadrion/shell/FeatureRow.h"

#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/Icon.h"
#include "Cadrion/kit/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace brisma {

QWidget* featureRowText(const Feature& feature) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(plainLabel(feature.title, TextStyle::headline, QFont::DemiBold));
    QLabel* detail = plainLabel(feature.detail, TextStyle::callout);
    detail->setWordWrap(true);
    setTextTone(detail, TextTone::secondary);
    layout->addWidget(detail);
    return column;
}

QWidget* featureRow(const Feature& feature, double iconSize, int columnWidth) {
    auto* row = new QWidget;
    row->setAccessibleName(feature.title + QStringLiteral(", ") + feature.detail);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    auto* icon = new Icon(feature.icon, iconSize);
    icon->setColor(AppSettings::shared().accentColor());
    // The icon is the connection's context object, so the connection ends with the icon and the
    // lambda cannot run on a dangling pointer.
    QObject::connect(&AppSettings::shared(), &AppSettings::accentChanged, icon,
                     [icon] { icon->setColor(AppSettings::shared().accentColor()); });
    icon->setFixedWidth(columnWidth);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(featureRowText(feature), 1);
    return row;
}

} // namespace brisma
