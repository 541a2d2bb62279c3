#pragma once

// The background tool's panel: the background choice (BackgroundChoicesView), "Effects" with the blur
// slider, and "Pattern" with the eight pattern tiles and the settings rows the current pattern draws
// with. Every control shows the edited project and writes one commit per user action; following the
// model never writes (a stored value outside a slider's range stays stored). GUI thread only.

#include "Cadrion/editor/BackgroundChoices.h"
#include "Cadrion/editor/PanelForm.h"

#include <QMap>
#include <QImage>
#include <QPointer>

namespace brisma {

class BackgroundChoicesView;
class EditorModel;
class PatternColorRow;
class SliderRow;
class SwatchCell;

// The picture on a pattern tile: the pattern in black on a transparent 174 × 174 square with fixed
// settings (never the project's), drawn once per pattern for the life of the process.
QImage patternPreviewImage(BackgroundPattern pattern);

class BackgroundPanel : public PanelForm {
    Q_OBJECT
public:
    explicit BackgroundPanel(EditorModel* model, QWidget* parent = nullptr);

    BackgroundChoicesView* choices() const { return choices_; }
    SliderRow* blurSlider() const { return blur_; }
    // In pattern order.
    const QList<SwatchCell*>& patternTiles() const { return patternTiles_; }
    PatternColorRow* colorRow() const { return colorRow_; }
    // Null for the colour row.
    SliderRow* settingsSlider(PatternRow row) const { return sliders_.value(row); }
    // The rows shown now, in order.
    QList<PatternRow> shownRows() const;

private:
    void sync();
    void addPatternSection();
    void writeSettings(const std::function<void(PatternSettings&)>& change);

    QPointer<EditorModel> model_;
    BackgroundChoicesView* choices_;
    SliderRow* blur_;
    QList<SwatchCell*> patternTiles_;
    QList<QLabel*> patternTitles_;
    PatternColorRow* colorRow_ = nullptr;
    QMap<PatternRow, SliderRow*> sliders_;
    QMap<PatternRow, QWidget*> rows_;
};

} // namespace brisma
