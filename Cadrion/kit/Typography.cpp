/*
 * Turns text styles into fonts, keeps widgets on their style when the application font changes,
 * and lays out numbers in equal-width digit cells. Both kitFont and the keeper start from the
 * application's current font, so a new family reaches widgets set up through setKitFont. A font
 * taken straight from kitFont is not refreshed.
 */
#include "Cadrion/kit/Typography.h"

#include "Cadrion/kit/AppSettings.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>
#include <algorithm>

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
    // Reached only by a value outside the enumeration. Leaving out a default case lets compilers
    // warn about a style that was added but not handled.
    return 14;
}

// Headline turns a normal weight into demi-bold but keeps any other weight it is given.
QFont kitFont(TextStyle style, QFont::Weight weight) {
    QFont f;
    f.setPixelSize(pixelSize(style));
    // A regular weight is left to the application font: the rounded family's regular cut is thin, so
    // its style sets a medium base weight there.
    const QFont::Weight w =
        style == TextStyle::headline && weight == QFont::Normal ? QFont::DemiBold : weight;
    if (w != QFont::Normal) f.setWeight(w);
    // The rounded base family is its medium cut, which has no bold of its own.
    if (w >= QFont::DemiBold) {
        const QString heavy = AppSettings::heavyFamily();
        if (!heavy.isEmpty()) f.setFamilies({heavy});
    }
    return f;
}

namespace {

// Lives as a child of the widget it filters, so it is deleted along with it.
class FontKeeper : public QObject {
public:
    FontKeeper(QWidget* w, TextStyle style, QFont::Weight weight)
        : QObject(w), style_(style), weight_(weight) {}
    void set(TextStyle style, QFont::Weight weight) {
        style_ = style;
        weight_ = weight;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::ApplicationFontChange)
            static_cast<QWidget*>(watched)->setFont(kitFont(style_, weight_));
        // The widget still has to handle the event itself.
        return false;
    }

private:
    TextStyle style_;
    QFont::Weight weight_;
};

} // namespace

void setKitFont(QWidget* widget, TextStyle style, QFont::Weight weight) {
    widget->setFont(kitFont(style, weight));
    // One keeper per widget: Qt runs the newest filter first, so an older keeper would run last
    // and bring back its old style.
    for (QObject* c : widget->children())
        if (auto* keeper = dynamic_cast<FontKeeper*>(c)) {
            keeper->set(style, weight);
            return;
        }
    widget->installEventFilter(new FontKeeper(widget, style, weight));
}

namespace {

// The widest digit sets the cell, so a changing number doesn't shift its neighbours.
double digitCell(const QFontMetricsF& fm) {
    double cell = 0;
    for (char d = '0'; d <= '9'; ++d)
        cell = std::max(cell, fm.horizontalAdvance(QLatin1Char(d)));
    return cell;
}

} // namespace

// With a cell of 8 and a colon of 4, "12:34" is 36 wide.
double tabularDigitsWidth(const QFont& font, const QString& text) {
    const QFontMetricsF fm(font);
    const double cell = digitCell(fm);
    double width = 0;
    for (QChar c : text)
        width += c.isDigit() ? cell : fm.horizontalAdvance(c);
    return width;
}

// The alignment says whether x is the left edge, the centre or the right edge; y is the top of the
// line. Right-aligned at 100, a text 36 wide starts at 64. The font is the painter's, so it has to
// be set before the call.
void drawTabularDigits(QPainter& p, const QString& text, double x, double y, Qt::Alignment align) {
    const QFontMetricsF fm(p.font());
    const double cell = digitCell(fm);
    const double width = tabularDigitsWidth(p.font(), text);
    if (align & Qt::AlignRight) x -= width;
    else if (align & Qt::AlignHCenter) x -= width / 2;
    for (QChar c : text) {
        const double w = c.isDigit() ? cell : fm.horizontalAdvance(c);
        p.drawText(QRectF(x, y, w, fm.height()), Qt::AlignCenter, QString(c));
        x += w;
    }
}

} // namespace brisma
