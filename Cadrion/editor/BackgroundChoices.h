#pragma once

// What the background panel offers and what it reads back: the family a background string belongs to,
// the tiles of each family with the string each writes, the user's stored photo, the pattern rows and
// the value texts of the blur and pattern sliders. Pure functions of the project and its folder (the
// folder is only listed); GUI thread (the texts use the application's translations).

#include "Cadrion/editor/EditorModel.h"
#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/model/Enumerations.h"

#include <QList>
#include <QString>
#include <optional>

namespace brisma {

using BackgroundKind = EditorModel::BackgroundKind;

// "solid:" strings are colours, a gradient preset's id a gradient, everything else (photo presets, "image:"
// photos, unknown strings) the photos.
BackgroundKind backgroundKindOf(const QString& background);

// The stored photo the "Your Photo" tile offers: the file an "image:" background names, otherwise the
// folder's "background-" file whose name sorts last. Nothing when there is none or the name is not a plain
// file name. Only names the file: whether it exists and decodes is the pictures' business.
std::optional<QString> userPhotoFile(const CadrionProject& project, const QString& projectFolder);

struct BackgroundChoice {
    enum class Picture { userPhoto, preset, gradient, color };
    Picture picture = Picture::color;
    QString label;      // the tile's accessible name
    QString tooltip;    // empty for none
    QString background; // what a click writes
    QString source;     // preset name, gradient id or colour string; the file name for the user's photo

    bool operator==(const BackgroundChoice&) const = default;
};

// The tiles of a family in order (the photos family's choose-photo tile, which is no choice, not among
// them); `userPhoto` is the stored photo when it is there to show.
QList<BackgroundChoice> backgroundChoices(BackgroundKind kind, const std::optional<QString>& userPhoto);
// Exact string equality; the user's photo stands for every "image:" background.
bool isChosen(const BackgroundChoice& choice, const QString& background);

// The pattern settings rows, in the panel's order.
enum class PatternRow { color, opacity, size, spacing, thickness, rotation };
QList<PatternRow> patternRows(BackgroundPattern pattern);
QString patternTitle(BackgroundPattern pattern);
QString patternRowTitle(PatternRow row);

// "Off" below 1 %, else the whole percentage.
QString blurText(const std::optional<double>& blur);
// The value text of a slider row, for the value read through the settings.
QString patternValueText(PatternRow row, double value);
double patternValue(const PatternSettings& settings, PatternRow row);
void setPatternValue(PatternSettings& settings, PatternRow row, double value);
// The slider's range of a row (color has none).
struct ValueRange {
    double minimum;
    double maximum;
};
ValueRange patternRange(PatternRow row);

// The colour the custom colour control shows when none is stored.
inline constexpr const char* kCustomColorDefault = "#FF3B30";

} // namespace brisma
