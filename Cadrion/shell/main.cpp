// Brisma: records a cabled iPhone, frames the recording in a picture of the phone and exports a video.
#include "Cadrion/model/Fonts.h"
#include "Cadrion/shell/CadrionApp.h"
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

    brisma::CadrionApp app;
    app.window().show();
    return QApplication::exec();
}
