// The export sheet as a new user meets it, in a real window: a recording made with ffmpeg (a moving test
// picture with a tone) is imported into the store as any movie is, and the sheet is presented over a
// window for it. Driven from outside (export-road.sh: Xvfb and xdotool); it quits once the sheet closes.
// BRISMA_APPEARANCE=dark shows the dark scheme.

#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/model/Fonts.h"
#include "Cadrion/store/EngineThumbnails.h"
#include "Cadrion/store/MovieIntake.h"
#include "Cadrion/store/ProjectStore.h"
#include "Cadrion/timeline/ExportSheet.h"
#include "Cadrion/timeline/ExportSheetView.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

using namespace brisma;

namespace {

QString makeRecording() {
    const QString path = QDir::tempPath() + QStringLiteral("/road-recording.mp4");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=590x1278:rate=60:duration=4", "-f",
                  "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4", "-c:v", "libx264", "-pix_fmt",
                  "yuv420p", "-c:a", "aac", "-shortest", path});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) return {};
    return path;
}

} // namespace

int main(int argc, char** argv) {
    QApplication::setOrganizationName(QStringLiteral("Brisma"));
    QApplication::setApplicationName(QStringLiteral("Brisma"));
    QApplication application(argc, argv);
    registerFonts();
    AppSettings::shared().installOnApplication();
    if (qEnvironmentVariable("BRISMA_APPEARANCE") == QStringLiteral("dark"))
        AppSettings::shared().setAppearance(AppearanceMode::dark);

    ProjectStore store;
    installEngineThumbnails(store);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Brisma"));
    window.resize(1100, 760);
    auto* column = new QVBoxLayout(&window);
    auto* status = new QLabel(QStringLiteral("Importing the recording…"), &window);
    status->setAlignment(Qt::AlignCenter);
    column->addWidget(status);
    window.show();

    const QString recording = makeRecording();
    if (recording.isEmpty()) {
        std::fprintf(stderr, "ffmpeg could not make the recording\n");
        return 1;
    }
    store.importRecording(MovieSource::handedOver(recording), QStringLiteral("Road Trip"))
        .then(&window, [&](ImportResult result) {
            if (!result) {
                status->setText(result.failure);
                return;
            }
            status->setText(QStringLiteral("Road Trip"));
            QPointer<ExportSheetView> sheet = presentExportSheet(*result.project, &window);
            QObject::connect(sheet, &QObject::destroyed, &application, [] {
                std::printf("sheet closed\n");
                QTimer::singleShot(500, qApp, &QApplication::quit);
            });
            QObject::connect(&sheet->sheet(), &ExportSheet::phaseChanged, &application, [s = &sheet->sheet()] {
                if (s->phase().kind == ExportPhase::Kind::done)
                    std::printf("saved %s\n", qPrintable(s->phase().savedPath));
                std::fflush(stdout);
            });
        });
    return QApplication::exec();
}
