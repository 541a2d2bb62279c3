// Renders the kit in light and dark into docs/kit.png, so the design can be looked at as a whole.
#include "support/DocsOutput.h"
#include "Cadrion/kit/AppBadge.h"
#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/AppVersion.h"
#include "Cadrion/kit/AppearancePreview.h"
#include "Cadrion/kit/Icon.h"
#include "Cadrion/kit/MacButton.h"
#include "Cadrion/kit/MacFormRow.h"
#include "Cadrion/kit/MacPanel.h"
#include "Cadrion/kit/MacSettingsPane.h"
#include "Cadrion/kit/MacSheet.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PillPicker.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/SettingsCard.h"
#include "Cadrion/kit/SettingsRow.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/kit/SwatchCache.h"
#include "Cadrion/kit/SwatchCell.h"
#include "Cadrion/kit/WebLink.h"
#include "Cadrion/model/BackgroundPresets.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace brisma;

namespace {

// A picture of a sheet as it stands over a window: rounded, with its shadow.
class SheetShot : public QWidget {
public:
    // The extra 48 by 52 is room for the shadow: 24 on the left and right, 18 above and 34 below,
    // as the shadow is moved down by 8. Sizes are device-independent, so a sheet grabbed on a
    // dense screen does not come out twice as large.
    explicit SheetShot(const QImage& sheet) : sheet_(sheet) {
        setFixedSize(sheet.deviceIndependentSize().toSize() + QSize(48, 52));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(QPointF(24, 18), sheet_.deviceIndependentSize());
        const QPainterPath shape = continuousRoundedRect(r, 12);
        const bool dark = Palette::isDark(this);
        // Painted before the clip is set, since the clip to the sheet's own shape would cut the
        // shadow away. On dark ground it needs more strength, 150 instead of 60.
        paintShadow(p, shape, QColor(0, 0, 0, dark ? 150 : 60), 18, QPointF(0, 8));
        p.setClipPath(shape);
        p.drawImage(r, sheet_);
        // The outline is drawn without the clip, which would roughen its outer edge.
        p.setClipping(false);
        p.setPen(QPen(dark ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 22), 1));
        // Half a point inwards puts a line of width 1 on whole pixels, and the radius shrinks by
        // the same half, from 12 to 11.5.
        p.drawPath(continuousRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 11.5));
    }

private:
    QImage sheet_;
};

// Puts a title above a body and sets both on a panel. The layouts take over the widgets passed in,
// so callers build them with new and keep no hold on them.
QWidget* section(const QString& title, QWidget* body) {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(20, 16, 20, 20);
    col->setSpacing(12);
    QLabel* t = plainLabel(title, TextStyle::headline);
    col->addWidget(t);
    col->addWidget(body);
    return macPanel(w, {});
}

// Shows each icon above its raw value, the string that is stored and looked up.
QWidget* iconGrid() {
    auto* w = new QWidget;
    auto* grid = new QGridLayout(w);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(10);
    const QList<AppIcon> all = allAppIcons();
    const int columns = 13;
    for (int i = 0; i < all.size(); ++i) {
        auto* cell = new QWidget;
        auto* col = new QVBoxLayout(cell);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(5);
        col->addWidget(new Icon(all[i], 20), 0, Qt::AlignHCenter);
        QLabel* name = plainLabel(rawValue(all[i]), TextStyle::caption);
        setTextTone(name, TextTone::secondary);
        name->setAlignment(Qt::AlignHCenter);
        // A fixed width keeps the columns even, and the text is cut to 60 to stay inside it.
        name->setFixedWidth(62);
        // Measured with the label's own font, so the label has to be built and styled first.
        name->setText(name->fontMetrics().elidedText(rawValue(all[i]), Qt::ElideRight, 60));
        col->addWidget(name, 0, Qt::AlignHCenter);
        // Fills row by row: with 13 columns, icon 12 ends the first row and icon 13 starts the
        // second at column 0.
        grid->addWidget(cell, i / columns, i % columns);
    }
    return w;
}

QWidget* swatches() {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    const QList<BackgroundStyle>& presets = BackgroundStyle::presets();
    // At most nine presets, and fewer if the list is shorter. The third is drawn as selected to
    // show that state.
    for (int i = 0; i < std::min<int>(9, presets.size()); ++i) {
        auto* cell = new SwatchCell(i == 2, presets[i].name,
                                    SwatchCell::imageContent(SwatchCache::swatchImage(presets[i])));
        cell->setFixedSize(62, 62);
        row->addWidget(cell);
    }
    row->addStretch(1);
    col->addLayout(row);

    // The accent colours as small swatches of colour.
    auto* accents = new QHBoxLayout;
    accents->setSpacing(4);
    for (AccentChoice a : allAccentChoices()) {
        // The painter runs long after the loop, whenever the cell is drawn, so it holds its own
        // copy of the accent. The scheme is asked for at that moment and not stored.
        auto* cell = new SwatchCell(a == AppSettings::shared().accent(), rawValue(a),
                                    [a](QPainter& p, const QRectF& r) {
                                        p.fillRect(r, accentColor(a, AppSettings::shared().isDark()));
                                    });
        cell->setFixedSize(36, 36);
        accents->addWidget(cell);
    }
    accents->addStretch(1);
    col->addLayout(accents);
    return w;
}

QWidget* controls() {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    auto* quality = new PillPicker(QString("4K"), {{"1080p", "1080p"}, {"4K", "4K"}});
    // "none" matches no option, so this picker appears without a thumb beside one that has a
    // selection.
    auto* rate = new PillPicker(QString("none"), {{"30", "30 fps"}, {"60", "60 fps"}});
    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(12);
    pickers->addWidget(quality);
    pickers->addWidget(rate);
    col->addLayout(pickers);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(new MacButton({"Import Video…", AppIcon::importVideo}));
    buttons->addWidget(new MacButton({"Duplicate", AppIcon::duplicate}));
    auto* primary = new MacButton({"Record iPhone…", AppIcon::record});
    // Prominent but not the default button, so it has the look without answering Return.
    macPrimaryButton(primary, false);
    buttons->addWidget(primary);
    auto* off = new MacButton({"Export", AppIcon::share});
    // Disabled on purpose, to have that state in the picture.
    off->setEnabled(false);
    buttons->addWidget(off);
    buttons->addStretch(1);
    col->addLayout(buttons);

    auto* previews = new QHBoxLayout;
    previews->setSpacing(16);
    // Draws a preview for each appearance mode, whatever scheme the picture itself is in.
    for (AppearanceMode m : allAppearanceModes()) {
        auto* item = new QVBoxLayout;
        item->setSpacing(6);
        auto* preview = new AppearancePreview(m);
        preview->setFixedSize(80, 54);
        item->addWidget(preview, 0, Qt::AlignHCenter);
        QLabel* name = plainLabel(m == AppearanceMode::system  ? "System"
                                  : m == AppearanceMode::light ? "Light"
                                                               : "Dark",
                                  TextStyle::subheadline, QFont::Medium);
        item->addWidget(name, 0, Qt::AlignHCenter);
        previews->addLayout(item);
    }
    previews->addStretch(1);
    col->addLayout(previews);
    return w;
}

// Builds a heading, a card with one plain row and two link rows, and below them a second kind of
// card that holds the version.
QWidget* settings() {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(settingsHeading("Sync"));
    auto* card = new SettingsCard(false);
    card->column()->setSpacing(10);
    QLabel* on = plainLabel("Up to date", TextStyle::subheadline);
    setTextTone(on, TextTone::secondary);
    card->addWidget(
        new SettingsRow(AppIcon::cloud, QColor(0x30, 0xB0, 0xC7), "Cloud Sync",
                        QString("Keeps recordings and their edits the same on every computer you use."), on));
    card->addWidget(
        new SettingsLinkRow(AppIcon::help, QColor(0x00, 0x7A, 0xFF), "Help & Support", WebLink::support()));
    // Symbol and colour come from the About pane, so the row changes along with it.
    card->addWidget(new SettingsLinkRow(icon(MacSettingsPane::about), iconColor(MacSettingsPane::about),
                                        "Privacy Policy", WebLink::privacy()));
    col->addWidget(card);
    col->addSpacing(8);
    auto* pill = new SettingsCard(true);
    QLabel* version = plainLabel("Brisma " + appVersionText(), TextStyle::subheadline, QFont::Medium);
    setTextTone(version, TextTone::secondary);
    pill->addWidget(version);
    col->addWidget(pill);
    return w;
}

// Photographs a real sheet. Without a parent it opens as a window of its own and cannot be placed
// in the page, so it is shown, grabbed and hidden, and only the image goes on to SheetShot.
QImage sheetPicture() {
    MacSheet sheet("Export Video",
                   QString("Choose the size and frame rate of the finished video. It is saved to the "
                           "Brisma folder in Videos."),
                   500);
    auto* form = new QWidget;
    QGridLayout* grid = MacFormRow::makeGrid(form);
    auto* quality = new PillPicker(QString("1080p"), {{"1080p", "1080p"}, {"4K", "4K"}});
    // Equal widths for both pickers, so the controls of the two rows line up on both sides.
    quality->setFixedWidth(220);
    auto* rate = new PillPicker(QString("60"), {{"30", "30 fps"}, {"60", "60 fps"}});
    rate->setFixedWidth(220);
    MacFormRow{"Quality", quality}.addTo(grid);
    MacFormRow{"Frame Rate", rate}.addTo(grid);
    QLabel* where = plainLabel("Videos › Brisma › Screen Recording.mp4", TextStyle::body);
    MacFormRow{"Save To", where}.addTo(grid);
    sheet.setContent(form);
    sheet.addLeading(new MacButton({"Show in Files", AppIcon::film}));
    sheet.addButton(new MacButton({"Cancel", std::nullopt}));
    auto* save = new MacButton({"Save Video", AppIcon::check});
    macPrimaryButton(save, true);
    sheet.addButton(save);
    sheet.show();
    // Layout and first painting need the event loop, so it runs once before the sheet is grabbed.
    QApplication::processEvents();
    const QImage img = sheet.grab().toImage();
    sheet.hide();
    return img;
}

// Builds the whole page anew for one scheme and returns its picture. The widgets go away with the
// window on return, so nothing from the light round is left in the dark one.
QImage renderScheme(AppearanceMode mode) {
    // Set before any widget is made, since colours are read from the shared settings while the
    // page is built and painted.
    AppSettings::shared().setAppearance(mode);
    QApplication::processEvents();

    QWidget window;
    macWindowBackground(&window);
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(28, 26, 28, 28);
    outer->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(new AppBadge(56));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addStretch(1);
    titles->addWidget(plainLabel("Brisma", TextStyle::title1, QFont::Bold));
    QLabel* sub = plainLabel(mode == AppearanceMode::dark ? "Design kit · dark" : "Design kit · light",
                             TextStyle::callout);
    setTextTone(sub, TextTone::secondary);
    titles->addWidget(sub);
    titles->addStretch(1);
    header->addLayout(titles);
    header->addStretch(1);
    header->addWidget(new BrandLogo(44), 0, Qt::AlignVCenter);
    outer->addLayout(header);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(18);
    auto* left = new QVBoxLayout;
    left->setSpacing(18);
    left->addWidget(section("Icons", iconGrid()));
    left->addWidget(section("Swatches", swatches()));
    left->addWidget(section("Settings", settings()));
    // The stretch at the end takes up spare height, which keeps the sections at the top when the
    // other column is taller.
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->setSpacing(18);
    right->addWidget(section("Controls", controls()));
    // The sheet as it stands over a window when presented.
    auto* stage = new QWidget;
    auto* sheetRow = new QHBoxLayout(stage);
    sheetRow->setContentsMargins(0, 0, 0, 0);
    sheetRow->addStretch(1);
    // The sheet is grabbed while the page is still being put together, after the scheme was set,
    // so both show the same one.
    sheetRow->addWidget(new SheetShot(sheetPicture()));
    sheetRow->addStretch(1);
    right->addWidget(section("Sheet", stage));
    right->addStretch(1);
    // A stretch of 0 keeps the left column at the width it asks for, and the right one takes the
    // rest.
    columns->addLayout(left, 0);
    columns->addLayout(right, 1);
    outer->addLayout(columns);

    // The height of 10 is only a start. adjustSize makes the layout work out its size but may
    // change the width too, so the width is set back to 1440 along with the height the layout asks
    // for.
    window.resize(1440, 10);
    window.adjustSize();
    window.resize(1440, window.sizeHint().height());
    window.show();
    QApplication::processEvents();
    return window.grab().toImage();
}

// Renders both schemes and stacks them, light above dark. The image is as wide as the wider half
// and as tall as both together, and black fills whatever a narrower half leaves free.
TEST(KitScreenshot, LightAndDark) {
    AppSettings::shared().installOnApplication();
    const QImage light = renderScheme(AppearanceMode::light);
    const QImage dark = renderScheme(AppearanceMode::dark);
    // Reset before the first ASSERT, which would leave the test early and keep later tests in the
    // dark scheme.
    AppSettings::shared().setAppearance(AppearanceMode::system);
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    QImage sheet(std::max(light.width(), dark.width()), light.height() + dark.height(), QImage::Format_RGB32);
    sheet.fill(Qt::black);
    QPainter p(&sheet);
    p.drawImage(0, 0, light);
    p.drawImage(0, light.height(), dark);
    // The painter has to let go of the image before it is saved.
    p.end();
    // The two halves really differ in scheme.
    EXPECT_GT(qGray(light.pixel(4, 4)), 200);
    // The point 4, 4 lies inside the page's margins of 28 and 26, so it shows bare window
    // background in both halves.
    EXPECT_LT(qGray(dark.pixel(4, 4)), 60);
    const QString out = docsOutputPath(QStringLiteral("kit.png"));
    // Saving does not create folders, so the target's folder is made first.
    QDir().mkpath(QFileInfo(out).path());
    ASSERT_TRUE(sheet.save(out));
}

} // namespace
