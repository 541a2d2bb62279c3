/*
 * Drives MacUpdates through its setters and checks what it derives from them: whether the update
 * screen is needed, whether the app counts as busy, and when the change signals fire. Each test
 * builds it on a real MacUpdatePolicyStore, with a Defaults file in a temporary folder as the
 * cache and a ScriptedFetch in place of the network. A cached policy is written before the store
 * is constructed, so a requirement is in force without any refresh.
 */
#include "support/QtPrinting.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/updates/MacUpdatePolicyStore.h"
#include "Cadrion/updates/MacUpdates.h"
#include "PolicyFixtures.h"
#include "ScriptedFetch.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace brisma;

namespace {

class MacUpdatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<Defaults>(dir_.filePath(QStringLiteral("Brisma.json")));
    }
    // Updates for an installation of 1.0 whose cache holds `cached`.
    std::unique_ptr<MacUpdates> make(const std::optional<MacUpdatePolicy>& cached) {
        // With nullopt the cache is left as it is, not emptied, so a test that builds several
        // objects has to remove the key itself.
        if (cached) defaults_->set(MacUpdatePolicyStore::kCacheKey, cached->encode());
        // The installed 1.0 lies below the 1.2 that the tests ask for, which is what turns a
        // cached policy into a required one.
        auto* store = new MacUpdatePolicyStore(*defaults_, QStringLiteral("1.0"), QStringLiteral("100"),
                                               fetch_.function());
        // Nothing creates this file, so stage changes come from the tests' own calls.
        return std::make_unique<MacUpdates>(dir_.filePath(QStringLiteral("PlugIns/none.so")), store);
    }

    // Declared first and so destroyed last, after the Defaults whose file lies in this folder.
    QTemporaryDir dir_;
    std::unique_ptr<Defaults> defaults_;
    // The function handed to the store captures this object's address, so no store may outlive the
    // fixture.
    ScriptedFetch fetch_;
};

} // namespace

TEST_F(MacUpdatesTest, TheScreenIsNeededForARequiredPolicyAManualCheckOrABusyStage) {
    // Stage names match by exact case: "ready" needs the screen by itself, "Ready" does not.
    // "failed" and "postponed" need it only along with a required policy or a manual check.
    const struct {
        bool required;
        bool manual;
        const char* stage;
        bool needed;
    } cases[] = {
        {false, false, "idle", false},     {true, false, "idle", true},          {false, true, "idle", true},
        {false, false, "ready", true},     {false, false, "checking", true},     {false, false, "installing", true},
        {false, false, "failed", false},   {true, false, "failed", true},        {false, false, "Ready", false},
        {false, false, "postponed", false}, {false, true, "postponed", true},
    };
    for (const auto& c : cases) {
        // Without this the policy of the second row would stay in the file and make the later
        // "failed" row, which expects no screen, come out as needed.
        defaults_->remove(MacUpdatePolicyStore::kCacheKey);
        auto updates = make(c.required ? std::optional(minimumPolicy("1.2")) : std::nullopt);
        updates->setShowingManualCheck(c.manual);
        updates->setStage(QString::fromLatin1(c.stage));
        EXPECT_EQ(updates->stage(), c.stage); // stored as sent
        EXPECT_EQ(updates->needsUpdateScreen(), c.needed) << c.stage << " required " << c.required << " manual " << c.manual;
        // Not even "installing" counts as busy.
        EXPECT_FALSE(updates->isBusy());
    }
}

TEST_F(MacUpdatesTest, ExportsAndTheRecorderMakeItBusy) {
    auto updates = make(minimumPolicy("1.2"));
    QSignalSpy busy(updates.get(), &MacUpdates::busyChanged);
    ASSERT_TRUE(updates->policyStore().requiredPolicy());
    updates->setActiveExports(1);
    EXPECT_TRUE(updates->isBusy());
    EXPECT_TRUE(updates->needsUpdateScreen()); // wanted, but the gate waits while busy
    updates->setActiveExports(0);
    EXPECT_FALSE(updates->isBusy());
    updates->setRecorderBusy(true);
    EXPECT_TRUE(updates->isBusy());
    updates->setRecorderBusy(true);
    updates->setRecorderBusy(false);
    // Exports on, exports off, recorder on, recorder off; the repeated setRecorderBusy(true) adds
    // nothing.
    EXPECT_EQ(busy.count(), 4);
}

TEST_F(MacUpdatesTest, ChangesAreToldOnlyWhenSomethingChanged) {
    auto updates = make(std::nullopt);
    QSignalSpy manual(updates.get(), &MacUpdates::showingManualCheckChanged);
    QSignalSpy needed(updates.get(), &MacUpdates::needsUpdateScreenChanged);
    updates->setShowingManualCheck(false);
    EXPECT_EQ(manual.count(), 0);
    updates->setShowingManualCheck(true);
    updates->setStage(QStringLiteral("checking")); // still needed: no news
    // The "checking" stage now holds the screen up alone, so its need ends only with "failed"
    // below. That gives two signals: true at the manual check, false at the failure.
    updates->setShowingManualCheck(false);
    updates->setStage(QStringLiteral("failed"));
    EXPECT_EQ(manual.count(), 2);
    ASSERT_EQ(needed.count(), 2);
    EXPECT_TRUE(needed[0][0].toBool());
    EXPECT_FALSE(needed[1][0].toBool());

    // A policy that arrives with a refresh calls for the screen at once.
    updates->policyStore().refresh(false);
    // finish() answers the oldest waiting call, so refresh() must have asked for the policy first.
    // The result reaches the store through the event loop, hence the wait.
    fetch_.finish(minimumPolicy("1.2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updates->policyStore().isChecking(); }, 5000));
    ASSERT_EQ(needed.count(), 3);
    EXPECT_TRUE(needed[2][0].toBool());
}
