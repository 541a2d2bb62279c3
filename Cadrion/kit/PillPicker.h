#pragma once

#include <QList>
#include <QPair>
#include <QVariant>
#include <QWidget>

class QVariantAnimation;

namespace brisma {

// A segmented picker: equal segments on a capsule track, the selected one under a raised thumb that
// slides to a new selection with the bouncy spring. The bound value is the only state; a value that
// matches no option shows no thumb.
class PillPicker : public QWidget {
    Q_OBJECT

public:
    using Option = QPair<QVariant, QString>;

    PillPicker(const QVariant& selection, const QList<Option>& options, QWidget* parent = nullptr);

    QVariant selection() const { return selection_; }
    // Sets the bound value; signals only a change. Animated slides happen for user choices.
    void setSelection(const QVariant& value);
    const QList<Option>& options() const { return options_; }
    int selectedIndex() const;
    // The segment rectangle of option i, in widget coordinates.
    QRectF segmentRect(int i) const;
    // The thumb as it is drawn now (empty when none).
    QRectF thumbRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void selectionChanged(const QVariant& value);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void choose(int index);
    int segmentAt(QPointF pos) const;

    QVariant selection_;
    QList<Option> options_;
    QVariantAnimation* slide_;
    QRectF thumb_; // the thumb's current rectangle while sliding
    bool sliding_ = false;
    int pressed_ = -1;
};

} // namespace brisma
