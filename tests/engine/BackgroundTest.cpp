#include "ComposerFixtures.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace brisma;
using namespace brisma::testing;

namespace {

QString upper(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

TEST(BackgroundKeys, FollowTheSettings) {
    CadrionProject p = project();
    p.background = QStringLiteral("light-wave");
    p.bgBlur = 0.35;
    EXPECT_EQ(Composer::backgroundBaseKey(p, QSize(1280, 720)), QStringLiteral("light-wave|b35|1280x720"));
    EXPECT_EQ(Composer::backgroundKey(p, QSize(1280, 720)), QStringLiteral("light-wave|b35|1280x720"));

    p.bgBlur.reset();
    p.bgPattern = QStringLiteral("grid");
    EXPECT_EQ(Composer::backgroundKey(p, QSize(1280, 720)),
              QStringLiteral("light-wave|b0|1280x720|grid|auto|0.16|10.0|44.0|1.50|0"));

    // "stripes" and "none" name no pattern: nothing is added.
    for (const char* none : {"stripes", "none", "Grid"}) {
        p.bgPattern = QString::fromLatin1(none);
        EXPECT_EQ(Composer::backgroundKey(p, QSize(1280, 720)), QStringLiteral("light-wave|b0|1280x720"))
            << none;
    }

    // 0.005 and 0.0051 share a key; a user photo's key starts with the project id.
    p.bgPattern.reset();
    p.bgBlur = 0.005;
    const QString a = Composer::backgroundBaseKey(p, QSize(10, 10));
    p.bgBlur = 0.0051;
    EXPECT_EQ(Composer::backgroundBaseKey(p, QSize(10, 10)), a);
    p.background = QStringLiteral("image:background-1.jpg");
    EXPECT_EQ(Composer::backgroundBaseKey(p, QSize(10, 10)),
              upper(p.id) + QStringLiteral("image:background-1.jpg|b0|10x10"));

    // Two projects with the same gradient share one picture.
    CadrionProject other = project();
    other.background = QStringLiteral("light-wave");
    CadrionProject same = project();
    same.background = QStringLiteral("light-wave");
    EXPECT_EQ(Composer::backgroundKey(other, QSize(10, 10)), Composer::backgroundKey(same, QSize(10, 10)));

    // Values no editor writes still give a key.
    p.bgBlur = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(Composer::backgroundBaseKey(p, QSize(10, 10)).isEmpty());
}

TEST(Background, UserPhotosOfTwoProjectsStayApart) {
    QTemporaryDir projects;
    Composer composer;
    composer.setProjectsFolder(projects.path());
    CadrionProject a = project(), b = project();
    for (auto [p, colour] : {std::pair{&a, QColor(Qt::red)}, {&b, QColor(Qt::blue)}}) {
        p->background = QStringLiteral("image:background-same.jpg");
        const QString folder = projects.filePath(upper(p->id));
        QDir().mkpath(folder);
        QImage photo(40, 30, QImage::Format_RGB32);
        photo.fill(colour);
        ASSERT_TRUE(photo.save(folder + QStringLiteral("/background-same.jpg")));
    }
    const QSize size(20, 20);
    EXPECT_GT(pixel(composer.background(a, size), 10, 10).red(), 200);
    EXPECT_GT(pixel(composer.background(b, size), 10, 10).blue(), 200);

    // A name that leaves the project folder is not followed; the first gradient shows instead.
    CadrionProject c = project();
    c.background = QStringLiteral("image:../") + upper(a.id) + QStringLiteral("/background-same.jpg");
    CadrionProject gradient = project();
    gradient.background = QStringLiteral("light-wave");
    EXPECT_EQ(render(composer.background(c, size), size), render(composer.background(gradient, size), size));
}

TEST(Background, AspectFillKeepsTheCentre) {
    // A 400 × 300 photo on a 90 × 160 canvas is scaled by 0.533 and shows its columns 116 to 284 only: the
    // red and blue quarters at its sides are cut off equally.
    QImage photo(400, 300, QImage::Format_RGB32);
    QPainter painter(&photo);
    painter.fillRect(0, 0, 100, 300, Qt::red);
    painter.fillRect(100, 0, 200, 300, Qt::green);
    painter.fillRect(300, 0, 100, 300, Qt::blue);
    painter.end();
    const Picture filled = Composer::aspectFill(photo, QSize(90, 160));
    EXPECT_EQ(filled.extent(), QRectF(0, 0, 90, 160));
    for (int x : {1, 45, 88}) {
        const QColor c = pixel(filled, x, 80);
        EXPECT_GT(c.green(), 200) << x;
        EXPECT_LT(c.red(), 40) << x;
    }
}

TEST(Background, AutomaticPatternColourFollowsLuminance) {
    struct Case {
        const char* background;
        bool black;
    };
    // #999999 is exactly 153/255 = 0.6: still white; one step brighter turns black.
    const Case cases[] = {
        {"solid:#FFFFFF", true}, {"solid:#000000", false}, {"solid:#999999", false}, {"solid:#9A9A9A", true}};
    Composer composer;
    for (const Case& c : cases) {
        CadrionProject p = project();
        p.background = QString::fromLatin1(c.background);
        const Picture base = composer.background(p, QSize(32, 32));
        EXPECT_EQ(Composer::prefersBlackPattern(base, QSize(32, 32)), c.black) << c.background;
    }
}

TEST(Background, PatternAddsBaseAndFinishedPicture) {
    Composer composer;
    CadrionProject p = project();
    p.background = QStringLiteral("solid:#FFFFFF");
    p.bgPattern = QStringLiteral("grid");
    const QSize size(108, 192);
    const Picture finished = composer.background(p, size);
    EXPECT_EQ(composer.cacheSizes().backgrounds, 2);
    EXPECT_EQ(finished.extent(), QRectF(0, 0, 108, 192));
    // A grid line runs through the centre in black at 16 %: darker than the white between lines.
    const QColor line = pixel(finished, 54, 40), between = pixel(finished, 54 + 2, 96 + 2);
    EXPECT_LT(line.red(), 250);
    EXPECT_EQ(between.red(), 255);
    // A second draw is a lookup: the very same picture.
    EXPECT_EQ(composer.background(p, size), finished);
}

TEST(Background, BlurKeepsBordersAndIsLimited) {
    CadrionProject p = project();
    p.background = QStringLiteral("solid:#FF0000");
    const QSize size(60, 40);
    for (double blur : {0.0051, 1.0, 50.0, -3.0, std::nan("")}) {
        p.bgBlur = blur;
        Composer composer; // a fresh cache for each blur
        const Picture bg = composer.background(p, size);
        EXPECT_EQ(bg.extent(), QRectF(0, 0, 60, 40)) << blur;
        // Edges are repeated before blurring: the corner stays fully red.
        EXPECT_GT(pixel(bg, 0, 0).red(), 250) << blur;
        EXPECT_EQ(pixel(bg, 0, 0).alpha(), 255) << blur;
    }
}

TEST(Background, BlurStartsAboveFiveThousandths) {
    // A user photo of sharp squares: 0.005 leaves it sharp; a faint blur already softens the edges (0.0051
    // takes the same branch, but a standard deviation of 0.2 pixels is below 8-bit precision).
    QTemporaryDir projects;
    CadrionProject p = project();
    p.background = QStringLiteral("image:background-squares.png");
    QDir().mkpath(projects.filePath(upper(p.id)));
    QImage photo(1080, 1080, QImage::Format_RGB32);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1080; ++x)
            photo.setPixel(x, y, ((x / 9 + y / 9) % 2) ? 0xFFFFFFFF : 0xFF000000);
    ASSERT_TRUE(photo.save(projects.filePath(upper(p.id) + QStringLiteral("/background-squares.png"))));
    const QSize size(1080, 1080);
    auto drawn = [&](std::optional<double> blur) {
        Composer composer; // a fresh cache: 0.005 and 0.0051 share a key
        composer.setProjectsFolder(projects.path());
        p.bgBlur = blur;
        return render(composer.background(p, size), size);
    };
    const QImage sharp = drawn(std::nullopt);
    EXPECT_EQ(drawn(0.005), sharp);
    EXPECT_NE(drawn(0.02), sharp);
}
