// The account: the settings' address, and a server that asks for a login getting the secret store's
// password, or saying why there is none.
#include "sync/EngineHarness.h"

#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

using namespace brisma::sync;
using namespace brisma::sync::testing;

namespace {

// Answers like a secret store that holds `secret` for `identity` only.
class FixedCredentials : public SyncCredentials {
public:
    QString identity, secret;
    int lookUps = 0;
    void lookUp(const SyncAccount& account, Done done) override {
        ++lookUps;
        const bool found = account.identity() == identity;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [done, found, s = secret] {
            found ? done(s, {}) : done(std::nullopt, QStringLiteral("none saved"));
        }, Qt::QueuedConnection);
    }
};

AccountStatus askStatus(SyncContainer& container, std::optional<QString>* secret = nullptr) {
    std::optional<AccountStatus> answer;
    container.accountStatus([&](AccountStatus status, std::optional<QString> s) {
        answer = status;
        if (secret) *secret = s;
    });
    waitUntil([&] { return answer.has_value(); });
    return answer.value_or(AccountStatus{});
}

TEST(SyncAccounts, AddressesFromTheSettingsDropCredentialsAndJunk) {
    struct Case { const char* address; const char* server; };
    const Case cases[] = {
        {"http://127.0.0.1:5984", "http://127.0.0.1:5984"},
        {" https://couch.example.org:6984/ ", "https://couch.example.org:6984"},
        {"http://alice:secret@host:5984/couch//?x=1#y", "http://host:5984/couch"},
        {"ftp://host", ""}, {"host:5984", ""}, {"", ""}, {"http://", ""},
    };
    for (const Case& c : cases) {
        const SyncAccount account = SyncAccount::make(c.address, {});
        EXPECT_EQ(account.isSet() ? account.server.toString() : QString(), QString(c.server)) << c.address;
    }
    EXPECT_NE(SyncAccount::make("http://h:1", "alice").identity(), SyncAccount::make("http://h:1", "bob").identity());
}

TEST(SyncAccounts, AServerThatAsksForALoginGetsTheStoredPasswordOrNoAccount) {
    PouchServer server("alice", "s3cret");
    ASSERT_TRUE(server.ready());
    const SyncAccount alice = SyncAccount::make(server.address(), "alice");

    SyncContainer noStore("c", alice, nullptr);
    EXPECT_EQ(askStatus(noStore).kind, AccountStatus::Kind::noAccount);
    EXPECT_TRUE(askStatus(noStore).sentence.contains("secret store"));

    FixedCredentials store;
    store.identity = alice.identity();
    store.secret = "wrong";
    SyncContainer wrong("c", alice, &store);
    EXPECT_EQ(askStatus(wrong).kind, AccountStatus::Kind::noAccount);
    EXPECT_EQ(askStatus(wrong).sentence, SyncError::of(SyncError::notAuthenticated).message);

    SyncContainer bob("c", SyncAccount::make(server.address(), "bob"), &store);
    EXPECT_EQ(askStatus(bob).sentence, "none saved");

    store.secret = "s3cret";
    auto container = std::make_shared<SyncContainer>("c", alice, &store);
    std::optional<QString> secret;
    EXPECT_TRUE(askStatus(*container, &secret).available());
    EXPECT_EQ(secret, QString("s3cret"));

    // An engine of that account saves with the login.
    RecordingDelegate delegate;
    QTemporaryDir cache;
    SyncEngine::Configuration config{container, std::nullopt, &delegate, cache.path(), fastTiming()};
    SyncEngine engine(config);
    engine.addPendingDatabaseChanges({{PendingDatabaseChange::Kind::saveZone, kZone}});
    Record r("Project", rid("login"));
    r.set("json", QByteArray("1"));
    delegate.records.insert(r.id(), r);
    engine.addPendingRecordZoneChanges({PendingRecordZoneChange::save(r.id())});
    engine.start();
    ASSERT_TRUE(waitUntil([&] { return delegate.saved().size() == 1; }));
    ASSERT_FALSE(delegate.all<AccountChange>().isEmpty());
    EXPECT_EQ(delegate.all<AccountChange>().first().kind, AccountChange::Kind::signIn);

    // The password never reaches the state the controller writes to disk.
    EXPECT_FALSE(QJsonDocument(engine.state().serialization().data).toJson().contains("s3cret"));
}

TEST(SyncAccounts, NoServerIsNoAccountAndTheEngineWaits) {
    auto container = std::make_shared<SyncContainer>("c", SyncAccount::make("", {}), nullptr);
    EXPECT_EQ(askStatus(*container).kind, AccountStatus::Kind::noAccount);
    RecordingDelegate delegate;
    QTemporaryDir cache;
    SyncEngine engine({container, std::nullopt, &delegate, cache.path(), fastTiming()});
    engine.addPendingRecordZoneChanges({PendingRecordZoneChange::save(rid("x"))});
    engine.start();
    QTest::qWait(300);
    EXPECT_TRUE(delegate.all<WillFetchChanges>().isEmpty());
    EXPECT_TRUE(delegate.all<WillSendChanges>().isEmpty());
    EXPECT_EQ(engine.state().pendingRecordZoneChanges().size(), 1);
}

} // namespace
