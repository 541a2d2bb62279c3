// The shipped artwork as the build made it: the frame list and pictures, the photos and the fonts.

#include "Cadrion/model/BackgroundPresets.h"
#include "Cadrion/model/BezelInfo.h"
#include "Cadrion/model/Fonts.h"
#include "Cadrion/model/Resources.h"

#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>
#include <optional>

using brisma::BezelInfo;

namespace {

struct Island {
    int top, bottom, left, right; // rows t and b, columns where the walks stopped
};

// The island search of the device frame layer: down the middle column of the opening (or the given one),
// within its top 12 %.
std::optional<Island> findIsland(const QImage& image, const QRect& hole, int column = -1) {
    const int c = column >= 0 ? column : hole.x() + hole.width() / 2;
    const int r0 = hole.y() + 2, r1 = std::min(image.height(), int(hole.y() + 0.12 * hole.height()));
    auto island = [&](int x, int y) { return qAlpha(image.pixel(x, y)) > 200; };
    int t = -1, b = -1;
    for (int r = r0; r < r1; ++r) {
        if (t < 0) {
            if (island(c, r)) t = r;
        } else if (!island(c, r)) {
            b = r - 1;
            break;
        }
    }
    if (t < 0 || b < 0 || b <= t) return std::nullopt;
    const int m = (t + b) / 2;
    int left = c, right = c;
    while (left > hole.x() && island(left, m))
        --left;
    while (right < hole.x() + hole.width() && island(right, m))
        ++right;
    return Island{t, b, left, right};
}

QString framePath(const BezelInfo& b) {
    return BezelInfo::resourcePath(QFileInfo(b.file).completeBaseName(), QStringLiteral("png"));
}

} // namespace

TEST(GeneratedFrames, ListLoadsWhole) {
    QFile file(brisma::resourcePath(QStringLiteral("Bezels/bezels.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly))
        << "the build writes the frames into " << qPrintable(file.fileName());
    const QByteArray json = file.readAll();
    int rejected = -1;
    const auto catalogue = brisma::BezelCatalogue::fromJson(json, &rejected);
    EXPECT_EQ(rejected, 0);
    EXPECT_EQ(catalogue.entries().size(), QJsonDocument::fromJson(json).array().size());
    EXPECT_EQ(BezelInfo::all(), catalogue.entries());

    // Every model of the preferred order, in that order; every foldable colour with every screen variant.
    EXPECT_EQ(BezelInfo::models(), BezelInfo::preferredModels());
    const QSet<QString> variants = {"cover", "inner", "innerLandscape", "outerClosedLandscape", "outerOpen"};
    for (const QString& model : BezelInfo::models()) {
        const QStringList colours = BezelInfo::colors(model);
        EXPECT_GE(colours.size(), 3) << qPrintable(model);
        EXPECT_LE(colours.size(), 5) << qPrintable(model);
        for (const QString& colour : colours) {
            // Shown in the editor with their own swatch, never the grey of an unknown name.
            EXPECT_NE(brisma::deviceColorSwatch(colour), QColor(0x88, 0x88, 0x88)) << qPrintable(colour);
            if (model != "iPhone Duo") continue;
            QSet<QString> found;
            for (const BezelInfo& b : BezelInfo::all())
                if (b.model == model && b.color == colour && b.screen) found.insert(*b.screen);
            EXPECT_EQ(found, variants) << qPrintable(colour);
        }
    }
    // The rig cuts the open pictures at the middle: both must share one size.
    for (const QString& colour : BezelInfo::colors("iPhone Duo")) {
        const auto inner = BezelInfo::lookup("iPhone Duo", colour, QString("innerLandscape"));
        const auto outer = BezelInfo::lookup("iPhone Duo", colour, QString("outerOpen"));
        ASSERT_TRUE(inner && outer);
        EXPECT_EQ(inner->width, outer->width);
        EXPECT_EQ(inner->height, outer->height);
        EXPECT_GT(inner->width, inner->height);
        // The cover screen of the open back lies in its right half.
        EXPECT_GE(outer->hole[0], outer->width / 2);
    }
}

TEST(GeneratedFrames, PicturesMatchTheirEntries) {
    ASSERT_FALSE(BezelInfo::all().isEmpty());
    for (const BezelInfo& b : BezelInfo::all()) {
        SCOPED_TRACE(qPrintable(b.file));
        const QString path = framePath(b);
        ASSERT_FALSE(path.isEmpty());
        const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(b.width, b.height));
        const QRect hole(b.hole[0], b.hole[1], b.hole[2], b.hole[3]);
        ASSERT_TRUE(QRect(QPoint(0, 0), image.size()).contains(hole));

        // The open foldable's front camera sits in its fixed (right) half, off the crease, which folds: the
        // middle column finds nothing there, and the foldable's screens use the default island anyway.
        const bool offCrease = b.model == "iPhone Duo" && b.screen == QString("innerLandscape");
        const int seam = b.width / 2, column = offCrease ? (seam + hole.x() + hole.width()) / 2 : -1;
        if (offCrease) {
            EXPECT_FALSE(findIsland(image, hole)) << "a camera on the crease";
        }
        const auto island = findIsland(image, hole, column);
        ASSERT_TRUE(island) << "no camera island at the top of the opening";
        EXPECT_LT(island->bottom, hole.y() + 0.12 * hole.height());
        const int width = island->right - island->left - 1, height = island->bottom - island->top + 1;
        EXPECT_GE(width, height - 1); // a pill, or a round punch hole
        EXPECT_GE(height, 20);
        EXPECT_NEAR((island->left + island->right) / 2.0, offCrease ? column : hole.x() + hole.width() / 2.0,
                    2);
        if (offCrease) {
            EXPECT_GT(island->left, seam + 100);
        }

        // Inside the opening everything is clear but the island; around it the frame is opaque.
        const QRect islandBox(island->left - 2, island->top - 3, width + 6, height + 6);
        const QPainterPath opening = b.screenPath(1).translated(hole.topLeft());
        int opaqueInside = 0;
        for (int y = hole.top(); y <= hole.bottom(); y += 5)
            for (int x = hole.left(); x <= hole.right(); x += 5) {
                const QPointF c(x + 0.5, y + 0.5);
                const bool deepInside =
                    opening.contains(c + QPointF(-2, -2)) && opening.contains(c + QPointF(2, 2)) &&
                    opening.contains(c + QPointF(2, -2)) && opening.contains(c + QPointF(-2, 2));
                if (deepInside && !islandBox.contains(x, y) && qAlpha(image.pixel(x, y)) != 0) ++opaqueInside;
            }
        EXPECT_EQ(opaqueInside, 0);
        for (const QPoint p :
             {QPoint(hole.left() - 4, hole.center().y()), QPoint(hole.right() + 4, hole.center().y()),
              QPoint(hole.center().x(), hole.top() - 4), QPoint(hole.center().x(), hole.bottom() + 4)})
            EXPECT_EQ(qAlpha(image.pixel(p)), 255) << p.x() << "," << p.y();
        // The corners of the picture lie outside the rounded body.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);
    }
}

TEST(GeneratedPhotos, NinePhotosAtFullSize) {
    for (const brisma::PhotoPreset& photo : brisma::PhotoPreset::all()) {
        SCOPED_TRACE(qPrintable(photo.name));
        const QString path = brisma::PhotoPreset::imagePath(photo.name);
        ASSERT_FALSE(path.isEmpty());
        QImageReader reader(path);
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << qPrintable(reader.errorString());
        EXPECT_GE(std::max(image.width(), image.height()), 2400);
        // A photograph, not a flat fill: its pixels vary.
        const QImage small = image.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QSet<QRgb> colours;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                colours.insert(small.pixel(x, y));
        EXPECT_GT(colours.size(), 40);
    }
}

TEST(GeneratedFonts, StandardAndRoundedFamiliesLoad) {
    const brisma::FontFamilies& families = brisma::registerFonts();
    EXPECT_EQ(families.standard, QString("Inter"));
    EXPECT_EQ(families.rounded, QString("Quicksand"));
    const QFontInfo semibold(brisma::standardFont(40, QFont::DemiBold));
    EXPECT_EQ(semibold.family(), QString("Inter"));
    EXPECT_EQ(semibold.weight(), int(QFont::DemiBold));
    // The rounded family has no semibold cut; its bold stands in.
    const QFontInfo rounded(brisma::roundedFont(40, QFont::DemiBold));
    EXPECT_EQ(rounded.family(), QString("Quicksand"));
    EXPECT_GE(rounded.weight(), int(QFont::Medium));
}
