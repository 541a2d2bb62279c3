/*
 * Maps each settings pane to its title, icon and icon colour, and a title back to its pane. The
 * reverse lookup walks the list of panes and compares titles, so a pane left out of that list
 * cannot be found by name.
 */
#include "Cadrion/kit/MacSettingsPane.h"

namespace brisma {

// These strings are also the lookup keys of macSettingsPaneFromRaw(), so changing one changes
// which text is recognised.
QString rawValue(MacSettingsPane pane) {
    switch (pane) {
    case MacSettingsPane::general:
        return QStringLiteral("General");
    case MacSettingsPane::appearance:
        return QStringLiteral("Appearance");
    case MacSettingsPane::about:
        return QStringLiteral("About");
    }
    return {};
}

QList<MacSettingsPane> allMacSettingsPanes() {
    return {MacSettingsPane::general, MacSettingsPane::appearance, MacSettingsPane::about};
}

std::optional<MacSettingsPane> macSettingsPaneFromRaw(const QString& title) {
    // The match is exact and case-sensitive: "About" is found, "about" gives nothing.
    for (MacSettingsPane p : allMacSettingsPanes())
        if (rawValue(p) == title) return p;
    return std::nullopt;
}

AppIcon icon(MacSettingsPane pane) {
    switch (pane) {
    case MacSettingsPane::general:
        return AppIcon::settings;
    case MacSettingsPane::appearance:
        return AppIcon::accent;
    case MacSettingsPane::about:
        return AppIcon::info;
    }
    return AppIcon::settings;
}

QColor iconColor(MacSettingsPane pane) {
    switch (pane) {
    case MacSettingsPane::general:
        return QColor::fromRgbF(0.45f, 0.45f, 0.45f);
    case MacSettingsPane::appearance:
        return QColor(0x00, 0x7A, 0xFF);
    case MacSettingsPane::about:
        return QColor(0x58, 0x56, 0xD6);
    }
    // A value outside the enum gets an invalid colour, whereas icon() falls back to the settings
    // icon.
    return {};
}

} // namespace brisma
