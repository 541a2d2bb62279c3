#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QDialog;
class QWidget;

namespace brisma {

class IPhoneRecorder;
class MacActions;

// Presents the main window's sheets over the host's window: the hub's sheets ("settings", "about",
// "welcome", "importAdvice") while their flags hold, the recording sheet while the recorder is presented,
// and the alerts of the window's flows. Every
// presented dialog is deleted when it closes. GUI thread only.
class SheetPresenter : public QObject {
    Q_OBJECT
public:
    SheetPresenter(MacActions& actions, IPhoneRecorder& recorder, QWidget* host);

    // A flow's alert (import failure, rename, delete); the last one is presentedAlert().
    void present(QDialog* dialog);
    // An alert with "OK" that says what could not be done and why. While an alert of that title shows, a
    // repeat (the editor's autosave failing again) is not stacked on it.
    void presentFailure(const QString& title, const QString& sentence);
    QDialog* presentedAlert() const { return alert_; }
    // The hub sheet of that name while it shows, else nullptr.
    QDialog* sheet(const QString& name) const;
    // The hub's sheets showing now are hidden (the update screen took the window's place), and shown again.
    void setAside();
    void bringBack();

private:
    void bindHubSheets();
    // Presents the sheet of a hub flag while the flag holds; closing the sheet clears the flag.
    void bindSheet(bool (MacActions::*flag)() const, void (MacActions::*setFlag)(bool),
                   void (MacActions::*changed)(bool), std::function<QDialog*()> make);
    void presentRecorder();
    QWidget* window() const;

    MacActions& actions_;
    IPhoneRecorder& recorder_;
    QWidget* host_;
    QHash<QString, QPointer<QDialog>> sheets_;
    QPointer<QDialog> alert_;
    QPointer<QDialog> recorderSheet_;
    QList<QPointer<QDialog>> setAside_;
};

} // namespace brisma
