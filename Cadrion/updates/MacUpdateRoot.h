#pragma once

#include <QWidget>

class QStackedLayout;

namespace brisma {

class MacRequiredUpdateView;
class MacUpdates;

// The window's whole content and the gate of updating: the required-update screen while the policy demands
// an update, a check runs or the user checks by hand, and the application is not busy (no export being
// saved, no recording under way); otherwise the main window's content, which stays alive underneath. It
// keeps the policy fresh: a refresh each time it is shown, and one at every return to the application
// (forced while an update is required). GUI thread only.
class MacUpdateRoot : public QWidget {
    Q_OBJECT
public:
    // Takes `content` (the main window's content) as its own.
    MacUpdateRoot(MacUpdates& updates, QWidget* content, QWidget* parent = nullptr);

    bool showsUpdateScreen() const;
    MacRequiredUpdateView* updateScreen() const { return screen_; }
    QWidget* content() const { return content_; }

    // The application became active again (its scene phase changed to active).
    void applicationBecameActive();

signals:
    // The main content was on screen for the first time: its own first-appearance work may run.
    void contentAppeared();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyGate();
    void noteContentShown();

    MacUpdates& updates_;
    QWidget* content_;
    MacRequiredUpdateView* screen_;
    QStackedLayout* stack_;
    bool contentAppeared_ = false;
    bool wasActive_ = false;
};

} // namespace brisma
