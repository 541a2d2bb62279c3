#pragma once

// Laid over the displayed canvas (its top-left corner on the canvas's): a tap or a drag aims the selected
// zoom while the zoom tool shows, any other drag moves the device; it draws the zoom's aim circle and a
// guide along each centre line the drag is held on. Positions are in canvas points. Reads the model and
// calls it; GUI thread only.

#include <QPointer>
#include <QPointF>
#include <QWidget>
#include <optional>

namespace brisma {

class EditorModel;

class PreviewGestureLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinimumDrag = 4;

    explicit PreviewGestureLayer(EditorModel* model, QWidget* parent = nullptr);

    // The aim circle's centre in the layer, while aiming applies.
    std::optional<QPointF> aimCentre() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool aiming() const;

    QPointer<EditorModel> model_;
    std::optional<QPointF> press_;
    bool dragging_ = false;
};

} // namespace brisma
