#pragma once

// The project document: one plain value holding everything needed to turn a recording into a video. The
// store writes it as "project.json", the sync mirrors the same JSON, the editor edits it as a whole and the
// engine reads a copy of it for every frame. Optional fields are std::optional and are read through
// accessors that supply their defaults.

#include "Cadrion/model/Enumerations.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <cstddef>
#include <functional>
#include <optional>

namespace brisma {

struct ZoomItem {
    QUuid id;
    double start = 0; // on the edited timeline
    double duration = 0;
    double scale = 1; // magnification at full zoom; 1 means none
    double x = 0.5;   // focus point, fraction of the canvas width from the left
    double y = 0.5;   // focus point, fraction of the canvas height from the top
    std::optional<double> transitionTime;
    std::optional<QString> styleName;
    std::optional<bool> zoomsBackground;

    static constexpr double kDefaultTransition = 0.8;

    // Smooth when styleName is absent or names no style.
    ZoomStyle style() const;
    void setStyle(ZoomStyle style);
    // Length of the ease in and of the ease out; 0.8 when absent.
    double transition() const;
    void setTransition(double seconds);
    // Whether the background is magnified with the device; true when absent.
    bool includesBackground() const;
    void setIncludesBackground(bool value);

    bool operator==(const ZoomItem&) const = default;
};

struct Clip {
    QUuid id;
    QString file;     // a file name in the project folder, never a path
    double start = 0; // used part of the source movie
    double end = 0;
    double length = 0; // full length of the source movie
    std::optional<QString> duoPoseName;
    std::optional<double> speed;

    static constexpr double kMinimumLength = 0.1;

    // The speed actually played: the stored one when it is a positive finite number, else 1.
    double rate() const;
    // start and end as played: a non-finite start counts as 0, a non-finite end as the start.
    double usedStart() const;
    double usedEnd() const;
    // Time the clip occupies on the edited timeline: (end - start) / speed, at least 0.1 seconds.
    double editedLength() const;

    bool operator==(const Clip&) const = default;
};

struct PatternSettings {
    std::optional<QString> color; // a colour string; absent means the automatic colour
    double opacity = 0.16;
    double size = 10;
    double spacing = 44;
    double thickness = 1.5;
    double rotation = 0; // degrees, clockwise on the picture

    // The key of the drawn tile: settings that differ only beyond the printed precision share it.
    QString cacheKey() const; // Formatting.cpp

    bool operator==(const PatternSettings&) const = default;
};

// Pins a zoom to a clip and a moment of that clip's source movie, so the zoom keeps its place on the
// picture while clips are trimmed, split, sped up, added or deleted.
struct ZoomAnchor {
    QUuid clip;
    QString file;
    double time = 0;
    bool operator==(const ZoomAnchor&) const = default;
};

using ZoomAnchors = QHash<QUuid, ZoomAnchor>;

// The clip in force at a moment of the edited timeline and the moment of its source movie to show.
struct SourceTime {
    qsizetype index = 0;
    Clip clip;
    double time = 0;
};

struct CadrionProject {
    QUuid id = QUuid::createUuid();
    QString name;
    double created = nowReferenceSeconds(); // seconds since 2001-01-01 00:00:00 UTC
    double duration = 0;                    // length of "recording.mp4"
    double trimStart = 0;                   // used part of "recording.mp4" while there is no clip list
    double trimEnd = 0;
    QString device = QStringLiteral("iPhone 17 Pro");
    QString color = QStringLiteral("Cosmic Orange");
    QString background = QStringLiteral("light-wave");
    CanvasAspect aspect = CanvasAspect::Story;
    double deviceScale = 0.86;
    bool cleanStatusBar = true;
    QList<ZoomItem> zooms;
    std::optional<double> bgBlur;
    std::optional<QString> bgPattern;
    std::optional<PatternSettings> bgPatternSettings;
    std::optional<QString> duoStyleName;
    std::optional<QString> duoScreenName;
    std::optional<bool> duoLandscape;
    std::optional<QString> duoPoseName;
    std::optional<QString> coverVideo;
    std::optional<bool> duoFill;
    std::optional<bool> landscape;
    std::optional<double> deviceX;
    std::optional<double> deviceY;
    std::optional<QList<Clip>> clipList;

    static inline const QString kRecordingFile = QStringLiteral("recording.mp4");
    // Far more than any real project holds; a document with more counts as damaged.
    static constexpr qsizetype kMaximumClips = 10000;
    static constexpr qsizetype kMaximumZooms = 10000;
    static inline const QString kDuoDevice = QStringLiteral("iPhone Duo");

    bool operator==(const CadrionProject&) const = default;

    // ---- JSON -----------------------------------------------------------------------------------------
    // Compact JSON; nothing when a number is infinite or not a number (the caller then writes nothing).
    std::optional<QByteArray> toJson() const;
    std::optional<QJsonObject> toJsonObject() const;
    // A complete project, or nothing when any required key is missing or any key has the wrong type, or
    // it lists more clips or zooms than a project can hold.
    static std::optional<CadrionProject> fromJson(const QByteArray& json);
    static std::optional<CadrionProject> fromJsonObject(const QJsonObject& object);

    // ---- dates ----------------------------------------------------------------------------------------
    static double referenceSeconds(const QDateTime& date);
    static QDateTime dateFromReferenceSeconds(double seconds);
    static double nowReferenceSeconds();
    QDateTime createdDate() const { return dateFromReferenceSeconds(created); }

    // ---- accessors with defaults ------------------------------------------------------------------------
    double blur() const { return bgBlur.value_or(0); }
    void setBlur(double value) { bgBlur = value; }
    PatternSettings patternSettings() const { return bgPatternSettings.value_or(PatternSettings{}); }
    void setPatternSettings(const PatternSettings& value) { bgPatternSettings = value; }
    // None when bgPattern is absent or names no pattern.
    BackgroundPattern pattern() const;

    // ---- files ------------------------------------------------------------------------------------------
    // The files the project needs besides its document: "recording.mp4", every clip's file and the cover
    // video. Names that are not a plain file name are left out: they name no file of the project.
    QSet<QString> mediaFiles() const;
    // The file name of a background photo of the user's ("image:" and the name), when it is a plain name.
    std::optional<QString> backgroundImageFile() const;

    // ---- edited timeline --------------------------------------------------------------------------------
    // The clip list when present (also when empty), else the one default clip over the trimmed recording.
    QList<Clip> clips() const;
    Clip defaultClip() const;
    // Where each clip starts on the edited timeline; same length as clips().
    QList<double> clipStarts() const;
    // Length of the edited timeline, never below 0.1.
    double editedDuration() const;
    // The clip in force at moment t (a boundary belongs to the later clip) and its source moment; nothing
    // only when the clip list is empty.
    std::optional<SourceTime> sourceTime(double t) const;
    // One anchor per zoom, keyed by the zoom's id; none when the clip list is empty.
    ZoomAnchors zoomAnchors() const;
    // Moves each anchored zoom back onto its anchor after the clips changed; drops those whose clip is gone.
    void restoreZooms(const ZoomAnchors& anchors);
    // clips() with every per-clip pose removed, for comparing clip lists while ignoring poses.
    QList<Clip> clipsWithoutPoses() const;

    // ---- the foldable device ---------------------------------------------------------------------------
    DuoStyle duoStyle() const;
    DuoScreen duoScreen() const;
    void setDuoScreen(DuoScreen screen);
    DuoPose duoPose() const;
    void setDuoPose(DuoPose pose);
    DuoPose duoPose(qsizetype clipIndex) const;
    void setDuoPose(DuoPose pose, qsizetype clipIndex);
    bool showsOuterScreen() const;
    std::optional<QString> activeCoverVideo() const;
    bool isDuoLandscape() const;
    void setDuoLandscape(bool value);
    bool isDuoFill() const;
    void setDuoFill(bool value);
    bool isLandscape() const; // the flat devices
    void setLandscape(bool value);
    // Changes whenever the foldable device's layout changes.
    QString duoLayoutKey() const;

private:
    void pinDuoStyle();
};

size_t qHash(const ZoomItem& value, size_t seed = 0) noexcept;
size_t qHash(const Clip& value, size_t seed = 0) noexcept;
size_t qHash(const PatternSettings& value, size_t seed = 0) noexcept;
size_t qHash(const CadrionProject& value, size_t seed = 0) noexcept;

} // namespace brisma

template <> struct std::hash<brisma::ZoomItem> {
    size_t operator()(const brisma::ZoomItem& v) const noexcept { return brisma::qHash(v); }
};
template <> struct std::hash<brisma::Clip> {
    size_t operator()(const brisma::Clip& v) const noexcept { return brisma::qHash(v); }
};
template <> struct std::hash<brisma::PatternSettings> {
    size_t operator()(const brisma::PatternSettings& v) const noexcept { return brisma::qHash(v); }
};
template <> struct std::hash<brisma::CadrionProject> {
    size_t operator()(const brisma::CadrionProject& v) const noexcept { return brisma::qHash(v); }
};
