/*
 * Checks when the policy store fetches, which answers it accepts and what it leaves in the
 * defaults file. The fixture gives each store a temporary file, a scripted fetch that stays open
 * until it is finished by hand, and a clock that moves only when now_ is changed, so no result
 * hangs on the network or on real time passing. The usual order is refresh, a look at the number
 * of fetches, then answer, which waits until the store has stopped checking. A second Defaults on
 * the same file plays the next launch of the application.
 */
#include "support/QtPrinting.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/updates/MacUpdatePolicyStore.h"
#include "PolicyFixtures.h"
#include "ScriptedFetch.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace brisma;
using namespace std::chrono_literals;

namespace {

UpdateFailure failure(UpdateFailure::Kind kind) {
    return {kind, QStringLiteral("scripted")};
}

class PolicyStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<Defaults>(defaultsFile());
    }
    QString defaultsFile() const { return dir_.filePath(QStringLiteral("Brisma.json")); }

    std::unique_ptr<MacUpdatePolicyStore> makeStore(const QString& version = QStringLiteral("1.0"),
                                                    const QString& build = QStringLiteral("100")) {
        // The clock reads now_ at each call, so a test moves time after the store is made. It
        // points back to this fixture, so the store must not outlive it.
        return std::make_unique<MacUpdatePolicyStore>(*defaults_, version, build, fetch_.function(),
                                                      [this] { return now_; });
    }
    // Answers the waiting fetch and lets the store apply it.
    void answer(MacUpdatePolicyStore& store, const UpdateResult<MacUpdatePolicy>& result) {
        fetch_.finish(result);
        // Waiting runs the event loop, so a result delivered through it can arrive. A failed
        // assertion here leaves only this helper; the test body goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store.isChecking(); }, 5000));
    }
    // Nothing stored gives an empty optional, which is not the same as stored bytes of length 0.
    std::optional<QByteArray> cache() const { return defaults_->dataValue(MacUpdatePolicyStore::kCacheKey); }

    QTemporaryDir dir_;
    std::unique_ptr<Defaults> defaults_;
    ScriptedFetch fetch_;
    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point(1000s);
};

} // namespace

TEST_F(PolicyStoreTest, UnforcedRefreshesWaitSixtySecondsFromTheLatestAttempt) {
    auto store = makeStore();
    store->refresh(false);
    EXPECT_EQ(fetch_.calls(), 1);
    answer(*store, failure(UpdateFailure::Kind::transport));

    now_ += 30s; // a failed fetch starts a window too
    store->refresh(false);
    EXPECT_EQ(fetch_.calls(), 1);
    EXPECT_FALSE(store->isChecking());

    // Exactly 60 seconds after the first attempt, so the limit itself is enough. The refresh
    // turned down at 30 seconds was no attempt; had it started a window, this one would be turned
    // down too.
    now_ += 30s;
    store->refresh(false);
    EXPECT_EQ(fetch_.calls(), 2);
    answer(*store, failure(UpdateFailure::Kind::transport));

    // One second into the window of the second attempt, where an unforced refresh would be turned
    // down.
    now_ += 1s;
    store->refresh(true); // forcing passes the throttle
    EXPECT_EQ(fetch_.calls(), 3);
    answer(*store, failure(UpdateFailure::Kind::transport));
}

TEST_F(PolicyStoreTest, NoRefreshStartsWhileOneWaitsForItsFetch) {
    auto store = makeStore();
    QSignalSpy checking(store.get(), &MacUpdatePolicyStore::isCheckingChanged);
    store->refresh(false);
    EXPECT_TRUE(store->isChecking());
    // Well past the 60 seconds, so only the unfinished fetch can hold back the two refreshes
    // below, the forced one included.
    now_ += 120s;
    store->refresh(true);
    store->refresh(false);
    EXPECT_EQ(fetch_.calls(), 1);
    answer(*store, minimumPolicy("1.2"));
    // One change when the check starts and one when it ends; the refreshes turned down in between
    // signal nothing.
    EXPECT_EQ(checking.count(), 2);
    EXPECT_TRUE(store->policy());
}

TEST_F(PolicyStoreTest, OnlyAValidDocumentChangesThePolicyAndTheCache) {
    const MacUpdatePolicy inForce = minimumPolicy("1.2");
    // Stored before the store is made, because the cache is read as it is created.
    defaults_->set(MacUpdatePolicyStore::kCacheKey, inForce.encode());
    auto store = makeStore();
    ASSERT_EQ(store->policy(), inForce);

    MacUpdatePolicy schemaTwo = minimumPolicy("1.5");
    schemaTwo.schemaVersion = 2;
    const UpdateResult<MacUpdatePolicy> refused[] = {
        failure(UpdateFailure::Kind::transport), failure(UpdateFailure::Kind::invalidResponse),
        failure(UpdateFailure::Kind::decoding), failure(UpdateFailure::Kind::invalidPolicy),
        schemaTwo, // a fetch that let an invalid document through is still refused here
    };
    // The spy counts through the rest of the test, so the numbers expected below add up: 0, 0, 1,
    // then 2.
    QSignalSpy changes(store.get(), &MacUpdatePolicyStore::policyChanged);
    for (const auto& result : refused) {
        // Time stands still in this test, so every refresh after the first has to be forced to get
        // past the throttle.
        store->refresh(true);
        answer(*store, result);
        EXPECT_EQ(store->policy(), inForce);
        EXPECT_EQ(cache(), inForce.encode());
    }
    EXPECT_EQ(changes.count(), 0);

    store->refresh(true);
    answer(*store, inForce); // the same document again: nothing to tell
    EXPECT_EQ(changes.count(), 0);

    const MacUpdatePolicy raised = minimumPolicy("2.0");
    store->refresh(true);
    answer(*store, raised);
    EXPECT_EQ(store->policy(), raised);
    EXPECT_EQ(cache(), raised.encode());
    EXPECT_EQ(changes.count(), 1);

    store->refresh(true);
    // The document made with false ends the policy in force instead of replacing it: the store and
    // the cache are both emptied, and that counts as a change.
    answer(*store, minimumPolicy("3.0", false));
    EXPECT_FALSE(store->policy());
    EXPECT_FALSE(defaults_->contains(MacUpdatePolicyStore::kCacheKey));
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(PolicyStoreTest, TheCacheAppliesFromLaunchAndABadOneIsIgnoredButKept) {
    const MacUpdatePolicy required = minimumPolicy("1.2");
    defaults_->set(MacUpdatePolicyStore::kCacheKey, required.encode());
    // Writes the values to the file, where the second Defaults reads them.
    defaults_->sync();
    {
        Defaults relaunched(defaultsFile());
        MacUpdatePolicyStore store(relaunched, QStringLiteral("1.1"), QStringLiteral("100"), fetch_.function());
        EXPECT_EQ(store.policy(), required);
        // Version 1.1 is below the minimum of 1.2, so the policy is also required. The store at
        // 1.2 below knows the same policy but meets it exactly, so nothing is required of it.
        EXPECT_EQ(store.requiredPolicy(), required);
        MacUpdatePolicyStore current(relaunched, QStringLiteral("1.2"), QStringLiteral("100"), fetch_.function());
        EXPECT_EQ(current.policy(), required);
        EXPECT_FALSE(current.requiredPolicy());
    }

    MacUpdatePolicy longTitle = required;
    // The title is the only difference from the usable policy above, so it alone makes this
    // document unusable.
    longTitle.title = QString(121, u't');
    // A complete document that breaks a rule, one that is cut off, and no bytes at all.
    const QByteArray unusable[] = {longTitle.encode(), QByteArray("{\"schemaVersion\":1"), QByteArray()};
    for (const QByteArray& stored : unusable) {
        defaults_->set(MacUpdatePolicyStore::kCacheKey, stored);
        auto store = makeStore();
        EXPECT_FALSE(store->policy());
        EXPECT_EQ(cache(), stored);
    }
    // A value of another type under the same key must be ignored as well.
    defaults_->set(MacUpdatePolicyStore::kCacheKey, QStringLiteral("not bytes"));
    EXPECT_FALSE(makeStore()->policy());
    EXPECT_EQ(fetch_.calls(), 0); // creating a store never fetches
}

TEST_F(PolicyStoreTest, AFetchedPolicySurvivesARelaunch) {
    {
        auto store = makeStore();
        store->refresh(false);
        answer(*store, minimumPolicy("1.2"));
    }
    // The first store is gone by now, so the file is the only way the policy can reach the next
    // one.
    defaults_->sync();
    Defaults relaunched(defaultsFile());
    MacUpdatePolicyStore store(relaunched, QStringLiteral("1.0"), QStringLiteral("100"), fetch_.function());
    EXPECT_EQ(store.policy(), minimumPolicy("1.2"));
}

TEST_F(PolicyStoreTest, AStoreGoneBeforeItsFetchEndsIgnoresTheAnswer) {
    auto store = makeStore();
    store->refresh(false);
    // The fetch is still open when the store goes, so its answer arrives with nobody left to apply
    // it.
    store.reset();
    fetch_.finish(minimumPolicy("1.2"));
    // Lets an answer still waiting in the event queue be delivered, so the check below can't pass
    // merely by coming too early.
    QCoreApplication::processEvents();
    EXPECT_FALSE(cache());
}

// Only text is accepted: the number 46 falls back to "101", while the text "46" is taken as it is.
TEST(PolicyStoreInstallation, MissingOrNonTextBundleValuesFallBack) {
    EXPECT_EQ(MacUpdatePolicy::installedVersionFrom(QVariant()), "1.0");
    EXPECT_EQ(MacUpdatePolicy::installedVersionFrom(QVariant(2)), "1.0");
    EXPECT_EQ(MacUpdatePolicy::installedVersionFrom(QVariant(QStringLiteral("1.4"))), "1.4");
    EXPECT_EQ(MacUpdatePolicy::installedBuildFrom(QVariant()), "101");
    EXPECT_EQ(MacUpdatePolicy::installedBuildFrom(QVariant(46)), "101");
    EXPECT_EQ(MacUpdatePolicy::installedBuildFrom(QVariant(QStringLiteral("46"))), "46");
}
