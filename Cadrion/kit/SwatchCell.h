#pragma once

#include "Cadrion/kit/PressScaleStyle.h"

#include <QAbstractButton>
#include <QImage>
#include <functional>

namespace brisma {

// A selectable square swatch: the picture fitted into a square, clipped to radius 10 with a hairline
// border, 3 points inside a radius-13 selection ring drawn in the accent colour when selected.
class SwatchCell : public QAbstractButton {
    Q_OBJECT

public:
    using Content = std::function<void(QPainter&, const QRectF&)>;

    SwatchCell(bool selected, const QString& label, Content content, QWidget* parent = nullptr);
    // A swatch that shows an image, scaled to fill the square.
    static Content imageContent(const QImage& image);

    bool selected() const { return isChecked(); }
    void setSelected(bool selected) { setChecked(selected); }
    QString label() const { return accessibleName(); }

    QSize sizeHint() const override { return {64, 64}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w; }

protected:
    void paintEvent(QPaintEvent*) override;
    void nextCheckState() override {} // selection belongs to the owner, not to the click

private:
    Content content_;
    PressScaleStyle press_;
};

// The frame of a selectable picture: a hairline just inside its rounded edge (radius `radius`) and, in the
// ring around it, the accent ring while selected or a fainter one while it has the keyboard focus.
void paintPictureFrame(QPainter& p, const QRectF& picture, const QRectF& ring, double radius, bool dark,
                       bool selected, bool focused);

} // namespace brisma
