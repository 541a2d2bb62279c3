/*
 * Reads and writes a project as JSON, maps times on the edited timeline to times in the source
 * recordings, and interprets the stored settings. Names of styles, screens and poses are mostly
 * kept as the text found in the document and turned into enum values only when asked for, so
 * unknown text survives a round trip. Decoding is all or nothing: one bad field yields no project.
 * The timeline functions all start from clips(), which supplies a single default clip when no list
 * is stored. Before clips are edited, zoomAnchors() records where the zooms sit in the source, and
 * restoreZooms() places them again afterwards.
 */
#include "Cadrion/model/CadrionProject.h"

#include "Cadrion/model/Identifiers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace brisma {

// ---- ZoomItem, Clip --------------------------------------------------------------------------------------

ZoomStyle ZoomItem::style() const {
    // An absent or unknown name reads as Smooth, but the stored text is left alone until
    // setStyle() replaces it.
    return fromRaw<ZoomStyle>(styleName).value_or(ZoomStyle::Smooth);
}
void ZoomItem::setStyle(ZoomStyle value) {
    styleName = rawValue(value);
}
double ZoomItem::transition() const {
    // The default is applied on reading and not stored, so an untouched zoom is still written
    // without the field.
    return transitionTime.value_or(kDefaultTransition);
}
void ZoomItem::setTransition(double seconds) {
    transitionTime = seconds;
}
bool ZoomItem::includesBackground() const {
    return zoomsBackground.value_or(true);
}
void ZoomItem::setIncludesBackground(bool value) {
    zoomsBackground = value;
}

double Clip::rate() const {
    // A zero, negative or non-finite speed would divide by zero or run the clip backwards: play it at 1.
    if (speed && std::isfinite(*speed) && *speed > 0) return *speed;
    return 1;
}

double Clip::usedStart() const {
    return std::isfinite(start) ? start : 0;
}
double Clip::usedEnd() const {
    // An unusable end falls back to the start. The clip then has no length of its own, and
    // editedLength() raises it to the minimum.
    return std::isfinite(end) ? end : usedStart();
}

double Clip::editedLength() const {
    // A clip from 2 to 8 at speed 2 lasts (8 - 2) / 2 = 3 seconds. An end before the start gives a
    // negative length, which becomes the minimum as well.
    const double raw = (usedEnd() - usedStart()) / rate();
    // NaN fails the comparison and counts as the minimum too.
    return std::isfinite(raw) && raw > kMinimumLength ? raw : kMinimumLength;
}

// ---- JSON reading ----------------------------------------------------------------------------------------

namespace {

// The read overloads each convert one JSON value and return false when its type is wrong. The
// templates below choose among them by the type of `out`. After a failure `out` may already be
// changed, so the result has to be dropped.
bool read(const QJsonValue& v, QUuid& out) {
    if (!v.isString()) return false;
    const auto id = parseUuid(v.toString());
    if (!id) return false;
    out = *id;
    return true;
}

// A number that overflowed while parsing cannot be written back, so it fails the document.
bool read(const QJsonValue& v, double& out) {
    if (!v.isDouble()) return false;
    out = v.toDouble();
    return std::isfinite(out);
}

bool read(const QJsonValue& v, bool& out) {
    if (!v.isBool()) return false;
    out = v.toBool();
    return true;
}

bool read(const QJsonValue& v, QString& out) {
    if (!v.isString()) return false;
    out = v.toString();
    return true;
}

// An unknown aspect name fails the whole document, unlike a zoom's style name, which is kept as
// text.
bool read(const QJsonValue& v, CanvasAspect& out) {
    if (!v.isString()) return false;
    const auto aspect = fromRaw<CanvasAspect>(v.toString());
    if (!aspect) return false;
    out = *aspect;
    return true;
}

// These must be declared before the templates that call them: argument-dependent lookup does not
// reach into an unnamed namespace, so a later declaration would not be found.
bool read(const QJsonValue& v, ZoomItem& out);
bool read(const QJsonValue& v, Clip& out);
bool read(const QJsonValue& v, PatternSettings& out);

// One bad element fails the list, and through it the document; elements are not skipped.
template <typename T> bool read(const QJsonValue& v, QList<T>& out) {
    if (!v.isArray()) return false;
    const QJsonArray array = v.toArray();
    out.clear();
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        T item;
        if (!read(element, item)) return false;
        out.append(std::move(item));
    }
    return true;
}

// Present, not null and of its type.
template <typename T> bool required(const QJsonObject& o, QLatin1String key, T& out) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return false;
    return read(v, out);
}

// Absent or null is an absent field; a present value of another type fails the document.
template <typename T> bool optional(const QJsonObject& o, QLatin1String key, std::optional<T>& out) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) {
        out.reset();
        return true;
    }
    // Reads into a local first, so `out` receives a value only when the read succeeded.
    T value;
    if (!read(v, value)) return false;
    out = std::move(value);
    return true;
}

// Makes the JSON key from the member's name. Renaming a member together with its KEY changes the
// file format, and documents already saved would no longer be read.
#define KEY(name) QLatin1String(#name)

bool read(const QJsonValue& v, ZoomItem& z) {
    if (!v.isObject()) return false;
    const QJsonObject o = v.toObject();
    // The && chain stops at the first field that fails. Only the last three fields may be missing.
    return required(o, KEY(id), z.id) && required(o, KEY(start), z.start) &&
           required(o, KEY(duration), z.duration) && required(o, KEY(scale), z.scale) &&
           required(o, KEY(x), z.x) && required(o, KEY(y), z.y) &&
           optional(o, KEY(transitionTime), z.transitionTime) && optional(o, KEY(styleName), z.styleName) &&
           optional(o, KEY(zoomsBackground), z.zoomsBackground);
}

bool read(const QJsonValue& v, Clip& c) {
    if (!v.isObject()) return false;
    const QJsonObject o = v.toObject();
    return required(o, KEY(id), c.id) && required(o, KEY(file), c.file) && required(o, KEY(start), c.start) &&
           required(o, KEY(end), c.end) && required(o, KEY(length), c.length) &&
           optional(o, KEY(duoPoseName), c.duoPoseName) && optional(o, KEY(speed), c.speed);
}

bool read(const QJsonValue& v, PatternSettings& p) {
    if (!v.isObject()) return false;
    const QJsonObject o = v.toObject();
    // Of these fields only the colour may be absent. The settings as a whole are optional in the
    // project, but once present they must be complete.
    return optional(o, KEY(color), p.color) && required(o, KEY(opacity), p.opacity) &&
           required(o, KEY(size), p.size) && required(o, KEY(spacing), p.spacing) &&
           required(o, KEY(thickness), p.thickness) && required(o, KEY(rotation), p.rotation);
}

// ---- JSON writing ----------------------------------------------------------------------------------------

// Collects the object and remembers whether every number could be written.
struct Writer {
    QJsonObject object;
    bool ok = true;

    void put(QLatin1String key, double v) {
        // JSON has no form for infinity or NaN, and the reader would refuse what came out in its
        // place.
        if (!std::isfinite(v)) ok = false;
        object.insert(key, v);
    }
    void put(QLatin1String key, bool v) { object.insert(key, v); }
    void put(QLatin1String key, const QString& v) { object.insert(key, v); }
    void put(QLatin1String key, const QUuid& v) { object.insert(key, uuidText(v)); }
    void put(QLatin1String key, const QJsonValue& v) { object.insert(key, v); }
    template <typename T> void put(QLatin1String key, const std::optional<T>& v) {
        // An absent value writes no key at all, which optional() reads back as absent. A present
        // one goes to the overload for its own type, so numbers inside optionals are checked too.
        if (v) put(key, *v);
    }
    void put(QLatin1String key, const PatternSettings& p);
    // A bad number in one element marks this writer as failed as well. An empty list is still
    // written, as [], because a stored empty clip list differs from an absent one.
    template <typename T> void put(QLatin1String key, const QList<T>& list) {
        QJsonArray array;
        for (const T& item : list) {
            Writer w = write(item);
            ok = ok && w.ok;
            array.append(w.object);
        }
        object.insert(key, array);
    }

    static QString uuidText(const QUuid& id) { return uuidString(id); }
    static Writer write(const ZoomItem& z);
    static Writer write(const Clip& c);
    static Writer write(const PatternSettings& p);
};

Writer Writer::write(const ZoomItem& z) {
    Writer w;
    w.put(KEY(id), z.id);
    w.put(KEY(start), z.start);
    w.put(KEY(duration), z.duration);
    w.put(KEY(scale), z.scale);
    w.put(KEY(x), z.x);
    w.put(KEY(y), z.y);
    w.put(KEY(transitionTime), z.transitionTime);
    w.put(KEY(styleName), z.styleName);
    w.put(KEY(zoomsBackground), z.zoomsBackground);
    return w;
}

Writer Writer::write(const Clip& c) {
    Writer w;
    w.put(KEY(id), c.id);
    w.put(KEY(file), c.file);
    w.put(KEY(start), c.start);
    w.put(KEY(end), c.end);
    w.put(KEY(length), c.length);
    w.put(KEY(duoPoseName), c.duoPoseName);
    w.put(KEY(speed), c.speed);
    return w;
}

Writer Writer::write(const PatternSettings& p) {
    Writer w;
    w.put(KEY(color), p.color);
    w.put(KEY(opacity), p.opacity);
    w.put(KEY(size), p.size);
    w.put(KEY(spacing), p.spacing);
    w.put(KEY(thickness), p.thickness);
    w.put(KEY(rotation), p.rotation);
    return w;
}

void Writer::put(QLatin1String key, const PatternSettings& p) {
    Writer w = write(p);
    ok = ok && w.ok;
    object.insert(key, w.object);
}

} // namespace

// A `clipList` or `zooms` that is not an array counts as empty in the size check and is then
// refused by the typed reads, except that a null `clipList` is read as absent.
std::optional<CadrionProject> CadrionProject::fromJsonObject(const QJsonObject& o) {
    // Counted before anything is decoded: a list no project reaches is not worth reading.
    if (o.value(KEY(clipList)).toArray().size() > kMaximumClips ||
        o.value(KEY(zooms)).toArray().size() > kMaximumZooms)
        return std::nullopt;
    CadrionProject p;
    const bool ok =
        required(o, KEY(id), p.id) && required(o, KEY(name), p.name) &&
        required(o, KEY(created), p.created) && required(o, KEY(duration), p.duration) &&
        required(o, KEY(trimStart), p.trimStart) && required(o, KEY(trimEnd), p.trimEnd) &&
        required(o, KEY(device), p.device) && required(o, KEY(color), p.color) &&
        required(o, KEY(background), p.background) && required(o, KEY(aspect), p.aspect) &&
        required(o, KEY(deviceScale), p.deviceScale) && required(o, KEY(cleanStatusBar), p.cleanStatusBar) &&
        required(o, KEY(zooms), p.zooms) && optional(o, KEY(bgBlur), p.bgBlur) &&
        optional(o, KEY(bgPattern), p.bgPattern) &&
        optional(o, KEY(bgPatternSettings), p.bgPatternSettings) &&
        optional(o, KEY(duoStyleName), p.duoStyleName) && optional(o, KEY(duoScreenName), p.duoScreenName) &&
        optional(o, KEY(duoLandscape), p.duoLandscape) && optional(o, KEY(duoPoseName), p.duoPoseName) &&
        optional(o, KEY(coverVideo), p.coverVideo) && optional(o, KEY(duoFill), p.duoFill) &&
        optional(o, KEY(landscape), p.landscape) && optional(o, KEY(deviceX), p.deviceX) &&
        optional(o, KEY(deviceY), p.deviceY) && optional(o, KEY(clipList), p.clipList);
    if (!ok) return std::nullopt;
    return p;
}

std::optional<CadrionProject> CadrionProject::fromJson(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Broken JSON and a root that is not an object both give nullopt, with no hint as to which it
    // was.
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return fromJsonObject(document.object());
}

// Must stay in step with fromJsonObject(): a field written here but not read there is lost on the
// next save. Gives nullopt if a number anywhere in the project, nested lists included, is not
// finite.
std::optional<QJsonObject> CadrionProject::toJsonObject() const {
    Writer w;
    w.put(KEY(id), id);
    w.put(KEY(name), name);
    w.put(KEY(created), created);
    w.put(KEY(duration), duration);
    w.put(KEY(trimStart), trimStart);
    w.put(KEY(trimEnd), trimEnd);
    w.put(KEY(device), device);
    w.put(KEY(color), color);
    w.put(KEY(background), background);
    w.put(KEY(aspect), rawValue(aspect));
    w.put(KEY(deviceScale), deviceScale);
    w.put(KEY(cleanStatusBar), cleanStatusBar);
    w.put(KEY(zooms), zooms);
    w.put(KEY(bgBlur), bgBlur);
    w.put(KEY(bgPattern), bgPattern);
    w.put(KEY(bgPatternSettings), bgPatternSettings);
    w.put(KEY(duoStyleName), duoStyleName);
    w.put(KEY(duoScreenName), duoScreenName);
    w.put(KEY(duoLandscape), duoLandscape);
    w.put(KEY(duoPoseName), duoPoseName);
    w.put(KEY(coverVideo), coverVideo);
    w.put(KEY(duoFill), duoFill);
    w.put(KEY(landscape), landscape);
    w.put(KEY(deviceX), deviceX);
    w.put(KEY(deviceY), deviceY);
    w.put(KEY(clipList), clipList);
    if (!w.ok) return std::nullopt;
    return w.object;
}

std::optional<QByteArray> CadrionProject::toJson() const {
    const auto object = toJsonObject();
    if (!object) return std::nullopt;
    return QJsonDocument(*object).toJson(QJsonDocument::Compact);
}

#undef KEY

// ---- dates -----------------------------------------------------------------------------------------------

namespace {
const QDateTime& referenceDate() {
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}
} // namespace

// Dates before 2001 give negative values. Midnight UTC on 2 January 2001 gives 86400.
double CadrionProject::referenceSeconds(const QDateTime& date) {
    return double(date.toMSecsSinceEpoch() - referenceDate().toMSecsSinceEpoch()) / 1000.0;
}

QDateTime CadrionProject::dateFromReferenceSeconds(double seconds) {
    if (!std::isfinite(seconds)) return referenceDate();
    // Rounds to the nearest millisecond instead of cutting off, so a value from referenceSeconds()
    // leads back to the same millisecond despite floating-point error.
    return referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

double CadrionProject::nowReferenceSeconds() {
    // Microseconds, like the platform's clock, so two projects made in a row rarely tie.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double unix = std::chrono::duration<double>(now).count();
    return unix - 978307200.0; // seconds from 1970 to 2001
}

// ---- accessors -------------------------------------------------------------------------------------------

BackgroundPattern CadrionProject::pattern() const {
    // Text that names no pattern reads as None, the same as an absent field.
    return fromRaw<BackgroundPattern>(bgPattern).value_or(BackgroundPattern::None);
}

QSet<QString> CadrionProject::mediaFiles() const {
    // The recording is listed even when no clip uses it. Names that are not plain file names are
    // left out, and the set merges clips that share a file.
    QSet<QString> names{kRecordingFile};
    for (const Clip& clip : clips())
        if (isPlainFileName(clip.file)) names.insert(clip.file);
    if (coverVideo && isPlainFileName(*coverVideo)) names.insert(*coverVideo);
    return names;
}

std::optional<QString> CadrionProject::backgroundImageFile() const {
    static const QString prefix = QStringLiteral("image:");
    if (!background.startsWith(prefix)) return std::nullopt;
    // "image:photo.png" gives "photo.png". A background of another kind, or a name that fails the
    // check, gives nullopt.
    const QString name = background.mid(prefix.size());
    if (!isPlainFileName(name)) return std::nullopt;
    return name;
}

// ---- edited timeline -------------------------------------------------------------------------------------

Clip CadrionProject::defaultClip() const {
    Clip clip;
    // Reusing the project's id keeps the clip's id the same from call to call. Anchors taken while
    // no list was stored therefore still match once this clip has been saved into one.
    clip.id = id;
    clip.file = kRecordingFile;
    clip.start = trimStart;
    // Keeps the end after the start: with trimStart 5 and trimEnd 3, the clip ends at 5 plus the
    // minimum length.
    clip.end = std::max(trimEnd, trimStart + Clip::kMinimumLength);
    clip.length = duration;
    return clip;
}

QList<Clip> CadrionProject::clips() const {
    // A stored list is used even when it is empty; the default clip stands in only for an absent
    // one.
    if (clipList) return *clipList;
    return {defaultClip()};
}

QList<double> CadrionProject::clipStarts() const {
    const QList<Clip> list = clips();
    QList<double> starts;
    starts.reserve(list.size());
    // Each clip begins where the ones before it end: lengths of 3, 2 and 4 give starts of 0, 3 and
    // 5.
    double sum = 0;
    for (const Clip& clip : list) {
        starts.append(sum);
        sum += clip.editedLength();
    }
    return starts;
}

double CadrionProject::editedDuration() const {
    double sum = 0;
    for (const Clip& clip : clips())
        sum += clip.editedLength();
    // Matters for a stored empty list, whose sum is 0.
    return std::max(sum, Clip::kMinimumLength);
}

// Walks the clips with `s` as the start of the current one. Take a clip from 2 to 8 at speed 2,
// lasting 3 seconds, followed by one from 0 to 4 at speed 1. Then t = 1 gives 2 + 2 * 1 = 4 in the
// first, and t = 4 gives 0 + 1 * (4 - 3) = 1 in the second.
std::optional<SourceTime> CadrionProject::sourceTime(double t) const {
    const QList<Clip> list = clips();
    double s = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Clip& clip = list[i];
        const double e = clip.editedLength();
        // A time exactly on a cut belongs to the later clip. The last clip also takes times past
        // the end, which are then limited to its end; a negative time lands in the first clip and
        // is limited to its start.
        if (t < s + e || i == list.size() - 1) {
            double time = clip.usedStart() + clip.rate() * (t - s);
            time = std::max(time, clip.usedStart()); // lower limit first, then the upper one
            time = std::min(time, clip.usedEnd());
            return SourceTime{i, clip, time};
        }
        s += e;
    }
    // Reached only when the stored list is empty.
    return std::nullopt;
}

// Call this before changing clips, speeds or trims, and pass the result to restoreZooms()
// afterwards. The anchors name a clip, a file and a source time, none of which depend on where the
// clip sits in the timeline.
ZoomAnchors CadrionProject::zoomAnchors() const {
    ZoomAnchors anchors;
    for (const ZoomItem& zoom : zooms) {
        if (const auto at = sourceTime(zoom.start))
            anchors.insert(zoom.id, {at->clip.id, at->clip.file, at->time});
    }
    return anchors;
}

void CadrionProject::restoreZooms(const ZoomAnchors& anchors) {
    const QList<Clip> list = clips();
    const QList<double> starts = clipStarts();
    const double total = editedDuration();
    // Leaves at least half a second for a zoom: 9.5 for a total of 10, and 0 when the total is
    // under half a second.
    const double latest = std::max(total - 0.5, 0.0);
    if (zooms.isEmpty()) return;

    // Looks for the anchored moment in the same clip, then in another clip of the same file, then
    // settles for the same clip although the moment was trimmed away. If a clip A from 0 to 10 is
    // split at 4 into A and a new B, an anchor at 6 is no longer inside A, and the second pass
    // finds it in B.
    auto findClip = [&](const ZoomAnchor& a) -> qsizetype {
        const double m = a.time;
        for (qsizetype k = 0; k < list.size(); ++k)
            if (list[k].id == a.clip && list[k].usedStart() <= m && m <= list[k].usedEnd()) return k;
        for (qsizetype k = 0; k < list.size(); ++k)
            if (list[k].file == a.file && list[k].usedStart() <= m && m < list[k].usedEnd()) return k;
        for (qsizetype k = 0; k < list.size(); ++k)
            if (list[k].id == a.clip) return k;
        return -1;
    };

    QList<ZoomItem> restored;
    restored.reserve(zooms.size());
    // as_const keeps the loop from detaching the list, which would copy it if it is shared.
    for (const ZoomItem& zoom : std::as_const(zooms)) {
        const auto anchor = anchors.constFind(zoom.id);
        // A zoom that had no anchor, such as one added after they were taken, stays as it is.
        if (anchor == anchors.cend()) {
            restored.append(zoom);
            continue;
        }
        const qsizetype k = findClip(*anchor);
        if (k < 0) continue; // its clip is gone
        const Clip& clip = list[k];
        // Pulls a moment that was trimmed away to the nearest end of its clip.
        const double m = std::min(std::max(anchor->time, clip.usedStart()), clip.usedEnd());
        ZoomItem moved = zoom;
        // Reverses the sum in sourceTime(): for a clip that begins at 3 on the timeline and at 0
        // in its file, at speed 2, source time 4 gives 3 + 4 / 2 = 5.
        moved.start = std::min(latest, starts[k] + (m - clip.usedStart()) / clip.rate());
        // Cuts the zoom at the end of the timeline. With a total of 8 and a start of 5, a duration
        // of 5 becomes 3. A zoom is never lengthened here.
        moved.duration = std::min(zoom.duration, std::max(total - moved.start, 0.5));
        restored.append(moved);
    }
    zooms = std::move(restored);
}

QList<Clip> CadrionProject::clipsWithoutPoses() const {
    // Works on a copy, so the project keeps its poses.
    QList<Clip> list = clips();
    for (Clip& clip : list)
        clip.duoPoseName.reset();
    return list;
}

// ---- the foldable device ---------------------------------------------------------------------------------

namespace {
bool isOneOf(const std::optional<QString>& text, std::initializer_list<const char16_t*> names) {
    // An absent text matches none of the names.
    if (!text) return false;
    for (const char16_t* name : names)
        if (*text == QStringView(name)) return true;
    return false;
}
} // namespace

DuoStyle CadrionProject::duoStyle() const {
    // An unknown style name falls through to the screen name, just as an absent one does.
    if (duoStyleName == QStringLiteral("flat")) return DuoStyle::Flat;
    if (duoStyleName == QStringLiteral("3d")) return DuoStyle::ThreeD;
    // Older documents chose the three-dimensional device through the screen name.
    return isOneOf(duoScreenName, {u"book", u"handheld", u"tabletop", u"tent"}) ? DuoStyle::ThreeD
                                                                                : DuoStyle::Flat;
}

void CadrionProject::pinDuoStyle() {
    // Writes down the style that the document implies while it can still be worked out. A style
    // already stored is not touched.
    if (!duoStyleName) duoStyleName = rawValue(duoStyle());
}

DuoScreen CadrionProject::duoScreen() const {
    if (!duoScreenName) return DuoScreen::OuterClosed;
    // Three further names are accepted for the opened inner screen. Other text that names no
    // screen reads as OuterClosed.
    if (isOneOf(duoScreenName, {u"inner", u"innerLandscape", u"both"})) return DuoScreen::InnerOpen;
    return fromRaw<DuoScreen>(duoScreenName).value_or(DuoScreen::OuterClosed);
}

void CadrionProject::setDuoScreen(DuoScreen screen) {
    // Has to come before the screen name is overwritten. A document with the screen "book" and no
    // style counts as three-dimensional; without this step, choosing a screen could turn it flat.
    pinDuoStyle();
    duoScreenName = rawValue(screen);
}

DuoPose CadrionProject::duoPose() const {
    // A present pose name wins even when it names no pose; only an absent one falls back to the screen name.
    const QString text = duoPoseName ? *duoPoseName : duoScreenName.value_or(QString());
    return fromRaw<DuoPose>(QStringView(text)).value_or(DuoPose::Auto);
}

void CadrionProject::setDuoPose(DuoPose pose) {
    pinDuoStyle();
    duoPoseName = rawValue(pose);
}

DuoPose CadrionProject::duoPose(qsizetype clipIndex) const {
    // The default clip carries no pose, so only a stored list can override the project's pose.
    if (clipList && clipIndex >= 0 && clipIndex < clipList->size())
        if (const auto pose = fromRaw<DuoPose>((*clipList)[clipIndex].duoPoseName)) return *pose;
    return duoPose();
}

void CadrionProject::setDuoPose(DuoPose pose, qsizetype clipIndex) {
    // Without a stored list this is the default clip, and storing it below makes it permanent.
    // From then on clips() returns the list, and later changes to trimStart or trimEnd no longer
    // reach it.
    QList<Clip> list = clips();
    // Returns before pinDuoStyle(), so a wrong index leaves the project wholly unchanged.
    if (clipIndex < 0 || clipIndex >= list.size()) return;
    pinDuoStyle();
    list[clipIndex].duoPoseName = rawValue(pose);
    clipList = std::move(list);
}

bool CadrionProject::showsOuterScreen() const {
    // The flat device goes by the screen setting and the three-dimensional one by pose. There one
    // clip with a closed or tent pose is enough, even if the project's pose is another.
    if (duoStyle() == DuoStyle::Flat) return duoScreen() != DuoScreen::InnerOpen;
    const DuoPose pose = duoPose();
    if (pose == DuoPose::Closed || pose == DuoPose::Tent) return true;
    if (!clipList) return false;
    return std::any_of(clipList->cbegin(), clipList->cend(), [](const Clip& c) {
        return isOneOf(c.duoPoseName, {u"closed", u"tent"});
    });
}

std::optional<QString> CadrionProject::activeCoverVideo() const {
    if (!coverVideo || device != kDuoDevice) return std::nullopt;
    // The three-dimensional device uses the cover video in any pose; the flat one needs its outer
    // screen to be showing.
    if (duoStyle() == DuoStyle::ThreeD || showsOuterScreen()) return coverVideo;
    return std::nullopt;
}

bool CadrionProject::isDuoLandscape() const {
    // A stored choice wins, even when it is false; only without one does the older screen name
    // decide.
    if (duoLandscape) return *duoLandscape;
    return duoScreenName == QStringLiteral("innerLandscape");
}

void CadrionProject::setDuoLandscape(bool value) {
    duoLandscape = value;
}

bool CadrionProject::isDuoFill() const {
    return duoFill.value_or(false);
}

void CadrionProject::setDuoFill(bool value) {
    duoFill = value;
}

bool CadrionProject::isLandscape() const {
    return landscape.value_or(false);
}

void CadrionProject::setLandscape(bool value) {
    landscape = value;
}

// Built from the interpreted values, not the stored text, so documents that spell the same layout
// differently share a key. Poses set on single clips are not part of it.
QString CadrionProject::duoLayoutKey() const {
    return rawValue(duoStyle()) + u'|' + rawValue(duoScreen()) + u'|' +
           (isDuoLandscape() ? QStringLiteral("true") : QStringLiteral("false")) + u'|' + rawValue(duoPose());
}

// ---- hashing ---------------------------------------------------------------------------------------------

namespace {

// Folds one value after another into `seed`, so the order of the add() calls is part of the
// result.
struct Hasher {
    size_t seed;
    // Equal numbers hash alike: 0 and -0 compare equal, so they must hash alike too.
    void add(double v) { seed = QtPrivate::QHashCombine{}(seed, v == 0 ? 0.0 : v); }
    void add(bool v) { seed = QtPrivate::QHashCombine{}(seed, v); }
    void add(const QString& v) { seed = QtPrivate::QHashCombine{}(seed, v); }
    void add(const QUuid& v) { seed = QtPrivate::QHashCombine{}(seed, v); }
    void add(CanvasAspect v) { seed = QtPrivate::QHashCombine{}(seed, int(v)); }
    template <typename T> void add(const std::optional<T>& v) {
        // Hashes the presence first, so that an absent value and a present false or 0 do not feed
        // the same input.
        add(v.has_value());
        if (v) add(*v);
    }
    template <typename T> void add(const QList<T>& list) {
        // The length goes in before the items, so an empty list leaves a trace and items do not
        // run into the next field unmarked.
        add(double(list.size()));
        for (const T& item : list)
            seed = QtPrivate::QHashCombine{}(seed, qHash(item));
    }
    void add(const PatternSettings& v) { seed = QtPrivate::QHashCombine{}(seed, qHash(v)); }
};

} // namespace

size_t qHash(const ZoomItem& z, size_t seed) noexcept {
    Hasher h{seed};
    h.add(z.id);
    h.add(z.start);
    h.add(z.duration);
    h.add(z.scale);
    h.add(z.x);
    h.add(z.y);
    h.add(z.transitionTime);
    h.add(z.styleName);
    h.add(z.zoomsBackground);
    return h.seed;
}

size_t qHash(const Clip& c, size_t seed) noexcept {
    Hasher h{seed};
    h.add(c.id);
    h.add(c.file);
    h.add(c.start);
    h.add(c.end);
    h.add(c.length);
    h.add(c.duoPoseName);
    h.add(c.speed);
    return h.seed;
}

size_t qHash(const PatternSettings& p, size_t seed) noexcept {
    Hasher h{seed};
    h.add(p.color);
    h.add(p.opacity);
    h.add(p.size);
    h.add(p.spacing);
    h.add(p.thickness);
    h.add(p.rotation);
    return h.seed;
}

// Takes in the same fields as toJsonObject(), in the same order. They are hashed as stored, so two
// projects that merely read alike, such as one with an absent and one with an explicit default,
// usually hash differently.
size_t qHash(const CadrionProject& p, size_t seed) noexcept {
    Hasher h{seed};
    h.add(p.id);
    h.add(p.name);
    h.add(p.created);
    h.add(p.duration);
    h.add(p.trimStart);
    h.add(p.trimEnd);
    h.add(p.device);
    h.add(p.color);
    h.add(p.background);
    h.add(p.aspect);
    h.add(p.deviceScale);
    h.add(p.cleanStatusBar);
    h.add(p.zooms);
    h.add(p.bgBlur);
    h.add(p.bgPattern);
    h.add(p.bgPatternSettings);
    h.add(p.duoStyleName);
    h.add(p.duoScreenName);
    h.add(p.duoLandscape);
    h.add(p.duoPoseName);
    h.add(p.coverVideo);
    h.add(p.duoFill);
    h.add(p.landscape);
    h.add(p.deviceX);
    h.add(p.deviceY);
    h.add(p.clipList);
    return h.seed;
}

} // namespace brisma
