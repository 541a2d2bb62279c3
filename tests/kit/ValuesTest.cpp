/*
 * Checks small value helpers: version text, settings pane names, web addresses, swatch images and
 * spring curves. Two of them keep state between calls. SwatchCache remembers images by id, and
 * Motion has a reduce-motion switch that its test sets before use and turns off again at the end.
 */
#include "Cadrion/kit/AppVersion.h"
#include "Cadrion/kit/MacSettingsPane.h"
#include "Cadrion/kit/Motion.h"
#include "Cadrion/kit/SwatchCache.h"
#include "Cadrion/kit/WebLink.h"

#include <gtest/gtest.h>

using namespace brisma;

namespace {

TEST(AppVersionText, ShortVersionAndBuild) {
    struct Case {
        QVariant shortVersion, build;
        QString want;
    };
    // A missing short version falls back to 1.0 and still takes the build, so "45" alone gives
    // "1.0 (45)". The brackets are left out when the build is empty or missing.
    const Case cases[] = {
        {QString("2.1"), QString("45"), "2.1 (45)"},
        {QString("2.1"), QString(""), "2.1"},
        {QString("2.1"), QVariant(), "2.1"},
        {QVariant(), QVariant(), "1.0"},
        {QVariant(), QString("45"), "1.0 (45)"},
        {QVariant(2.1), QVariant(45), "1.0"}, // values that are not text count as missing
    };
    for (const Case& c : cases)
        EXPECT_EQ(appVersionText(c.shortVersion, c.build), c.want) << c.want.toStdString();
}

TEST(MacSettingsPane, TitlesAreTheRawValues) {
    EXPECT_EQ(allMacSettingsPanes().size(), 3);
    EXPECT_EQ(rawValue(MacSettingsPane::appearance), "Appearance");
    EXPECT_EQ(macSettingsPaneFromRaw("About"), MacSettingsPane::about);
    // The lookup needs the exact raw value; the enumerator's own lower-case spelling does not
    // match.
    EXPECT_FALSE(macSettingsPaneFromRaw("general"));
    EXPECT_EQ(icon(MacSettingsPane::general), AppIcon::settings);
}

TEST(WebLink, PagesKeepTheirTrailingSlash) {
    EXPECT_EQ(WebLink::site(), QUrl("https://" + WebLink::host() + "/"));
    EXPECT_EQ(WebLink::support().path(), "/support/");
    EXPECT_EQ(WebLink::terms().path(), "/terms/");
    EXPECT_EQ(WebLink::privacy().path(), "/privacy/");
    EXPECT_EQ(WebLink::releaseNotes().path(), "/release-notes/");
    EXPECT_EQ(WebLink::support(), WebLink::support());
    EXPECT_EQ(WebLink::support().scheme(), "https");
    EXPECT_TRUE(WebLink::support().query().isEmpty());
    EXPECT_TRUE(WebLink::support().fragment().isEmpty());
}

TEST(WebLink, OnlyPlainHostNamesAreAccepted) {
    for (const char* good : {"brisma.app", "www.example.org", "localhost", "a-b.c9.io"})
        EXPECT_TRUE(WebLink::isValidHost(good)) << good;
    for (const char* bad : {"", "evil.com/path", "user@evil.com", "evil.com:8443", "https://x.org", "-x.org",
                            "x..org", "x.org?q=1", "x.org#f", "ex ample.org"})
        EXPECT_FALSE(WebLink::isValidHost(bad)) << bad;
    EXPECT_EQ(WebLink::page("example.org", "/terms/").toString(), "https://example.org/terms/");

    EXPECT_EQ(WebLink::checkHost(std::nullopt).host, WebLink::kDefaultHost);
    EXPECT_EQ(WebLink::checkHost(QString("Example.ORG")).host, "example.org");
    // A refused host gives the default one together with an error quoting the input, so a caller
    // can carry on and still report it.
    const WebLink::HostCheck refused = WebLink::checkHost(QString("evil.example/phish?x="));
    EXPECT_EQ(refused.host, WebLink::kDefaultHost);
    ASSERT_TRUE(refused.error);
    EXPECT_TRUE(refused.error->contains("evil.example/phish?x="));
}

TEST(SwatchCache, DrawsOncePerPresetId) {
    int draws = 0;
    // The first drawing is red and later ones blue, so the colour tells which drawing an image
    // came from.
    auto draw = [&](QSize s) {
        ++draws;
        QImage img(s, QImage::Format_RGB32);
        img.fill(draws == 1 ? Qt::red : Qt::blue);
        return img;
    };
    const QImage a = SwatchCache::swatchImage("test-dawn", draw);
    const QImage b = SwatchCache::swatchImage("test-dawn", draw);
    EXPECT_EQ(draws, 1);
    // Equal cache keys mean that both images share the same pixel data, not just the same look.
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    EXPECT_EQ(a.size(), QSize(112, 112));
    EXPECT_EQ(QColor(b.pixel(0, 0)), QColor(Qt::red));
}

TEST(Motion, SpringsSettleOnTheirTargets) {
    Motion::setReduceMotion(false);
    for (Motion::Spring s : {Motion::Spring::smooth, Motion::Spring::bouncy}) {
        const QEasingCurve c = Motion::curve(s);
        // The ends must be exact, or an animation would start or stop beside its target.
        EXPECT_DOUBLE_EQ(c.valueForProgress(0), 0.0);
        EXPECT_DOUBLE_EQ(c.valueForProgress(1), 1.0);
    }
    // The smooth spring never passes its target; the bouncy one overshoots a little.
    double smoothMax = 0, bouncyMax = 0;
    // About 200 samples, from 0 up to just below 1, to find the highest point of each spring.
    for (double t = 0; t < 1.0; t += 0.005) {
        smoothMax = std::max(smoothMax, Motion::springValue(Motion::Spring::smooth, t));
        bouncyMax = std::max(bouncyMax, Motion::springValue(Motion::Spring::bouncy, t));
    }
    EXPECT_LE(smoothMax, 1.0);
    EXPECT_GT(bouncyMax, 1.0);
    EXPECT_LT(bouncyMax, 1.02);
    Motion::setReduceMotion(true);
    // With reduced motion even the bouncy spring becomes a plain ease-out, which has no overshoot.
    EXPECT_EQ(Motion::curve(Motion::Spring::bouncy).type(), QEasingCurve::OutCubic);
    EXPECT_LT(Motion::durationMs(Motion::Spring::bouncy), 200);
    // The switch is shared by the whole process, so it must not stay on for later tests.
    Motion::setReduceMotion(false);
}

} // namespace
