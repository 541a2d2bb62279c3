/*
 * Ties two project values, the canvas aspect and the device scale, to two controls. A user action
 * on a control becomes one edit on the model, and whenever the model reports projectChanged, sync
 * writes the project's values back into both controls and picks the footer sentence. The model is
 * held weakly, so both directions check it first.
 */
#include "Cadrion/editor/LayoutPanel.h"

#include "Cadrion/editor/EditorModel.h"
#include "Cadrion/editor/SliderRow.h"
#include "Cadrion/kit/Icon.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PillPicker.h"

#include <QCoreApplication>
#include <QSignalBlocker>

namespace brisma {

namespace {

QString localized(const char* text) { return QCoreApplication::translate("Editor", text); }

// The phone icons at the slider's ends take the secondary text colour of the scheme in force.
class SecondaryIcon : public Icon {
public:
    // Tints at once, because changeEvent only covers palette changes that come after construction.
    SecondaryIcon(double size, QWidget* parent = nullptr) : Icon(AppIcon::iphone, size, parent) { tint(); }

protected:
    void changeEvent(QEvent* event) override {
        Icon::changeEvent(event);
        if (event->type() == QEvent::PaletteChange) tint();
    }

private:
    void tint() {
        const QColor color = Palette::secondary(Palette::isDark(this));
        if (this->color() != color) setColor(color);
    }
};

} // namespace

QString aspectHelp(CanvasAspect aspect) {
    switch (aspect) {
    case CanvasAspect::Story: return QStringLiteral("Fits Stories, Reels and TikTok.");
    case CanvasAspect::Portrait: return QStringLiteral("Fits Instagram and Facebook feeds.");
    case CanvasAspect::Square: return QStringLiteral("Works in any feed.");
    case CanvasAspect::Wide: return QStringLiteral("Fits YouTube and presentations.");
    }
    // Reached only by a value outside the enumerators, such as a bad cast from int; the empty text
    // makes the section hide its footer.
    return {};
}

LayoutPanel::LayoutPanel(EditorModel* model, QWidget* parent) : PanelForm(parent), model_(model) {
    QList<PillPicker::Option> options;
    // An aspect travels as an int inside a QVariant in the options, the first selection and sync,
    // and the handler casts it back, so these places must keep the same form.
    for (CanvasAspect aspect : allCases<CanvasAspect>())
        options.append({QVariant::fromValue(int(aspect)), rawValue(aspect)});
    aspects_ = new PillPicker(QVariant::fromValue(int(model->project().aspect)), options);
    aspects_->setAccessibleName(localized("Aspect Ratio"));
    aspectSection_ = addSection(localized("Aspect Ratio"));
    aspectSection_->addRow(aspects_, RowLook::clear);
    connect(aspects_, &PillPicker::selectionChanged, this, [this](const QVariant& value) {
        const auto aspect = static_cast<CanvasAspect>(value.toInt());
        if (model_) model_->edit([&](CadrionProject& p) { p.aspect = aspect; });
    });

    size_ = new SliderRow(kSmallest, kLargest);
    size_->setEndWidgets(new SecondaryIcon(14), new SecondaryIcon(22));
    size_->setAccessibleName(localized("iPhone Size"));
    addSection(localized("iPhone Size"))->addRow(size_, RowLook::framed);
    connect(size_, &SliderRow::moved, this, [this](double value) {
        if (model_) model_->edit([&](CadrionProject& p) { p.deviceScale = value; });
    });

    // Comes after the last addSection, since it appends the stretch that holds the sections at the
    // top.
    finish();
    connect(model, &EditorModel::projectChanged, this, &LayoutPanel::sync);
    // Fills the footer and the slider, which have no project value until this first call.
    sync();
}

void LayoutPanel::sync() {
    if (!model_) return;
    const CadrionProject& project = model_->project();
    {
        // Keeps setSelection from emitting selectionChanged, which would turn a model change into
        // another edit.
        const QSignalBlocker quiet(aspects_);
        aspects_->setSelection(QVariant::fromValue(int(project.aspect)));
    }
    aspectSection_->setFooter(aspectHelp(project.aspect));
    size_->setValue(project.deviceScale);
}

} // namespace brisma
