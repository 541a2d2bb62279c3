#include "Cadrion/kit/Typography.h"

namespace brisma {

int pixelSize(TextStyle style) {
    switch (style) {
    case TextStyle::largeTitle:
        return 28;
    case TextStyle::title1:
        return 24;
    case TextStyle::title2:
        return 20;
    case TextStyle::title3:
        return 17;
    case TextStyle::headline:
        return 14;
    case TextStyle::body:
        return 14;
    case TextStyle::callout:
        return 13;
    case TextStyle::subheadline:
        return 12;
    case TextStyle::footnote:
        return 11;
    case TextStyle::caption:
        return 11;
    }
    return 14;
}

QFont kitFont(TextStyle style, QFont::Weight weight) {
    QFont f;
    f.setPixelSize(pixelSize(style));
    f.setWeight(style == TextStyle::headline && weight == QFont::Normal ? QFont::DemiBold : weight);
    return f;
}

} // namespace brisma
