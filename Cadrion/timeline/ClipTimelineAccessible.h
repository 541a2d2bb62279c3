#pragma once

// The clip timeline as assistive technology sees it: one adjustable element "Timeline" whose value reads the
// playhead, the duration and the clip under the playhead, with the active clip's two trim handles as its
// children ("Clip start", "Clip end"), each adjustable by half a second of source time. The clip cells say
// nothing. GUI thread only.

#include "Cadrion/timeline/AccessibleElement.h"
#include "Cadrion/timeline/ClipEdge.h"

#include <QAccessibleWidget>
#include <QPointer>

namespace brisma {

class ClipTimeline;

// Registers the factory that gives every ClipTimeline this accessibility; safe to call repeatedly.
void installClipTimelineAccessibility();

// QAccessibleWidget is its own action interface.
class ClipTimelineAccessible : public QAccessibleWidget {
public:
    explicit ClipTimelineAccessible(ClipTimeline* timeline);
    ~ClipTimelineAccessible() override;

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    QStringList actionNames() const override;
    void doAction(const QString& name) override;

private:
    ClipTimeline* timeline() const;
    QAccessible::Id handles_[2] = {0, 0};
};

// One trim handle of the active clip.
class TrimHandleAccessible : public AccessibleElement {
public:
    TrimHandleAccessible(ClipTimeline* timeline, ClipEdge edge);

    bool isValid() const override;
    QAccessibleInterface* parent() const override;
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Slider; }
    QAccessible::State state() const override;

    QStringList actionNames() const override;
    void doAction(const QString& name) override;

private:
    QPointer<ClipTimeline> timeline_;
    ClipEdge edge_;
};

} // namespace brisma
