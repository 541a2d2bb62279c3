// The empty detail column at the smallest and a large window, in both font styles and both schemes:
// every text gets the height of its lines and nothing overlaps. The pictures go to docs/empty-screen.png.

#include "Cadrion/kit/AppSettings.h"
#include "ShellTestSupport.h"
#include "support/DocsOutput.h"

#include <QLabel>
#include <QPainter>

using namespace brisma;
using namespace brisma::test;

namespace {

class EmptyScreenTest : public ShellTest {
protected:
    // The settings object is shared by the whole process, so the dark scheme and rounded font that
    // the loop ends on would carry over into the tests that follow.
    void TearDown() override {
        AppSettings::shared().setAppearance(AppearanceMode::system);
        AppSettings::shared().setFont(FontStyle::standard);
        ShellTest::TearDown();
    }
};

// Widgets with different parents have positions that cannot be compared directly; both are mapped
// into `root`, which must be an ancestor of `w`.
QRect inRoot(QWidget* w, QWidget* root) {
    return QRect(w->mapTo(root, QPoint(0, 0)), w->size());
}

TEST_F(EmptyScreenTest, TextsNeverClipAtAnyWindowSizeFontOrScheme) {
    AppSettings::shared().installOnApplication();
    MacRootView& view = makeRoot();
    // Each list ends with four pictures, two fonts by two sizes, 520 and 950 pixels wide.
    QList<QImage> light, dark;
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark})
        for (FontStyle font : {FontStyle::standard, FontStyle::rounded})
            for (QSize size : {QSize(1040, 680), QSize(1900, 1140)}) {
                AppSettings::shared().setAppearance(mode);
                AppSettings::shared().setFont(font);
                view.resize(size);
                spin(120);
                auto* title = view.detail()->findChild<QLabel*>("emptyTitle");
                auto* detail = view.detail()->findChild<QLabel*>("emptyDetailText");
                QWidget* record = view.detail()->findChild<QWidget*>("emptyRecord");
                ASSERT_TRUE(title && detail && record);
                const std::string what = rawValue(font).toStdString() + " " + std::to_string(size.width());
                // The height this text needs depends on the width it was given, so it is asked for
                // at the current width; the title is held to its size hint instead.
                EXPECT_GE(detail->height(), detail->heightForWidth(detail->width())) << what;
                EXPECT_GE(title->height(), title->sizeHint().height()) << what;
                // QRect::bottom() is the last row inside the rectangle: a title at y 100 with
                // height 20 ends at 119, so a text starting at 120 passes.
                EXPECT_LE(inRoot(title, &view).bottom(), inRoot(detail, &view).top()) << what;
                EXPECT_LE(inRoot(detail, &view).bottom(), inRoot(record, &view).top()) << what;
                (mode == AppearanceMode::light ? light : dark) << view.grab().toImage().scaledToWidth(
                    size.width() / 2, Qt::SmoothTransformation);
            }
    EXPECT_TRUE(lightAboveDark(light, dark).save(docsOutputPath(QStringLiteral("empty-screen.png"))));
}

} // namespace
