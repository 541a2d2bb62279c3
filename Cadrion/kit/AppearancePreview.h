#pragma once

#include "Cadrion/kit/AppSettings.h"

#include <QWidget>

namespace brisma {

// The miniature of the application in one appearance mode: a title bar, an accent block and three text
// lines; "system" shows the light miniature with the dark one in its rightmost 29 points.
class AppearancePreview : public QWidget {
    Q_OBJECT
public:
    explicit AppearancePreview(AppearanceMode mode, QWidget* parent = nullptr);
    AppearanceMode mode() const { return mode_; }
    QSize sizeHint() const override { return {80, 54}; }
    static void paint(QPainter& p, const QRectF& r, AppearanceMode mode, const QColor& accent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AppearanceMode mode_;
};

} // namespace brisma
