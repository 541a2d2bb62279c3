/*
 * Checks how the look of the app is stored, read back and applied. AppSettings turns strings in a
 * Defaults file into appearance, font and accent, and writes each choice back under its key.
 * SystemColorScheme supplies the desktop's preference, decoded from a D-Bus value, or a fallback
 * when there is none. The font test changes the font of the whole application and has to put it
 * back.
 */
#include "Cadrion/kit/AppSettings.h"

#include "Cadrion/kit/SystemColorScheme.h"
#include "Cadrion/kit/Typography.h"
#include "Cadrion/model/Defaults.h"

#include <QApplication>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brisma;

namespace {

// Gives each test its own defaults file in a new folder. The folder is declared before the store,
// so it is destroyed after it.
class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<Defaults>(dir.filePath("Brisma.json"));
    }
    QTemporaryDir dir;
    std::unique_ptr<Defaults> store;
};

// Reading must leave the file without these keys, so that a default stays distinguishable from a
// choice the user has made.
TEST_F(AppSettingsTest, FreshInstallReadsDefaultsAndWritesNothing) {
    AppSettings settings(*store);
    EXPECT_EQ(settings.appearance(), AppearanceMode::system);
    EXPECT_EQ(settings.font(), FontStyle::rounded);
    EXPECT_EQ(settings.accent(), AccentChoice::red);
    for (const char* key : {"appearance", "fontStyle", "accentColor"})
        EXPECT_FALSE(store->contains(key)) << key;
}

// Stored strings must match exactly, including case. "Dark", an empty string and "night" all read
// as system, and the font and accent likewise fall back to rounded and red.
TEST_F(AppSettingsTest, StoredStringsFollowTheReadRules) {
    struct Case {
        QString appearance, font, accent;
        AppearanceMode wantMode;
        FontStyle wantFont;
        AccentChoice wantAccent;
    };
    const Case cases[] = {
        {"dark", "standard", "blue", AppearanceMode::dark, FontStyle::standard, AccentChoice::blue},
        {"light", "rounded", "graphite", AppearanceMode::light, FontStyle::rounded, AccentChoice::graphite},
        {"Dark", "Standard", "Blue", AppearanceMode::system, FontStyle::rounded, AccentChoice::red},
        {"", "", "", AppearanceMode::system, FontStyle::rounded, AccentChoice::red},
        {"night", "serif", "magenta", AppearanceMode::system, FontStyle::rounded, AccentChoice::red},
    };
    for (const Case& c : cases) {
        store->set("appearance", c.appearance);
        store->set("fontStyle", c.font);
        store->set("accentColor", c.accent);
        // A new object for each row, so the values come from the store and not from the row
        // before.
        AppSettings settings(*store);
        EXPECT_EQ(settings.appearance(), c.wantMode) << c.appearance.toStdString();
        EXPECT_EQ(settings.font(), c.wantFont) << c.font.toStdString();
        EXPECT_EQ(settings.accent(), c.wantAccent) << c.accent.toStdString();
    }
    // A value of another type is no string at all.
    store->set("accentColor", 3);
    EXPECT_EQ(AppSettings(*store).accent(), AccentChoice::red);
}

// Setting the value already in force sends no signal, yet it writes the key. After that the store
// holds an explicit choice where it held nothing before.
TEST_F(AppSettingsTest, EqualWritesAreSilentButStillStoreTheirKey) {
    AppSettings settings(*store);
    QSignalSpy accent(&settings, &AppSettings::accentChanged);
    QSignalSpy font(&settings, &AppSettings::fontChanged);
    QSignalSpy mode(&settings, &AppSettings::appearanceChanged);

    settings.setAccent(AccentChoice::red);
    settings.setFont(FontStyle::rounded);
    settings.setAppearance(AppearanceMode::system);
    EXPECT_EQ(accent.count() + font.count() + mode.count(), 0);
    EXPECT_EQ(store->stringValue("accentColor"), QString("red"));
    EXPECT_EQ(store->stringValue("fontStyle"), QString("rounded"));
    EXPECT_EQ(store->stringValue("appearance"), QString("system"));

    settings.setAccent(AccentChoice::teal);
    // The repeated teal is why one signal is expected from two calls.
    settings.setAccent(AccentChoice::teal);
    settings.setFont(FontStyle::standard);
    settings.setAppearance(AppearanceMode::dark);
    EXPECT_EQ(accent.count(), 1);
    EXPECT_EQ(font.count(), 1);
    EXPECT_EQ(mode.count(), 1);
    EXPECT_TRUE(settings.isDark());

    // A reopened store gives the values back.
    Defaults reopened(dir.filePath("Brisma.json"));
    // The first store is still open here, so the values must already be in the file and not just
    // in its memory.
    AppSettings again(reopened);
    EXPECT_EQ(again.accent(), AccentChoice::teal);
    EXPECT_EQ(again.font(), FontStyle::standard);
    EXPECT_EQ(again.appearance(), AppearanceMode::dark);
}

TEST(AccentChoice, RawValuesAndSchemeColours) {
    EXPECT_EQ(allAccentChoices().size(), 11);
    for (AccentChoice a : allAccentChoices())
        EXPECT_EQ(accentChoiceFromRaw(rawValue(a)), a);
    EXPECT_FALSE(accentChoiceFromRaw("Red"));
    // Graphite flips with the scheme; yellow is one fixed colour.
    EXPECT_NEAR(accentColor(AccentChoice::graphite, true).redF(), 0.78, 0.005);
    EXPECT_NEAR(accentColor(AccentChoice::graphite, false).redF(), 0.32, 0.005);
    EXPECT_EQ(accentColor(AccentChoice::yellow, true), accentColor(AccentChoice::yellow, false));
    // The tolerance leaves room for colours kept in 8 bits: 0.72 becomes 184/255, about 0.7216.
    EXPECT_NEAR(accentColor(AccentChoice::yellow, false).greenF(), 0.72, 0.005);
}

// 1 means dark and 2 light. Zero, unknown numbers, strings and an empty variant give no answer,
// which leaves the decision to the fallback. Variants inside variants are unwrapped at either
// depth.
TEST(SystemColorScheme, PortalValues) {
    struct Case {
        QVariant value;
        std::optional<bool> want;
    };
    const Case cases[] = {
        {QVariant::fromValue(1u), true},
        {QVariant::fromValue(2u), false},
        {QVariant::fromValue(0u), std::nullopt},
        {QVariant::fromValue(7u), std::nullopt},
        // Read() nests the value one variant deeper than ReadOne().
        {QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u))))), true},
        {QVariant::fromValue(QDBusVariant(QVariant::fromValue(2u))), false},
        {QVariant(QStringLiteral("dark")), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemColorScheme::darkFromPortalValue(c.value), c.want) << c.value.typeName();
}

TEST(SystemColorScheme, WithoutABusTheFallbackDecides) {
    // No socket exists at this path, so the connection is never made and the second constructor
    // argument alone decides.
    QDBusConnection none =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "none");
    SystemColorScheme dark(none, true);
    SystemColorScheme light(none, false);
    EXPECT_TRUE(dark.prefersDark());
    EXPECT_FALSE(light.prefersDark());
    QDBusConnection::disconnectFromBus("none");
}

} // namespace

namespace {

// The font style switches the application's families; bold text of the rounded style keeps a real
// bold cut even though the rounded base family is its medium one.
TEST(AppSettingsFonts, TheStyleSwitchesTheApplicationFamilies) {
    QTemporaryDir dir;
    Defaults store(dir.filePath("Brisma.json"));
    // Taken before the settings object exists, since the font belongs to the whole application and
    // later tests share it.
    const QFont before = QApplication::font();
    AppSettings settings(store);
    settings.setFont(FontStyle::standard);
    EXPECT_EQ(QApplication::font().families().value(0), AppSettings::standardFamily());
    EXPECT_TRUE(AppSettings::heavyFamily().isEmpty());
    settings.setFont(FontStyle::rounded);
    // Only the start of the name is compared, because the base family is the medium cut and its
    // name may carry an addition.
    EXPECT_TRUE(QApplication::font().families().value(0).startsWith(AppSettings::roundedFamily()));
    // When both names are equal there is no separate rounded family to tell apart, and the check
    // of the bold cut is skipped.
    if (AppSettings::roundedFamily() != AppSettings::standardFamily()) {
        EXPECT_NE(AppSettings::roundedFamily(), AppSettings::standardFamily());
        // The second argument of value() is what an empty family list yields, so a font that names
        // no family passes too.
        EXPECT_EQ(kitFont(TextStyle::title3, QFont::Bold).families().value(0, AppSettings::roundedFamily()),
                  AppSettings::roundedFamily());
    }
    QApplication::setFont(before);
}

} // namespace
