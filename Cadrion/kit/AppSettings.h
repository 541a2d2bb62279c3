#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace brisma {

class Defaults;
class SystemColorScheme;

// The three appearance choices. Stored by their case names; an unknown string falls back to the default.
enum class AppearanceMode { system, light, dark };
enum class FontStyle { standard, rounded };
enum class AccentChoice { red, orange, yellow, green, mint, teal, blue, indigo, purple, pink, graphite };

QString rawValue(AppearanceMode mode);
QString rawValue(FontStyle style);
QString rawValue(AccentChoice accent);
// Exact, case-sensitive matches of the raw values; nothing for any other string.
std::optional<AppearanceMode> appearanceModeFromRaw(const QString& raw);
std::optional<FontStyle> fontStyleFromRaw(const QString& raw);
std::optional<AccentChoice> accentChoiceFromRaw(const QString& raw);
QList<AppearanceMode> allAppearanceModes();
QList<FontStyle> allFontStyles();
QList<AccentChoice> allAccentChoices();

// The accent in the given scheme; yellow is one fixed colour, graphite a grey that flips with the scheme,
// every other case the desktop-system colour of its name.
QColor accentColor(AccentChoice accent, bool dark);

// The shared appearance settings, on the GUI thread only. Setters always write their key (also for an
// equal value) but signal only a real change.
class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(brisma::AppearanceMode appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    Q_PROPERTY(brisma::FontStyle font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(brisma::AccentChoice accent READ accent WRITE setAccent NOTIFY accentChanged)

public:
    static AppSettings& shared();

    // Reads the three keys; writes nothing, so missing keys stay missing.
    explicit AppSettings(Defaults& store, QObject* parent = nullptr);

    AppearanceMode appearance() const { return appearance_; }
    FontStyle font() const { return font_; }
    AccentChoice accent() const { return accent_; }
    void setAppearance(AppearanceMode mode);
    void setFont(FontStyle style);
    void setAccent(AccentChoice accent);

    // The scheme in force: the chosen one, or the desktop's preference under "system".
    bool isDark() const;
    QColor accentColor() const { return brisma::accentColor(accent_, isDark()); }

    // Restyles the application's fonts for the current style (the rounded or the standard family).
    void applyFonts();
    // Makes the application follow these settings from now on: palette for the scheme in force, accent,
    // font family; re-applied on every change and when the desktop's preference changes.
    void installOnApplication();

    // The font families in use for each style.
    static QString standardFamily();
    static QString roundedFamily();
    // The family semibold and bold text is drawn in when the base family has no such cut; empty when
    // the base family serves all weights.
    static QString heavyFamily();

signals:
    void appearanceChanged(brisma::AppearanceMode mode);
    void fontChanged(brisma::FontStyle style);
    void accentChanged(brisma::AccentChoice accent);
    // The scheme in force changed (by the setting or by the desktop).
    void colorSchemeChanged(bool dark);

private:
    void applyPalette();
    void noteScheme();

    Defaults& store_;
    AppearanceMode appearance_ = AppearanceMode::system;
    FontStyle font_ = FontStyle::rounded;
    AccentChoice accent_ = AccentChoice::red;
    bool installed_ = false;
    bool lastDark_ = false;
};

} // namespace brisma

Q_DECLARE_METATYPE(brisma::AppearanceMode)
Q_DECLARE_METATYPE(brisma::FontStyle)
Q_DECLARE_METATYPE(brisma::AccentChoice)
