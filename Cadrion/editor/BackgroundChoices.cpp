/*
 * Translates between the background string stored in a project and the tiles, rows and texts a
 * panel shows for it. A string is first sorted into a family, the family yields its list of
 * choices, and each choice carries the string that selects it, which is later compared with the
 * stored one to mark the tile. The pattern functions share one row enumeration: it decides which
 * rows appear, which setting each reads and writes, its range and its text. No state is kept
 * between calls.
 */
#include "Cadrion/editor/BackgroundChoices.h"

#include "Cadrion/model/BackgroundPresets.h"
#include "Cadrion/store/FileTools.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cmath>

namespace brisma {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("Editor", text); }

const QString kImagePrefix = QStringLiteral("image:");

// Halves away from zero; a value no slider gives (a hand-edited file) reads as 0 rather than overflowing.
QString rounded(double value) {
    const double r = std::round(value);
    // NaN and infinity cannot be cast to an integer. The limit of 1e15 lies well inside qint64 and
    // inside the range where a double holds whole numbers exactly, so the cast below keeps the
    // value.
    if (!std::isfinite(r) || std::abs(r) > 1e15) return QStringLiteral("0");
    return QString::number(qint64(r));
}

} // namespace

BackgroundKind backgroundKindOf(const QString& background) {
    if (background.startsWith(QStringLiteral("solid:"))) return BackgroundKind::colors;
    // Gradients match by whole id, so a string that merely begins like a preset's id falls through
    // to the photos.
    for (const BackgroundStyle& style : BackgroundStyle::presets())
        if (style.id == background) return BackgroundKind::gradients;
    return BackgroundKind::photos;
}

std::optional<QString> userPhotoFile(const CadrionProject& project, const QString& projectFolder) {
    QString name;
    // An image background decides the name alone; the folder is listed only for other backgrounds,
    // so the user's photo stays on offer after a preset or colour was picked.
    if (project.background.startsWith(kImagePrefix)) {
        name = project.background.mid(kImagePrefix.size());
    } else {
        QStringList names = QDir(projectFolder).entryList({QStringLiteral("background-*")}, QDir::Files);
        // Plain string order, not the locale's: the tile offers the same file on every machine.
        std::sort(names.begin(), names.end());
        // The last name in string order is not the highest number: of background-10.jpg and
        // background-9.jpg the second wins, because 9 sorts after 1.
        if (!names.isEmpty()) name = names.last();
    }
    // childPath serves as the check on the name here, its result being dropped. A background of
    // just the prefix leaves an empty name and ends here too.
    if (name.isEmpty() || files::childPath(projectFolder, name).isEmpty()) return std::nullopt;
    return name;
}

QList<BackgroundChoice> backgroundChoices(BackgroundKind kind, const std::optional<QString>& userPhoto) {
    using Picture = BackgroundChoice::Picture;
    QList<BackgroundChoice> choices;
    switch (kind) {
    case BackgroundKind::photos:
        // The prefix is put back in front of the file name, so the string a click writes leads
        // userPhotoFile to the same file: background-a.jpg becomes image:background-a.jpg and is
        // cut back to background-a.jpg.
        if (userPhoto)
            choices.append({Picture::userPhoto, tr("Your Photo"), tr("Your Photo"), kImagePrefix + *userPhoto,
                            *userPhoto});
        for (const PhotoPreset& preset : PhotoPreset::all())
            choices.append({Picture::preset, preset.title, preset.title, preset.id(), preset.name});
        break;
    case BackgroundKind::gradients:
        for (const BackgroundStyle& style : BackgroundStyle::presets())
            choices.append({Picture::gradient, style.name, style.name, style.id, style.id});
        break;
    case BackgroundKind::colors:
        // Solid styles differ in two strings: the id is what gets stored, the base is the colour
        // that gets painted.
        for (const BackgroundStyle& style : BackgroundStyle::solids())
            choices.append({Picture::color, QStringLiteral("Color"), QString(), style.id, style.base});
        break;
    }
    return choices;
}

bool isChosen(const BackgroundChoice& choice, const QString& background) {
    if (choice.picture == BackgroundChoice::Picture::userPhoto) return background.startsWith(kImagePrefix);
    return choice.background == background;
}

// The rows keep the order of the enumeration, with rotation last although it depends on spacing. A
// pattern using spacing and thickness but no size gets color, opacity, spacing, thickness,
// rotation.
QList<PatternRow> patternRows(BackgroundPattern pattern) {
    if (pattern == BackgroundPattern::None) return {};
    QList<PatternRow> rows{PatternRow::color, PatternRow::opacity};
    if (usesSize(pattern)) rows.append(PatternRow::size);
    if (usesSpacing(pattern)) rows.append(PatternRow::spacing);
    if (usesThickness(pattern)) rows.append(PatternRow::thickness);
    // The patterns laid out on a spacing are the ones that turn.
    if (usesSpacing(pattern)) rows.append(PatternRow::rotation);
    return rows;
}

QString patternTitle(BackgroundPattern pattern) {
    // There is no default label, so the compiler can warn when a pattern is added without a title.
    switch (pattern) {
    case BackgroundPattern::None: return QStringLiteral("None");
    case BackgroundPattern::Grid: return QStringLiteral("Grid");
    case BackgroundPattern::CuttingMat: return QStringLiteral("Cutting Mat");
    case BackgroundPattern::Dots: return QStringLiteral("Dots");
    case BackgroundPattern::Crosses: return QStringLiteral("Crosses");
    case BackgroundPattern::XMarks: return QStringLiteral("X Marks");
    case BackgroundPattern::Stripes: return QStringLiteral("Stripes");
    case BackgroundPattern::Grain: return QStringLiteral("Grain");
    }
    return {};
}

QString patternRowTitle(PatternRow row) {
    switch (row) {
    case PatternRow::color: return tr("Color");
    case PatternRow::opacity: return QStringLiteral("Opacity");
    case PatternRow::size: return QStringLiteral("Size");
    case PatternRow::spacing: return QStringLiteral("Spacing");
    case PatternRow::thickness: return QStringLiteral("Thickness");
    case PatternRow::rotation: return QStringLiteral("Rotation");
    }
    return {};
}

QString blurText(const std::optional<double>& blur) {
    // The negated comparison also sends NaN to Off, which a plain less-than test would let
    // through. From 0.01 on the text is a percentage: 0.125 gives 12.5 and reads 13%.
    if (!blur || !(*blur >= 0.01)) return tr("Off");
    return tr("%1%").arg(rounded(*blur * 100));
}

QString patternValueText(PatternRow row, double value) {
    switch (row) {
    // Opacity is stored as a fraction and shown as a percentage, so 0.02 reads 2%. The other rows
    // are shown in the unit they are stored in.
    case PatternRow::opacity: return rounded(value * 100) + u'%';
    case PatternRow::size:
    case PatternRow::spacing: return rounded(value);
    // One decimal is kept because the range starts at 0.5; asprintf writes a dot in every locale.
    case PatternRow::thickness: return QString::asprintf("%.1f", value);
    case PatternRow::rotation: return rounded(value) + QStringLiteral("°");
    case PatternRow::color: break;
    }
    return {};
}

// Reads the field that setPatternValue writes for the same row, so a new slider row needs a case
// in both. Color is not a number: it reads as 0 here and is ignored there.
double patternValue(const PatternSettings& settings, PatternRow row) {
    switch (row) {
    case PatternRow::opacity: return settings.opacity;
    case PatternRow::size: return settings.size;
    case PatternRow::spacing: return settings.spacing;
    case PatternRow::thickness: return settings.thickness;
    case PatternRow::rotation: return settings.rotation;
    case PatternRow::color: break;
    }
    return 0;
}

// Stores the value as given, without clamping it to patternRange, and in the stored unit: an
// opacity of 50% is passed as 0.5.
void setPatternValue(PatternSettings& settings, PatternRow row, double value) {
    switch (row) {
    case PatternRow::opacity: settings.opacity = value; break;
    case PatternRow::size: settings.size = value; break;
    case PatternRow::spacing: settings.spacing = value; break;
    case PatternRow::thickness: settings.thickness = value; break;
    case PatternRow::rotation: settings.rotation = value; break;
    case PatternRow::color: break;
    }
}

// Limits are in the stored unit, the one patternValue returns, not the displayed one: opacity runs
// from 0.02 to 1 and reads 2% to 100%. Color drops out of the switch to 0 to 1.
ValueRange patternRange(PatternRow row) {
    switch (row) {
    case PatternRow::opacity: return {0.02, 1};
    case PatternRow::size: return {2, 100};
    case PatternRow::spacing: return {10, 200};
    case PatternRow::thickness: return {0.5, 10};
    case PatternRow::rotation: return {0, 360};
    case PatternRow::color: break;
    }
    return {0, 1};
}

} // namespace brisma
