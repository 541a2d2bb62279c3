#pragma once

#include "Cadrion/kit/MacSettingsPane.h"

#include <QDialog>

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace brisma {

class MacActions;

// The settings sheet, 700 × 540: the list of panes (General, Appearance, About) with the version
// underneath, and the selected pane under its title above "Done". It opens on the pane the action hub
// asks for (once), else on `start`.
class MacSettingsView : public QDialog {
    Q_OBJECT
public:
    MacSettingsView(MacSettingsPane start, MacActions& actions, QWidget* parent = nullptr);

    MacSettingsPane pane() const { return pane_; }
    void setPane(MacSettingsPane pane);
    QAbstractButton* paneButton(MacSettingsPane pane) const;
    QAbstractButton* doneButton() const { return done_; }
    QWidget* paneContent() const { return content_; }
    QString paneTitle() const;

private:
    MacSettingsPane pane_ = MacSettingsPane::general;
    QList<QAbstractButton*> rows_;
    QLabel* title_;
    QScrollArea* scroll_;
    QWidget* content_ = nullptr;
    QAbstractButton* done_;
};

} // namespace brisma
