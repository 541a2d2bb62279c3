#pragma once

#include "Cadrion/kit/Typography.h"

#include <QLabel>

namespace brisma {

// A label that shows its text exactly as given: outside text (project names, error sentences) is never
// read as markup.
QLabel* plainLabel(const QString& text, TextStyle style = TextStyle::body,
                   QFont::Weight weight = QFont::Normal, QWidget* parent = nullptr);

// Outside text for places that would otherwise read markup or mnemonics: a menu item's or button's
// text ("&" would mark a shortcut letter) and a tool tip (tags would be rendered).
QString plainMenuText(const QString& text);
QString plainToolTip(const QString& text);

// Colours a label with one of the scheme's text colours, following scheme changes.
enum class TextTone { primary, secondary, tertiary };
void setTextTone(QLabel* label, TextTone tone);

} // namespace brisma
