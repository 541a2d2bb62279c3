#pragma once

// The choices a project document names by strings. Each enumeration has its stored raw value, the list of
// all cases in the order the editor shows them, and construction from a raw value (exact, case-sensitive,
// nothing trimmed). Only CanvasAspect is checked when a document is read; every other choice is stored as a
// plain string and interpreted where it is read, with the fallback that reader documents.

#include <QHashFunctions>
#include <QSize>
#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>

namespace brisma {

// Shape of the output canvas.
enum class CanvasAspect { Story, Portrait, Square, Wide };
// Easing of a zoom.
enum class ZoomStyle { Smooth, Quick, Linear, Bouncy };
// Pattern drawn over the background. Stripes is stored as "lines".
enum class BackgroundPattern { None, Grid, CuttingMat, Dots, Crosses, XMarks, Stripes, Grain };
// How the foldable device is drawn.
enum class DuoStyle { Flat, ThreeD };
// Which screen of the foldable device shows the recording.
enum class DuoScreen { InnerOpen, OuterClosed, OuterOpen };
// Pose of the foldable device.
enum class DuoPose { Auto, Closed, Book, Open, OpenPortrait, Handheld, Tabletop, Tent };

QString rawValue(CanvasAspect value);
QString rawValue(ZoomStyle value);
QString rawValue(BackgroundPattern value);
QString rawValue(DuoStyle value);
QString rawValue(DuoScreen value);
QString rawValue(DuoPose value);

template <typename E> struct EnumCases;
template <> struct EnumCases<CanvasAspect> {
    static constexpr std::array values{CanvasAspect::Story, CanvasAspect::Portrait, CanvasAspect::Square,
                                       CanvasAspect::Wide};
};
template <> struct EnumCases<ZoomStyle> {
    static constexpr std::array values{ZoomStyle::Smooth, ZoomStyle::Quick, ZoomStyle::Linear,
                                       ZoomStyle::Bouncy};
};
template <> struct EnumCases<BackgroundPattern> {
    static constexpr std::array values{BackgroundPattern::None,       BackgroundPattern::Grid,
                                       BackgroundPattern::CuttingMat, BackgroundPattern::Dots,
                                       BackgroundPattern::Crosses,    BackgroundPattern::XMarks,
                                       BackgroundPattern::Stripes,    BackgroundPattern::Grain};
};
template <> struct EnumCases<DuoStyle> {
    static constexpr std::array values{DuoStyle::Flat, DuoStyle::ThreeD};
};
template <> struct EnumCases<DuoScreen> {
    static constexpr std::array values{DuoScreen::InnerOpen, DuoScreen::OuterClosed, DuoScreen::OuterOpen};
};
template <> struct EnumCases<DuoPose> {
    static constexpr std::array values{DuoPose::Auto,     DuoPose::Closed,       DuoPose::Book,
                                       DuoPose::Open,     DuoPose::OpenPortrait, DuoPose::Handheld,
                                       DuoPose::Tabletop, DuoPose::Tent};
};

// Every case, in the order above.
template <typename E> constexpr const auto& allCases() {
    return EnumCases<E>::values;
}

// The case whose raw value is exactly `raw`, or nothing.
template <typename E> std::optional<E> fromRaw(QStringView raw) {
    for (E value : allCases<E>())
        if (rawValue(value) == raw) return value;
    return std::nullopt;
}
template <typename E> std::optional<E> fromRaw(const QString& raw) {
    return fromRaw<E>(QStringView(raw));
}
// Nothing for an absent string as well.
template <typename E> std::optional<E> fromRaw(const std::optional<QString>& raw) {
    if (!raw) return std::nullopt;
    return fromRaw<E>(QStringView(*raw));
}

// Canvas size in pixels for a long side of `longSide` pixels; both sides are even.
QSize size(CanvasAspect aspect, double longSide);

// Eased progress for progress p; p is limited to [0, 1] and every style gives exactly 0 and 1 at the ends.
double ease(ZoomStyle style, double p);

// Which PatternSettings fields a pattern draws with.
bool usesSize(BackgroundPattern pattern);
bool usesSpacing(BackgroundPattern pattern);
bool usesThickness(BackgroundPattern pattern);

inline size_t qHash(CanvasAspect v, size_t seed = 0) noexcept {
    return ::qHash(int(v), seed);
}
inline size_t qHash(ZoomStyle v, size_t seed = 0) noexcept {
    return ::qHash(int(v), seed);
}
inline size_t qHash(BackgroundPattern v, size_t seed = 0) noexcept {
    return ::qHash(int(v), seed);
}
inline size_t qHash(DuoStyle v, size_t seed = 0) noexcept {
    return ::qHash(int(v), seed);
}
inline size_t qHash(DuoScreen v, size_t seed = 0) noexcept {
    return ::qHash(int(v), seed);
}
inline size_t qHash(DuoPose v, size_t seed = 0) noexcept {
    return ::qHash(int(v), seed);
}

} // namespace brisma
