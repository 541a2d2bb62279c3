// The form pieces the tool panels are made of: the slider row's silence when synced, its exact ends and
// its track taking clicks where its knob is drawn, the tile row's columns and the tile's column width.

#include "Cadrion/editor/PanelForm.h"
#include "Cadrion/editor/SliderRow.h"
#include "Cadrion/editor/TileRow.h"
#include "Cadrion/kit/SwatchCell.h"

#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

using namespace brisma;

TEST(SliderRowTest, ShowingAStoredValueNeverReportsAMove) {
    SliderRow row(0.55, 1.0, [](double v) { return QString::number(v, 'f', 2); });
    QSignalSpy moves(&row, &SliderRow::moved);
    for (double stored : {0.7, 0.2, 1.4, 0.55}) row.setValue(stored);
    EXPECT_EQ(moves.count(), 0);
    row.setValue(0.2); // below the range: the slider sits at its start, the text shows what is stored
    EXPECT_EQ(row.slider()->value(), 0);
    EXPECT_EQ(row.valueLabel()->text(), "0.20");
}

TEST(SliderRowTest, UserMovesReachTheEndsExactly) {
    SliderRow row(0.55, 1.0);
    QSignalSpy moves(&row, &SliderRow::moved);
    row.slider()->triggerAction(QAbstractSlider::SliderToMaximum);
    row.slider()->triggerAction(QAbstractSlider::SliderToMinimum);
    ASSERT_EQ(moves.count(), 2);
    EXPECT_EQ(moves[0][0].toDouble(), 1.0);
    EXPECT_EQ(moves[1][0].toDouble(), 0.55);
    EXPECT_EQ(row.valueLabel(), nullptr);
}

TEST(SliderRowTest, ARangeThatFollowsTheProjectMovesTheKnobButWritesNothing) {
    SliderRow row(1.0, 15.0, [](double v) { return QString::number(v, 'f', 1); });
    QSignalSpy moves(&row, &SliderRow::moved);
    row.setValue(3.0);
    const int before = row.slider()->value();
    row.setRange(1.0, 5.0);
    EXPECT_EQ(row.value(), 3.0);
    EXPECT_GT(row.slider()->value(), before); // 3 is half way now
    EXPECT_EQ(moves.count(), 0);
}

// A click on the track jumps the knob under the pointer and reports that value: the drawn knob and the
// one the slider hit-tests are the same.
TEST(SliderRowTest, AClickOnTheTrackJumpsThere) {
    SliderRow row(0.0, 1.0);
    row.resize(220, row.sizeHint().height());
    row.show();
    QSignalSpy moves(&row, &SliderRow::moved);
    QSlider* slider = row.slider();
    const int knob = slider->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, slider);
    for (double want : {0.25, 0.8}) {
        const int x = int(knob / 2.0 + want * (slider->width() - knob));
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
        ASSERT_FALSE(moves.isEmpty());
        EXPECT_NEAR(moves.last()[0].toDouble(), want, 0.01);
    }
}

TEST(LabeledContentTest, ASliderFillsTheRowAfterItsTitle) {
    auto* slider = new SliderRow(0, 1);
    std::unique_ptr<QWidget> row(labeledContent("Amount", slider));
    auto* toggle = new QLabel("On");
    std::unique_ptr<QWidget> other(labeledContent("Zoom Background", toggle));
    for (QWidget* w : {row.get(), other.get()}) {
        w->resize(300, 40);
        w->show();
    }
    const QLabel* title = row->findChild<QLabel*>("rowTitle");
    EXPECT_EQ(slider->geometry().left(), title->geometry().right() + 1 + 12);
    EXPECT_EQ(slider->geometry().right(), 299);
    EXPECT_EQ(toggle->geometry().right(), 299); // other content keeps its size at the end
    EXPECT_EQ(toggle->width(), toggle->sizeHint().width());
}

TEST(TileRowTest, ColumnsAndRowsFollowTheWidth) {
    struct Case {
        int width;
        int columns;
    };
    TileRow row(84, 8);
    for (const Case& c : {Case{84, 1}, Case{175, 1}, Case{176, 2}, Case{359, 3}, Case{360, 4}, Case{40, 1}})
        EXPECT_EQ(row.columnsFor(c.width), c.columns) << c.width;

    for (int i = 0; i < 4; ++i) row.addTile(new BackgroundTile(QString::number(i), false, 76, 58, {}));
    row.resize(200, row.heightForWidth(200));
    row.show(); // a hidden widget gets its resize only when shown
    const QList<QWidget*> tiles = row.tiles();
    EXPECT_EQ(tiles[1]->y(), tiles[0]->y());
    EXPECT_EQ(tiles[2]->y() - tiles[0]->geometry().bottom() - 1, 12); // rows stand spacing + 4 apart
    EXPECT_GT(tiles[1]->x(), tiles[0]->geometry().right());
}

TEST(TileRowTest, FixedColumnsStretchSquareTilesOverTheWidth) {
    std::unique_ptr<TileRow> row(TileRow::fixedColumns(6, 4, 8));
    for (int i = 0; i < 8; ++i) row->addTile(new SwatchCell(false, QString::number(i), {}));
    EXPECT_EQ(row->columnsFor(100), 6);
    row->resize(308, row->heightForWidth(308));
    row->show();
    const QList<QWidget*> tiles = row->tiles();
    EXPECT_EQ(tiles[0]->size(), QSize(48, 48)) << "(308 - 5 × 4) / 6 wide, as tall as wide";
    EXPECT_EQ(tiles[5]->geometry().right(), 307);
    EXPECT_EQ(tiles[6]->y() - tiles[0]->geometry().bottom() - 1, 8);
    EXPECT_EQ(row->height(), 2 + 48 + 8 + 48 + 2);

    // Tiles replaced from inside one's own click go once the click is over.
    QObject::connect(static_cast<SwatchCell*>(tiles[0]), &QAbstractButton::clicked, row.get(), [&] { row->clear(); });
    static_cast<SwatchCell*>(tiles[0])->click();
    EXPECT_TRUE(row->tiles().isEmpty());
}

TEST(BackgroundTileTest, AColumnIsThePictureAndItsRingOrSeventyPoints) {
    EXPECT_EQ(BackgroundTile("Wide", false, 76, 58, {}).sizeHint().width(), 84);
    EXPECT_EQ(BackgroundTile("Narrow", false, 40, 40, {}).sizeHint().width(), 70);
}

TEST(PanelSectionTest, EmptyHeaderAndFooterTakeNoRoom) {
    PanelSection section;
    EXPECT_TRUE(section.headerLabel()->isHidden());
    EXPECT_TRUE(section.footerLabel()->isHidden());
    section.setFooter("Drag the iPhone in the preview to move it.");
    EXPECT_FALSE(section.footerLabel()->isHidden());
    QWidget* row = section.addRow(new QLabel("x"), RowLook::framed);
    EXPECT_EQ(section.rowLook(row), RowLook::framed);
    EXPECT_EQ(row->layout()->contentsMargins(), QMargins(18, 12, 18, 12));
    section.setRowLook(row, RowLook::clear);
    EXPECT_EQ(row->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    QWidget* list = section.addRow(new QLabel("rows"));
    section.setRowInsets(list, {});
    EXPECT_EQ(list->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(section.rowLook(list), RowLook::plain); // the group's background stays
}
