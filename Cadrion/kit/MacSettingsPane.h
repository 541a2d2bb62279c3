#pragma once

#include "Cadrion/kit/AppIcon.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace brisma {

// The panes of the settings sheet, in the order of its list; the raw values are their titles.
enum class MacSettingsPane { general, appearance, about };

QString rawValue(MacSettingsPane pane);
std::optional<MacSettingsPane> macSettingsPaneFromRaw(const QString& title);
QList<MacSettingsPane> allMacSettingsPanes();
AppIcon icon(MacSettingsPane pane);
QColor iconColor(MacSettingsPane pane);

} // namespace brisma
