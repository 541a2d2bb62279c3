/*
 * Checks the icon set from its raw strings to finished pictures. A raw value leads to an icon and
 * its artwork, renderIcon draws that in a colour, and menuImage keeps its results in a shared
 * cache keyed by icon, size and tint. The tests judge the drawings by reading single pixels.
 */
#include "Cadrion/kit/AppIcon.h"

#include "Cadrion/kit/Icon.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace brisma;

namespace {

// Counts pixels more than half opaque, so the faint edges left by smoothing do not pass for
// artwork.
int opaquePixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 128;
    return n;
}

TEST(AppIcon, EveryRawValueRoundTripsAndHasArtwork) {
    const QList<AppIcon> all = allAppIcons();
    // A new icon has to raise this number.
    ASSERT_EQ(all.size(), 51);
    QSet<QString> seen;
    for (AppIcon icon : all) {
        const QString raw = rawValue(icon);
        EXPECT_FALSE(seen.contains(raw)) << raw.toStdString();
        seen.insert(raw);
        EXPECT_EQ(appIconFromRaw(raw), icon) << raw.toStdString();
        const QImage img = renderIcon(icon, 24, Qt::black);
        ASSERT_EQ(img.size(), QSize(24, 24)) << raw.toStdString();
        EXPECT_GT(opaquePixels(img), 10) << raw.toStdString();
    }
}

// Lookup goes by the exact raw string and not by the case name: "upload" finds share, while
// "share" finds nothing.
TEST(AppIcon, CaseNamesAndOtherLettersAreNoRawValues) {
    EXPECT_EQ(appIconFromRaw("upload"), AppIcon::share);
    EXPECT_EQ(appIconFromRaw("zoom_in"), AppIcon::zoom);
    for (const char* raw : {"share", "Upload", "delete", "ic_upload", "", "refresh"})
        EXPECT_FALSE(appIconFromRaw(raw)) << raw;
    EXPECT_EQ(assetPath(AppIcon::zoom), ":/icons/ic_zoom_in.svg");
}

TEST(AppIcon, DrawsInTheGivenColour) {
    const QImage img = renderIcon(AppIcon::stop, 20, QColor(0, 200, 0));
    bool found = false;
    // Stops at the first fully opaque pixel. Half-transparent edge pixels are passed over, as
    // their colour may be rounded.
    for (int y = 0; y < img.height() && !found; ++y)
        for (int x = 0; x < img.width() && !found; ++x)
            if (qAlpha(img.pixel(x, y)) == 255) {
                found = true;
                EXPECT_EQ(QColor(img.pixel(x, y)), QColor(0, 200, 0));
            }
    EXPECT_TRUE(found);
}

TEST(AppIcon, MenuImagesAreCachedByIconSizeAndTint) {
    // The size is written with one decimal, so 17 and 17.5 get keys of the same form.
    EXPECT_EQ(menuImageCacheKey(AppIcon::share, 17, false), "upload|17.0|false");
    EXPECT_EQ(menuImageCacheKey(AppIcon::share, 17.5, true), "upload|17.5|true");
    EXPECT_EQ(menuImageCacheKey(AppIcon::zoom, 20, false), "zoom_in|20.0|false");

    const MenuImage first = menuImage(AppIcon::share, false);
    const MenuImage second = menuImage(AppIcon::share, false);
    EXPECT_TRUE(first.isTemplate);
    EXPECT_EQ(first.image.cacheKey(), second.image.cacheKey()); // the same bitmap, not a new render
    EXPECT_TRUE(menuImageCache().contains("upload|17.0|false"));

    const MenuImage tinted = menuImage(AppIcon::share, true);
    EXPECT_FALSE(tinted.isTemplate);
    EXPECT_NE(tinted.image.cacheKey(), first.image.cacheKey());
    EXPECT_TRUE(menuImageCache().contains("upload|17.0|true"));
    EXPECT_EQ(tinted.image.deviceIndependentSize(), QSizeF(17, 17));
    // The tinted one is grey, the template black.
    for (int y = 0; y < tinted.image.height(); ++y)
        for (int x = 0; x < tinted.image.width(); ++x)
            if (qAlpha(tinted.image.pixel(x, y)) == 255) {
                EXPECT_EQ(QColor(tinted.image.pixel(x, y)), QColor(0x8E, 0x8E, 0x93));
                // Both images have the same size, so a spot that is opaque in one is looked up at
                // the same place in the other.
                EXPECT_EQ(QColor(first.image.pixel(x, y)), QColor(Qt::black));
                return;
            }
    ADD_FAILURE() << "no opaque pixel in the menu image";
}

TEST(Icon, TakesASquareOfItsSize) {
    Icon icon(AppIcon::zoom, 14);
    EXPECT_EQ(icon.sizeHint(), QSize(14, 14));
    EXPECT_EQ(icon.icon(), AppIcon::zoom);
}

} // namespace
