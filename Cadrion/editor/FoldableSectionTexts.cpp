/*
 * Maps the foldable's screens and poses to the words shown for them. The title and description
 * functions are plain switches over an enum, while the header and footer functions add what
 * depends on the clips: a clip number, or a sentence about several clips. Nothing is stored, so
 * the section asks again whenever the pose, the clip or the screen changes.
 */
#include "Cadrion/editor/FoldableSectionTexts.h"

#include <QCoreApplication>

namespace brisma {

namespace {
// The unnamed namespace keeps this helper apart from the one of the same name in EditorTexts.cpp.
QString tr(const char* text) { return QCoreApplication::translate("Editor", text); }
} // namespace

QString duoScreenTitle(DuoScreen screen) {
    // There is no default case, so compilers that check enum switches can point out a newly added
    // screen that has no text.
    switch (screen) {
    case DuoScreen::InnerOpen: return QStringLiteral("Inner Open");
    case DuoScreen::OuterClosed: return QStringLiteral("Outer Closed");
    case DuoScreen::OuterOpen: return QStringLiteral("Outer Open");
    }
    // Reached only by a value outside the enum, which an int cast to DuoScreen can produce; the
    // result is then an empty string.
    return {};
}

QString duoScreenDescription(DuoScreen screen) {
    switch (screen) {
    case DuoScreen::InnerOpen: return QStringLiteral("Opened up, the big inside screen facing you.");
    case DuoScreen::OuterClosed: return QStringLiteral("Folded shut, the cover screen facing you.");
    case DuoScreen::OuterOpen: return QStringLiteral("Opened up and seen from behind: the back and the cover screen.");
    }
    return {};
}

QString duoPoseTitle(DuoPose pose) {
    switch (pose) {
    case DuoPose::Auto: return QStringLiteral("Auto");
    case DuoPose::Closed: return QStringLiteral("Closed");
    case DuoPose::Book: return QStringLiteral("Book");
    case DuoPose::Open: return QStringLiteral("Open");
    case DuoPose::OpenPortrait: return QStringLiteral("Open Portrait");
    case DuoPose::Handheld: return QStringLiteral("Handheld");
    case DuoPose::Tabletop: return QStringLiteral("Tabletop");
    case DuoPose::Tent: return QStringLiteral("Tent");
    }
    return {};
}

// Also supplies the first part of duoPoseFooter, so each text has to stand as complete sentences
// that another can follow.
QString duoPoseDescription(DuoPose pose) {
    switch (pose) {
    case DuoPose::Auto: return QStringLiteral("Follows your recording: opened flat and turned to match it.");
    case DuoPose::Closed: return QStringLiteral("Folded shut, the cover screen facing you.");
    case DuoPose::Book: return QStringLiteral("Half open like a book, both inside halves showing.");
    case DuoPose::Open: return QStringLiteral("Opened flat and turned wide, the inside screen on its side.");
    case DuoPose::OpenPortrait: return QStringLiteral("Opened flat and upright, the way a portrait recording reads.");
    case DuoPose::Handheld: return QStringLiteral("Held up like a small laptop, 70% open.");
    case DuoPose::Tabletop: return QStringLiteral("Resting on a table like a laptop, 55% open.");
    case DuoPose::Tent: return QStringLiteral("Standing on its long edges, hinge up, the cover screen facing you.");
    }
    return {};
}

// The number is shown exactly as given, with nothing added: 2 becomes "Pose · Clip 2", so a caller
// must count clips from 1. No number leaves the plain "Pose".
QString duoPoseHeader(std::optional<qsizetype> clipNumber) {
    if (!clipNumber) return tr("Pose");
    return tr("Pose · Clip %1").arg(*clipNumber);
}

QString duoPoseFooter(DuoPose pose, bool severalClips) {
    const QString description = duoPoseDescription(pose);
    if (!severalClips) return description;
    // The added sentence brings its own leading space, since the descriptions end with a full stop
    // and no space.
    return description + QStringLiteral(" Each clip keeps its own pose, and the Duo folds into it as the clip starts.");
}

} // namespace brisma
