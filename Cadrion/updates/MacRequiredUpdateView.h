#pragma once

#include "Cadrion/updates/UpdateScreenState.h"

#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class QScrollArea;

namespace brisma {

class ActivitySpinner;
class MacButton;
class MacUpdates;
class UpdateProgressView;

// The required-update screen, filling the window in place of the main window: what the updater is doing,
// its progress and error, one primary action (update, try again, or reopen to install), the release
// notes and, after a manual check with nothing required, the way back. Everything shown follows
// `UpdateScreenState::of(updates)` as the updater's state changes. GUI thread only.
class MacRequiredUpdateView : public QWidget {
    Q_OBJECT
public:
    using OpenURL = std::function<void(const QUrl&)>;

    explicit MacRequiredUpdateView(MacUpdates& updates, QWidget* parent = nullptr);

    // How "See What's New" opens the release notes (the desktop's browser unless replaced).
    void setOpenURL(OpenURL open) { openURL_ = std::move(open); }

    const UpdateScreenState& state() const { return state_; }
    QLabel* headlineLabel() const { return headline_; }
    QLabel* textLabel() const { return text_; }
    QLabel* errorLabel() const { return error_; }
    UpdateProgressView* progressView() const { return progress_; }
    ActivitySpinner* spinner() const { return spinner_; }
    MacButton* primaryButton() const { return primary_; }
    MacButton* whatsNewButton() const { return whatsNew_; }
    MacButton* backButton() const { return back_; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void refresh();
    void paintBackground();

    MacUpdates& updates_;
    OpenURL openURL_;
    UpdateScreenState state_;
    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    QLabel* headline_ = nullptr;
    QLabel* text_ = nullptr;
    UpdateProgressView* progress_ = nullptr;
    ActivitySpinner* spinner_ = nullptr;
    QLabel* error_ = nullptr;
    MacButton* primary_ = nullptr;
    MacButton* whatsNew_ = nullptr;
    MacButton* back_ = nullptr;
};

} // namespace brisma
