// Draws the background panel on each family and with a pattern's settings, and the layout panel, in light
// and dark, into docs/background-panel.png and docs/layout-panel.png, so they can be looked at.

#include "EditorTestSupport.h"
#include "support/DocsOutput.h"

#include "Cadrion/editor/BackgroundChoicesView.h"
#include "Cadrion/editor/BackgroundPanel.h"
#include "Cadrion/editor/LayoutPanel.h"
#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/Palette.h"

#include <QApplication>
#include <QThreadPool>

using namespace brisma;
using namespace brisma::test;

namespace {

constexpr int kInspectorWidth = 360; // the inspector at its ideal width

class PanelPicturesTest : public EditorTest {
protected:
    // Takes ownership of the panel by making it a child of the local frame. The panel is destroyed
    // with that frame on return, so callers pass a fresh one for each picture and must not use it
    // afterwards.
    QImage shoot(QWidget* panel) {
        QWidget frame;
        frame.setAutoFillBackground(true);
        QPalette palette = frame.palette();
        palette.setColor(QPalette::Window, MacPalette::canvas(AppSettings::shared().isDark()));
        frame.setPalette(palette);
        panel->setParent(&frame);
        // Prefers the height the panel asks for at the inspector's width, since wrapped content
        // makes the plain size hint unreliable. It runs again after the photos have arrived, in
        // case they changed that height.
        const auto fit = [&] {
            const int height = panel->hasHeightForWidth() ? panel->heightForWidth(kInspectorWidth)
                                                          : panel->sizeHint().height();
            frame.resize(kInspectorWidth, height);
            panel->setGeometry(frame.rect());
        };
        fit();
        frame.show();
        // The preset photos arrive from the decoding threads.
        for (int i = 0; i < 3; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QApplication::processEvents();
        }
        fit();
        QApplication::processEvents();
        return frame.grab().toImage();
    }
    // The shots share one model that is edited in between: a photo preset, a gradient, then a
    // plain colour with blur and a pattern.
    QList<QImage> backgroundShots() {
        QList<QImage> shots;
        CadrionProject p = recordingProject(10);
        p.background = "preset:sage";
        open(p);
        shots << shoot(new BackgroundPanel(model.get()));
        model->edit([](CadrionProject& q) { q.background = "aurora"; });
        shots << shoot(new BackgroundPanel(model.get()));
        model->edit([](CadrionProject& q) {
            q.background = "solid:#007AFF";
            q.bgBlur = 0.35;
            q.bgPattern = "crosses";
            PatternSettings s;
            s.color = "#FFFFFF";
            s.opacity = 0.4;
            q.bgPatternSettings = s;
        });
        shots << shoot(new BackgroundPanel(model.get()));
        return shots;
    }
};

TEST_F(PanelPicturesTest, LightAndDark) {
    AppSettings::shared().installOnApplication();
    QList<QImage> light, dark, layoutLight, layoutDark;
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        AppSettings::shared().setAppearance(mode);
        // Lets the widgets take in the new appearance before any panel is built and drawn.
        QApplication::processEvents();
        (mode == AppearanceMode::light ? light : dark) = backgroundShots();
        CadrionProject p = recordingProject(10);
        p.aspect = CanvasAspect::Portrait;
        open(p);
        (mode == AppearanceMode::light ? layoutLight : layoutDark) << shoot(new LayoutPanel(model.get()));
    }
    // The settings are shared by the whole process, so a mode left behind here would reach later
    // tests.
    AppSettings::shared().setAppearance(AppearanceMode::system);
    ASSERT_EQ(light.size(), 3);
    // A pixel near the corner shows the canvas and no control. The wide gap between the two limits
    // on the 0 to 255 grey scale leaves room for changes to the exact shades.
    EXPECT_GT(qGray(light[0].pixel(2, 2)), 200);
    EXPECT_LT(qGray(dark[0].pixel(2, 2)), 80);
    ASSERT_TRUE(lightAboveDark(light, dark).save(docsOutputPath("background-panel.png")));
    ASSERT_TRUE(lightAboveDark(layoutLight, layoutDark).save(docsOutputPath("layout-panel.png")));
}

} // namespace
