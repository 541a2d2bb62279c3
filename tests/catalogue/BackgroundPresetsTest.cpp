/*
 * Checks the background tables, how a background string becomes a style or a photo, where photo
 * files are found, and how styles are painted. BackgroundStyle::resolve answers each string tried
 * here with some style, while PhotoPreset::preset can come back empty. Painted images are compared
 * pixel by pixel with computed colours. The table checks use fixed positions, so inserting or
 * reordering presets means updating them.
 */
#include "Cadrion/model/BackgroundPresets.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using brisma::BackgroundStyle;
using brisma::PhotoPreset;

namespace {
QColor pixel(const QImage& image, int x, int y) {
    return image.pixelColor(x, y).toRgb();
}
// Sum of the channel differences, from 0 to 765, with alpha left out; a limit of 3 allows one step
// in each channel.
int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}
} // namespace

TEST(BackgroundPresets, Tables) {
    const auto& presets = BackgroundStyle::presets();
    // Stops the test on a wrong size, because the indexed reads below would run past the end of a
    // shorter list.
    ASSERT_EQ(presets.size(), 20);
    EXPECT_EQ(presets.first().id, QString("light-wave"));
    EXPECT_EQ(presets.first().blobs.size(), 3);
    // Centre x, centre y, colour and radius; the numbers are fractions of the picture, not pixels.
    EXPECT_EQ(presets.first().blobs[1], (BackgroundStyle::Blob{0.95, 0.35, "#7FB6F2", 0.5}));
    EXPECT_EQ(presets[17].id, QString("noir"));
    EXPECT_EQ(presets[17].blobs[0].y, -0.05);
    EXPECT_EQ(presets.last().name, QString("Smoke"));

    const auto& solids = BackgroundStyle::solids();
    ASSERT_EQ(solids.size(), 8);
    EXPECT_EQ(solids[2], (BackgroundStyle{"solid:#1C1C1E", "#1C1C1E", "#1C1C1E", {}}));

    ASSERT_EQ(PhotoPreset::all().size(), 9);
    EXPECT_EQ(PhotoPreset::all()[4].id(), QString("preset:snow"));
    EXPECT_EQ(PhotoPreset::all()[8].title, QString("Unity"));

    // The pool: every photo once, ten gradients, and nothing in it falls back.
    const QStringList& pool = brisma::randomBackgrounds();
    ASSERT_EQ(pool.size(), 19);
    EXPECT_EQ(QSet<QString>(pool.begin(), pool.end()).size(), 19);
    EXPECT_EQ(pool.first(), QString("preset:monterey"));
    EXPECT_EQ(pool.last(), QString("peach"));
    int photos = 0;
    for (const QString& s : pool) {
        // Photos must be skipped here: resolve handles styles only and answers a photo id with
        // light-wave.
        if (PhotoPreset::preset(s)) {
            ++photos;
            continue;
        }
        EXPECT_EQ(BackgroundStyle::resolve(s).id, s) << qPrintable(s);
    }
    EXPECT_EQ(photos, 9);
    EXPECT_FALSE(pool.contains("mint"));

    EXPECT_EQ(qHash(presets[3]), qHash(BackgroundStyle(presets[3])));
}

TEST(BackgroundPresets, Resolve) {
    struct Case {
        QString background;
        QString id;
    };
    // Ids match exactly, so a trailing space or a capital falls back to the first preset. Text
    // after "solid:" is not checked: even an empty or meaningless one keeps its id.
    const Case cases[] = {
        {"coral", "coral"},
        {"coral ", "light-wave"},
        {"Coral", "light-wave"},
        {"", "light-wave"},
        {"preset:sage", "light-wave"},
        {"image:background-1234.jpg", "light-wave"},
        {"solid:#1C1C1E", "solid:#1C1C1E"},
        {"solid:", "solid:"},
        {"solid:nonsense", "solid:nonsense"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(BackgroundStyle::resolve(k.background).id, k.id) << qPrintable(k.background);
    const BackgroundStyle solid = BackgroundStyle::resolve("solid:#1C1C1E");
    EXPECT_EQ(solid.name, QString("#1C1C1E"));
    EXPECT_EQ(solid.base, QString("#1C1C1E"));
    EXPECT_TRUE(solid.blobs.isEmpty());

    EXPECT_EQ(PhotoPreset::preset("preset:sage")->title, QString("Sage"));
    EXPECT_FALSE(PhotoPreset::preset("preset:Sage"));
    EXPECT_FALSE(PhotoPreset::preset("sage"));
    EXPECT_FALSE(PhotoPreset::preset("preset:nowhere"));
}

TEST(BackgroundPresets, PhotoFilesAreFoundAtTheTopLevelThenInBackgrounds) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("Backgrounds"));
    // The files stay empty, as the lookup goes by name. ASSERT_TRUE returns from the enclosing
    // function, so the lambda must return void.
    auto touch = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    touch(dir.filePath("Backgrounds/bg-snow.jpg"));
    EXPECT_EQ(PhotoPreset::imagePath(dir.path(), "snow"), dir.filePath("Backgrounds/bg-snow.jpg"));
    touch(dir.filePath("bg-snow.jpg"));
    // Both copies exist now, so this shows which place wins; the check above had to run before the
    // second file was made.
    EXPECT_EQ(PhotoPreset::imagePath(dir.path(), "snow"), dir.filePath("bg-snow.jpg"));
    EXPECT_TRUE(PhotoPreset::imagePath(dir.path(), "desert").isEmpty());
    EXPECT_TRUE(PhotoPreset::imagePath(dir.path(), "../Backgrounds/bg-snow").isEmpty());
}

TEST(BackgroundPresets, DrawnStyles) {
    // A plain colour is one flat fill at any size.
    for (QSize size : {QSize(1, 1), QSize(37, 5), QSize(400, 300)}) {
        const QImage image = BackgroundStyle::resolve("solid:#FF6633").image(size);
        ASSERT_EQ(image.size(), size);
        EXPECT_FALSE(image.hasAlphaChannel());
        for (int y = 0; y < size.height(); y += 2)
            for (int x = 0; x < size.width(); x += 3)
                ASSERT_EQ(pixel(image, x, y), QColor(0xFF, 0x66, 0x33));
    }

    // One blob: its own colour at the centre, 55 % of it at 0.45 of the reach, the base beyond 1.4 radii.
    BackgroundStyle one{"t", "t", "#000000", {{0.5, 0.5, "#FFFFFF", 0.25}}};
    const QImage image = one.image(QSize(400, 200)); // reach = 400 × 0.25 × 1.4 = 140
    EXPECT_LE(distance(pixel(image, 200, 100), QColor(255, 255, 255)), 3);
    EXPECT_NEAR(pixel(image, 200 + 63, 100).red(), 0.55 * 255, 3); // 0.45 × 140
    EXPECT_EQ(pixel(image, 200 + 141, 100), QColor(0, 0, 0));
    EXPECT_EQ(pixel(image, 0, 0), QColor(0, 0, 0));
    // Symmetric about the centre.
    EXPECT_LE(distance(pixel(image, 150, 60), pixel(image, 249, 139)), 1);

    // Blob centres outside the picture still tint its edge: noir's grey lies above the top.
    const QImage noir = BackgroundStyle::resolve("noir").image(QSize(300, 600));
    // With y = -0.05 the first blob's centre is 30 pixels above a 600-pixel picture, so red must
    // drop from the top row to the middle.
    EXPECT_GT(pixel(noir, 150, 0).red(), pixel(noir, 150, 300).red() + 20);
    const QImage studio = BackgroundStyle::resolve("studio").image(QSize(300, 600));
    EXPECT_LT(pixel(studio, 150, 599).red(), 0xED);
}
