#pragma once

#include <QFont>

class QPainter;
class QWidget;

namespace brisma {

// The text styles of the interface, in logical pixels. Fonts made here set only size and (other than
// regular) weight, so family and base weight follow the application font when the style changes.
enum class TextStyle {
    largeTitle,
    title1,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption
};

QFont kitFont(TextStyle style, QFont::Weight weight = QFont::Normal);
// Sets the widget's font to the style and keeps it right when the application font changes (a font
// style switch), since semibold and bold text may need another family than the base one.
void setKitFont(QWidget* widget, TextStyle style, QFont::Weight weight = QFont::Normal);
int pixelSize(TextStyle style);

// Draws `text` in the painter's font with every digit in a cell as wide as the widest digit, so a changing
// number does not jitter. `x` is the left edge, the centre or the right edge by `align` (left, centre,
// right); `y` the top of the line.
void drawTabularDigits(QPainter& painter, const QString& text, double x, double y, Qt::Alignment align);
double tabularDigitsWidth(const QFont& font, const QString& text);

} // namespace brisma
