#pragma once

#include "Cadrion/timeline/Tip.h"

#include <QCoreApplication>

namespace brisma {

// That the finished video can be exported; the export sheet retires it each time it comes on screen.
// Eligible only once the user has edited (`hasEdited`, kept in the tips store, false until set).
class ExportTip final : public Tip {
public:
    static inline const QString kHasEdited = QStringLiteral("+hasEdited");

    QString id() const override { return QStringLiteral("ExportTip"); }
    QString title() const override { return QCoreApplication::translate("Tips", "Ready to share?"); }
    QString message() const override {
        return QCoreApplication::translate("Tips", "Export saves the video to Photos in 1080p or 4K.");
    }
    AppIcon image() const override { return AppIcon::share; }

    static bool hasEdited();
    static void setHasEdited(bool edited);

protected:
    bool rulesMet() const override { return hasEdited(); }
};

} // namespace brisma
