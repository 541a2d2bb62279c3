/*
 * Checks when the three tips may show and that their state is kept on disk. Each question goes to
 * a new temporary tip object, so what one call changes reaches the next through TipsStore and its
 * records file. A test therefore configures the store on its own temporary folder before it
 * touches a tip, and configuring the same folder again stands for a relaunch.
 */
#include "Cadrion/kit/TipsStore.h"
#include "Cadrion/timeline/ExportTip.h"
#include "Cadrion/timeline/TrimTip.h"
#include "Cadrion/timeline/ZoomAimTip.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brisma;

namespace {

// A file that can't be opened reads as empty, so the not-empty check below also catches a missing
// records file.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Tips, AFreshStoreOffersAllButTheExportTip) {
    QTemporaryDir dir;
    ASSERT_TRUE(TipsStore::configure({TipsStore::DisplayFrequency::Immediate, dir.filePath("Tips")}));
    EXPECT_TRUE(ZoomAimTip().isEligible());
    EXPECT_TRUE(TrimTip().isEligible());
    EXPECT_FALSE(ExportTip().isEligible()) << "nothing has set hasEdited";
    EXPECT_FALSE(ExportTip().isInvalidated());
    EXPECT_FALSE(ExportTip::hasEdited());

    ExportTip::setHasEdited(true);
    EXPECT_TRUE(ExportTip().isEligible());
}

TEST(Tips, InvalidationIsForGoodAndSurvivesARelaunch) {
    QTemporaryDir dir;
    const QString location = dir.filePath("Tips");
    ASSERT_TRUE(TipsStore::configure({TipsStore::DisplayFrequency::Immediate, location}));
    TrimTip().invalidate();
    EXPECT_FALSE(TrimTip().isEligible());
    EXPECT_TRUE(ZoomAimTip().isEligible());
    const QByteArray once = contents(TipsStore::recordsPath());
    ASSERT_FALSE(once.isEmpty());
    TrimTip().invalidate();
    EXPECT_EQ(contents(TipsStore::recordsPath()), once) << "a second invalidation changes nothing";

    ExportTip().invalidate(); // never eligible, retired all the same
    // With the edit recorded, only the invalidation can still keep this tip from being eligible
    // below.
    ExportTip::setHasEdited(true);
    // The next start reads the same records.
    ASSERT_TRUE(TipsStore::configure({TipsStore::DisplayFrequency::Immediate, location}));
    EXPECT_TRUE(TrimTip().isInvalidated());
    EXPECT_TRUE(ExportTip().isInvalidated());
    EXPECT_FALSE(ExportTip().isEligible());
    EXPECT_TRUE(ExportTip::hasEdited());
    EXPECT_FALSE(ZoomAimTip().isInvalidated());

    // A damaged file is an empty store.
    QFile damaged(TipsStore::recordsPath());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{not json");
    damaged.close();
    ASSERT_TRUE(TipsStore::configure({TipsStore::DisplayFrequency::Immediate, location}));
    // TrimTip was retired before, so being eligible again shows that its old record no longer
    // counts.
    EXPECT_TRUE(TrimTip().isEligible());
}
