#pragma once

// The built-in backgrounds a background string refers to: twenty gradient presets and eight plain colours
// (each a base colour with soft colour blobs), the nine photos shipped among the resources, and the pool a
// new recording's background is drawn from. The tables are built once and may be read from any thread.

#include <QHashFunctions>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace brisma {

struct BackgroundStyle {
    struct Blob {
        double x = 0;      // centre, fraction of the width from the left (may lie slightly outside 0…1)
        double y = 0;      // centre, fraction of the height from the top
        QString color;     // colour string
        double radius = 0; // fraction of the longer side; the spot fades out at 1.4 times this
        bool operator==(const Blob&) const = default;
    };

    QString id;   // the background string that selects it
    QString name; // the editor's name; for a plain colour the colour string
    QString base; // colour string filling the whole picture
    QList<Blob> blobs;

    bool operator==(const BackgroundStyle&) const = default;

    static const QList<BackgroundStyle>& presets();
    static const QList<BackgroundStyle>& solids();
    // The style a background string draws as when it is drawn as a gradient or a colour; never fails:
    // "solid:<colour>" gives that colour, a preset id its preset, anything else the first preset.
    static BackgroundStyle resolve(const QString& background);

    // An opaque picture of `size` pixels: the base colour, then each blob as a radial fade over it.
    QImage image(QSize size) const;
};

size_t qHash(const BackgroundStyle::Blob& blob, size_t seed = 0);
size_t qHash(const BackgroundStyle& style, size_t seed = 0);

struct PhotoPreset {
    QString name;  // used in its background string and its file name
    QString title; // the editor's name

    QString id() const { return QStringLiteral("preset:") + name; }
    bool operator==(const PhotoPreset&) const = default;

    static const QList<PhotoPreset>& all();
    // The preset whose id equals the background string exactly.
    static std::optional<PhotoPreset> preset(const QString& background);
    // The photo "bg-<name>.jpg": the resources' top level first, then "Backgrounds/"; empty when missing.
    static QString imagePath(const QString& name);
    static QString imagePath(const QString& resourcesDir, const QString& name);
};

// The nineteen background strings a new recording (and "Shuffle Background") picks from.
const QStringList& randomBackgrounds();

} // namespace brisma
