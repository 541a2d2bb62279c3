#pragma once

// The pattern's colour row: Automatic (a disc split white and black), White and Black, each a 26-point
// disc ringed in the accent colour while it is the stored colour exactly, and "Custom Color", a colour well
// that opens the colour dialog without opacity. The row shows the stored colour and reports the user's
// choices only (absent for Automatic, "#RRGGBB" otherwise). GUI thread only.

#include "Cadrion/kit/PressScaleStyle.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QColorDialog;

namespace brisma {

class ColorDiscButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Fill { automatic, white, black, well };
    ColorDiscButton(Fill fill, const QString& label, QWidget* parent = nullptr);

    bool selected() const { return isChecked(); }
    void setSelected(bool selected) { setChecked(selected); }
    // The colour a well shows.
    void setWellColor(const QColor& color);
    QColor wellColor() const { return well_; }

    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void nextCheckState() override {}

private:
    Fill fill_;
    QColor well_;
    PressScaleStyle press_;
};

class PatternColorRow : public QWidget {
    Q_OBJECT
public:
    using Chosen = std::function<void(std::optional<QString>)>;
    PatternColorRow(Chosen chosen, QWidget* parent = nullptr);

    // Shows the stored colour; reports nothing.
    void showColor(const std::optional<QString>& color);
    // A colour taken from the dialog (or a test): stored as "#RRGGBB".
    void chooseCustom(const QColor& color);

    ColorDiscButton* automaticButton() const { return automatic_; }
    ColorDiscButton* whiteButton() const { return white_; }
    ColorDiscButton* blackButton() const { return black_; }
    ColorDiscButton* customButton() const { return custom_; }

private:
    void openDialog();

    Chosen chosen_;
    ColorDiscButton* automatic_;
    ColorDiscButton* white_;
    ColorDiscButton* black_;
    ColorDiscButton* custom_;
    QPointer<QColorDialog> dialog_;
};

} // namespace brisma
