/*
 * Runs PolicyFetch against a real HTTPS server on the loopback address and checks what it sends,
 * which answers it accepts and how it sorts the failures. The suite makes one certificate
 * authority and server certificate, each test starts its own server, and fetch() ties the two
 * together by pointing a PolicyFetch at the server and adding the test authority. Tests script an
 * answer for a path, run the fetch, then look at the result and at the requests the server
 * recorded. The last test puts the fetch behind a MacUpdatePolicyStore to follow a policy into the
 * cache file and out again.
 */
#include "support/QtPrinting.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/updates/MacUpdatePolicyStore.h"
#include "Cadrion/updates/PolicyFetch.h"
#include "LoopbackHttpsServer.h"
#include "TestCertificates.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>
#include <gtest/gtest.h>

using namespace brisma;

namespace {

const QByteArray kPath = "/update-policy.json";
// The build matters in the store test: an installed 1.2 (45) meets the minimum version but not
// build 46, so the policy is required.
const QByteArray kValid = R"({"schemaVersion":1,"enabled":true,"minimumVersion":"1.2","minimumBuild":"46"})";

LoopbackHttpsServer::Answer answer(const QByteArray& body, int status = 200,
                                   const QByteArray& type = "application/json") {
    LoopbackHttpsServer::Answer a;
    a.status = status;
    a.contentType = type;
    a.body = body;
    return a;
}

// The location is sent as given, so a test can pass a full address or just a path.
LoopbackHttpsServer::Answer redirect(const QByteArray& location) {
    LoopbackHttpsServer::Answer a = answer("", 302, "text/html");
    a.headers = {{"Location", location}};
    return a;
}

// A valid document padded with blanks to exactly `size` bytes.
QByteArray paddedTo(qsizetype size) {
    // The blanks go in right after the opening brace, where JSON permits white space, so the
    // document stays valid at any length. `size` must not be below the 77 bytes of kValid; for
    // 16385 bytes, 16308 blanks are inserted.
    QByteArray body = kValid;
    body.insert(1, QByteArray(size - body.size(), ' '));
    return body;
}

// Making certificates runs openssl several times, so one set is shared by the suite, while a new
// server for each test keeps answers and recorded requests from leaking between tests.
class PolicyFetchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The fetch must reach the loopback server directly.
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) qunsetenv(name);
        QString error;
        // The suite takes ownership here and gives it up in TearDownTestSuite.
        certificates_ = TestCertificates::make(&error).release();
        // A failure recorded here doesn't stop the suite; the null pointer does, through the
        // assertion at the top of SetUp, which ends each test before it uses the server.
        if (!certificates_) ADD_FAILURE() << error.toStdString();
    }
    static void TearDownTestSuite() {
        delete certificates_;
        certificates_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(certificates_);
        server_ = std::make_unique<LoopbackHttpsServer>(certificates_->certificateFile(), certificates_->keyFile());
        ASSERT_TRUE(server_->isListening());
    }

    // Returns a new object by value, so a test can change the address, the time-out or the
    // authority without touching another fetch. Needs the server from SetUp, whose address it
    // reads.
    PolicyFetch fetch() const {
        PolicyFetch f;
        f.url = QUrl::fromEncoded(server_->url(kPath));
        f.extraCAFile = certificates_->caFile();
        return f;
    }

    static TestCertificates* certificates_;
    std::unique_ptr<LoopbackHttpsServer> server_;
};

TestCertificates* PolicyFetchTest::certificates_ = nullptr;

} // namespace

TEST_F(PolicyFetchTest, AValidDocumentComesBackWithTheRequestAsSpecified) {
    // A charset parameter after the media type must not get the answer refused.
    server_->answer(kPath, answer(kValid, 200, "application/json; charset=utf-8"));
    const UpdateResult<MacUpdatePolicy> result = fetch().run();
    ASSERT_TRUE(result) << result.failure.message.toStdString();
    EXPECT_EQ(result.value->minimumVersion, "1.2");
    EXPECT_EQ(result.value->minimumBuild, "46");

    const QList<LoopbackHttpsServer::Request> requests = server_->requests();
    ASSERT_EQ(requests.size(), 1);
    // The whole list is compared, order included, so one extra header, such as an accepted
    // language or encoding, fails the test.
    const QList<std::pair<QByteArray, QByteArray>> expected = {
        {"host", "127.0.0.1:" + QByteArray::number(server_->port())},
        {"accept", "application/json"},
        {"user-agent", "Brisma-Mac"},
    };
    EXPECT_EQ(requests[0].headers, expected);
}

TEST_F(PolicyFetchTest, RefusedAnswersAreInvalidResponses) {
    const QByteArray port = QByteArray::number(server_->port());
    // Serves a valid policy, so a refused redirection can't be put down to what its target
    // contains.
    server_->answer("/elsewhere.json", answer(kValid));
    const struct {
        const char* what;
        LoopbackHttpsServer::Answer answer;
        // The redirection to http is refused before a second request arrives. The one to localhost
        // does reach this same server, which makes two requests, and is still refused because the
        // host name differs from 127.0.0.1.
        int requests; // how many reached the server
    } cases[] = {
        {"status 201", answer(kValid, 201), 1},
        {"status 204", answer("", 204), 1},
        {"status 304", answer("", 304), 1},
        {"status 301 without a location", answer(kValid, 301), 1},
        {"a redirection to http", redirect("http://127.0.0.1:" + port + "/elsewhere.json"), 1},
        {"a redirection to another host", redirect("https://localhost:" + port + "/elsewhere.json"), 2},
        {"text/json", answer(kValid, 200, "text/json"), 1},
        {"plain text", answer(kValid, 200, "text/plain"), 1},
        {"no type", answer(kValid, 200, ""), 1},
        {"16385 bytes", answer(paddedTo(16385)), 1},
    };
    int index = 0;
    for (const auto& c : cases) {
        const QByteArray path = "/case-" + QByteArray::number(++index) + ".json";
        server_->answer(path, c.answer);
        // The server's record grows over the whole loop, so only the difference belongs to this
        // case.
        const qsizetype before = server_->requests().size();
        PolicyFetch f = fetch();
        f.url = QUrl::fromEncoded(server_->url(path));
        const UpdateResult<MacUpdatePolicy> result = f.run();
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.failure.kind, UpdateFailure::Kind::invalidResponse)
            << c.what << ": " << result.failure.message.toStdString();
        EXPECT_EQ(server_->requests().size() - before, c.requests) << c.what;
    }
}

TEST_F(PolicyFetchTest, RedirectionsOnTheSameHostAreFollowedWithoutCookies) {
    LoopbackHttpsServer::Answer moved = redirect("/current/update-policy.json");
    // Path=/ covers the redirection's target as well, so a client that kept cookies would send
    // this one with the second request.
    moved.headers.append(std::pair<QByteArray, QByteArray>("Set-Cookie", "session=1; Path=/"));
    server_->answer(kPath, moved);
    server_->answer("/current/update-policy.json", answer(kValid));
    const UpdateResult<MacUpdatePolicy> result = fetch().run();
    ASSERT_TRUE(result) << result.failure.message.toStdString();
    const QList<LoopbackHttpsServer::Request> requests = server_->requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].path, "/current/update-policy.json");
    for (const auto& [name, value] : requests[1].headers) EXPECT_NE(name, "cookie");
}

TEST_F(PolicyFetchTest, TheBodyLimitIsExactAndEnforcedWhileReceiving) {
    // A body of exactly the limit must pass; the 16385-byte case among the refused answers covers
    // the other side.
    server_->answer(kPath, answer(paddedTo(PolicyFetch::kMaxBody)));
    EXPECT_TRUE(fetch().run());

    // No length announced: the limit must cut the stream itself, and a trickle that never ends is cut by
    // the time-out.
    const struct {
        const char* what;
        int chunk;
        UpdateFailure::Kind kind;
    } streams[] = {
        {"flood", 4096, UpdateFailure::Kind::invalidResponse},
        {"trickle", 1, UpdateFailure::Kind::transport},
    };
    for (const auto& stream : streams) {
        LoopbackHttpsServer::Answer endless = answer("");
        endless.endlessChunk = stream.chunk;
        server_->answer("/endless.json", endless);
        PolicyFetch f = fetch();
        f.url = QUrl::fromEncoded(server_->url("/endless.json"));
        // The trickle runs for this whole time, so the value also sets how long the test takes.
        f.totalTimeoutMs = 1500;
        const UpdateResult<MacUpdatePolicy> never = f.run();
        ASSERT_FALSE(never) << stream.what;
        EXPECT_EQ(never.failure.kind, stream.kind) << stream.what << ": " << never.failure.message.toStdString();
    }
}

TEST_F(PolicyFetchTest, DocumentsThatAreNotValidPoliciesAreRefused) {
    const struct {
        const char* what;
        QByteArray body;
        // `decoding` stands for a body that can't be read as a policy, be it HTML or a string
        // where a boolean belongs. `invalidPolicy` stands for one that reads well but breaks a
        // rule, here the schema version.
        UpdateFailure::Kind kind;
    } cases[] = {
        {"wrong type", R"({"schemaVersion":1,"enabled":"yes","minimumVersion":"1.2"})", UpdateFailure::Kind::decoding},
        {"schema 2", R"({"schemaVersion":2,"enabled":true,"minimumVersion":"1.2"})", UpdateFailure::Kind::invalidPolicy},
        {"not JSON", "<html></html>", UpdateFailure::Kind::decoding},
    };
    for (const auto& c : cases) {
        server_->answer(kPath, answer(c.body));
        const UpdateResult<MacUpdatePolicy> result = fetch().run();
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.failure.kind, c.kind) << c.what;
    }
}

TEST_F(PolicyFetchTest, AnUntrustedCertificateIsATransportFailure) {
    server_->answer(kPath, answer(kValid));
    PolicyFetch f = fetch();
    // Without the test authority nothing vouches for the server's certificate, so the connection
    // fails before any answer is judged.
    f.extraCAFile.clear();
    const UpdateResult<MacUpdatePolicy> result = f.run();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.failure.kind, UpdateFailure::Kind::transport);
    // An authority file that doesn't exist must make the fetch fail too; the kind of failure is
    // left open.
    f.extraCAFile = certificates_->caFile() + QStringLiteral(".missing");
    EXPECT_FALSE(f.run());
}

TEST_F(PolicyFetchTest, TheStoreCachesAServedPolicyAndKeepsItThroughRefusedAnswers) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Brisma.json"));
    const PolicyFetch serverFetch = fetch();
    // The fetch runs on a worker thread, so the closures carry their own copy of it instead of a
    // reference to the fixture.
    const MacUpdatePolicyStore::Fetch viaServer = [serverFetch] {
        return QtConcurrent::run([serverFetch] { return serverFetch.run(); });
    };
    // Starts a check and runs the event loop until it ends. Returns false if the store is still
    // checking after 15 seconds.
    auto refreshed = [](MacUpdatePolicyStore& store) {
        store.refresh(true);
        EXPECT_TRUE(store.isChecking());
        return QTest::qWaitFor([&] { return !store.isChecking(); }, 15000);
    };
    {
        Defaults defaults(file);
        MacUpdatePolicyStore store(defaults, QStringLiteral("1.2"), QStringLiteral("45"), viaServer);
        server_->answer(kPath, answer(kValid));
        ASSERT_TRUE(refreshed(store));
        ASSERT_TRUE(store.requiredPolicy());

        // Had this been accepted, its `enabled: false` would have lifted the requirement. Schema 2
        // is refused, so the earlier policy stays.
        server_->answer(kPath, answer(R"({"schemaVersion":2,"enabled":false,"minimumVersion":"1"})"));
        ASSERT_TRUE(refreshed(store));
        EXPECT_TRUE(store.requiredPolicy());
        // Writes the cache out before the block ends, because the second Defaults reads the same
        // file as a relaunched app would.
        defaults.sync();
    }
    Defaults relaunched(file);
    MacUpdatePolicyStore store(relaunched, QStringLiteral("1.2"), QStringLiteral("45"), viaServer);
    // No refresh has run on this store yet, so the policy can only have come from the file.
    ASSERT_TRUE(store.requiredPolicy());
    EXPECT_EQ(store.requiredPolicy()->minimumBuild, "46");

    server_->answer(kPath, answer(R"({"schemaVersion":1,"enabled":false,"minimumVersion":"1"})"));
    ASSERT_TRUE(refreshed(store));
    // A valid policy that is switched off does more than lift the requirement: the store drops the
    // policy and removes its cache entry, so the next launch won't bring it back.
    EXPECT_FALSE(store.policy());
    EXPECT_FALSE(relaunched.contains(MacUpdatePolicyStore::kCacheKey));
}
