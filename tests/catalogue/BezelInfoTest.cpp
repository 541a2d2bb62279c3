/*
 * Checks how a list of device frames is decoded from JSON, found on disk and searched, and how a
 * frame's screen opening becomes a path. One fixture list feeds the lookup and ordering tests; its
 * entry order matters, because fallbacks take the first match. Decoding fails in two ways: a
 * missing key or wrong type empties the list, while an entry with unusable measurements is dropped
 * alone. The path tests fill a BezelInfo by hand and need no catalogue.
 */
#include "Cadrion/model/BezelInfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using brisma::BezelCatalogue;
using brisma::BezelInfo;

namespace {

// The foldable listed first on purpose: the model list must still put it after the preferred iPhones.
const char* kFixture = R"([
  {"file": "duo-black-cover.png", "model": "iPhone Duo", "color": "Black", "width": 1000, "height": 1400,
   "hole": [40, 40, 920, 1320], "radius": 90, "screen": "inner"},
  {"file": "duo-black-cover2.png", "model": "iPhone Duo", "color": "Black", "width": 1000, "height": 1400,
   "hole": [40, 40, 920, 1320], "radius": 90, "screen": "cover"},
  {"file": "duo-white-cover.png", "model": "iPhone Duo", "color": "White", "width": 1000, "height": 1400,
   "hole": [40, 40, 920, 1320], "radius": 90, "screen": "cover", "radii": null},
  {"file": "pro-orange.png", "model": "iPhone 17 Pro", "color": "Cosmic Orange", "width": 1350,
   "height": 2760, "hole": [72, 69, 1206, 2622], "radius": 133, "extra": "ignored"},
  {"file": "pro-blue.png", "model": "iPhone 17 Pro", "color": "Deep Blue", "width": 1350, "height": 2760,
   "hole": [72, 69, 1206, 2622], "radius": 133, "screen": "cover"},
  {"file": "zeta.png", "model": "Zeta Phone", "color": "Black", "width": 100, "height": 200,
   "hole": [1, 2, 98, 196], "radius": 10, "radii": [10, 11, 12, 13]},
  {"file": "alpha.png", "model": "Alpha Phone", "color": "Black", "width": 100, "height": 200,
   "hole": [1, 2, 98, 196], "radius": 10},
  {"file": "air.png", "model": "iPhone Air", "color": "Sky Blue", "width": 1300, "height": 2800,
   "hole": [60, 60, 1180, 2680], "radius": 150}
])";

// The count of 8 shows that the unknown key and the null radii cost no entry. ASSERT macros return
// without a value, so they cannot be used in this function.
BezelCatalogue fixture() {
    const BezelCatalogue c = BezelCatalogue::fromJson(kFixture);
    EXPECT_EQ(c.entries().size(), 8);
    return c;
}

} // namespace

TEST(BezelCatalogue, LookupFallbacks) {
    const BezelCatalogue c = fixture();
    struct Case {
        const char* what;
        QString model, color;
        std::optional<QString> screen;
        const char* file;
    };
    // For the foldable, no variant means cover, so Black skips the inner entry listed first. White
    // with outerOpen ends at the first entry, a black one: the variant is not dropped to save the
    // colour. The flat model's blue entry says cover, yet a request for inner still finds it.
    const Case cases[] = {
        {"exact colour", "iPhone 17 Pro", "Deep Blue", std::nullopt, "pro-blue.png"},
        {"missing colour gives the model's first", "iPhone 17 Pro", "Burgundy", std::nullopt,
         "pro-orange.png"},
        {"screen variant ignored for a flat model", "iPhone 17 Pro", "Deep Blue", QString("inner"),
         "pro-blue.png"},
        {"duo without variant is the cover", "iPhone Duo", "Black", std::nullopt, "duo-black-cover2.png"},
        {"duo variant and colour", "iPhone Duo", "Black", QString("inner"), "duo-black-cover.png"},
        {"duo colour missing for the variant", "iPhone Duo", "Sage", QString("cover"),
         "duo-black-cover2.png"},
        {"duo variant no entry has", "iPhone Duo", "White", QString("outerOpen"), "duo-black-cover.png"},
        {"unknown model gives the first entry", "Pager", "Black", std::nullopt, "duo-black-cover.png"},
        {"matching is exact", "iphone 17 pro", "Deep Blue", std::nullopt, "duo-black-cover.png"},
    };
    for (const Case& k : cases) {
        const auto found = c.lookup(k.model, k.color, k.screen);
        ASSERT_TRUE(found) << k.what;
        EXPECT_EQ(found->file, QString(k.file)) << k.what;
    }
    // With no entries there is no first one to fall back on.
    EXPECT_FALSE(BezelCatalogue().lookup("iPhone 17 Pro", "Cosmic Orange"));
}

TEST(BezelCatalogue, ColoursAndModels) {
    const BezelCatalogue c = fixture();
    EXPECT_EQ(c.colors("iPhone Duo"), (QStringList{"Black", "White"}));
    EXPECT_EQ(c.colors("iPhone 17 Pro"), (QStringList{"Cosmic Orange", "Deep Blue"}));
    EXPECT_TRUE(c.colors("Pager").isEmpty());
    // Preferred models come first in their own order, then the rest by name: Alpha precedes Zeta
    // although the fixture lists Zeta first.
    EXPECT_EQ(c.models(),
              (QStringList{"iPhone 17 Pro", "iPhone Air", "iPhone Duo", "Alpha Phone", "Zeta Phone"}));
    EXPECT_TRUE(BezelCatalogue().models().isEmpty());
}

TEST(BezelCatalogue, DecodingRules) {
    // A valid entry followed by one whose tail of keys varies.
    auto list = [](const QString& tail) {
        // Both entries share this start, so only the tail can make the second one fail: 2 entries
        // mean the tail is fine, 1 that its entry was dropped, 0 that it emptied the list.
        const QString head = R"({"file":"a.png","model":"M","color":"C","width":10,"height":20,)";
        return ("[" + head + R"("hole":[1,2,8,16],"radius":2},)" + head + tail + "}]").toUtf8();
    };
    struct Case {
        const char* what;
        const char* tail;
        qsizetype count; // entries kept
    };
    // Whole numbers are judged by value: 16.0 passes in hole, 16.5 does not. Radii may hold
    // fractions; a wrong number of them costs one entry, a string in their place costs both.
    const Case cases[] = {
        {"valid", R"("hole":[1,2,8,16],"radius":2)", 2},
        {"null optionals", R"("hole":[1,2,8,16],"radius":2,"screen":null,"radii":null)", 2},
        {"four radii", R"("hole":[1,2,8,16],"radius":2,"radii":[1,2,3,4.5])", 2},
        {"unknown key", R"("hole":[1,2,8,16],"radius":2,"shadow":true)", 2},
        {"whole number written as a double", R"("hole":[1,2,8,16.0],"radius":2)", 2},
        {"string as radii", R"("hole":[1,2,8,16],"radius":2,"radii":"4")", 0},
        {"number as screen", R"("hole":[1,2,8,16],"radius":2,"screen":3)", 0},
        {"fraction in hole", R"("hole":[1,2,8,16.5],"radius":2)", 0},
        {"string as radius", R"("hole":[1,2,8,16],"radius":"2")", 0},
        {"three radii are left out alone", R"("hole":[1,2,8,16],"radius":2,"radii":[1,2,3])", 1},
    };
    for (const Case& k : cases) {
        // Starts at -1 so that a count that was not written cannot pass for 0 or 1.
        int rejected = -1;
        const BezelCatalogue c = BezelCatalogue::fromJson(list(k.tail), &rejected);
        EXPECT_EQ(c.entries().size(), k.count) << k.what;
        // Rejections are compared only when something was kept; one kept of two gives 2 - 1 = 1.
        if (k.count) {
            EXPECT_EQ(rejected, 2 - k.count) << k.what;
        }
    }

    // One bad entry empties the whole list; an unmeasurable one is left out alone.
    struct Whole {
        const char* what;
        const char* json;
        qsizetype count;
    };
    // In the first case the good entry a is lost because b lacks radius. In the third, a has only
    // three hole values and is dropped, so b remains.
    const Whole wholes[] = {
        {"missing radius",
         R"([{"file":"a","model":"M","color":"C","width":1,"height":1,"hole":[0,0,1,1],"radius":1},
                               {"file":"b","model":"M","color":"C","width":1,"height":1,"hole":[0,0,1,1]}])",
         0},
        {"string as width",
         R"([{"file":"a","model":"M","color":"C","width":"1","height":1,"hole":[0,0,1,1],"radius":1}])", 0},
        {"three hole values",
         R"([{"file":"a","model":"M","color":"C","width":1,"height":1,"hole":[0,0,1],"radius":1},
                                  {"file":"b","model":"M","color":"C","width":1,"height":1,"hole":[0,0,1,1],"radius":1}])",
         1},
        {"zero height",
         R"([{"file":"a","model":"M","color":"C","width":1,"height":0,"hole":[0,0,1,1],"radius":1}])", 0},
        {"not an array", R"({"file":"a"})", 0},
        {"not JSON", "[{", 0},
    };
    for (const Whole& k : wholes)
        EXPECT_EQ(BezelCatalogue::fromJson(k.json).entries().size(), k.count) << k.what;
}

TEST(BezelCatalogue, FindsTheListAtTheTopLevelBeforeTheBezelsFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("Bezels"));
    auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    const QByteArray one = R"([{"file":"a.png","model":"Sub","color":"C","width":1,"height":1,)"
                           R"("hole":[0,0,1,1],"radius":0}])";
    write(dir.filePath("Bezels/bezels.json"), one);
    // value(0) gives a default entry when the list is empty, so a failed load shows as a wrong
    // model instead of a read out of range.
    EXPECT_EQ(BezelCatalogue::fromResources(dir.path()).entries().value(0).model, QString("Sub"));
    // replace changes the array it is called on, so it works on a copy. Both lists now exist, and
    // the next call must see the new file.
    write(dir.filePath("bezels.json"), QByteArray(one).replace("Sub", "Top"));
    EXPECT_EQ(BezelCatalogue::fromResources(dir.path()).entries().value(0).model, QString("Top"));
    write(dir.filePath("Bezels/a.png"), "png");
    EXPECT_EQ(BezelInfo::resourcePath(dir.path(), "a", "png"), dir.filePath("Bezels/a.png"));
    EXPECT_TRUE(BezelInfo::resourcePath(dir.path(), "missing", "png").isEmpty());
    // Read from inside the Bezels folder, this would lead to the a.png just written, yet a name
    // with a path in it finds nothing.
    EXPECT_TRUE(BezelInfo::resourcePath(dir.path(), "../Bezels/a", "png").isEmpty());
    EXPECT_TRUE(BezelCatalogue::fromResources(dir.filePath("nowhere")).entries().isEmpty());
}

TEST(BezelInfo, ScreenPathHasContinuousCornersOfTheScaledRadius) {
    BezelInfo b;
    b.width = 300;
    b.height = 500;
    b.hole = {10, 20, 200, 400};
    b.radius = 50;
    const QPainterPath path = b.screenPath(0.5);
    // The 200 × 400 opening is halved to 100 × 200 and starts at the origin: the hole's offset of
    // (10, 20) is not part of the path.
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 100, 200));
    // Each corner of radius 25 reaches 1.53 radii along both edges, then the edges are straight.
    const QPointF corners[4] = {{0, 0}, {100, 0}, {100, 200}, {0, 200}};
    const QPointF inward[4] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (int i = 0; i < 4; ++i) {
        auto at = [&](double along, double across) {
            // `along` follows the horizontal edge, `across` goes into the screen.
            return corners[i] + QPointF(inward[i].x() * along, inward[i].y() * across);
        };
        EXPECT_TRUE(path.contains(at(25 * 1.53 + 0.5, 0.3))) << i;
        // On the diagonal the outline passes 0.2915 radii in from both edges (7.29 for 25).
        EXPECT_FALSE(path.contains(at(6.9, 6.9))) << i;
        EXPECT_TRUE(path.contains(at(7.7, 7.7))) << i;
    }
    // The top edge is straight up to where the corners begin, 1.52866 radii from each end.
    EXPECT_NEAR(path.elementAt(0).x, 25 * 1.52866483, 1e-9);
    // Elements 0 and 1 are the ends of the top edge, at 25 × 1.52866 = 38.22 and 100 - 38.22 =
    // 61.78, so the outline has to start there and run right. A circular corner would begin at 25.
    EXPECT_NEAR(path.elementAt(1).x, 100 - 25 * 1.52866483, 1e-9);
    EXPECT_EQ(path.elementAt(1).y, 0);

    // Per-corner radii, top-left first, clockwise.
    b.radii = QList<double>{0, 50, 0, 50};
    const QPainterPath mixed = b.screenPath(1);
    // Each point lies half a pixel in from a corner of the 200 × 400 path: inside where the radius
    // is 0, cut off where it is 50. The list takes the place of radius, which is still 50.
    EXPECT_TRUE(mixed.contains(QPointF(0.5, 0.5)));
    EXPECT_FALSE(mixed.contains(QPointF(199.5, 0.5)));
    EXPECT_TRUE(mixed.contains(QPointF(199.5, 399.5)));
    EXPECT_FALSE(mixed.contains(QPointF(0.5, 399.5)));

    b.radii = QList<double>{1, 2, 3};
    // A list of the wrong length gives an empty path; it does not fall back to radius.
    EXPECT_TRUE(b.screenPath(1).isEmpty());
}

TEST(BezelInfo, Swatches) {
    EXPECT_EQ(brisma::deviceColorSwatch("Cosmic Orange"), QColor(0xE2, 0x75, 0x2F));
    EXPECT_EQ(brisma::deviceColorSwatch("Night Sky"), QColor(0x1E, 0x2B, 0x38));
    // Names match by case, and an unknown or empty one gets the neutral grey.
    EXPECT_EQ(brisma::deviceColorSwatch("cosmic orange"), QColor(0x88, 0x88, 0x88));
    EXPECT_EQ(brisma::deviceColorSwatch(""), QColor(0x88, 0x88, 0x88));
}
