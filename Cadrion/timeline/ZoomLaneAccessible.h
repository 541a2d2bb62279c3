#pragma once

// The zoom lane as assistive technology sees it: a group whose children are its bars, each a button
// "Zoom at 1:03, 150 percent", selected while its zoom is, whose default action brings the zoom up and whose
// action "Delete" deletes it. The lane's background says nothing. GUI thread only.

#include "Cadrion/timeline/AccessibleElement.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QUuid>

namespace brisma {

class ZoomLane;
struct ZoomItem;

// Registers the factory that gives every ZoomLane this accessibility; safe to call repeatedly.
void installZoomLaneAccessibility();

class ZoomLaneAccessible : public QAccessibleWidget {
public:
    explicit ZoomLaneAccessible(ZoomLane* lane);
    ~ZoomLaneAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    ZoomLane* lane() const;
    // One interface per zoom id, made on first use and kept until the lane goes.
    mutable QHash<QUuid, QAccessible::Id> bars_;
};

class ZoomBarAccessible : public AccessibleElement {
public:
    ZoomBarAccessible(ZoomLane* lane, const QUuid& zoom);

    static QString deleteAction();

    bool isValid() const override;
    QAccessibleInterface* parent() const override;
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override;

    QStringList actionNames() const override;
    void doAction(const QString& name) override;

private:
    qsizetype index() const; // of its zoom in the project; −1 when gone
    QPointer<ZoomLane> lane_;
    QUuid zoom_;
};

} // namespace brisma
