#pragma once

// The device-frame catalogue: one entry per frame picture (model, colour and, for the foldable, screen
// variant) with its size and screen opening, read once from "bezels.json" among the resources. Lookups fall
// back to a fixed entry instead of failing; only an empty catalogue yields nothing.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <optional>

namespace brisma {

struct BezelInfo {
    QString file;  // frame picture, a PNG among the resources
    QString model; // the value a project stores in `device`
    QString color; // the value a project stores in `color`
    int width = 0; // size of the frame picture in its pixels
    int height = 0;
    QList<int> hole; // screen opening: x, y, width, height (top-left origin)
    double radius = 0;
    std::optional<QString> screen;      // screen variant of the foldable's pictures
    std::optional<QList<double>> radii; // per corner: top-left, top-right, bottom-right, bottom-left

    bool operator==(const BezelInfo&) const = default;

    // The rounded outline of the screen opening at scale k, in the screen's own coordinates (origin at its
    // top-left corner), with continuous corners. An entry the catalogue accepted always has a shape; for
    // any other the path is empty.
    QPainterPath screenPath(double scale) const;
    // Whether the entry can be measured: four hole values, four radii when present, a positive size.
    bool isMeasurable() const;

    // A resource by name and extension: the resources folder's top level first, then its "Bezels"
    // subfolder; empty when neither has it.
    static QString resourcePath(const QString& name, const QString& ext);
    static QString resourcePath(const QString& dir, const QString& name, const QString& ext);

    // The catalogue of the process, loaded on first use (thread-safe) and never changed afterwards.
    static const QList<BezelInfo>& all();
    static std::optional<BezelInfo> lookup(const QString& model, const QString& color,
                                           const std::optional<QString>& screen = std::nullopt);
    static QStringList colors(const QString& model);
    static QStringList models();

    static const QStringList& preferredModels();
};

// A list of entries with the lookups over it. The process-wide catalogue is one of these; tests build
// their own.
class BezelCatalogue {
public:
    BezelCatalogue() = default;
    explicit BezelCatalogue(QList<BezelInfo> entries) : entries_(std::move(entries)) {}

    // Decodes a "bezels" list. Any entry with a missing key or a value of the wrong type empties the whole
    // list; an entry that decodes but cannot be measured (BezelInfo::isMeasurable) is left out alone.
    static BezelCatalogue fromJson(const QByteArray& json, int* rejected = nullptr);
    // Reads "bezels.json" from `dir` (top level, then "Bezels/"); empty when missing or unreadable.
    static BezelCatalogue fromResources(const QString& dir);

    const QList<BezelInfo>& entries() const { return entries_; }
    std::optional<BezelInfo> lookup(const QString& model, const QString& color,
                                    const std::optional<QString>& screen = std::nullopt) const;
    QStringList colors(const QString& model) const;
    QStringList models() const;

private:
    QList<BezelInfo> entries_;
};

// The colour that stands for a device colour name in the editor's colour buttons ("#888888" for a name
// the table lacks).
QColor deviceColorSwatch(const QString& name);

// Adds a continuous-corner rounded rectangle (corners grow out of the edges with a smoothly rising
// curvature instead of a circular arc) to `path`. Radii are top-left, top-right, bottom-right, bottom-left.
void addContinuousRoundedRect(QPainterPath& path, const QRectF& rect, double topLeft, double topRight,
                              double bottomRight, double bottomLeft);
inline void addContinuousRoundedRect(QPainterPath& path, const QRectF& rect, double radius) {
    addContinuousRoundedRect(path, rect, radius, radius, radius, radius);
}

} // namespace brisma
