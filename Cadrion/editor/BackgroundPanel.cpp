/*
 * Builds the panel for blur and background patterns and keeps it in step with the project. User
 * input goes one way: a control's signal or callback calls the model's edit, either directly or
 * through writeSettings. Display goes the other way: projectChanged runs sync, which reads the
 * project and sets the tiles, rows and sliders. The tile lists and the row maps filled by
 * addPatternSection are what sync walks, so they must be complete before its first run. Tile
 * pictures come from a cache shared by the whole process.
 */
#include "Cadrion/editor/BackgroundPanel.h"

#include "Cadrion/editor/BackgroundChoicesView.h"
#include "Cadrion/editor/BackgroundPanelColorRow.h"
#include "Cadrion/editor/EditorModel.h"
#include "Cadrion/editor/SliderRow.h"
#include "Cadrion/editor/TileRow.h"
#include "Cadrion/kit/AppIcon.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/SwatchCell.h"
#include "Cadrion/model/PatternTiles.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace brisma {

namespace {

QString localized(const char* text) { return QCoreApplication::translate("Editor", text); }

constexpr int kPreviewSide = 174;

// A pattern tile: the swatch and its title under it, 3 points apart.
class PatternTile : public QWidget {
public:
    // Keeps its own copy of the title's text and font, because fitTitle overwrites both on the
    // label and needs the originals at the next resize.
    PatternTile(SwatchCell* cell, QLabel* title, QWidget* parent = nullptr)
        : QWidget(parent), cell_(cell), title_(title), text_(title->text()), font_(title->font()) {
        cell_->setParent(this);
        title_->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // The swatch is a square as wide as the tile, so the height follows the width: 64 wide with a
    // title 15 high gives 64 + 3 + 15 = 82.
    int heightForWidth(int width) const override { return width + 3 + title_->sizeHint().height(); }
    QSize sizeHint() const override { return {64, heightForWidth(64)}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        cell_->setGeometry(0, 0, width(), width());
        title_->setGeometry(0, width() + 3, width(), title_->sizeHint().height());
        fitTitle();
    }

private:
    // One line: the text shrinks to 0.8 of its size to fit, and is cut only beyond that.
    void fitTitle() {
        // Starts from the stored font, not the label's current one; otherwise each resize would
        // shrink text that was already shrunk, and a wider tile could not restore it.
        QFont font = font_;
        const int natural = QFontMetrics(font).horizontalAdvance(text_);
        // pixelSize() is -1 for a font sized in points; such a title keeps its size and can only
        // be cut.
        if (natural > width() && natural > 0 && font_.pixelSize() > 0) {
            // At width 72 a 20-pixel title that needs 80 gets the factor 0.9 and becomes 18
            // pixels. At width 64 one that needs 100 would get 0.64, is held at 0.8, becomes 16
            // pixels and is then elided.
            const double factor = std::max(0.8, double(width()) / natural);
            font.setPixelSize(std::max(1, int(std::lround(font_.pixelSize() * factor))));
        }
        title_->setFont(font);
        // Elides from the full text, so a title cut earlier comes back whole once it fits.
        title_->setText(QFontMetrics(font).elidedText(text_, Qt::ElideRight, width()));
    }

    SwatchCell* cell_;
    QLabel* title_;
    QString text_;
    QFont font_;
};

// Template rendering: the preview's coverage tinted with the primary colour at 0.6.
void drawPatternPicture(QPainter& p, const QRectF& r, BackgroundPattern pattern, bool dark) {
    p.fillRect(r, Palette::fill(dark));
    // No pattern means no coverage to tint, so the tile shows a centred close icon of 20 × 20
    // instead.
    if (pattern == BackgroundPattern::None) {
        const MenuImage close = menuImage(AppIcon::close, 20, false);
        const QImage icon = colorized(close.image, Palette::secondary(dark));
        const QSizeF size(20, 20);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(r.center() - QPointF(size.width() / 2, size.height() / 2), size), icon);
        return;
    }
    QColor tint = Palette::primary(dark);
    // Multiplies the alpha the colour already has instead of replacing it, so a translucent
    // primary colour gets fainter still.
    tint.setAlphaF(tint.alphaF() * 0.6f);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(r, colorized(patternPreviewImage(pattern), tint));
}

} // namespace

// The cache is keyed by the pattern alone, which holds only while the size, settings and colour
// below are constants; anything made variable here must join the key. The static hash has no lock,
// so calls must stay on one thread. Returning by value is cheap because QImage shares its pixels
// until one copy is changed.
QImage patternPreviewImage(BackgroundPattern pattern) {
    static QHash<BackgroundPattern, QImage> previews;
    auto it = previews.constFind(pattern);
    if (it != previews.constEnd()) return it.value();
    PatternSettings settings;
    settings.opacity = 0.16;
    settings.size = 14;
    settings.spacing = 44;
    settings.thickness = 2.5;
    settings.rotation = 0;
    const QImage image =
        patternLayer(pattern, QSize(kPreviewSide, kPreviewSide), settings, QColor(Qt::black), 1.0);
    previews.insert(pattern, image);
    return image;
}

// Builds every control first, then connects projectChanged, then calls sync for the first values.
// sync uses the blur slider and the colour row without a null check, so it must not run before
// both exist.
BackgroundPanel::BackgroundPanel(EditorModel* model, QWidget* parent) : PanelForm(parent), model_(model) {
    // The family follows the background each time the panel comes on screen.
    model->setBackgroundKind(backgroundKindOf(model->project().background));
    choices_ = new BackgroundChoicesView(model);
    addSection()->addRow(choices_);

    blur_ = new SliderRow(0, 1, [](double value) { return blurText(value); });
    addSection(localized("Effects"))->addRow(labeledContent(localized("Blur"), blur_), RowLook::framed);
    connect(blur_, &SliderRow::moved, this, [this](double value) {
        // The inner lambda holds the slider value by reference, so it relies on edit running it
        // before returning.
        if (model_) model_->edit([&](CadrionProject& p) { p.bgBlur = value; });
    });

    addPatternSection();
    finish();
    connect(model, &EditorModel::projectChanged, this, &BackgroundPanel::sync);
    sync();
}

void BackgroundPanel::addPatternSection() {
    PanelSection* section = addSection(localized("Pattern"));
    TileRow* grid = TileRow::fixedColumns(6, 4, 8);
    for (BackgroundPattern pattern : allCases<BackgroundPattern>()) {
        auto* cell = new SwatchCell(false, patternTitle(pattern), [this, pattern](QPainter& p, const QRectF& r) {
            // The dark mode is looked up at each paint, not captured when the tile is built, so a
            // repaint follows the current appearance.
            drawPatternPicture(p, r, pattern, Palette::isDark(this));
        });
        QLabel* title = plainLabel(patternTitle(pattern), TextStyle::caption);
        title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        connect(cell, &QAbstractButton::clicked, this, [this, pattern] {
            if (model_) model_->edit([&](CadrionProject& p) { p.bgPattern = rawValue(pattern); });
        });
        // Both lists grow in the order of allCases, and sync pairs entry i with case i; skipping
        // or reordering a tile here would mark the wrong pattern.
        patternTiles_.append(cell);
        patternTitles_.append(title);
        grid->addTile(new PatternTile(cell, title));
    }
    section->addRow(grid);

    colorRow_ = new PatternColorRow([this](std::optional<QString> color) {
        writeSettings([&](PatternSettings& s) { s.color = color; });
    });
    // rows_ holds the whole labelled row, not just the control, so that hiding it takes the label
    // away too.
    rows_.insert(PatternRow::color, section->addRow(labeledContent(patternRowTitle(PatternRow::color), colorRow_)));
    for (PatternRow row : {PatternRow::opacity, PatternRow::size, PatternRow::spacing, PatternRow::thickness,
                           PatternRow::rotation}) {
        // A slider exists for each of these settings whatever the current pattern is; sync decides
        // which rows show.
        const ValueRange range = patternRange(row);
        auto* slider = new SliderRow(range.minimum, range.maximum,
                                     [row](double value) { return patternValueText(row, value); });
        connect(slider, &SliderRow::moved, this, [this, row](double value) {
            writeSettings([&](PatternSettings& s) { setPatternValue(s, row, value); });
        });
        sliders_.insert(row, slider);
        rows_.insert(row, section->addRow(labeledContent(patternRowTitle(row), slider)));
    }
}

// A first change stores the whole settings, the untouched fields at their defaults.
void BackgroundPanel::writeSettings(const std::function<void(PatternSettings&)>& change) {
    if (!model_) return;
    model_->edit([&](CadrionProject& p) {
        // Reads the settings from the project being edited, applies the one change and stores the
        // set again, so the other fields keep their values.
        PatternSettings settings = p.patternSettings();
        change(settings);
        p.setPatternSettings(settings);
    });
}

void BackgroundPanel::sync() {
    // model_ is a QPointer and turns null when the model is destroyed, which leaves the panel
    // showing its last state.
    if (!model_) return;
    const CadrionProject& project = model_->project();
    blur_->setValue(project.blur());

    const BackgroundPattern current = project.pattern();
    const auto& patterns = allCases<BackgroundPattern>();
    for (qsizetype i = 0; i < patternTiles_.size(); ++i) {
        const bool selected = patterns[i] == current;
        patternTiles_[i]->setSelected(selected);
        setTextTone(patternTitles_[i], selected ? TextTone::primary : TextTone::secondary);
    }

    const PatternSettings settings = project.patternSettings();
    const QList<PatternRow> shown = patternRows(current);
    // Rows the current pattern does not use are hidden, not removed, so changing the pattern only
    // switches their visibility.
    for (auto it = rows_.begin(); it != rows_.end(); ++it) it.value()->setVisible(shown.contains(it.key()));
    colorRow_->showColor(settings.color);
    // Hidden sliders are updated as well, so a row that appears later already has the stored
    // value.
    for (auto it = sliders_.begin(); it != sliders_.end(); ++it) it.value()->setValue(patternValue(settings, it.key()));
}

QList<PatternRow> BackgroundPanel::shownRows() const {
    QList<PatternRow> shown;
    for (auto it = rows_.begin(); it != rows_.end(); ++it)
        if (!it.value()->isHidden()) shown.append(it.key());
    return shown;
}

} // namespace brisma
