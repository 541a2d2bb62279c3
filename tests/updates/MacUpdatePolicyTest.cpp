/*
 * Checks how an update policy reads and orders versions, validates itself, decides whether an
 * installation is too old, and goes to and from JSON. The tests are mostly tables of inputs and
 * expected results run through one loop. They keep three steps apart: decode judges the JSON's
 * shape and types, validated judges the values, and requiresUpdate answers for one installed
 * version and build. Text that can't be read as a version ends as "no update required" there, so a
 * malformed policy doesn't lock anyone out.
 */
#include "support/QtPrinting.h"
#include "Cadrion/updates/MacUpdatePolicy.h"

#include "PolicyFixtures.h"

#include <gtest/gtest.h>

using namespace brisma;

namespace {

// Repeats the unit as a whole, so one unit may be several code units. The family emoji is 8 UTF-16
// units, so 120 of them make 960, which still count as 120 characters for the title limit. A count
// of zero or less gives an empty string.
QString repeated(const QString& unit, int count) {
    QString text;
    for (int i = 0; i < count; ++i) text += unit;
    return text;
}

} // namespace

// Trailing zeros are dropped so that "1.2.0" and "1.2" give the same list, but one number stays:
// "0.0" gives {0}. Leading zeros vanish within a number, so "10.04" gives {10, 4}. A bad part
// rejects the whole text; no partial list comes back. The largest signed 64-bit value is read, and
// one more is refused instead of wrapping.
TEST(MacUpdatePolicyTest, ParseVersionReadsOneToThreeAsciiNumbers) {
    // Unicode classes this and the next character as decimal digits, so a parser relying on
    // QChar::isDigit would let them through.
    const QString fullWidthOne = QString::fromUtf8("\xEF\xBC\x91");      // U+FF11
    const QString arabicIndicOne = QString::fromUtf8("\xD9\xA1");        // U+0661
    // The combining accent sits on the stop, making one perceived character of the two. The text
    // must be refused whether it is split by code unit or by character.
    const QString accentedStop = QStringLiteral("1") + QChar(u'.') + QChar(0x0301) + QStringLiteral("2");
    const struct {
        QString text;
        std::optional<VersionList> expected;
    } cases[] = {
        {"1", VersionList{1}},
        {"1.2.3", VersionList{1, 2, 3}},
        {"1.2.0", VersionList{1, 2}},
        {"1.0.0", VersionList{1}},
        {"0.0", VersionList{0}},
        {"0", VersionList{0}},
        {"10.04", VersionList{10, 4}},
        {"007", VersionList{7}},
        {"9223372036854775807", VersionList{9223372036854775807LL}},
        {"", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"1.", std::nullopt},
        {".1", std::nullopt},
        {"1..2", std::nullopt},
        {"1.x", std::nullopt},
        {"+1", std::nullopt},
        {"-1", std::nullopt},
        {"v1.2", std::nullopt},
        {" 1.2", std::nullopt},
        {"1.2 ", std::nullopt},
        {fullWidthOne + ".2", std::nullopt},
        {arabicIndicOne, std::nullopt},
        {"9223372036854775808", std::nullopt},
        {accentedStop, std::nullopt},
    };
    for (const auto& c : cases) {
        // Compares the whole optional: a rejected text has to give nullopt, and an empty list
        // would not do.
        EXPECT_EQ(MacUpdatePolicy::parseVersion(c.text), c.expected) << c.text.toStdString();
    }
}

// The result means strictly lower, so equal lists, two empty ones included, give false both ways
// round. The first difference decides: 2 is below 10 although "10" sorts before "2" as text, and
// {2} is above {1, 9, 9} at the first number. When one list runs out first, as {1, 2} does against
// {1, 2, 1}, it is the lower.
TEST(MacUpdatePolicyTest, CompareOrdersNumberByNumber) {
    const struct {
        VersionList a, b;
        bool lower;
    } cases[] = {
        {{1, 2}, {1, 10}, true},  {{1, 2}, {1, 2, 1}, true}, {{2}, {1, 9, 9}, false},
        {{1, 2}, {1, 2}, false},  {{}, {}, false},           {{1, 2, 1}, {1, 2}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MacUpdatePolicy::compare(c.a, c.b), c.lower);
    }
}

// Both limits are inclusive and count user-perceived characters: 120 for the title and 600 for the
// message. A minimum build may be absent, but one that is set has to be readable, so an empty
// string fails where no build passes.
TEST(MacUpdatePolicyTest, ValidatedChecksSchemaVersionsAndLimits) {
    // A family emoji: five code points, one user-perceived character.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    // Two code units but one perceived character: 600 of them are 1200 QChars and still fit the
    // message limit.
    const QString eAcute = QStringLiteral("e") + QChar(0x0301);
    struct Case {
        const char* what;
        MacUpdatePolicy policy;
        bool valid;
    };
    // Changes one thing in an otherwise valid policy, so a refusal can be put down to that change.
    auto with = [](auto change) {
        MacUpdatePolicy p = minimumPolicy("1.2");
        change(p);
        return p;
    };
    // The limits are tested in pairs on either side of the boundary, 120 and 121, 600 and 601, so
    // an off-by-one shows up.
    const Case cases[] = {
        {"plain", minimumPolicy("1.2"), true},
        {"disabled is not looked at", minimumPolicy("1.2", false), true},
        {"schema 0", with([](MacUpdatePolicy& p) { p.schemaVersion = 0; }), false},
        {"schema 2", with([](MacUpdatePolicy& p) { p.schemaVersion = 2; }), false},
        {"letters", minimumPolicy("abc"), false},
        {"empty build", minimumPolicy("1.2", true, QString()), false},
        {"readable build", minimumPolicy("1.2", true, QStringLiteral("46")), true},
        {"title 120", with([&](MacUpdatePolicy& p) { p.title = repeated("a", 120); }), true},
        {"title 121", with([&](MacUpdatePolicy& p) { p.title = repeated("a", 121); }), false},
        {"title 120 emoji", with([&](MacUpdatePolicy& p) { p.title = repeated(family, 120); }), true},
        {"title 121 emoji", with([&](MacUpdatePolicy& p) { p.title = repeated(family, 121); }), false},
        {"message 600", with([&](MacUpdatePolicy& p) { p.message = repeated(eAcute, 600); }), true},
        {"message 601", with([&](MacUpdatePolicy& p) { p.message = repeated("m", 601); }), false},
    };
    for (const Case& c : cases) {
        const UpdateResult<MacUpdatePolicy> result = c.policy.validated();
        EXPECT_EQ(result.ok(), c.valid) << c.what;
        if (result) {
            // A valid policy comes back equal to the one put in; validation doesn't rewrite its
            // fields.
            EXPECT_EQ(*result.value, c.policy) << c.what;
        } else {
            EXPECT_EQ(result.failure.kind, UpdateFailure::Kind::invalidPolicy) << c.what;
        }
    }
}

// The version decides first, and the build counts only when the versions are equal. With a minimum
// of 1.2.0 build 46, version 1.2 build 45 must update, 1.1 build 99 must too, and 1.3 build 1 need
// not. Builds are read like versions: 46.0.9 is below 46.1 because 0 is below 1. A disabled
// policy, or unreadable text on either side, requires nothing.
TEST(MacUpdatePolicyTest, RequiresUpdateOnlyBelowAReadableMinimum) {
    const struct {
        MacUpdatePolicy policy;
        QString version, build;
        bool required;
    } cases[] = {
        {minimumPolicy("1.2"), "1.1.9", "1", true},
        {minimumPolicy("1.2"), "1.2", "1", false},
        {minimumPolicy("1.2"), "1.2.0", "1", false},
        {minimumPolicy("1.2"), "1.10", "1", false},
        {minimumPolicy("1.2.0", true, "46"), "1.2", "45", true},
        {minimumPolicy("1.2.0", true, "46"), "1.2", "46", false},
        {minimumPolicy("1.2.0", true, "46"), "1.2", "abc", false},
        {minimumPolicy("1.2.0", true, "46"), "1.1", "99", true},
        {minimumPolicy("1.2.0", true, "46"), "1.3", "1", false},
        {minimumPolicy("1.2", true, "46.1"), "1.2", "46.0.9", true},
        {minimumPolicy("1.2", false), "0.1", "1", false},
        {minimumPolicy("1.2", false, "46"), "1.2", "1", false},
        {minimumPolicy("1.2.x"), "0.1", "1", false},
        {minimumPolicy("1.2.x"), "1.0", "1", false},
        {minimumPolicy("9.9"), "1.2 beta", "1", false},
        {minimumPolicy("1.2"), "", "1", false},
    };
    for (const auto& c : cases) {
        // The message shows both sides of the comparison, with a dash for a policy that sets no
        // build.
        EXPECT_EQ(c.policy.requiresUpdate(c.version, c.build), c.required)
            << c.policy.minimumVersion.toStdString() << " / " << c.policy.minimumBuild.value_or("-").toStdString()
            << " against " << c.version.toStdString() << " (" << c.build.toStdString() << ")";
    }
}

// Types are taken strictly: 1 or "true" is no boolean, and the schema version must be a whole
// number, so 1.0 decodes while 1.5 and 1e300 don't. Unknown keys are ignored and a null optional
// field counts as absent. Schema version 2 and an unreadable minimum still decode, since judging
// values is left to validated().
TEST(MacUpdatePolicyTest, DecodeTakesTheDocumentsTypesAndNothingElse) {
    const struct {
        // Bytes and not a QString, so that one case can hold 0xFF, which is never valid UTF-8.
        // That case needs an ordinary literal, as a raw one would keep the escape as text.
        const char* json;
        bool decodes;
    } cases[] = {
        {R"({"schemaVersion":1,"enabled":true,"minimumVersion":"1.2"})", true},
        {R"({"schemaVersion":1.0,"enabled":false,"minimumVersion":"1.2","extra":[1,{"a":null}]})", true},
        {R"({"schemaVersion":1,"enabled":true,"minimumVersion":"1.2","minimumBuild":null,"title":null,"message":null})", true},
        {R"({"schemaVersion":2,"enabled":true,"minimumVersion":"not checked here"})", true},
        {R"({"enabled":true,"minimumVersion":"1.2"})", false},
        {R"({"schemaVersion":1,"minimumVersion":"1.2"})", false},
        {R"({"schemaVersion":1,"enabled":true})", false},
        {R"({"schemaVersion":"1","enabled":true,"minimumVersion":"1.2"})", false},
        {R"({"schemaVersion":1.5,"enabled":true,"minimumVersion":"1.2"})", false},
        {R"({"schemaVersion":1e300,"enabled":true,"minimumVersion":"1.2"})", false},
        {R"({"schemaVersion":null,"enabled":true,"minimumVersion":"1.2"})", false},
        {R"({"schemaVersion":1,"enabled":"true","minimumVersion":"1.2"})", false},
        {R"({"schemaVersion":1,"enabled":1,"minimumVersion":"1.2"})", false},
        {R"({"schemaVersion":1,"enabled":true,"minimumVersion":1.2})", false},
        {R"({"schemaVersion":1,"enabled":true,"minimumVersion":"1.2","minimumBuild":46})", false},
        {R"({"schemaVersion":1,"enabled":true,"minimumVersion":"1.2","title":["a"]})", false},
        {R"({"schemaVersion":1,"enabled":true,"minimumVersion":"1.2","message":{}})", false},
        {R"([{"schemaVersion":1,"enabled":true,"minimumVersion":"1.2"}])", false},
        {R"("schemaVersion")", false},
        {"null", false},
        {"", false},
        {R"({"schemaVersion":1,"enabled":true,"minimumVersion":"1.2")", false},
        {R"({"schemaVersion":1,"enabled":true,"minimumVersion":"1.2"} trailing)", false},
        {"{\"schemaVersion\":1,\"enabled\":true,\"minimumVersion\":\"1.\xff\"}", false},
        {"<html><body>Not found</body></html>", false},
    };
    for (const auto& c : cases) {
        // QByteArray reads up to the terminating zero, so a case with a zero byte inside would be
        // cut short there.
        const UpdateResult<MacUpdatePolicy> decoded = MacUpdatePolicy::decode(QByteArray(c.json));
        EXPECT_EQ(decoded.ok(), c.decodes) << c.json;
        if (!decoded) {
            EXPECT_EQ(decoded.failure.kind, UpdateFailure::Kind::decoding) << c.json;
        }
    }
}

// An absent optional field leaves no key at all, not a null, although decode accepts both.
TEST(MacUpdatePolicyTest, EncodingWritesOptionalFieldsOnlyWhenPresentAndDecodesBack) {
    MacUpdatePolicy bare = minimumPolicy("1.2");
    const QByteArray bareJson = bare.encode();
    EXPECT_FALSE(bareJson.contains("minimumBuild"));
    EXPECT_FALSE(bareJson.contains("title"));
    EXPECT_FALSE(bareJson.contains("message"));
    EXPECT_EQ(*MacUpdatePolicy::decode(bareJson).value, bare);

    MacUpdatePolicy full = minimumPolicy("2.0", true, QStringLiteral("7"));
    full.title = QStringLiteral("Update");
    // The curly apostrophe lies outside ASCII and the rocket takes a surrogate pair, so the round
    // trip also tests the encoding of the text.
    full.message = QStringLiteral("Brisma 2.0 reads projects that older versions can’t. \U0001F680");
    const UpdateResult<MacUpdatePolicy> back = MacUpdatePolicy::decode(full.encode());
    // Stops here if decoding failed, before the value is dereferenced below.
    ASSERT_TRUE(back);
    EXPECT_EQ(*back.value, full);
    // Shows that equality tells policies apart; otherwise the round-trip checks would prove
    // nothing.
    EXPECT_NE(*back.value, bare);
}
