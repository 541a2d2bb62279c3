/*
 * Checks that a project survives being written as JSON and read back, and that a damaged document
 * is refused as a whole. Reading starts from a minimal valid object that each case edits in one
 * place, so a failure points at that edit. Writing is checked by reading the result again and
 * comparing whole projects, with the creation time compared bit by bit. The last tests cover
 * values JSON can't hold, equality with its matching hash, and the accessors that put defaults in
 * place of absent fields.
 */
#include "Cadrion/model/CadrionProject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace brisma;

namespace {

// The ids are in the upper-case form the writer uses. In lower case the comparison of the written
// object with its source would fail.
const char* kProjectId = "6F9619FF-8B86-D011-B42D-00CF4FC964FF";
const char* kZoomId = "0E984725-C51C-4BF4-9960-E1C80E27ABA0";
const char* kClipId = "A3BB189E-8BF9-3888-9912-ACE4E6543002";

// Holds only what a zoom must have. Style, transition time and the background flag are optional
// and stay out, so cases can add them one at a time.
QJsonObject zoomObject() {
    return {{"id", kZoomId}, {"start", 1.5}, {"duration", 2}, {"scale", 1.8}, {"x", 0.25}, {"y", 0.75}};
}

QJsonObject clipObject() {
    return {{"id", kClipId}, {"file", "recording.mp4"}, {"start", 0}, {"end", 4}, {"length", 9}};
}

// The colour is left out on purpose, since it is the one optional key here.
QJsonObject patternObject() {
    return {{"opacity", 0.3}, {"size", 12}, {"spacing", 40}, {"thickness", 2}, {"rotation", 45}};
}

// A document holding only the thirteen required keys.
QJsonObject minimalObject() {
    // The numbers mix whole and fractional forms because both must read as doubles. The quarter
    // second in "created" is exact in binary, so it compares equal after a round trip.
    return {{"id", kProjectId},
            {"name", "Screen Recording"},
            {"created", 788918400.25},
            {"duration", 12.5},
            {"trimStart", 0},
            {"trimEnd", 12.5},
            {"device", "iPhone 17 Pro"},
            {"color", "Cosmic Orange"},
            {"background", "light-wave"},
            {"aspect", "9:16"},
            {"deviceScale", 0.86},
            {"cleanStatusBar", true},
            {"zooms", QJsonArray{zoomObject()}}};
}

// Goes through text and not straight from the object, so the parser is part of what is tested.
std::optional<CadrionProject> decode(const QJsonObject& o) {
    return CadrionProject::fromJson(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QJsonObject written(const CadrionProject& p) {
    const auto json = p.toJson();
    // A refused write gives an empty object, which makes the caller's comparison fail without
    // reading an absent value.
    if (!json) return {};
    return QJsonDocument::fromJson(*json).object();
}

bool sameBits(double a, double b) {
    // The == operator would treat 0.0 and -0.0 as the same; comparing the bytes tells them apart.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// One edit to the minimal document and whether the result should read. A null edit marks the case
// that has to be made in the text itself, and the check runs only on a project that was read.
struct ReadCase {
    const char* name;
    std::function<void(QJsonObject&)> edit;
    bool reads;
    std::function<void(const CadrionProject&)> check = nullptr;
};

QJsonArray repeated(const QJsonObject& item, qsizetype count) {
    QJsonArray array;
    for (qsizetype i = 0; i < count; ++i)
        array.append(item);
    return array;
}

void setIn(QJsonObject& o, const char* arrayKey, const char* key, const QJsonValue& v) {
    // Qt's JSON values are copies, so changing the inner object does not change the document. The
    // element goes back into the array and the array back into the object. The array must already
    // have a first element.
    QJsonArray array = o[arrayKey].toArray();
    QJsonObject first = array[0].toObject();
    // Undefined means "remove the key", which is a different case from storing null.
    if (v.isUndefined())
        first.remove(key);
    else
        first[key] = v;
    array[0] = first;
    o[arrayKey] = array;
}

} // namespace

TEST(ProjectJson, ReadingAcceptsOrFailsTheWholeDocument) {
    const std::vector<ReadCase> cases = {
        {"only the required keys", [](QJsonObject&) {}, true,
         [](const CadrionProject& p) {
             // Optional fields must stay absent and not be filled with defaults, or writing the
             // project back would add keys.
             EXPECT_FALSE(p.bgBlur || p.bgPattern || p.bgPatternSettings || p.duoStyleName ||
                          p.duoScreenName || p.duoLandscape || p.duoPoseName || p.coverVideo || p.duoFill ||
                          p.landscape || p.deviceX || p.deviceY || p.clipList);
             EXPECT_EQ(p.aspect, CanvasAspect::Story);
             EXPECT_EQ(p.id.toString(QUuid::WithoutBraces).toUpper(), kProjectId);
             ASSERT_EQ(p.zooms.size(), 1);
             EXPECT_EQ(p.zooms[0].scale, 1.8);
         }},
        {"keys in any order, unknown keys ignored",
         [](QJsonObject& o) {
             o["futureKey"] = QJsonArray{1, 2};
         },
         true},
        {"aspect 16:9 is wide", [](QJsonObject& o) { o["aspect"] = "16:9"; }, true,
         [](const CadrionProject& p) { EXPECT_EQ(p.aspect, CanvasAspect::Wide); }},
        {"aspect written another way", [](QJsonObject& o) { o["aspect"] = "16/9"; }, false},
        {"aspect empty", [](QJsonObject& o) { o["aspect"] = ""; }, false},
        {"aspect with a blank", [](QJsonObject& o) { o["aspect"] = "9:16 "; }, false},
        {"aspect as a number", [](QJsonObject& o) { o["aspect"] = 1; }, false},
        {"lower-case id", [](QJsonObject& o) { o["id"] = QString(kProjectId).toLower(); }, true,
         [](const CadrionProject& p) { EXPECT_EQ(p.id, QUuid::fromString(QString(kProjectId))); }},
        {"id in braces", [](QJsonObject& o) { o["id"] = QString("{%1}").arg(kProjectId); }, false},
        {"id not a UUID", [](QJsonObject& o) { o["id"] = "6F9619FF-8B86-D011-B42D-00CF4FC964FG"; }, false},
        {"id missing", [](QJsonObject& o) { o.remove("id"); }, false},
        {"created missing", [](QJsonObject& o) { o.remove("created"); }, false},
        {"created as a date string", [](QJsonObject& o) { o["created"] = "2026-01-01T00:00:00Z"; }, false},
        {"created as a whole number", [](QJsonObject& o) { o["created"] = 788918400; }, true,
         [](const CadrionProject& p) { EXPECT_EQ(p.created, 788918400.0); }},
        {"bgBlur null is absent", [](QJsonObject& o) { o["bgBlur"] = QJsonValue::Null; }, true,
         [](const CadrionProject& p) {
             // Null is accepted only because this key is optional. The same value for the required
             // deviceScale or zooms fails the document.
             EXPECT_FALSE(p.bgBlur);
             EXPECT_EQ(p.blur(), 0);
         }},
        {"bgBlur as a string", [](QJsonObject& o) { o["bgBlur"] = "0.5"; }, false},
        {"deviceScale null", [](QJsonObject& o) { o["deviceScale"] = QJsonValue::Null; }, false},
        {"cleanStatusBar as 1", [](QJsonObject& o) { o["cleanStatusBar"] = 1; }, false},
        {"cleanStatusBar as a string", [](QJsonObject& o) { o["cleanStatusBar"] = "true"; }, false},
        {"name as a number", [](QJsonObject& o) { o["name"] = 3; }, false},
        {"a number too large for a double", nullptr, false},
        {"bgPattern naming no pattern", [](QJsonObject& o) { o["bgPattern"] = "stripes"; }, true,
         [](const CadrionProject& p) {
             // The unknown name is kept as it was while the getter gives None, so reading and
             // saving does not lose it.
             EXPECT_EQ(p.bgPattern, QString("stripes"));
             EXPECT_EQ(p.pattern(), BackgroundPattern::None);
         }},
        {"bgPattern lines", [](QJsonObject& o) { o["bgPattern"] = "lines"; }, true,
         [](const CadrionProject& p) { EXPECT_EQ(p.pattern(), BackgroundPattern::Stripes); }},
        {"bgPatternSettings complete", [](QJsonObject& o) { o["bgPatternSettings"] = patternObject(); }, true,
         [](const CadrionProject& p) {
             EXPECT_EQ(p.patternSettings().rotation, 45);
             EXPECT_FALSE(p.patternSettings().color);
         }},
        {"bgPatternSettings without opacity",
         [](QJsonObject& o) {
             // The settings object is optional, but once present it must be complete. A gap fails
             // the whole document and the settings are not just ignored.
             QJsonObject s = patternObject();
             s.remove("opacity");
             o["bgPatternSettings"] = s;
         },
         false},
        {"bgPatternSettings with a colour number",
         [](QJsonObject& o) {
             QJsonObject s = patternObject();
             // Optional does not mean any type: a colour that is present must be a string.
             s["color"] = 0xFFFFFF;
             o["bgPatternSettings"] = s;
         },
         false},
        {"bgPatternSettings as an array", [](QJsonObject& o) { o["bgPatternSettings"] = QJsonArray{}; },
         false},
        {"duoLandscape as a string", [](QJsonObject& o) { o["duoLandscape"] = "yes"; }, false},
        {"zooms missing", [](QJsonObject& o) { o.remove("zooms"); }, false},
        {"zooms null", [](QJsonObject& o) { o["zooms"] = QJsonValue::Null; }, false},
        {"zooms empty", [](QJsonObject& o) { o["zooms"] = QJsonArray{}; }, true},
        {"a zoom without scale", [](QJsonObject& o) { setIn(o, "zooms", "scale", QJsonValue::Undefined); },
         false},
        {"a zoom with a null element",
         [](QJsonObject& o) {
             // A bad element is not skipped, even with a valid zoom before it.
             o["zooms"] = QJsonArray{zoomObject(), QJsonValue()};
         },
         false},
        {"a zoom styleName naming no style", [](QJsonObject& o) { setIn(o, "zooms", "styleName", "Smooth"); },
         true, [](const CadrionProject& p) { EXPECT_EQ(p.zooms[0].style(), ZoomStyle::Smooth); }},
        {"a zoom styleName as a number", [](QJsonObject& o) { setIn(o, "zooms", "styleName", 2); }, false},
        {"a zoom transitionTime null",
         [](QJsonObject& o) { setIn(o, "zooms", "transitionTime", QJsonValue()); }, true,
         [](const CadrionProject& p) { EXPECT_EQ(p.zooms[0].transition(), 0.8); }},
        {"as many clips and zooms as a document may hold",
         [](QJsonObject& o) {
             // Both lists are filled to exactly their limit, which still reads; the next two cases
             // go one over in each. The copies share one id, so repeated ids do not fail a
             // document.
             o["clipList"] = repeated(clipObject(), CadrionProject::kMaximumClips);
             o["zooms"] = repeated(zoomObject(), CadrionProject::kMaximumZooms);
         },
         true},
        {"one clip more: a damaged document",
         [](QJsonObject& o) { o["clipList"] = repeated(clipObject(), CadrionProject::kMaximumClips + 1); },
         false},
        {"one zoom more: a damaged document",
         [](QJsonObject& o) { o["zooms"] = repeated(zoomObject(), CadrionProject::kMaximumZooms + 1); },
         false},
        {"clipList empty", [](QJsonObject& o) { o["clipList"] = QJsonArray{}; }, true,
         [](const CadrionProject& p) {
             // An empty list is kept as present and is not turned into an absent one.
             ASSERT_TRUE(p.clipList);
             EXPECT_TRUE(p.clipList->isEmpty());
         }},
        {"clipList with a clip", [](QJsonObject& o) { o["clipList"] = QJsonArray{clipObject()}; }, true,
         [](const CadrionProject& p) {
             ASSERT_EQ(p.clips().size(), 1);
             // A clip without a speed plays at rate 1.
             EXPECT_EQ(p.clips()[0].rate(), 1);
         }},
        {"a clip without file",
         [](QJsonObject& o) {
             // The minimal document has no clip list, so one must be added before setIn can edit
             // its first element.
             o["clipList"] = QJsonArray{clipObject()};
             setIn(o, "clipList", "file", QJsonValue::Undefined);
         },
         false},
        {"a clip speed as a string",
         [](QJsonObject& o) {
             o["clipList"] = QJsonArray{clipObject()};
             setIn(o, "clipList", "speed", "2");
         },
         false},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<CadrionProject> p;
        if (c.edit) {
            QJsonObject o = minimalObject();
            c.edit(o);
            p = decode(o);
        } else {
            // 1e400 is beyond the range of a double, so no QJsonValue can hold it and the text is
            // changed instead. The search relies on the compact form without blanks. It matches
            // only the project's duration, since the zoom's is 2.
            QByteArray json = QJsonDocument(minimalObject()).toJson(QJsonDocument::Compact);
            json.replace("\"duration\":12.5", "\"duration\":1e400");
            p = CadrionProject::fromJson(json);
        }
        EXPECT_EQ(p.has_value(), c.reads);
        if (p && c.check) c.check(*p);
    }
    // The top level must be an object, and cut-off or empty input gives no project.
    EXPECT_FALSE(CadrionProject::fromJson("[]"));
    EXPECT_FALSE(CadrionProject::fromJson("{\"id\":"));
    EXPECT_FALSE(CadrionProject::fromJson(""));
}

TEST(ProjectJson, MinimalDocumentWritesBackExactlyItsKeys) {
    QJsonObject source = minimalObject();
    source["futureKey"] = "kept out";
    const auto p = decode(source);
    ASSERT_TRUE(p);
    const QJsonObject out = written(*p);
    EXPECT_EQ(out, minimalObject()); // same thirteen keys and values, the unknown one dropped
    // Six is the count of required zoom keys, so absent optional ones were not written as null.
    EXPECT_EQ(out["zooms"].toArray()[0].toObject().keys().size(), 6);
    EXPECT_EQ(out["id"].toString(), kProjectId); // upper case
}

TEST(ProjectJson, EveryFieldRoundTripsToAnEqualValue) {
    CadrionProject p;
    // The name has accents, curly quotes, a slash and a symbol outside Latin-1, to test encoding
    // and escaping.
    p.name = QStringLiteral("Démo “one” / ✓");
    p.duration = 31.25;
    p.trimStart = 0.5;
    p.trimEnd = 30;
    p.device = CadrionProject::kDuoDevice;
    p.aspect = CanvasAspect::Portrait;
    p.cleanStatusBar = false;
    // One zoom has every optional field and the next has none, and the two clips below follow the
    // same plan. A field that moved to its neighbour would break the equality.
    ZoomItem zoom{QUuid::createUuid(), 2, 3, 2.2, 0.1, 0.9, 0.4, QStringLiteral("bouncy"), false};
    p.zooms = {zoom, ZoomItem{QUuid::createUuid(), 7, 1, 1.5, 0.5, 0.5, {}, {}, {}}};
    p.bgBlur = 0.35;
    p.bgPattern = QStringLiteral("dots");
    p.bgPatternSettings = PatternSettings{QStringLiteral("#FFFFFF"), 0.5, 12, 40, 2, 45};
    p.duoStyleName = QStringLiteral("3d");
    p.duoScreenName = QStringLiteral("innerLandscape");
    p.duoLandscape = true;
    p.duoPoseName = QStringLiteral("tent");
    p.coverVideo = QStringLiteral("cover-1A2B3C4D.mov");
    p.duoFill = true;
    // False has to be written out. If it were left out like an absent value, the project read back
    // would hold no value here and would not be equal.
    p.landscape = false;
    p.deviceX = -0.125;
    // A third has no exact binary or short decimal form, so digits lost in writing would show.
    p.deviceY = 1.0 / 3.0;
    p.clipList = QList<Clip>{Clip{QUuid::createUuid(), QStringLiteral("recording.mp4"), 0.1, 4.7, 31.25,
                                  QStringLiteral("closed"), 0.5},
                             Clip{QUuid::createUuid(), QStringLiteral("clip-0A1B2C3D.mov"), 0, 2, 2, {}, {}}};

    const auto json = p.toJson();
    ASSERT_TRUE(json);
    EXPECT_FALSE(json->contains('\n')); // compact
    // Absent optional fields leave out their key altogether.
    EXPECT_FALSE(json->contains("null"));
    const auto back = CadrionProject::fromJson(*json);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, p);
    EXPECT_EQ(qHash(*back), qHash(p));
}

TEST(ProjectJson, CreatedRoundTripsToTheLastBit) {
    // These values need up to 17 significant digits in the text. The nextafter entry is the
    // closest double above 788918400.5, so writing fewer digits would give back its neighbour.
    const double values[] = {CadrionProject::nowReferenceSeconds(),
                             788918400.1234567,
                             788918400.0 + 1.0 / 3.0,
                             std::nextafter(788918400.5, 1e10),
                             -31556926.000001, // before 2001
                             1e-7,
                             0};
    for (double created : values) {
        SCOPED_TRACE(created);
        CadrionProject p;
        p.created = created;
        // If the write is refused, the empty text fails to read and the assertion below reports
        // it.
        const auto back = CadrionProject::fromJson(p.toJson().value_or(QByteArray()));
        ASSERT_TRUE(back);
        EXPECT_TRUE(sameBits(back->created, created));
    }
    // The date the number stands for.
    CadrionProject p;
    p.created = 0;
    EXPECT_EQ(p.createdDate(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()));
    // One day and one second after the start of 2001 in UTC: 86400 + 1.
    EXPECT_EQ(
        CadrionProject::referenceSeconds(QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1), QTimeZone::utc())),
        86401.0);
}

TEST(ProjectJson, NonFiniteNumbersWriteNothing) {
    // JSON has no form for NaN or infinity, and Qt would write null in their place. The whole
    // write is refused instead, since a null in a required field would make a document that can't
    // be read back.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<const char*, std::function<void(CadrionProject&)>>> cases = {
        {"created", [&](CadrionProject& p) { p.created = nan; }},
        {"deviceScale", [&](CadrionProject& p) { p.deviceScale = inf; }},
        {"bgBlur", [&](CadrionProject& p) { p.bgBlur = -inf; }},
        {"a zoom's x",
         [&](CadrionProject& p) {
             // Values inside zooms, clips and pattern settings count too, so one bad number deep
             // in the project stops the write.
             p.zooms = {ZoomItem{QUuid::createUuid(), 0, 1, 2, nan, 0, {}, {}, {}}};
         }},
        {"a clip's speed",
         [&](CadrionProject& p) {
             p.clipList = QList<Clip>{Clip{QUuid::createUuid(), "a", 0, 1, 1, {}, inf}};
         }},
        {"pattern rotation",
         [&](CadrionProject& p) { p.bgPatternSettings = PatternSettings{{}, 0.1, 1, 1, 1, nan}; }},
    };
    for (const auto& [name, edit] : cases) {
        SCOPED_TRACE(name);
        CadrionProject p;
        edit(p);
        EXPECT_FALSE(p.toJson());
        EXPECT_FALSE(p.toJsonObject());
    }
}

TEST(ProjectJson, EqualityAndHashFollowEveryField) {
    // Ends the test with an exception if the minimal document does not read.
    const auto base = decode(minimalObject()).value();
    CadrionProject same = base;
    EXPECT_EQ(same, base);
    EXPECT_EQ(qHash(same), qHash(base));
    EXPECT_EQ(std::hash<CadrionProject>{}(same), std::hash<CadrionProject>{}(base));

    CadrionProject withBlur = base;
    withBlur.bgBlur = 0; // present, though it reads as the default
    EXPECT_NE(withBlur, base);
    EXPECT_EQ(withBlur.blur(), base.blur());

    CadrionProject emptyList = base;
    // An empty clip list is not equal to an absent one, just as reading keeps the two apart.
    emptyList.clipList = QList<Clip>{};
    EXPECT_NE(emptyList, base);

    CadrionProject negativeZero = base;
    // Equal projects must have equal hashes. The two zeros compare equal but differ in their bits,
    // so a hash of the raw bytes would break lookups in hashed containers.
    negativeZero.trimStart = -0.0; // numerically equal
    EXPECT_EQ(negativeZero, base);
    EXPECT_EQ(qHash(negativeZero), qHash(base));

    CadrionProject zoomMoved = base;
    zoomMoved.zooms[0].x = 0.26;
    EXPECT_NE(zoomMoved, base);
}

TEST(ProjectJson, AccessorsStoreTheirField) {
    CadrionProject p;
    // With no stored settings the getter supplies the defaults: no colour, 0.16, 10, 44, 1.5 and
    // 0.
    EXPECT_EQ(p.patternSettings(), (PatternSettings{{}, 0.16, 10, 44, 1.5, 0}));
    p.setBlur(0.2);
    EXPECT_EQ(p.bgBlur, 0.2);
    p.setPatternSettings(PatternSettings{});
    // Storing settings equal to the defaults still makes the field present, so the project no
    // longer equals one that never had them.
    EXPECT_TRUE(p.bgPatternSettings);

    ZoomItem z;
    // A new zoom has none of its optional fields set, so these three values are the getters'
    // defaults.
    EXPECT_EQ(z.style(), ZoomStyle::Smooth);
    EXPECT_EQ(z.transition(), 0.8);
    EXPECT_TRUE(z.includesBackground());
    z.setStyle(ZoomStyle::Quick);
    z.setTransition(0.3);
    z.setIncludesBackground(false);
    // The setter stores the raw name and not the enumeration value, which is the form the document
    // holds.
    EXPECT_EQ(z.styleName, QString("quick"));
    EXPECT_EQ(z.transitionTime, 0.3);
    EXPECT_EQ(z.zoomsBackground, false);
}
