/*
 * Checks which names a project may use for files in its own folder and how ids are read and
 * written. The first test covers the name rule and the UUID text form by themselves. The second
 * applies the name rule to a whole project, where a name that points elsewhere is left out of the
 * result and does not cause a failure.
 */
#include "Cadrion/model/Identifiers.h"

#include "Cadrion/model/CadrionProject.h"

#include <gtest/gtest.h>

using namespace brisma;

TEST(Identifiers, PlainFileNamesOnly) {
    // Blanks and a leading dot are allowed. Separators of both kinds, the two dot folders, an
    // empty name and an embedded zero character are not.
    const std::pair<QString, bool> names[] = {
        {"recording.mp4", true},
        {"clip-0A1B2C3D.mov", true},
        {".hidden", true},
        {"a b.mov", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"/etc/passwd", false},
        {"a/b", false},
        {"a\\b", false},
        {QString("a") + QChar(0) + "b", false},
    };
    for (const auto& [name, plain] : names)
        EXPECT_EQ(isPlainFileName(name), plain) << name.toStdString();

    EXPECT_TRUE(parseUuid(u"6f9619ff-8b86-d011-b42d-00cf4fc964ff"));
    // Only the form with hyphens and no braces is read. Letters may have either case, but are
    // written in upper case.
    EXPECT_FALSE(parseUuid(u"{6F9619FF-8B86-D011-B42D-00CF4FC964FF}"));
    EXPECT_FALSE(parseUuid(u"6F9619FF8B86D011B42D00CF4FC964FF"));
    EXPECT_EQ(uuidString(*parseUuid(u"6f9619ff-8b86-d011-b42d-00cf4fc964ff")),
              "6F9619FF-8B86-D011-B42D-00CF4FC964FF");
}

TEST(Identifiers, MediaFilesLeaveOutNamesOutsideTheFolder) {
    CadrionProject p;
    EXPECT_EQ(p.mediaFiles(), (QSet<QString>{"recording.mp4"}));
    p.coverVideo = QStringLiteral("cover-1234ABCD.mov");
    // The repeated clip file appears once in the set. "recording.mp4" is expected although no clip
    // names it plainly.
    p.clipList = QList<Clip>{Clip{QUuid::createUuid(), "clip-AAAABBBB.mp4", 0, 1, 1, {}, {}},
                             Clip{QUuid::createUuid(), "../other/recording.mp4", 0, 1, 1, {}, {}},
                             Clip{QUuid::createUuid(), "clip-AAAABBBB.mp4", 1, 2, 1, {}, {}}};
    EXPECT_EQ(p.mediaFiles(), (QSet<QString>{"recording.mp4", "clip-AAAABBBB.mp4", "cover-1234ABCD.mov"}));
    p.coverVideo = QStringLiteral("/etc/passwd");
    EXPECT_FALSE(p.mediaFiles().contains("/etc/passwd"));

    // The prefix must be exactly "image:", and the rest must pass the plain name rule, which an
    // empty rest does not.
    const std::pair<QString, std::optional<QString>> backgrounds[] = {
        {"image:background-1A2B3C4D.jpg", "background-1A2B3C4D.jpg"},
        {"image:../../x.jpg", std::nullopt},
        {"image:", std::nullopt},
        {"Image:a.jpg", std::nullopt},
        {"preset:monterey", std::nullopt},
    };
    for (const auto& [background, file] : backgrounds) {
        p.background = background;
        EXPECT_EQ(p.backgroundImageFile(), file) << background.toStdString();
    }
}
