#pragma once

#include "Cadrion/shell/DaySections.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>
#include <optional>

class QTimer;

namespace brisma {

class ThumbnailCache;

// The sidebar's list, drawn as one widget inside a scroll area: day headings and recording rows
// (thumbnail, name, time of day and length, a spinner while the files still arrive), or the empty-state
// line. A click selects a row; a right click asks for the row's menu. From the keyboard, as in a file list:
// Up and Down (Home, End) move the selection, Return opens the selected recording, F2 renames it and
// Delete asks to delete it. Only the rows on screen are drawn, and only they (and the rows a screen above
// and below) ask the store's cache for their pictures, so a list of thousands reads a few dozen. GUI thread.
class RecordingList : public QWidget {
    Q_OBJECT
public:
    explicit RecordingList(QWidget* parent = nullptr);

    struct Content {
        QList<DaySection> sections;
        QDate today;
        std::optional<QString> emptyText;
        std::optional<QUuid> selection;
        QSet<QUuid> downloading;
    };
    void setContent(const Content& content);
    // Where the rows' pictures come from; none shows every row's placeholder.
    void setThumbnails(ThumbnailCache* thumbnails);
    const Content& content() const { return content_; }

    // What the list shows, top to bottom: heading texts and recording names (for tests and accessibility).
    QStringList lines() const;
    // Where a recording's row is, in the list's coordinates; empty when it is not listed.
    QRect rowRect(const QUuid& id) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override;

signals:
    void rowClicked(const QUuid& id);
    void rowMenuRequested(const QUuid& id, const QPoint& globalPos);
    void rowOpenRequested(const QUuid& id);
    void rowRenameRequested(const QUuid& id);
    void rowDeleteRequested(const QUuid& id);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent*) override { relayout(); }

private:
    struct Item {
        enum class Kind { empty, heading, row } kind;
        QString text;
        CadrionProject project;
        QRect rect;
    };
    void relayout();
    const Item* rowAt(const QPoint& pos) const;
    // The listed recordings in their order on screen.
    QList<QUuid> rowOrder() const;
    // The row a key moves the selection to; none when the key does not move it.
    std::optional<QUuid> rowAfterKey(int key) const;
    QPixmap thumbnailFor(const QUuid& id, int side, double dpr);
    void askAhead(const QRect& shown);

    Content content_;
    QPointer<ThumbnailCache> thumbnails_;
    struct Scaled {
        qint64 sourceKey = 0;
        QPixmap pixmap;
    };
    // The squares drawn lately; emptied whole when it outgrows a few screens.
    QHash<QUuid, Scaled> scaled_;
    QList<Item> items_;
    std::optional<QUuid> hovered_;
    QTimer* spin_;
    int phase_ = 0;
};

} // namespace brisma
