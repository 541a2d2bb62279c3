// The main window as a user sees it, with recordings imported through the window's own import flow and
// their thumbnails drawn by the composer; light and dark pictures go to docs/main-window.png.
// With BRISMA_SHELL_HOME set, the projects are made in that home's data folder instead (to start the
// program over them).

#include "support/DocsOutput.h"
#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/shell/AboutBrismaSheet.h"
#include "Cadrion/shell/CadrionApp.h"
#include "Cadrion/store/EngineThumbnails.h"
#include "Cadrion/shell/ImportAdviceSheet.h"
#include "Cadrion/shell/MacSettingsView.h"
#include "Cadrion/shell/MacWelcomeView.h"
#include "Cadrion/shell/MainWindow.h"
#include "Cadrion/shell/ProjectPreview.h"
#include "Cadrion/shell/RecordingsSidebar.h"
#include "ShellTestSupport.h"

#include <QPainter>

using namespace brisma;
using namespace brisma::test;

namespace {

// Builds a sidebar with recordings from several days through the real import path, then takes the
// window in both appearances. The import checks use ASSERT, so a failed import ends the test
// before a picture is written.
TEST(WindowScreenshot, ImportedRecordingsWithTheirThumbnails) {
    QTemporaryDir temporary;
    const QString home = qEnvironmentVariableIsSet("BRISMA_SHELL_HOME")
                             ? qEnvironmentVariable("BRISMA_SHELL_HOME")
                             : temporary.path();
    Defaults::standard().set("thumbnailsKeepShape", true);
    // Without an editor factory the detail column shows a ProjectPreview, which the cast further
    // down depends on.
    DetailColumn::setEditorFactory(nullptr);
    MacActions::shared().setSidebarHidden(false);
    // Both of the store's folders lie under the chosen home. The store is declared before the
    // window, so it outlives the window that uses it.
    ProjectStore store(ProjectStore::Locations{home + "/.local/share/Brisma", home + "/Documents/Projects"});
    installEngineThumbnails(store);
    AppSettings::shared().installOnApplication();

    MainWindow window(store);
    window.setGeometry(0, 0, 1440, 900);
    window.show();
    MacRootView& view = *window.rootView();

    struct Movie {
        const char* name;
        const char* pattern;
        int daysAgo;
    };
    const QList<Movie> movies{{"Onboarding Flow", "gradients", 9},
                              {"Settings Tour", "smptehdbars", 1},
                              {"Checkout Demo", "testsrc2", 1},
                              {"Game of Life", "life", 0},
                              {"Fractal Zoom", "mandelbrot", 0}};
    for (qsizetype i = 0; i < movies.size(); ++i) {
        const Movie& movie = movies[i];
        // The movie is made under a name without spaces and then copied to one with them, because
        // the project takes its name from the picked file.
        const QString source =
            Movies::shared().make(QString(movie.name).replace(' ', '_') + ".mp4", movie.pattern, 3);
        const QString picked = temporary.filePath(QString(movie.name) + ".mov");
        ASSERT_TRUE(QFile::copy(source, picked));
        view.imports().importFile(picked);
        // An import runs on after importFile returns. Waiting for each one keeps them in turn and
        // leaves the new project selected, which is how it is found below.
        ASSERT_TRUE(waitUntil([&] { return !view.imports().importing(); }, 120000)) << movie.name;
        ASSERT_FALSE(view.imports().importFailed()) << movie.name;
        CadrionProject p = store.project(*view.selection()).value();
        EXPECT_EQ(p.name, movie.name);
        // Creation times are in seconds. "Settings Tour" (i = 1, one day ago) moves back 86400 +
        // 3600 = 90000 s and "Checkout Demo" (i = 2) 86400 + 7200 = 93600 s, so recordings of the
        // same day still differ by an hour.
        p.created -= movie.daysAgo * 86400.0 + 3600.0 * (i % 3);
        store.save(p);
    }
    // The dates were changed after the import, so the projects are loaded again before the day
    // headings are checked.
    store.loadAll();
    // The rows on screen read their pictures again.
    EXPECT_TRUE(waitUntil(
        [&] {
            const QList<CadrionProject>& all = store.projects();
            return std::all_of(all.begin(), all.end(),
                               [&](const CadrionProject& p) { return store.thumbnails().contains(p.id); });
        },
        30000));
    EXPECT_EQ(view.sidebar()->list()->lines().first(), "Today");

    view.setSelection(store.projects().first().id);
    auto* preview = qobject_cast<ProjectPreview*>(view.detail()->editor());
    ASSERT_NE(preview, nullptr);
    // The poster arrives later than the selection, and a picture taken too early would lack it.
    ASSERT_TRUE(waitUntil([&] { return preview->hasPoster(); }, 60000));

    auto shot = [&](AppearanceMode mode) {
        AppSettings::shared().setAppearance(mode);
        // Gives the window time to repaint in the new appearance before it is grabbed.
        spin(300);
        return window.grab().toImage();
    };
    const QImage light = shot(AppearanceMode::light);
    const QImage dark = shot(AppearanceMode::dark);
    // The settings object is shared by the whole process, so the appearance goes back to following
    // the system.
    AppSettings::shared().setAppearance(AppearanceMode::system);
    // As wide as one picture and as tall as both, with the dark one starting where the light one
    // ends.
    QImage sheet(light.width(), light.height() + dark.height(), QImage::Format_RGB32);
    QPainter painter(&sheet);
    painter.drawImage(0, 0, light);
    painter.drawImage(0, light.height(), dark);
    // Painting has to end before the image is saved.
    painter.end();
    EXPECT_TRUE(sheet.save(docsOutputPath(QStringLiteral("main-window.png"))));
    DetailColumn::setEditorFactory(nullptr);
}

} // namespace

namespace {

// The sheets of the window, light above dark: docs/sheets.png.
TEST(WindowScreenshot, Sheets) {
    MacActions& hub = MacActions::shared();
    AppSettings::shared().installOnApplication();
    // Takes the same five pictures for one appearance: welcome, import advice, two settings panes
    // and about. The fixed order matters because the light and dark lists are later laid out
    // together.
    auto row = [&](AppearanceMode mode) {
        AppSettings::shared().setAppearance(mode);
        spin(100);
        QList<QImage> shots;
        // Takes over the dialog and deletes it once its picture is taken, so callers pass a new
        // one each time.
        auto grab = [&](QDialog* dialog) {
            dialog->show();
            spin(150);
            shots << dialog->grab().toImage();
            dialog->hide();
            delete dialog;
        };
        grab(new MacWelcomeView([] {}));
        grab(new ImportAdviceSheet(hub));
        // Handled apart from grab because one dialog is pictured twice, with its pane switched
        // between the two, and grab would delete it after the first.
        auto* settings = new MacSettingsView(MacSettingsPane::general, hub);
        settings->show();
        spin(100);
        shots << settings->grab().toImage();
        settings->setPane(MacSettingsPane::appearance);
        // The new pane needs a moment to be laid out and painted before the second picture.
        spin(100);
        shots << settings->grab().toImage();
        delete settings;
        grab(new AboutBrismaSheet);
        return shots;
    };
    const QList<QImage> light = row(AppearanceMode::light);
    const QList<QImage> dark = row(AppearanceMode::dark);
    AppSettings::shared().setAppearance(AppearanceMode::system);
    const QImage sheet = lightAboveDark(light, dark);
    EXPECT_TRUE(sheet.save(docsOutputPath(QStringLiteral("sheets.png"))));
}

} // namespace
