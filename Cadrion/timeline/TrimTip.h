#pragma once

#include "Cadrion/timeline/Tip.h"

#include <QCoreApplication>

namespace brisma {

// How to trim a clip; the clip timeline retires it at the end of every drag of a trim handle.
class TrimTip final : public Tip {
public:
    QString id() const override { return QStringLiteral("TrimTip"); }
    QString title() const override { return QCoreApplication::translate("Tips", "Trim your video"); }
    QString message() const override {
        return QCoreApplication::translate("Tips", "Drag the highlighted handles to choose the start and end. "
                                                   "Slide across the clip to find a moment.");
    }
    AppIcon image() const override { return AppIcon::trim; }
};

} // namespace brisma
