/*
 * Writes values of several types through a settings store and checks that they come back from its
 * file with the same type. The first test uses two instances in turn on one path, so what the
 * second reads can only come from disk. The second test goes through the shared instance, whose
 * folder useLocation sets.
 */
#include "Cadrion/model/Defaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using brisma::Defaults;

TEST(Defaults, ValuesKeepTheirTypeAcrossAReopen) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Brisma.json");
    {
        Defaults d(path);
        d.set("iCloudSync", false);
        d.set("exportFPS", 30);
        d.set("editorSheetTop", 0.25);
        d.set("appearance", QStringLiteral("dark"));
        // The length 18 is 16 text bytes plus 0x00 and 0xFF. Without it the array would end at the
        // zero byte, and the store must also keep bytes that are no valid UTF-8.
        d.set("brisma.mac.lastValidUpdatePolicy", QByteArray("{\"enabled\":true}\x00\xff", 18));
        d.set("pendingRecordings", QStringList{"a.mov", "b c.mov"});
        d.set("macWelcomedInstall", QStringLiteral("true")); // a string that looks like a Bool
        d.sync();
    }
    Defaults d(path);
    EXPECT_EQ(d.boolValue("iCloudSync"), false);
    // The value was set as the integer 30; doubleValue accepts any stored number.
    EXPECT_EQ(d.doubleValue("exportFPS"), 30.0);
    EXPECT_EQ(d.doubleValue("editorSheetTop"), 0.25);
    EXPECT_EQ(d.stringValue("appearance"), QStringLiteral("dark"));
    EXPECT_EQ(d.dataValue("brisma.mac.lastValidUpdatePolicy"), QByteArray("{\"enabled\":true}\x00\xff", 18));
    EXPECT_EQ(d.stringListValue("pendingRecordings"), (QStringList{"a.mov", "b c.mov"}));
    // Typed reads refuse other types instead of converting them.
    EXPECT_EQ(d.boolValue("macWelcomedInstall"), std::nullopt);
    EXPECT_EQ(d.boolValue("exportFPS"), std::nullopt);
    EXPECT_EQ(d.stringValue("iCloudSync"), std::nullopt);
    EXPECT_EQ(d.dataValue("appearance"), std::nullopt);
    EXPECT_EQ(d.boolValue("absent"), std::nullopt);
    EXPECT_TRUE(d.boolOr("absent", true));
}

TEST(Defaults, RemoveAndSharedLocation) {
    QTemporaryDir dir;
    Defaults::useLocation(dir.path());
    Defaults::standard().set("macWindowSized", true);
    Defaults::standard().sync();
    EXPECT_TRUE(Defaults::standard().fileName().startsWith(dir.path()));
    Defaults::useLocation(dir.path()); // a new instance reads the same file
    EXPECT_EQ(Defaults::standard().boolValue("macWindowSized"), true);
    Defaults::standard().remove("macWindowSized");
    EXPECT_FALSE(Defaults::standard().contains("macWindowSized"));
}
