#pragma once

#include <QObject>
#include <QString>

namespace brisma {

// The two export choices in the user defaults, shared by every open export sheet (one per window): a
// change made in one sheet is heard by all. "exportQuality" holds the raw value of the resolution
// (default "1080p"); "exportFPS" the frame rate (default 60). GUI thread only.
class ExportSettings : public QObject {
    Q_OBJECT
public:
    static ExportSettings& shared();

    static inline const QString kQualityKey = QStringLiteral("exportQuality");
    static inline const QString kFpsKey = QStringLiteral("exportFPS");
    // Rates outside this range cannot be rendered; a stored one reads as the default.
    static constexpr int kMaxFps = 240;

    QString qualityRaw() const;
    int fps() const;
    void setQualityRaw(const QString& raw);
    void setFps(int fps);

signals:
    // Either choice changed, from any sheet.
    void changed();
};

} // namespace brisma
