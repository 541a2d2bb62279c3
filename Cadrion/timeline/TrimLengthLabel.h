#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace brisma {

// The clip's length over the trim handle being dragged: an accent capsule floating above the strip. It
// lives in the timeline's window, so it may stand outside the timeline's own rectangle, and takes no
// input. Fades in with an ease-out of 0.12 s and out with an ease-in of 0.15 s. GUI thread only.
class TrimLengthLabel : public QWidget {
    Q_OBJECT

public:
    explicit TrimLengthLabel(QWidget* owner);
    ~TrimLengthLabel() override;

    // Shows `text` with its top centre at `anchor` (in the owner's coordinates).
    void showText(const QString& text, QPointF anchor);
    void fadeOut();
    bool isShowing() const { return showing_; }
    QString text() const { return text_; }
    double opacity() const { return opacity_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void fadeTo(double target, int ms, bool easeOut);
    void place(QPointF anchor);

    QPointer<QWidget> owner_;
    QVariantAnimation* fade_ = nullptr;
    QString text_;
    bool showing_ = false;
    double opacity_ = 0;
};

} // namespace brisma
