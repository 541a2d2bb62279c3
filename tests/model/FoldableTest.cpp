/*
 * Checks how a project for the foldable device derives its style, screen, pose and orientation
 * from optional stored names, and what the setters write back. The getters are run over tables of
 * stored names first, including absent and unknown ones. The later tests call setters and then
 * look at both the raw fields and the derived values, because a setter may have to store a second
 * field to keep the current look. Clip poses come last: a clip's own pose is read before the
 * project's, and setting one can create the clip list.
 */
#include "Cadrion/model/CadrionProject.h"

#include <gtest/gtest.h>

using namespace brisma;

namespace {

// Sets nothing but the device and the screen name. The style, pose and orientation fields stay
// absent, so the getters have to derive their answers from that one name.
CadrionProject duoWithScreenName(std::optional<QString> screenName) {
    CadrionProject p;
    p.device = CadrionProject::kDuoDevice;
    p.duoScreenName = std::move(screenName);
    return p;
}

} // namespace

// Older documents kept style, screen, pose and orientation in the one screen name.
TEST(Foldable, OlderScreenNames) {
    struct Row {
        std::optional<QString> stored;
        DuoStyle style;
        DuoScreen screen;
        DuoPose pose;
        bool sideways;
    };
    // Book, handheld, tabletop and tent imply the three-dimensional style, while closed, open and
    // openPortrait set a pose and stay flat. Names match by exact case: "Inner" is treated like an
    // empty or absent name and gives flat, outerClosed and auto.
    const Row rows[] = {
        {"inner", DuoStyle::Flat, DuoScreen::InnerOpen, DuoPose::Auto, false},
        {"innerLandscape", DuoStyle::Flat, DuoScreen::InnerOpen, DuoPose::Auto, true},
        {"both", DuoStyle::Flat, DuoScreen::InnerOpen, DuoPose::Auto, false},
        {"book", DuoStyle::ThreeD, DuoScreen::OuterClosed, DuoPose::Book, false},
        {"handheld", DuoStyle::ThreeD, DuoScreen::OuterClosed, DuoPose::Handheld, false},
        {"tabletop", DuoStyle::ThreeD, DuoScreen::OuterClosed, DuoPose::Tabletop, false},
        {"tent", DuoStyle::ThreeD, DuoScreen::OuterClosed, DuoPose::Tent, false},
        {"innerOpen", DuoStyle::Flat, DuoScreen::InnerOpen, DuoPose::Auto, false},
        {"outerClosed", DuoStyle::Flat, DuoScreen::OuterClosed, DuoPose::Auto, false},
        {"outerOpen", DuoStyle::Flat, DuoScreen::OuterOpen, DuoPose::Auto, false},
        {"auto", DuoStyle::Flat, DuoScreen::OuterClosed, DuoPose::Auto, false},
        {"closed", DuoStyle::Flat, DuoScreen::OuterClosed, DuoPose::Closed, false},
        {"open", DuoStyle::Flat, DuoScreen::OuterClosed, DuoPose::Open, false},
        {"openPortrait", DuoStyle::Flat, DuoScreen::OuterClosed, DuoPose::OpenPortrait, false},
        {std::nullopt, DuoStyle::Flat, DuoScreen::OuterClosed, DuoPose::Auto, false},
        {"Inner", DuoStyle::Flat, DuoScreen::OuterClosed, DuoPose::Auto, false},
        {"", DuoStyle::Flat, DuoScreen::OuterClosed, DuoPose::Auto, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored.value_or("(absent)").toStdString());
        const CadrionProject p = duoWithScreenName(row.stored);
        EXPECT_EQ(p.duoStyle(), row.style);
        EXPECT_EQ(p.duoScreen(), row.screen);
        EXPECT_EQ(p.duoPose(), row.pose);
        EXPECT_EQ(p.isDuoLandscape(), row.sideways);
        EXPECT_FALSE(p.isDuoFill());
    }
}

TEST(Foldable, DerivedValuesAndLayoutKey) {
    // The key joins style, screen, sideways flag and pose with bars, so a change in one of the
    // four gives another key.
    struct Case {
        const char* name;
        std::optional<QString> styleName, screenName, poseName;
        bool outer, cover;
        const char* key;
    };
    // An unknown style name falls back to the style the screen name implies: "cube" with "tent"
    // gives 3d. A pose name that is present but unknown gives auto instead, even if the screen
    // name holds a pose. The cover video is dropped for the flat style on the inner screen, yet
    // kept for 3d with the same screen.
    const Case cases[] = {
        {"new project", {}, {}, {}, true, true, "flat|outerClosed|false|auto"},
        {"innerLandscape", {}, "innerLandscape", {}, false, false, "flat|innerOpen|true|auto"},
        {"book", {}, "book", {}, false, true, "3d|outerClosed|false|book"},
        {"3d with inner", "3d", "inner", {}, false, true, "3d|innerOpen|false|auto"},
        {"unknown style with tent", "cube", "tent", {}, true, true, "3d|outerClosed|false|tent"},
        {"unrecognised pose name does not fall back",
         {},
         "book",
         "sideways",
         false,
         true,
         "3d|outerClosed|false|auto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CadrionProject p = duoWithScreenName(c.screenName);
        p.duoStyleName = c.styleName;
        p.duoPoseName = c.poseName;
        // Every case has a cover file, so a missing active cover can only come from the layout or
        // the device.
        p.coverVideo = QStringLiteral("cover-00000000.mov");
        EXPECT_EQ(p.showsOuterScreen(), c.outer);
        EXPECT_EQ(p.activeCoverVideo().has_value(), c.cover);
        EXPECT_EQ(p.duoLayoutKey(), c.key);
        p.device = QStringLiteral("iPhone 17 Pro");
        EXPECT_FALSE(p.activeCoverVideo()); // only the foldable shows a cover video
    }
}

TEST(Foldable, ScreenAndPoseWritersPinTheStyleFirst) {
    CadrionProject p = duoWithScreenName("tabletop");
    // "tabletop" is the only sign of the 3d style here, and this call overwrites it. "outerOpen"
    // alone would read as flat, so the setter has to store "3d" as well.
    p.setDuoScreen(DuoScreen::OuterOpen);
    EXPECT_EQ(p.duoStyleName, QString("3d"));
    EXPECT_EQ(p.duoScreenName, QString("outerOpen"));
    EXPECT_EQ(p.duoStyle(), DuoStyle::ThreeD);
    EXPECT_EQ(p.duoPose(), DuoPose::Auto); // only the style is pinned, not the pose the old name gave
    p.setDuoPose(DuoPose::Tabletop);
    EXPECT_EQ(p.duoPoseName, QString("tabletop"));

    // Fill and orientation are no choice of style: they write their own field alone.
    CadrionProject flat = duoWithScreenName("innerLandscape");
    flat.setDuoFill(true);
    EXPECT_TRUE(flat.isDuoFill());
    EXPECT_TRUE(flat.isDuoLandscape());
    // The orientation field wins over the name: "innerLandscape" stays stored and would still mean
    // sideways if the field were absent.
    flat.setDuoLandscape(false);
    EXPECT_FALSE(flat.isDuoLandscape());
    EXPECT_EQ(flat.duoScreenName, QString("innerLandscape"));
    EXPECT_FALSE(flat.duoStyleName);

    CadrionProject phone;
    EXPECT_FALSE(phone.isLandscape());
    phone.setLandscape(true);
    EXPECT_EQ(phone.landscape, true);
    EXPECT_FALSE(phone.duoStyleName) << "a flat iPhone's orientation is no foldable field";
}

TEST(Foldable, ClipPoses) {
    CadrionProject p = duoWithScreenName({});
    // Three different numbers, so that a mix-up of start, end and length in the new clip would
    // show.
    p.trimStart = 1;
    p.trimEnd = 6;
    p.duration = 7;
    // Without a clip list the project counts as one clip, so 0 is the only valid index. Other
    // indexes must leave the project equal to its copy.
    for (qsizetype outside : {qsizetype(1), qsizetype(-1)}) {
        CadrionProject untouched = p;
        untouched.setDuoPose(DuoPose::Book, outside);
        EXPECT_EQ(untouched, p); // no clip list made, no style pinned
    }
    // The first pose set on clip 0 turns the implied clip into a stored one. It takes over the
    // project's id, trim range and duration, and the style is pinned as "flat".
    p.setDuoPose(DuoPose::Closed, 0);
    ASSERT_TRUE(p.clipList);
    ASSERT_EQ(p.clipList->size(), 1);
    const Clip& only = p.clipList->at(0);
    EXPECT_EQ(only.id, p.id);
    EXPECT_EQ(only.file, "recording.mp4");
    EXPECT_EQ(only.start, 1);
    EXPECT_EQ(only.end, 6);
    EXPECT_EQ(only.length, 7);
    EXPECT_EQ(only.duoPoseName, QString("closed"));
    EXPECT_EQ(p.duoStyleName, QString("flat"));
    EXPECT_EQ(p.duoPose(0), DuoPose::Closed);
    // Reading past the list is allowed and gives the project's pose, here auto.
    EXPECT_EQ(p.duoPose(5), DuoPose::Auto);

    // In the three-dimensional style a closed clip shows the outer screen even when the project is open;
    // another case of the name does not count.
    CadrionProject three = duoWithScreenName({});
    three.duoStyleName = QStringLiteral("3d");
    three.duoPoseName = QStringLiteral("open");
    three.clipList = QList<Clip>{Clip{QUuid::createUuid(), "a", 0, 1, 1, QStringLiteral("Closed"), {}}};
    EXPECT_FALSE(three.showsOuterScreen());
    // "Closed" matches no pose, so the clip takes the project's "open".
    EXPECT_EQ(three.duoPose(0), DuoPose::Open);
    three.clipList->first().duoPoseName = QStringLiteral("closed");
    EXPECT_TRUE(three.showsOuterScreen());
}
