// Brisma: records a cabled iPhone, frames the recording in a picture of the phone and exports a video.
#include "Cadrion/editor/EditorView.h"
#include "Cadrion/model/Fonts.h"
#include "Cadrion/recorder/IPhoneRecorder.h"
#include "Cadrion/recorder/IPhoneRecorderView.h"
#include "Cadrion/shell/CadrionApp.h"
#include "Cadrion/shell/DetailColumn.h"
#include "Cadrion/shell/IPhoneRecorderOpener.h"
#include "Cadrion/shell/MainWindow.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication::setOrganizationName(QStringLiteral("Brisma"));
    QApplication::setApplicationName(QStringLiteral("Brisma"));
    QApplication::setApplicationDisplayName(QStringLiteral("Brisma"));
    QApplication::setDesktopFileName(QStringLiteral("brisma"));
    QApplication::setApplicationVersion(QStringLiteral(BRISMA_SHORT_VERSION));
    QApplication application(argc, argv);
    brisma::registerFonts();
    // The window presents this sheet whenever the recorder is asked for.
    brisma::IPhoneRecorderOpener::setSheetFactory([](QWidget* parent) -> QDialog* {
        return new brisma::IPhoneRecorderView(brisma::IPhoneRecorder::shared(), parent);
    });

    // The detail column shows the selected recording with the editor's model and menu commands behind it.
    brisma::DetailColumn::setEditorFactory(brisma::makeEditorView);

    brisma::CadrionApp app;
    app.window().show();
    return QApplication::exec();
}
