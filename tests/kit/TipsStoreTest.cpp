/*
 * Runs one configuration that succeeds and one that fails against the static state of TipsStore,
 * where the second must leave the first in force.
 */
#include "Cadrion/kit/TipsStore.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using brisma::TipsStore;

TEST(TipsStore, ConfiguringPreparesTheFolderAndAFailureChangesNothing) {
    QTemporaryDir dir;
    // The data folder does not exist yet either, so both levels have to be created.
    const QString location = dir.filePath("data/Tips");
    ASSERT_TRUE(TipsStore::configure({TipsStore::DisplayFrequency::Immediate, location}));
    EXPECT_TRUE(TipsStore::isConfigured());
    EXPECT_TRUE(QFileInfo(location).isDir());
    EXPECT_EQ(TipsStore::location(), location);
    EXPECT_EQ(TipsStore::displayFrequency(), TipsStore::DisplayFrequency::Immediate);

    // A plain file where the folder should be: the configuration fails and the previous one stays.
    QFile blocker(dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Frequency and location both differ from the first call, so a half-applied configuration
    // would show.
    EXPECT_FALSE(TipsStore::configure({TipsStore::DisplayFrequency::Daily, dir.filePath("blocked/Tips")}));
    EXPECT_EQ(TipsStore::location(), location);
    EXPECT_EQ(TipsStore::displayFrequency(), TipsStore::DisplayFrequency::Immediate);
}
