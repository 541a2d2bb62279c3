#pragma once

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <functional>

class QWidget;

namespace brisma {

class IPhoneRecorder;
class IPhoneRecorderView;
class ProjectStore;

// Joins the recorder to the main window: presents the recording sheet over the window while the
// recorder's isPresented is true (closing the sheet writes false), gives the recorder the window's store,
// and hands each new project's id to the window, which opens it. Everything else that wants a recording
// only sets isPresented. GUI thread only.
class RecorderOpener : public QObject {
    Q_OBJECT
public:
    using Opened = std::function<void(const QUuid& project)>;

    RecorderOpener(QWidget* window, IPhoneRecorder& recorder, ProjectStore* store, Opened opened);
    ~RecorderOpener() override;

    // The sheet on screen, if any.
    IPhoneRecorderView* sheet() const { return sheet_; }

private:
    void present();
    void dismiss();
    void takeFinished();

    QWidget* window_;
    IPhoneRecorder& recorder_;
    Opened opened_;
    QPointer<IPhoneRecorderView> sheet_;
};

} // namespace brisma
