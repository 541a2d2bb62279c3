#pragma once

// One clip of the clips panel's list: its thumbnail, "Clip N" and the length it plays for (with its speed
// when not 1), a check on the clip under the playhead, and the reorder handle at the trailing end. A click
// outside the handle is the row's click; a press on the handle is left to the list, which drags the row.
// GUI thread only.

#include "Cadrion/model/CadrionProject.h"

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>

namespace brisma {

// The row's detail line: "0:10.0" at speed 1, "0:05.0 · 2×" otherwise.
QString clipRowDetail(const Clip& clip);
// The thumbnail a row shows out of `count` evenly spaced over the clip's file: the one at the middle of the
// used stretch of source time; -1 without thumbnails.
int clipThumbnailIndex(const Clip& clip, int count);

class ClipRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 68;

    explicit ClipRow(QWidget* parent = nullptr);

    void setClip(const Clip& clip, int index);
    const Clip& clip() const { return clip_; }
    int index() const { return index_; }
    QString title() const;
    QString detail() const { return clipRowDetail(clip_); }
    // The row of the clip under the playhead: bold title, check mark, selected for assistive tools.
    void setCurrent(bool current);
    bool isCurrent() const { return isChecked(); }
    // The file's thumbnails; the row picks its own.
    void setThumbnails(const QList<QImage>& strip);
    bool hasThumbnail() const { return !thumbnail_.isNull(); }
    // Drawn raised over its neighbours while it is being dragged.
    void setLifted(bool lifted);
    bool isLifted() const { return lifted_; }
    QRect handleRect() const;

    QSize sizeHint() const override { return {240, kHeight}; }

signals:
    // Alt+Up / Alt+Down: move this row one place.
    void moveStep(int delta);

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void paintThumbnail(QPainter& p, const QRectF& frame, bool dark);
    void paintHandle(QPainter& p, const QRect& r, bool dark) const;
    void describe();

    Clip clip_;
    int index_ = 0;
    QImage thumbnail_;
    QPixmap scaled_; // the thumbnail filled into its frame at the screen's density
    bool lifted_ = false;
};

} // namespace brisma
