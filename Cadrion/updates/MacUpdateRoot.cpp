/*
 * Switches a window between its normal content and the update screen. Signals about the need for
 * the screen or about busyness lead to `applyGate`, which picks the page afresh from the current
 * state. Showing the widget or returning to the application asks the policy store for a refresh,
 * and a changed policy comes back through those signals.
 */
#include "Cadrion/updates/MacUpdateRoot.h"

#include "Cadrion/updates/MacRequiredUpdateView.h"
#include "Cadrion/updates/MacUpdatePolicyStore.h"
#include "Cadrion/updates/MacUpdates.h"

#include <QGuiApplication>
#include <QShowEvent>
#include <QStackedLayout>

namespace brisma {

MacUpdateRoot::MacUpdateRoot(MacUpdates& updates, QWidget* content, QWidget* parent)
    : QWidget(parent), updates_(updates), content_(content), screen_(new MacRequiredUpdateView(updates)) {
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(content_);
    stack_->addWidget(screen_);
    connect(&updates_, &MacUpdates::needsUpdateScreenChanged, this, &MacUpdateRoot::applyGate);
    connect(&updates_, &MacUpdates::busyChanged, this, &MacUpdateRoot::applyGate);
    // Starting from the real state keeps an already active application from counting as a return.
    wasActive_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const bool active = state == Qt::ApplicationActive;
        if (active && !wasActive_) applicationBecameActive();
        wasActive_ = active;
    });
    // A cached policy may demand the screen already, with no signal to come.
    applyGate();
}

bool MacUpdateRoot::showsUpdateScreen() const {
    return updates_.needsUpdateScreen() && !updates_.isBusy();
}

void MacUpdateRoot::applyGate() {
    stack_->setCurrentWidget(showsUpdateScreen() ? static_cast<QWidget*>(screen_) : content_);
    noteContentShown();
}

void MacUpdateRoot::noteContentShown() {
    if (contentAppeared_ || !isVisible() || stack_->currentWidget() != content_) return;
    // Set before the signal, so a slot that moves the gate can't cause a second one.
    contentAppeared_ = true;
    emit contentAppeared();
}

void MacUpdateRoot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updates_.policyStore().refresh(false);
    noteContentShown();
}

void MacUpdateRoot::applicationBecameActive() {
    // While an update is required every return looks again, so a withdrawn policy frees the window at once.
    MacUpdatePolicyStore& store = updates_.policyStore();
    // Forcing skips the 60-second throttle, but a fetch already running still wins.
    store.refresh(store.requiredPolicy().has_value());
}

} // namespace brisma
