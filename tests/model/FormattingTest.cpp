/*
 * Checks the helpers that turn values into text and back, along with the easing curves, canvas
 * sizes and enumeration names. Most tests run a table of inputs against exact results, with the
 * edge cases in the same table: empty text, overflow, negative times, NaN and infinity. Speed
 * labels depend on the application's default locale, whereas the pattern cache key must not, so
 * these two tests change that locale and restore it through a guard.
 */
#include "Cadrion/model/Formatting.h"

#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/model/Enumerations.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace brisma;

namespace {

// Restores the default locale when a test changed it.
struct LocaleGuard {
    // A default-constructed QLocale copies the current default, so the guard has to be created
    // before setDefault is called. The destructor then restores it on every way out of the test.
    QLocale saved;
    ~LocaleGuard() { QLocale::setDefault(saved); }
};

} // namespace

TEST(Formatting, ColourStrings) {
    struct Case {
        const char* text;
        int r, g, b;
    };
    // The digits are read as one number and its low 24 bits are used. "#FFF" is therefore
    // 0x000FFF, giving 0, 15, 255 and not white, and the leading 80 of "#80FF6633" is dropped.
    // Reading stops at the first character that is no hex digit, so "FF6633zz" works while a
    // second # leaves nothing to read. Too many digits give white, and text without a number gives
    // black.
    const Case cases[] = {
        {"#FF6633", 255, 102, 51},
        {" \t#1C1C1E  ", 28, 28, 30},
        {"#ff6633", 255, 102, 51},
        {"#FFF", 0, 15, 255},
        {"", 0, 0, 0},
        {"#", 0, 0, 0},
        {"none", 0, 0, 0},
        {"#80FF6633", 255, 102, 51},
        {"0x1C1C1E", 28, 28, 30},
        {"FF6633zz", 255, 102, 51},
        {"##FF6633", 0, 0, 0},
        {"#FFFFFFFFFFFFFFFFFFFF", 255, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QColor color = colorFromHex(QString::fromLatin1(c.text));
        EXPECT_EQ(color.red(), c.r);
        EXPECT_EQ(color.green(), c.g);
        EXPECT_EQ(color.blue(), c.b);
        // The colour is opaque even when the text has eight digits.
        EXPECT_EQ(color.alpha(), 255);
    }
    EXPECT_EQ(hexString(colorFromHex("#ff6633")), "#FF6633");
    // Channels outside 0 to 1 are clamped: 1.02 becomes FF and -0.1 becomes 00. The middle value
    // 0.5 * 255 = 127.5 rounds up to 128, which is 80 in hex.
    EXPECT_EQ(hexString(QColor::fromRgbF(1.02f, -0.1f, 0.5f)), "#FF0080");
    EXPECT_EQ(hexString(QColor::fromRgbF(0.5f, 0.2f, 1.0f).toExtendedRgb()), "#8033FF");
    EXPECT_EQ(hexString(QColor()), "#000000");
}

TEST(Formatting, ClockTexts) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Seconds are cut, not rounded, so 59.9 stays at 0:59. Minutes run on past an hour: 3725 = 62
    // * 60 + 5. Negative and non-finite times show as zero.
    const std::pair<double, const char*> clock[] = {
        {0, "0:00"},  {59.9, "0:59"}, {60, "1:00"},  {3725, "62:05"},
        {-3, "0:00"}, {nan, "0:00"},  {inf, "0:00"},
    };
    for (const auto& [t, text] : clock)
        EXPECT_EQ(clockText(t), text) << t;
    // Tenths are cut as well. Rounding 59.99 would give 60.0 seconds, which must not appear.
    const std::pair<double, const char*> tenths[] = {
        {0.05, "0:00.0"}, {12.34, "0:12.3"}, {65.47, "1:05.4"}, {59.99, "0:59.9"}, {-1, "0:00.0"},
    };
    for (const auto& [t, text] : tenths)
        EXPECT_EQ(clockTextWithTenths(t), text) << t;
}

TEST(Formatting, SpeedLabels) {
    LocaleGuard guard;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // At most two decimals are shown and trailing zeros are left out, so 0.333 gives 0.33 and 2
    // gives no decimals.
    const std::pair<double, const char*> cases[] = {
        {1, "1×"}, {2, "2×"}, {0.75, "0.75×"}, {1.5, "1.5×"}, {0.333, "0.33×"}, {0.5, "0.5×"}, {16, "16×"},
    };
    for (const auto& [s, text] : cases)
        EXPECT_EQ(speedLabel(s), QString::fromUtf8(text)) << s;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(speedLabel(0.5), QString::fromUtf8("0,5×"));
    EXPECT_EQ(speedLabel(2), QString::fromUtf8("2×"));
}

TEST(Formatting, Easing) {
    for (ZoomStyle style : allCases<ZoomStyle>()) {
        SCOPED_TRACE(rawValue(style).toStdString());
        // NaN counts as the start of the movement, so no style passes it on to the caller.
        for (double p : {-1.0, 0.0, std::numeric_limits<double>::quiet_NaN()})
            EXPECT_EQ(ease(style, p), 0.0);
        // The end is exactly 1 for every style. Bouncy needs this to be a case of its own, since
        // its curve still gives about 1.0015 at 0.999.
        for (double p : {1.0, 1.5})
            EXPECT_EQ(ease(style, p), 1.0);
    }
    struct Case {
        ZoomStyle style;
        double p, eased, tolerance;
    };
    // Smooth mirrors around the middle: 4 * 0.25³ = 0.0625 at a quarter and 1 - 0.0625 = 0.9375 at
    // three quarters. Bouncy passes 1 early, dips to about 0.983 and rises above 1 again, so code
    // that uses the result must accept values over 1.
    const Case cases[] = {
        {ZoomStyle::Smooth, 0.5, 0.5, 1e-12},     {ZoomStyle::Smooth, 0.25, 0.0625, 1e-12},
        {ZoomStyle::Smooth, 0.75, 0.9375, 1e-12}, {ZoomStyle::Quick, 0.5, 0.9375, 1e-12},
        {ZoomStyle::Linear, 0.3, 0.3, 0},         {ZoomStyle::Bouncy, 0.25, 1.142, 5e-4},
        {ZoomStyle::Bouncy, 0.5, 0.9985, 5e-4},   {ZoomStyle::Bouncy, 0.27, 1.145, 5e-4},
        {ZoomStyle::Bouncy, 0.6, 0.983, 5e-4},    {ZoomStyle::Bouncy, 0.999, 1.0015, 5e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        EXPECT_NEAR(ease(c.style, c.p), c.eased, c.tolerance);
    }
}

TEST(Formatting, CanvasSizes) {
    struct Row {
        double longSide;
        QSize story, portrait, square, wide;
    };
    // Both sides come out as even numbers. With a long side of 900 the short one is 900 * 9 / 16 =
    // 506.25, which gives 506. With 1279 it is about 719.4, which gives 720, and the long side
    // itself becomes 1280.
    const Row rows[] = {
        {3840, {2160, 3840}, {3072, 3840}, {3840, 3840}, {3840, 2160}},
        {1920, {1080, 1920}, {1536, 1920}, {1920, 1920}, {1920, 1080}},
        {1280, {720, 1280}, {1024, 1280}, {1280, 1280}, {1280, 720}},
        {900, {506, 900}, {720, 900}, {900, 900}, {900, 506}},
        {1279, {720, 1280}, {1024, 1280}, {1280, 1280}, {1280, 720}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.longSide);
        EXPECT_EQ(size(CanvasAspect::Story, r.longSide), r.story);
        EXPECT_EQ(size(CanvasAspect::Portrait, r.longSide), r.portrait);
        EXPECT_EQ(size(CanvasAspect::Square, r.longSide), r.square);
        EXPECT_EQ(size(CanvasAspect::Wide, r.longSide), r.wide);
    }
}

TEST(Formatting, EnumerationsAndPatterns) {
    // The stored name of Stripes is "lines"; its name in the code is not accepted. Lookup is
    // exact, so another case or a leading blank finds nothing.
    EXPECT_EQ(fromRaw<BackgroundPattern>(u"lines"), BackgroundPattern::Stripes);
    EXPECT_EQ(rawValue(BackgroundPattern::Stripes), "lines");
    EXPECT_FALSE(fromRaw<BackgroundPattern>(u"stripes"));
    EXPECT_FALSE(fromRaw<BackgroundPattern>(u"Grid"));
    EXPECT_FALSE(fromRaw<ZoomStyle>(u"Smooth"));
    EXPECT_FALSE(fromRaw<CanvasAspect>(u" 1:1"));
    EXPECT_EQ(fromRaw<DuoStyle>(u"3d"), DuoStyle::ThreeD);
    // Every raw value names its own case back.
    auto roundTrip = [](auto cases) {
        // Fails if two cases share a raw value, because the lookup can return only one of them.
        for (auto value : cases)
            EXPECT_EQ(fromRaw<decltype(value)>(rawValue(value)), value);
    };
    roundTrip(allCases<CanvasAspect>());
    roundTrip(allCases<ZoomStyle>());
    roundTrip(allCases<BackgroundPattern>());
    roundTrip(allCases<DuoStyle>());
    roundTrip(allCases<DuoScreen>());
    roundTrip(allCases<DuoPose>());
    EXPECT_EQ(allCases<DuoPose>().size(), 8u);
    EXPECT_EQ(allCases<BackgroundPattern>().front(), BackgroundPattern::None);

    struct Uses {
        BackgroundPattern pattern;
        bool size, spacing, thickness;
    };
    // Each row says which of the three settings have an effect on the pattern. None uses no
    // setting, and Grain uses size alone.
    const Uses uses[] = {
        {BackgroundPattern::None, false, false, false},     {BackgroundPattern::Grid, false, true, true},
        {BackgroundPattern::CuttingMat, false, true, true}, {BackgroundPattern::Dots, true, true, false},
        {BackgroundPattern::Crosses, true, true, true},     {BackgroundPattern::XMarks, true, true, true},
        {BackgroundPattern::Stripes, false, true, true},    {BackgroundPattern::Grain, true, false, false},
    };
    for (const Uses& u : uses) {
        SCOPED_TRACE(rawValue(u.pattern).toStdString());
        EXPECT_EQ(usesSize(u.pattern), u.size);
        EXPECT_EQ(usesSpacing(u.pattern), u.spacing);
        EXPECT_EQ(usesThickness(u.pattern), u.thickness);
    }

    LocaleGuard guard;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // the key never uses a comma
    // An absent colour is written as "auto". Each number has a fixed count of decimals, from two
    // for opacity and thickness down to none for rotation.
    EXPECT_EQ(PatternSettings{}.cacheKey(), "auto|0.16|10.0|44.0|1.50|0");
    EXPECT_EQ((PatternSettings{QStringLiteral("#FFFFFF"), 0.5, 12, 40, 2, 45}).cacheKey(),
              "#FFFFFF|0.50|12.0|40.0|2.00|45");
    // Differences smaller than the printed decimals do not count: 0.161, 10.04 and 0.2 print as
    // 0.16, 10.0 and 0, so both settings share one key.
    EXPECT_EQ((PatternSettings{{}, 0.161, 10.04, 44, 1.5, 0.2}).cacheKey(), PatternSettings{}.cacheKey());
}
