#pragma once

#include <QString>

namespace brisma {

// What the export sheet is doing. Two phases are equal when their kinds and payloads are.
struct ExportPhase {
    enum class Kind { exporting, done, failed, options };

    Kind kind = Kind::options;
    double progress = 0; // exporting: the render's fraction done
    QString savedPath;   // done: the saved file in the Videos folder
    QString message;     // failed: the sentence shown

    static ExportPhase exporting(double p) { return {Kind::exporting, p, {}, {}}; }
    static ExportPhase done(const QString& path) { return {Kind::done, 0, path, {}}; }
    static ExportPhase failed(const QString& message) { return {Kind::failed, 0, {}, message}; }
    static ExportPhase options() { return {}; }

    bool operator==(const ExportPhase&) const = default;
};

} // namespace brisma
