/*
 * Maps the document enumerations to their stored strings and works out canvas sizes, easing curves
 * and the settings a pattern draws with. The string functions are the counterpart of fromRaw in
 * the header, which finds a case by comparing the text with each result here, so changing a string
 * changes both what is written and what is recognised. Every function is a pure mapping without
 * state.
 */
#include "Cadrion/model/Enumerations.h"

#include <algorithm>
#include <cmath>

namespace brisma {

QString rawValue(CanvasAspect value) {
    switch (value) {
    case CanvasAspect::Story:
        return QStringLiteral("9:16");
    case CanvasAspect::Portrait:
        return QStringLiteral("4:5");
    case CanvasAspect::Square:
        return QStringLiteral("1:1");
    case CanvasAspect::Wide:
        return QStringLiteral("16:9");
    }
    return {};
}

QString rawValue(ZoomStyle value) {
    switch (value) {
    case ZoomStyle::Smooth:
        return QStringLiteral("smooth");
    case ZoomStyle::Quick:
        return QStringLiteral("quick");
    case ZoomStyle::Linear:
        return QStringLiteral("linear");
    case ZoomStyle::Bouncy:
        return QStringLiteral("bouncy");
    }
    return {};
}

QString rawValue(BackgroundPattern value) {
    switch (value) {
    case BackgroundPattern::None:
        return QStringLiteral("none");
    case BackgroundPattern::Grid:
        return QStringLiteral("grid");
    case BackgroundPattern::CuttingMat:
        return QStringLiteral("cuttingMat");
    case BackgroundPattern::Dots:
        return QStringLiteral("dots");
    case BackgroundPattern::Crosses:
        return QStringLiteral("crosses");
    case BackgroundPattern::XMarks:
        return QStringLiteral("xMarks");
    case BackgroundPattern::Stripes:
        return QStringLiteral("lines"); // older documents' name, kept
    case BackgroundPattern::Grain:
        return QStringLiteral("grain");
    }
    return {};
}

QString rawValue(DuoStyle value) {
    switch (value) {
    case DuoStyle::Flat:
        return QStringLiteral("flat");
    case DuoStyle::ThreeD:
        return QStringLiteral("3d");
    }
    return {};
}

QString rawValue(DuoScreen value) {
    switch (value) {
    case DuoScreen::InnerOpen:
        return QStringLiteral("innerOpen");
    case DuoScreen::OuterClosed:
        return QStringLiteral("outerClosed");
    case DuoScreen::OuterOpen:
        return QStringLiteral("outerOpen");
    }
    return {};
}

QString rawValue(DuoPose value) {
    switch (value) {
    case DuoPose::Auto:
        return QStringLiteral("auto");
    case DuoPose::Closed:
        return QStringLiteral("closed");
    case DuoPose::Book:
        return QStringLiteral("book");
    case DuoPose::Open:
        return QStringLiteral("open");
    case DuoPose::OpenPortrait:
        return QStringLiteral("openPortrait");
    case DuoPose::Handheld:
        return QStringLiteral("handheld");
    case DuoPose::Tabletop:
        return QStringLiteral("tabletop");
    case DuoPose::Tent:
        return QStringLiteral("tent");
    }
    return {};
}

namespace {
// Nearest whole number, halves away from zero, as an int (sizes stay far below its range).
int evenSide(double half) {
    // Rounding the half and then doubling is what makes the side even: a half of 281.25 gives 562.
    // A long side of 1001 gives 500.5, then 501, so the result can exceed the request by one.
    return 2 * int(std::round(half));
}
} // namespace

// The long side is the height for Story and Portrait and the width for Wide. Each argument is
// already the half that evenSide expects; Story at 1920 passes 540 and 960 and gives 1080 by 1920.
QSize size(CanvasAspect aspect, double longSide) {
    const double l = longSide;
    switch (aspect) {
    case CanvasAspect::Story:
        return {evenSide(l * 0.5625 * 0.5), evenSide(l * 0.5)};
    case CanvasAspect::Portrait:
        return {evenSide(l * 0.8 * 0.5), evenSide(l * 0.5)};
    case CanvasAspect::Square:
        return {evenSide(l * 0.5), evenSide(l * 0.5)};
    case CanvasAspect::Wide:
        return {evenSide(l * 0.5), evenSide(l / (16.0 / 9.0) * 0.5)};
    }
    return {};
}

double ease(ZoomStyle style, double p) {
    // The test is negated because any comparison with NaN is false; `p <= 0` would let NaN through
    // to the curves.
    if (!(p > 0)) p = 0; // NaN counts as the start
    if (p > 1) p = 1;
    switch (style) {
    case ZoomStyle::Smooth: {
        // The two cubic halves meet at p = 0.5, where both give 0.5. At 0.75, q is 0.5 and the
        // result 0.9375.
        if (p < 0.5) return 4 * p * p * p;
        const double q = 2 - 2 * p;
        return 1 - 0.5 * q * q * q;
    }
    case ZoomStyle::Quick: {
        const double q = 1 - p;
        return 1 - q * q * q * q;
    }
    case ZoomStyle::Linear:
        return p;
    case ZoomStyle::Bouncy:
        // Without this the damped cosine would end near 1.0015 instead of 1.
        if (p >= 1) return 1;
        // The result passes 1 while the cosine is negative, about 1.14 at p = 0.3, so callers must
        // cope with progress beyond the target.
        return 1 - std::exp(-6.5 * p) * std::cos(9.5 * p);
    }
    return p;
}

// These three answers have to agree with what drawPattern reads. A pattern added to the
// enumeration counts as not using size until it is listed here.
bool usesSize(BackgroundPattern pattern) {
    switch (pattern) {
    case BackgroundPattern::Dots:
    case BackgroundPattern::Crosses:
    case BackgroundPattern::XMarks:
    case BackgroundPattern::Grain:
        return true;
    default:
        return false;
    }
}

// Written as exclusions, so a new pattern counts as spaced. Grain derives its density from the
// mark size instead.
bool usesSpacing(BackgroundPattern pattern) {
    return pattern != BackgroundPattern::None && pattern != BackgroundPattern::Grain;
}

// True for the patterns drawn by stroking lines; Dots and Grain are filled.
bool usesThickness(BackgroundPattern pattern) {
    switch (pattern) {
    case BackgroundPattern::Grid:
    case BackgroundPattern::CuttingMat:
    case BackgroundPattern::Crosses:
    case BackgroundPattern::XMarks:
    case BackgroundPattern::Stripes:
        return true;
    default:
        return false;
    }
}

} // namespace brisma
