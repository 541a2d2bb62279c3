#pragma once

#include "Cadrion/timeline/Tip.h"

#include <QCoreApplication>

namespace brisma {

// How to aim a zoom; the editor retires it whenever the user sets the selected zoom's aim on the preview.
class ZoomAimTip final : public Tip {
public:
    QString id() const override { return QStringLiteral("ZoomAimTip"); }
    QString title() const override { return QCoreApplication::translate("Tips", "Aim the zoom"); }
    QString message() const override {
        return QCoreApplication::translate("Tips", "Tap the preview where you want the zoom to focus.");
    }
    AppIcon image() const override { return AppIcon::zoom; }
};

} // namespace brisma
