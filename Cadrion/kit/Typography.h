#pragma once

#include <QFont>

namespace brisma {

// The text styles of the interface, in logical pixels. Fonts made here set only size and weight, so the
// family follows the application font (standard or rounded) when the style setting changes.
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
int pixelSize(TextStyle style);

} // namespace brisma
