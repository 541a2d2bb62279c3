/*
 * Renders the required-update view in five states and two appearances and saves them as one
 * picture for the docs. The `row` function does the work for one appearance: for each shot it sets
 * up the cached policy, builds MacUpdates, feeds it one event and grabs the shown window. The two
 * rows are then painted one above the other, so column i has to show the same state in both. Apart
 * from window exposure and the final save, nothing is checked; the picture is for people to look
 * at.
 */
#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/updates/MacRequiredUpdateView.h"
#include "Cadrion/updates/MacUpdatePolicyStore.h"
#include "Cadrion/updates/MacUpdates.h"
#include "ScriptedFetch.h"
#include "support/DocsOutput.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace brisma;

// The screen in five states, light above dark: docs/update-screen.png.
TEST(UpdateScreenPictures, Pictures) {
    AppSettings::shared().installOnApplication();
    QTemporaryDir dir;
    ScriptedFetch fetch;
    // `event` goes to MacUpdates::handleEvent as it stands, so its keys must be those that method
    // reads.
    struct Shot {
        bool required;
        bool manual;
        QVariantMap event;
    };
    const QList<Shot> shots{
        {true, false, {{"stage", "idle"}}},
        {false, true, {{"stage", "failed"}, {"error", "No newer compatible update is available. Please check again shortly."}}},
        {true, false, {{"stage", "downloading"}, {"progress", 0.42}}},
        {true, false, {{"stage", "ready"}}},
        {true, false, {{"stage", "failed"}, {"error", "The download was interrupted. Check your connection and try again."}}},
    };
    auto row = [&](AppearanceMode mode) {
        AppSettings::shared().setAppearance(mode);
        QList<QImage> images;
        for (const Shot& shot : shots) {
            Defaults defaults(dir.filePath(QStringLiteral("Brisma.json")));
            // All shots share one file, so a policy left by an earlier shot would make the manual
            // one look required.
            defaults.remove(MacUpdatePolicyStore::kCacheKey);
            if (shot.required) {
                MacUpdatePolicy policy;
                policy.enabled = true;
                // Above the installed 1.0 given to the store below, so the policy is in force.
                policy.minimumVersion = QStringLiteral("2.0");
                policy.message = QStringLiteral("This version of Brisma can no longer open projects from your other "
                                                "devices. Update to keep recording and exporting.");
                defaults.set(MacUpdatePolicyStore::kCacheKey, policy.encode());
            }
            // Declared after `defaults` and before `view`, so the view goes first, then the
            // updates, then the settings they use.
            MacUpdates updates(dir.filePath(QStringLiteral("none.so")),
                               new MacUpdatePolicyStore(defaults, "1.0", "1", fetch.function()));
            updates.setShowingManualCheck(shot.manual);
            updates.handleEvent(shot.event);
            MacRequiredUpdateView view(updates);
            view.resize(560, 680);
            view.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
            // Lets queued layout and paint events run before the window is grabbed.
            QTest::qWait(120);
            images << view.grab().toImage();
        }
        return images;
    };
    const QList<QImage> light = row(AppearanceMode::light);
    const QList<QImage> dark = row(AppearanceMode::dark);
    // The settings object is shared by the whole process, so the appearance is put back to
    // following the system for later tests.
    AppSettings::shared().setAppearance(AppearanceMode::system);

    const int gap = 24;
    const QSize cell = light.first().size();
    // A gap stands before each column and after the last, and likewise for the rows. With cells of
    // 560 by 680 and five shots that makes 5 × 584 + 24 = 2944 wide and 2 × 680 + 72 = 1432 high.
    // The first image sets the cell size for all.
    QImage picture((cell.width() + gap) * int(light.size()) + gap, 2 * cell.height() + 3 * gap, QImage::Format_RGB32);
    picture.fill(QColor(0x80, 0x80, 0x86));
    QPainter p(&picture);
    for (qsizetype i = 0; i < light.size(); ++i) {
        const int x = gap + int(i) * (cell.width() + gap);
        p.drawImage(x, gap, light[i]);
        p.drawImage(x, 2 * gap + cell.height(), dark[i]);
    }
    // The painter has to let go of the image before it is saved.
    p.end();
    EXPECT_TRUE(picture.save(docsOutputPath(QStringLiteral("update-screen.png"))));
}
