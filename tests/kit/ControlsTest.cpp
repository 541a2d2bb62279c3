/*
 * Operates the kit's widgets with simulated clicks and keys and checks their geometry, signals and
 * text. Most tests build one widget, give it a size by hand and read its state back. Reduced
 * motion and the shared AppSettings are state of the whole program, so a test that depends on
 * either sets it first. Animations and the default button answer through the event loop, and those
 * tests wait for them.
 */
#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/Icon.h"
#include "Cadrion/kit/MacButton.h"
#include "Cadrion/kit/MacFormRow.h"
#include "Cadrion/kit/MacSheet.h"
#include "Cadrion/kit/Motion.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PillPicker.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/SettingsRow.h"
#include "Cadrion/kit/SwatchCell.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace brisma;

namespace {

QList<PillPicker::Option> qualities() {
    return {{"1080p", "1080p"}, {"4K", "4K"}};
}

TEST(PillPicker, ASelectionMatchingNoOptionShowsNoThumbUntilChosen) {
    // Without motion the thumb is at its new place right after the click, so its rectangle can be
    // compared without waiting.
    Motion::setReduceMotion(true);
    PillPicker picker(QString("720p"), qualities());
    picker.resize(240, 48);
    // "720p" is not among the options, which gives index -1 and an empty thumb instead of a
    // fallback to the first segment.
    EXPECT_EQ(picker.selectedIndex(), -1);
    EXPECT_TRUE(picker.thumbRect().isEmpty());

    QSignalSpy changed(&picker, &PillPicker::selectionChanged);
    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.segmentRect(1).center().toPoint());
    EXPECT_EQ(picker.selection(), QVariant(QString("4K")));
    EXPECT_EQ(picker.selectedIndex(), 1);
    EXPECT_EQ(picker.thumbRect(), picker.segmentRect(1));
    EXPECT_EQ(changed.count(), 1);

    // Choosing the selected segment again changes nothing and says nothing.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.segmentRect(1).center().toPoint());
    EXPECT_EQ(changed.count(), 1);
    picker.setSelection(QString("4K"));
    EXPECT_EQ(changed.count(), 1);
}

TEST(PillPicker, SegmentsShareTheWidthInsideThePadding) {
    PillPicker picker(QString("1080p"), qualities());
    picker.resize(208, 48);
    // 208 less 4 of padding on each side leaves 200, so two segments get 100 each and the second
    // starts at 4 + 100 = 104. The height is 48 - 8 = 40.
    EXPECT_EQ(picker.segmentRect(0), QRectF(4, 4, 100, 40));
    EXPECT_EQ(picker.segmentRect(1), QRectF(104, 4, 100, 40));

    // With no options there is no count to divide the width by, so the segment must come back
    // empty and painting must still work.
    PillPicker empty(QVariant(), {});
    empty.resize(100, 48);
    EXPECT_TRUE(empty.segmentRect(0).isEmpty());
    EXPECT_EQ(empty.selectedIndex(), -1);
    EXPECT_FALSE(empty.grab().isNull()); // draws its track alone
}

TEST(MacSheet, IsEightySixHundredthsOfItsWidthAndFitsItsContent) {
    MacSheet sheet("Export", std::nullopt, 500);
    // 500 * 0.86 is 430, and the content gets 48 less than that, 382.
    EXPECT_EQ(sheet.sheetWidth(), 430);
    EXPECT_EQ(sheet.innerWidth(), 382);
    EXPECT_EQ(sheet.subtitleLabel(), nullptr);
    sheet.setContent(new QLabel("body"));
    sheet.show();
    EXPECT_EQ(sheet.width(), 430);
    // The height without a subtitle is the measure for the wrapped sheet below.
    const int plain = sheet.height();

    // A space after every nine letters gives the 200 letters places to break. Without them word
    // wrap would have one long word.
    MacSheet wrapped("Export", QString(200, QChar('w')).replace(QRegularExpression("(w{9})"), "\\1 "), 500);
    wrapped.setContent(new QLabel("body"));
    wrapped.show();
    EXPECT_EQ(wrapped.width(), 430);
    ASSERT_NE(wrapped.subtitleLabel(), nullptr);
    EXPECT_TRUE(wrapped.subtitleLabel()->wordWrap());
    EXPECT_GT(wrapped.height(), plain + 30); // several lines, not one truncated line
    EXPECT_EQ(wrapped.windowModality(), Qt::WindowModal);
}

TEST(MacSheet, ThePrimaryButtonAnswersReturnOnlyWhenDefault) {
    // Both rounds expect the prominent look, so only the answer to Return may differ between them.
    for (bool isDefault : {true, false}) {
        MacSheet sheet("Save", std::nullopt, 500);
        auto* other = new MacButton({"Cancel", std::nullopt});
        auto* primary = new MacButton({"Save Video", AppIcon::check});
        macPrimaryButton(primary, isDefault);
        sheet.addButton(other);
        sheet.addButton(primary);
        sheet.show();
        sheet.activateWindow();
        // The sheet has to be the active window before Return is sent to it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
        EXPECT_EQ(primary->isDefault(), isDefault);
        EXPECT_EQ(primary->look(), MacButton::Look::prominent);
        EXPECT_EQ(other->look(), MacButton::Look::bordered);

        QSignalSpy clicked(primary, &QAbstractButton::clicked);
        QTest::keyClick(&sheet, Qt::Key_Return);
        // The wait sees only signals sent after it starts, so the click must come through the
        // event loop and not from within keyClick. In the other round 200 ms give an unwanted
        // click time to show up.
        if (isDefault)
            EXPECT_TRUE(clicked.wait(1000));
        else
            QTest::qWait(200);
        EXPECT_EQ(clicked.count(), isDefault ? 1 : 0);
    }
}

TEST(MacButton, LabelsAreAtLeastSeventyTwoPointsWide) {
    MacButton text({"OK", std::nullopt});
    MacButton icon({"OK", AppIcon::check});
    // 72 for the label plus the capsule's 10 on each side.
    EXPECT_EQ(text.sizeHint().width(), 92);
    EXPECT_GE(icon.sizeHint().width(), 92);
    MacButton wide({"Show in Files and Folders", AppIcon::film});
    // "OK" is short enough for the minimum to decide. The long label shows that 92 is a lower
    // limit and not a fixed width.
    EXPECT_GT(wide.sizeHint().width(), 92);
}

TEST(MacFormRow, LabelEndsInAColonAlignedToTheControls) {
    QWidget form;
    QGridLayout* grid = MacFormRow::makeGrid(&form);
    // Each addTo() takes the next free row of the grid, with the label in column 0 and the control
    // in column 1.
    QLabel* quality = MacFormRow{"Quality", new QLabel("x")}.addTo(grid);
    QLabel* rate = MacFormRow{"Frame Rate", new QLabel("y")}.addTo(grid);
    EXPECT_EQ(quality->text(), "Quality:");
    EXPECT_EQ(rate->text(), "Frame Rate:");
    EXPECT_EQ(grid->itemAtPosition(0, 0)->widget(), quality);
    EXPECT_EQ(grid->itemAtPosition(1, 0)->widget(), rate);
    EXPECT_TRUE(grid->itemAtPosition(0, 0)->alignment() & Qt::AlignRight);
    EXPECT_TRUE(grid->itemAtPosition(0, 1)->alignment() & Qt::AlignLeft);
}

TEST(PlainText, OutsideTextIsNeverMarkup) {
    // Holds tags, an entity and an image, so any place that read it as markup would show something
    // else.
    const QString name = "<b>Trip</b> &amp; <img src=x>";
    QLabel* l = plainLabel(name);
    EXPECT_EQ(l->textFormat(), Qt::PlainText);
    EXPECT_EQ(l->text(), name);
    // The label has no parent to delete it.
    delete l;
    SettingsRow row(AppIcon::info, Qt::blue, name, QString("<i>detail</i>"), nullptr);
    EXPECT_EQ(row.titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(row.detailLabel()->textFormat(), Qt::PlainText);
    MacSheet sheet(name, name, 500);
    EXPECT_EQ(sheet.titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet.subtitleLabel()->textFormat(), Qt::PlainText);

    // In a menu "&" would underline the next letter; in a tool tip tags would be drawn.
    EXPECT_EQ(plainMenuText("Tom & Jerry"), "Tom && Jerry");
    QTextDocument doc;
    doc.setHtml(plainToolTip(name));
    // Tool tips do read HTML, so the text is escaped on the way in. Rendering it must give back
    // the exact characters, with "&amp;" still written out.
    EXPECT_EQ(doc.toPlainText(), name);
}

TEST(SwatchCell, TheOwnerDecidesTheSelection) {
    SwatchCell cell(false, "Sunset", nullptr);
    cell.resize(64, 64);
    QSignalSpy clicked(&cell, &QAbstractButton::clicked);
    QTest::mouseClick(&cell, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    // A click only reports itself. The cell stays unselected until its owner calls setSelected, so
    // a refused choice never shows.
    EXPECT_FALSE(cell.selected());
    cell.setSelected(true);
    EXPECT_TRUE(cell.selected());
    EXPECT_EQ(cell.label(), "Sunset");
}

TEST(SettingsLinkRow, OpensItsAddress) {
    SettingsLinkRow row(AppIcon::help, Qt::blue, "Help & Support", QUrl("https://example.org/support/"));
    row.resize(300, 30);
    QList<QUrl> opened;
    // The replaced opener collects the address, and no browser is started.
    row.setOpener([&](const QUrl& u) { opened.append(u); });
    QTest::mouseClick(&row, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl("https://example.org/support/"));
}

} // namespace

namespace {

TEST(PressScaleStyle, ReduceMotionDimsWithoutShrinking) {
    for (bool reduce : {false, true}) {
        Motion::setReduceMotion(reduce);
        MacButton button({"Press", std::nullopt});
        button.resize(button.sizeHint());
        // The press effect is an object of its own below the button, so the test can read its
        // numbers directly.
        const auto* press = button.findChild<PressScaleStyle*>();
        ASSERT_NE(press, nullptr);
        QTest::mousePress(&button, Qt::LeftButton);
        // The amount runs from 0 to 1 over time. At 1 the button has opacity 0.85 in both rounds,
        // and scale 0.97 only when motion is allowed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return press->amount() == 1.0; }, 2000));
        EXPECT_DOUBLE_EQ(press->opacity(), 0.85);
        EXPECT_DOUBLE_EQ(press->scale(), reduce ? 1.0 : 0.97);
        QTest::mouseRelease(&button, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return press->amount() == 0.0; }, 2000));
        EXPECT_DOUBLE_EQ(press->scale(), 1.0);
    }
    Motion::setReduceMotion(false);
}

} // namespace

namespace {

// A switch of the scheme while widgets are on screen recolours their toned text and icons.
TEST(SchemeSwitch, TonedTextAndIconsFollowTheScheme) {
    // The shared settings must be installed on the application before a change of scheme can reach
    // its widgets. Light is set explicitly so that the start does not depend on the desktop.
    AppSettings::shared().installOnApplication();
    AppSettings::shared().setAppearance(AppearanceMode::light);
    QWidget window;
    auto* col = new QVBoxLayout(&window);
    QLabel* detail = plainLabel("detail");
    setTextTone(detail, TextTone::secondary);
    col->addWidget(detail);
    auto* link = new SettingsLinkRow(AppIcon::help, Qt::blue, "Help", QUrl("https://example.org/"));
    col->addWidget(link);
    window.show();
    // Takes the first Icon found below the row, which is expected in the tertiary tone.
    const Icon* chevron = link->findChild<Icon*>();
    ASSERT_NE(chevron, nullptr);
    EXPECT_EQ(detail->palette().color(QPalette::WindowText), Palette::secondary(false));
    EXPECT_EQ(chevron->color(), Palette::tertiary(false));

    AppSettings::shared().setAppearance(AppearanceMode::dark);
    // Lets change events that are still queued reach the widgets before their colours are read.
    QApplication::processEvents();
    EXPECT_EQ(detail->palette().color(QPalette::WindowText), Palette::secondary(true));
    EXPECT_EQ(chevron->color(), Palette::tertiary(true));
    AppSettings::shared().setAppearance(AppearanceMode::system);
}

} // namespace
