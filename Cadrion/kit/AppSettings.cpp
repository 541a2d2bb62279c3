/*
 * Holds the appearance mode, font style and accent, loads them from a Defaults store and turns
 * them into the application's palette and fonts. A setter keeps the value, writes its key, signals
 * a real change and then restyles. Fonts are applied from construction on, the palette only once
 * installOnApplication has run, which also picks the widget style and starts following the
 * desktop's scheme. Scheme changes from the setting and from the desktop meet in noteScheme, which
 * compares against lastDark_ before it signals. The free functions convert the enums to and from
 * the strings that are stored.
 */
#include "Cadrion/kit/AppSettings.h"

#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/SystemColorScheme.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/model/Fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>
#include <QWidget>

namespace brisma {
namespace {

// These keys and the raw values written under them are the stored format; changing either makes
// settings saved earlier fall back to the defaults.
const QString kAppearanceKey = QStringLiteral("appearance");
const QString kFontKey = QStringLiteral("fontStyle");
const QString kAccentKey = QStringLiteral("accentColor");

// Finds the case by comparing raw with rawValue of each listed case, so reading and writing share
// one spelling. An empty or unknown string yields nullopt, and the caller picks the default.
template <typename E> std::optional<E> matchRaw(const QList<E>& all, const QString& raw) {
    for (E e : all)
        if (rawValue(e) == raw) return e;
    return std::nullopt;
}

// Builds the whole palette from the scheme and the accent. Roles are filled alike for all three
// groups first, so that no group keeps a colour from the default palette for a role set here.
QPalette schemePalette(bool dark, const QColor& accent) {
    QPalette p;
    const QColor window = MacPalette::background(dark);
    const QColor text = Palette::primary(dark);
    const QColor base = dark ? QColor(0x2A, 0x2A, 0x2C) : QColor(Qt::white);
    const QColor button = dark ? QColor(0x3A, 0x3A, 0x3C) : QColor(0xF2, 0xF2, 0xF4);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Window, window);
        p.setColor(g, QPalette::WindowText, text);
        p.setColor(g, QPalette::Base, base);
        p.setColor(g, QPalette::AlternateBase, MacPalette::canvas(dark));
        p.setColor(g, QPalette::Text, text);
        p.setColor(g, QPalette::Button, button);
        p.setColor(g, QPalette::ButtonText, text);
        p.setColor(g, QPalette::BrightText, Qt::white);
        p.setColor(g, QPalette::Highlight, accent);
        p.setColor(g, QPalette::HighlightedText, Qt::white);
        p.setColor(g, QPalette::Link, accent);
        p.setColor(g, QPalette::LinkVisited, accent);
        p.setColor(g, QPalette::PlaceholderText, Palette::secondary(dark));
        p.setColor(g, QPalette::ToolTipBase, dark ? QColor(0x3A, 0x3A, 0x3C) : QColor(0xFB, 0xFB, 0xFB));
        p.setColor(g, QPalette::ToolTipText, text);
        p.setColor(g, QPalette::Light, dark ? QColor(0x4A, 0x4A, 0x4C) : QColor(Qt::white));
        p.setColor(g, QPalette::Midlight, dark ? QColor(0x40, 0x40, 0x42) : QColor(0xE8, 0xE8, 0xEA));
        p.setColor(g, QPalette::Mid, dark ? QColor(0x48, 0x48, 0x4A) : QColor(0xC8, 0xC8, 0xCC));
        p.setColor(g, QPalette::Dark, dark ? QColor(0x18, 0x18, 0x18) : QColor(0xA0, 0xA0, 0xA4));
        p.setColor(g, QPalette::Shadow, QColor(0, 0, 0, dark ? 160 : 60));
    }
    // Must come after the loop, which gave the disabled group the normal text colour as well.
    const QColor disabledText = Palette::tertiary(dark);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    p.setColor(QPalette::Inactive, QPalette::Highlight, accent);
    return p;
}

// Returns the first listed family that is installed, in the list's spelling: with "inter"
// installed, a request for "Inter" returns "Inter". The system's general font is the answer when
// none matches.
QString firstAvailable(const QStringList& families) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& f : families)
        if (installed.contains(f, Qt::CaseInsensitive)) return f;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

} // namespace

QString rawValue(AppearanceMode mode) {
    switch (mode) {
    case AppearanceMode::system:
        return QStringLiteral("system");
    case AppearanceMode::light:
        return QStringLiteral("light");
    case AppearanceMode::dark:
        return QStringLiteral("dark");
    }
    // Reached only by a value outside the enum; the null string then matches no case when read
    // back.
    return {};
}

QString rawValue(FontStyle style) {
    return style == FontStyle::standard ? QStringLiteral("standard") : QStringLiteral("rounded");
}

QString rawValue(AccentChoice accent) {
    // Indexed by the enum's numeric value, so the order must equal the declaration: blue is 6 and
    // names[6] is "blue". A new case needs its name at the same position.
    static const char* const names[] = {"red",  "orange", "yellow", "green", "mint",    "teal",
                                        "blue", "indigo", "purple", "pink",  "graphite"};
    return QString::fromLatin1(names[static_cast<int>(accent)]);
}

QList<AppearanceMode> allAppearanceModes() {
    return {AppearanceMode::system, AppearanceMode::light, AppearanceMode::dark};
}
QList<FontStyle> allFontStyles() {
    return {FontStyle::standard, FontStyle::rounded};
}
QList<AccentChoice> allAccentChoices() {
    QList<AccentChoice> all;
    // Counts from 0 up to graphite, which gives 11 entries. This holds only while graphite is the
    // last case and the cases are numbered without gaps.
    for (int i = 0; i <= static_cast<int>(AccentChoice::graphite); ++i)
        all.append(static_cast<AccentChoice>(i));
    return all;
}

std::optional<AppearanceMode> appearanceModeFromRaw(const QString& raw) {
    return matchRaw(allAppearanceModes(), raw);
}
std::optional<FontStyle> fontStyleFromRaw(const QString& raw) {
    return matchRaw(allFontStyles(), raw);
}
std::optional<AccentChoice> accentChoiceFromRaw(const QString& raw) {
    return matchRaw(allAccentChoices(), raw);
}

QColor accentColor(AccentChoice accent, bool dark) {
    // The desktop-system colours of each name, light and dark variants.
    switch (accent) {
    case AccentChoice::red:
        return dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
    case AccentChoice::orange:
        return dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xFF, 0x95, 0x00);
    case AccentChoice::yellow:
        // The same colour for both schemes, so dark plays no part here.
        return QColor::fromRgbF(0.95f, 0.72f, 0.0f);
    case AccentChoice::green:
        return dark ? QColor(0x30, 0xD1, 0x58) : QColor(0x34, 0xC7, 0x59);
    case AccentChoice::mint:
        return dark ? QColor(0x63, 0xE6, 0xE2) : QColor(0x00, 0xC7, 0xBE);
    case AccentChoice::teal:
        return dark ? QColor(0x40, 0xC8, 0xE0) : QColor(0x30, 0xB0, 0xC7);
    case AccentChoice::blue:
        return dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF);
    case AccentChoice::indigo:
        return dark ? QColor(0x5E, 0x5C, 0xE6) : QColor(0x58, 0x56, 0xD6);
    case AccentChoice::purple:
        return dark ? QColor(0xBF, 0x5A, 0xF2) : QColor(0xAF, 0x52, 0xDE);
    case AccentChoice::pink:
        return dark ? QColor(0xFF, 0x37, 0x5F) : QColor(0xFF, 0x2D, 0x55);
    case AccentChoice::graphite:
        return dark ? QColor::fromRgbF(0.78f, 0.78f, 0.78f) : QColor::fromRgbF(0.32f, 0.32f, 0.32f);
    }
    return {};
}

// Created on first use and never deleted, so it stays valid for code that runs during shutdown. If
// the first call comes before the QApplication exists, the fonts are left alone until
// installOnApplication applies them.
AppSettings& AppSettings::shared() {
    static AppSettings* instance = new AppSettings(Defaults::standard());
    return *instance;
}

AppSettings::AppSettings(Defaults& store, QObject* parent) : QObject(parent), store_(store) {
    // A missing key reads as an empty string, which matches no case and so ends in the default.
    appearance_ = appearanceModeFromRaw(store_.stringOr(kAppearanceKey, {})).value_or(AppearanceMode::system);
    // Anything but "standard", also an empty or missing value, means rounded.
    font_ =
        store_.stringOr(kFontKey, {}) == QLatin1String("standard") ? FontStyle::standard : FontStyle::rounded;
    accent_ = accentChoiceFromRaw(store_.stringOr(kAccentKey, {})).value_or(AccentChoice::red);
    applyFonts();
}

void AppSettings::setAppearance(AppearanceMode mode) {
    const bool changed = mode != appearance_;
    appearance_ = mode;
    store_.set(kAppearanceKey, rawValue(mode));
    // The new value is in place and stored before the signal, so a listener that reads it back
    // sees the new one. The palette follows only in noteScheme, after appearanceChanged.
    if (changed) {
        emit appearanceChanged(mode);
        noteScheme();
    }
}

void AppSettings::setFont(FontStyle style) {
    const bool changed = style != font_;
    font_ = style;
    store_.set(kFontKey, rawValue(style));
    if (changed) emit fontChanged(style);
    // Runs for an unchanged style too, which costs little because applyFonts stops when the
    // families already match. Listeners of fontChanged run before the application font is
    // replaced.
    applyFonts();
}

void AppSettings::setAccent(AccentChoice accent) {
    const bool changed = accent != accent_;
    accent_ = accent;
    store_.set(kAccentKey, rawValue(accent));
    if (changed) {
        emit accentChanged(accent);
        // Before installation the application's palette is not touched; installOnApplication picks
        // up the stored accent later.
        if (installed_) applyPalette();
    }
}

bool AppSettings::isDark() const {
    switch (appearance_) {
    case AppearanceMode::light:
        return false;
    case AppearanceMode::dark:
        return true;
    case AppearanceMode::system:
        break;
    }
    return SystemColorScheme::shared().prefersDark();
}

QString AppSettings::standardFamily() {
    // A shipped family equal to the system's general font is taken to mean that the program's own
    // fonts are absent.
    const QString shipped = registerFonts().standard;
    // Without the shipped fonts (a bare build tree), an installed Inter still beats the system default.
    if (shipped == QFontDatabase::systemFont(QFontDatabase::GeneralFont).family())
        return firstAvailable({QStringLiteral("Inter"), shipped});
    return shipped;
}

QString AppSettings::roundedFamily() {
    const QString shipped = registerFonts().rounded;
    // Without a rounded family both styles share the standard one, including its preference for an
    // installed Inter.
    if (shipped == QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()) return standardFamily();
    return shipped;
}

// Recognises the medium cut that applyFonts puts first. With a rounded family "Foo", a first
// family of "Foo Medium" returns "Foo", and any other first family returns an empty string.
QString AppSettings::heavyFamily() {
    const QString base = QApplication::font().families().value(0);
    const QString rounded = roundedFamily();
    return base == rounded + QStringLiteral(" Medium") ? rounded : QString();
}

void AppSettings::applyFonts() {
    // Only a widget application has fonts to restyle; tests of the settings alone run without one.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    // Starts from the current application font so that its size and weight survive; only the
    // families are replaced.
    QFont f = QApplication::font();
    QString family = font_ == FontStyle::standard ? standardFamily() : roundedFamily();
    // The rounded family's regular cut is thin for interface text; its medium cut, shipped as a family
    // of its own, reads better, and the bold requests of titles are drawn from it too.
    QStringList families{family};
    if (font_ == FontStyle::rounded && QFontDatabase::families().contains(family + QStringLiteral(" Medium")))
        families.prepend(family + QStringLiteral(" Medium"));
    // Setting the application font sends change events to the widgets, so an identical list is not
    // set again.
    if (f.families() == families) return;
    f.setFamilies(families);
    QApplication::setFont(f);
}

void AppSettings::installOnApplication() {
    // A second call would connect to the desktop's signal again and handle each change twice.
    if (installed_) return;
    installed_ = true;
    // The first frame should already be in the desktop's scheme.
    SystemColorScheme::shared().waitForPortal();
    // The baseline for noteScheme. It is taken before the connection, so that later changes are
    // measured against the scheme the application started in.
    lastDark_ = isDark();
    // Fusion draws from the palette alone, so the scheme reaches every standard control.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Desktop changes are ignored under a fixed light or dark choice. Nothing is lost by that,
    // since isDark asks for the current preference again when the user returns to "system".
    connect(&SystemColorScheme::shared(), &SystemColorScheme::changed, this, [this] {
        if (appearance_ == AppearanceMode::system) noteScheme();
    });
    QFont f = QApplication::font();
    // The base size for interface text; Icon::scale divides by the same 14. It is set before
    // applyFonts, which keeps whatever size it finds.
    f.setPixelSize(14);
    QApplication::setFont(f);
    applyFonts();
    applyPalette();
}

// Refreshes the palette first, so listeners of colorSchemeChanged already see the new colours.
// Going from "system" on a dark desktop to "dark" renews the palette, but lastDark_ is already
// true and no signal follows.
void AppSettings::noteScheme() {
    const bool dark = isDark();
    if (installed_) applyPalette();
    if (dark == lastDark_) return;
    lastDark_ = dark;
    emit colorSchemeChanged(dark);
}

void AppSettings::applyPalette() {
    QApplication::setPalette(schemePalette(isDark(), accentColor()));
}

} // namespace brisma
