/*
 * Shows text from outside literally and tints labels by tone. plainLabel switches off markup,
 * while the menu and tool tip helpers escape what those places would interpret. setTextTone
 * attaches one ToneKeeper to a label as child and event filter; it recolours the label on palette
 * changes and lives as long as the label.
 */
#include "Cadrion/kit/PlainText.h"

#include "Cadrion/kit/Palette.h"

#include <QEvent>

namespace brisma {
namespace {

// Re-colours the label whenever its palette changes (a scheme switch), keeping the chosen tone.
class ToneKeeper : public QObject {
public:
    ToneKeeper(QLabel* label, TextTone tone) : QObject(label), label_(label), tone_(tone) { apply(); }
    void setTone(TextTone tone) {
        tone_ = tone;
        apply();
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // setPalette in apply raises another PaletteChange on the label; busy_ keeps that from
        // calling apply again without end.
        if (e->type() == QEvent::PaletteChange && !busy_) apply();
        // The event is only observed, so the label still handles it.
        return false;
    }

private:
    void apply() {
        busy_ = true;
        // The label's own WindowText is the tone set here, so the scheme has to come from its
        // surroundings.
        const bool dark = Palette::isDarkAround(label_);
        QPalette p = label_->palette();
        const QColor c = tone_ == TextTone::primary     ? Palette::primary(dark)
                         : tone_ == TextTone::secondary ? Palette::secondary(dark)
                                                        : Palette::tertiary(dark);
        p.setColor(QPalette::WindowText, c);
        label_->setPalette(p);
        busy_ = false;
    }

    QLabel* label_;
    TextTone tone_;
    bool busy_ = false;
};

} // namespace

QLabel* plainLabel(const QString& text, TextStyle style, QFont::Weight weight, QWidget* parent) {
    auto* l = new QLabel(parent);
    // Set before the text, so the text is not examined for markup.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    setKitFont(l, style, weight);
    return l;
}

QString plainMenuText(const QString& text) {
    QString out = text;
    // "Cut & Paste" becomes "Cut && Paste", which is displayed with a single "&".
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

QString plainToolTip(const QString& text) {
    // Wrapping an empty text would make it non-empty, and a blank tool tip could appear.
    if (text.isEmpty()) return text;
    // Escaped inside a paragraph that keeps blanks and line breaks, so it shows exactly as given.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void setTextTone(QLabel* label, TextTone tone) {
    for (QObject* child : label->children())
        if (auto* keeper = dynamic_cast<ToneKeeper*>(child)) {
            keeper->setTone(tone);
            return;
        }
    auto* keeper = new ToneKeeper(label, tone);
    label->installEventFilter(keeper);
}

} // namespace brisma
