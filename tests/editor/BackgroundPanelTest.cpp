// The background panel's blur and pattern controls: the rows each pattern shows, what the first change
// stores, the value texts, the colour buttons, and that following the model writes nothing.

#include "EditorTestSupport.h"

#include "Cadrion/editor/BackgroundPanel.h"
#include "Cadrion/editor/BackgroundPanelColorRow.h"
#include "Cadrion/editor/SliderRow.h"
#include "Cadrion/kit/SwatchCell.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSlider>

using namespace brisma;
using namespace brisma::test;

namespace {

using Row = PatternRow;

// The panel is a member of the derived class and the model one of the base, so the panel is
// destroyed first and never outlives the model it points to.
class BackgroundPanelTest : public EditorTest {
protected:
    // The caller's changes are applied last, before the model opens, so they can replace the
    // default background and do not count as edits.
    void openPanel(const std::function<void(CadrionProject&)>& setUp = {}) {
        CadrionProject p = recordingProject(10);
        p.background = "aurora";
        if (setUp) setUp(p);
        open(p);
        panel = std::make_unique<BackgroundPanel>(model.get());
    }
    // The tiles stand in the order of allCases, so a pattern's position there is also its tile
    // index. The pattern must be in that list; otherwise the index would lie past the last tile.
    void choose(BackgroundPattern pattern) {
        panel->patternTiles()[qsizetype(std::find(allCases<BackgroundPattern>().begin(),
                                                  allCases<BackgroundPattern>().end(), pattern) -
                                        allCases<BackgroundPattern>().begin())]
            ->click();
    }
    // Triggers the slider's own action, as a key press would, so the value goes through the same
    // signals as a user's change without depending on pixel positions.
    static void drag(SliderRow* row, QAbstractSlider::SliderAction action) { row->slider()->triggerAction(action); }

    std::unique_ptr<BackgroundPanel> panel;
};

TEST(BackgroundPanelTextTest, BlurAndPatternValuesRead) {
    struct Case {
        std::optional<Row> row; // none: the blur
        double value;
        QString text;
    };
    // Percentages are rounded before the text is chosen: 0.004 is 0.4 percent, rounds to 0 and
    // reads Off, while 0.996 rounds up to 100%. Size rounds a half upwards, 2.5 to 3; thickness
    // keeps one decimal. A rotation of 359.6 reads 360° and does not wrap to 0°.
    const Case cases[] = {
        {std::nullopt, 0.004, "Off"},  {std::nullopt, 0.01, "1%"},     {std::nullopt, 0.35, "35%"},
        {std::nullopt, 1, "100%"},     {std::nullopt, 0, "Off"},       {Row::opacity, 0.02, "2%"},
        {Row::opacity, 0.996, "100%"}, {Row::opacity, 0.16, "16%"},    {Row::size, 2.5, "3"},
        {Row::size, 10, "10"},         {Row::spacing, 44, "44"},       {Row::thickness, 0.5, "0.5"},
        {Row::thickness, 10, "10.0"},  {Row::thickness, 1.5, "1.5"},   {Row::rotation, 359.6, "360°"},
        {Row::rotation, 0, "0°"},
    };
    for (const Case& c : cases) {
        const QString text = c.row ? patternValueText(*c.row, c.value) : blurText(c.value);
        EXPECT_EQ(text, c.text) << c.value;
    }
    EXPECT_EQ(blurText(std::nullopt), "Off");
}

TEST(BackgroundPanelTextTest, EachPatternShowsTheRowsItDrawsWith) {
    using P = BackgroundPattern;
    // Line patterns have no mark to scale, so the size row is left out. The lists are compared
    // with their order, which is the order of the rows on the panel.
    const QList<Row> lines{Row::color, Row::opacity, Row::spacing, Row::thickness, Row::rotation};
    const QList<Row> all{Row::color, Row::opacity, Row::size, Row::spacing, Row::thickness, Row::rotation};
    struct Case {
        P pattern;
        QList<Row> rows;
    };
    const Case cases[] = {
        {P::None, {}},
        {P::Grid, lines},
        {P::CuttingMat, lines},
        {P::Stripes, lines},
        {P::Dots, {Row::color, Row::opacity, Row::size, Row::spacing, Row::rotation}},
        {P::Crosses, all},
        {P::XMarks, all},
        {P::Grain, {Row::color, Row::opacity, Row::size}},
    };
    for (const Case& c : cases) EXPECT_EQ(patternRows(c.pattern), c.rows) << rawValue(c.pattern).toStdString();
}

TEST_F(BackgroundPanelTest, PatternTilesShowTheirRowsAndKeepTheSettings) {
    openPanel([](CadrionProject& p) { p.bgPattern = "checkerboard"; });
    ASSERT_EQ(panel->patternTiles().size(), 8);
    EXPECT_TRUE(panel->patternTiles()[0]->selected()) << "an unknown pattern shows as None";
    EXPECT_TRUE(panel->shownRows().isEmpty());
    EXPECT_EQ(project().bgPattern, "checkerboard") << "the stored string stays until a tile is chosen";

    choose(BackgroundPattern::Grain);
    EXPECT_EQ(project().bgPattern, "grain");
    EXPECT_EQ(panel->shownRows(), (QList<Row>{Row::color, Row::opacity, Row::size}));
    choose(BackgroundPattern::Stripes);
    EXPECT_EQ(project().bgPattern, "lines");
    // The settings are optional and stay empty while patterns are merely being chosen, so the
    // defaults apply until a control is moved.
    EXPECT_FALSE(project().bgPatternSettings) << "choosing a pattern creates no settings";

    // Moving this slider is what creates the stored settings. They survive the switch to None and
    // serve the next pattern too, so the Grid panel below opens with the thickness set under
    // Stripes.
    drag(panel->settingsSlider(Row::thickness), QAbstractSlider::SliderToMaximum);
    choose(BackgroundPattern::None);
    EXPECT_EQ(project().bgPattern, "none");
    EXPECT_TRUE(panel->shownRows().isEmpty());
    ASSERT_TRUE(project().bgPatternSettings);
    choose(BackgroundPattern::Grid);
    EXPECT_EQ(panel->settingsSlider(Row::thickness)->valueLabel()->text(), "10.0") << "the earlier values return";
}

TEST_F(BackgroundPanelTest, TheFirstMoveStoresTheWholeSettingsAndEachMoveIsOneCommit) {
    openPanel([](CadrionProject& p) { p.bgPattern = "crosses"; });
    // Nothing is stored yet, so these texts come from the default settings.
    EXPECT_EQ(panel->settingsSlider(Row::opacity)->valueLabel()->text(), "16%");
    EXPECT_EQ(panel->settingsSlider(Row::rotation)->valueLabel()->text(), "0°");
    QSignalSpy edits(model.get(), &EditorModel::projectChanged);
    drag(panel->settingsSlider(Row::opacity), QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(edits.count(), 1);
    // Starts from the defaults and changes one field, so the comparison covers all the other
    // fields as well. The three checks below pin some defaults to numbers; without them a changed
    // default would alter both sides and go unnoticed.
    PatternSettings expected;
    expected.opacity = 1;
    ASSERT_TRUE(project().bgPatternSettings);
    EXPECT_EQ(*project().bgPatternSettings, expected);
    EXPECT_EQ(expected.size, 10);
    EXPECT_EQ(expected.spacing, 44);
    EXPECT_EQ(expected.thickness, 1.5);

    drag(panel->settingsSlider(Row::rotation), QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(project().bgPatternSettings->rotation, 360);
    EXPECT_EQ(project().bgPatternSettings->opacity, 1) << "the other fields keep what was stored";

    // One slider step is one percent, counted from an unset blur that stands at 0.
    drag(panel->blurSlider(), QAbstractSlider::SliderSingleStepAdd);
    EXPECT_DOUBLE_EQ(*project().bgBlur, 0.01);
    EXPECT_EQ(panel->blurSlider()->valueLabel()->text(), "1%");
    drag(panel->blurSlider(), QAbstractSlider::SliderToMinimum);
    // An empty optional never equals 0.0, so this also proves that a value is stored and the blur
    // has not gone back to unset.
    EXPECT_EQ(project().bgBlur, 0.0) << "back to 0 stores 0";
    EXPECT_EQ(panel->blurSlider()->valueLabel()->text(), "Off");
    // One commit each for opacity, rotation, blur up and blur down; a control that wrote again
    // while following the model would raise the count.
    EXPECT_EQ(edits.count(), 4);
}

TEST_F(BackgroundPanelTest, ColourButtonsFollowTheStoredColourExactly) {
    openPanel([](CadrionProject& p) { p.bgPattern = "dots"; });
    PatternColorRow* row = panel->colorRow();
    EXPECT_TRUE(row->automaticButton()->selected());
    // With no colour stored, the custom button's well still has a colour to show, and this is it.
    EXPECT_EQ(row->customButton()->wellColor(), QColor("#FF3B30"));

    row->whiteButton()->click();
    ASSERT_TRUE(project().bgPatternSettings);
    EXPECT_EQ(project().bgPatternSettings->color, "#FFFFFF");
    EXPECT_EQ(project().bgPatternSettings->opacity, 0.16) << "the rest stored at the defaults";
    EXPECT_TRUE(row->whiteButton()->selected());
    EXPECT_FALSE(row->automaticButton()->selected());

    row->chooseCustom(QColor(0, 0, 0));
    EXPECT_EQ(project().bgPatternSettings->color, "#000000");
    EXPECT_TRUE(row->blackButton()->selected()) << "pure black picked by hand marks Black";
    // Chosen so that the stored form is easy to check: 18, 171 and 205 are 12, AB and CD in
    // hexadecimal, written in upper case.
    row->chooseCustom(QColor(18, 171, 205));
    EXPECT_EQ(project().bgPatternSettings->color, "#12ABCD");
    EXPECT_EQ(row->customButton()->wellColor(), QColor(18, 171, 205));

    // Goes round the panel to store a spelling its buttons do not write. White compares the text
    // and not the colour, so none of the three fixed buttons is marked.
    model->edit([](CadrionProject& p) { p.bgPatternSettings->color = "#ffffff"; });
    for (ColorDiscButton* b : {row->automaticButton(), row->whiteButton(), row->blackButton()})
        EXPECT_FALSE(b->selected()) << b->accessibleName().toStdString();
    row->automaticButton()->click();
    // Automatic is stored as no colour within the settings; the settings themselves remain.
    EXPECT_EQ(project().bgPatternSettings->color, std::nullopt);
}

TEST_F(BackgroundPanelTest, FollowingTheModelWritesNothing) {
    openPanel([](CadrionProject& p) {
        p.bgBlur = 0.4;
        p.bgPattern = "xMarks";
        // A slider cannot stand at these values and moves to the nearest end of its range. If that
        // move were written back, opening the panel would already change the project.
        PatternSettings below; // stored by hand outside every slider's range
        below.opacity = 0.001;
        below.size = 0.5;
        below.spacing = 4;
        below.thickness = 0.1;
        below.rotation = -20;
        p.bgPatternSettings = below;
    });
    const CadrionProject opened = project();
    // The edit and its undo make the panel update twice. A write from it would leave a project
    // that differs from the one opened or an extra step in the history.
    model->edit([](CadrionProject& p) { p.bgBlur = 0.9; });
    model->undo();
    EXPECT_EQ(project(), opened);
    // The label reads the stored 0.001, which rounds to 0%, and not the slider's clamped position.
    EXPECT_EQ(panel->settingsSlider(Row::opacity)->valueLabel()->text(), "0%");
    EXPECT_EQ(panel->blurSlider()->valueLabel()->text(), "40%");
    EXPECT_FALSE(model->canUndo()) << "no edit came from the panel";
}

} // namespace
