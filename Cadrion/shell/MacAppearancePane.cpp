/*
 * Builds the settings pane for appearance, accent colour and font. Controls write the user's
 * choice to AppSettings, and its change signals call refresh, which brings the caption, the font
 * picker and the custom-drawn buttons up to date. Those buttons hold no selected state: each
 * compares its own value with the settings while painting, so a change made elsewhere shows as
 * well. The button lists are filled in the order of allAppearanceModes and allAccentChoices, and
 * the lookups by value rely on that order.
 */
#include "Cadrion/shell/MacAppearancePane.h"

#include "Cadrion/kit/AppIcon.h"
#include "Cadrion/kit/AppearancePreview.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PillPicker.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/SettingsCard.h"
#include "Cadrion/kit/SettingsRow.h"
#include "Cadrion/kit/Shapes.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace brisma {

namespace {

// A preview of the mode with its ring, and the mode's name under it.
class ModeButton : public QAbstractButton {
public:
    ModeButton(AppearanceMode mode, AppSettings& settings) : mode_(mode), settings_(settings) {
        setAccessibleName(MacAppearancePane::name(mode));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // The preview's 54, the gap of 8, the text line of 22 and 6 more make 90, the height in
        // sizeHint. When painted, the preview runs from y 3 to 57 and the name from 65 to 87.
        setMinimumHeight(54 + 8 + 22 + 6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {100, 90}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = Palette::isDark(this);
        const bool selected = settings_.appearance() == mode_;
        const QRectF preview(width() / 2.0 - 40, 3, 80, 54);
        AppearancePreview::paint(p, preview, mode_, settings_.accentColor());
        // The ring lies 3 outside the preview on each side, 86 by 60 in all. The preview starts at
        // y 3, so the ring's top falls on the widget's edge and is not cut off.
        const QRectF ring = preview.adjusted(-3, -3, 3, 3);
        if (selected) {
            p.setPen(QPen(settings_.accentColor(), 2.5));
            // The path is inset by half the pen's 2.5, so the stroke grows inwards and its outer
            // edge stays on the ring rectangle; the radius drops by the same amount, to 10.75. The
            // thin unselected line is inset by half its width for the same reason.
            p.drawPath(continuousRoundedRect(ring.adjusted(1.25, 1.25, -1.25, -1.25), 12 - 1.25));
        } else {
            p.setPen(QPen(Palette::separator(dark), 0.5));
            p.drawPath(continuousRoundedRect(ring.adjusted(0.25, 0.25, -0.25, -0.25), 12));
        }
        p.setFont(kitFont(TextStyle::subheadline, selected ? QFont::DemiBold : QFont::Normal));
        p.setPen(Palette::primary(dark));
        p.drawText(QRectF(0, preview.bottom() + 8, width(), 22), Qt::AlignHCenter | Qt::AlignTop,
                   MacAppearancePane::name(mode_));
    }

private:
    AppearanceMode mode_;
    AppSettings& settings_;
};

// A colour disc with the check mark and ring when selected; only the inscribed circle takes clicks.
class AccentSwatch : public QAbstractButton {
public:
    AccentSwatch(AccentChoice accent, AppSettings& settings) : accent_(accent), settings_(settings) {
        setAccessibleName(MacAppearancePane::name(accent));
        setToolTip(MacAppearancePane::name(accent));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setMinimumHeight(32);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {32, 32}; }

protected:
    // The row stretches the swatches, so the widget can be much wider than its disc. In a cell 60
    // by 32 the radius is 16, and a click 20 to the right of the centre is ignored.
    bool hitButton(const QPoint& pos) const override {
        const double r = std::min(width(), height()) / 2.0;
        return QLineF(QPointF(pos), QRectF(rect()).center()).length() <= r;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = settings_.accent() == accent_;
        const QColor color = accentColor(accent_, Palette::isDark(this));
        const QPointF c = QRectF(rect()).center();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(c, 11, 11);
        if (selected) {
            paintIcon(p, AppIcon::check, QRectF(c.x() - 5, c.y() - 5, 10, 10), Qt::white);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(color, 2));
            // A pen 2 wide at radius 13 covers 12 to 14, which leaves a gap of 1 around the disc
            // of radius 11 and stays within the 16 that a height of 32 allows.
            p.drawEllipse(c, 13, 13);
        }
    }

private:
    AccentChoice accent_;
    AppSettings& settings_;
};

// Adds a heading to the pane and returns the column beneath it, so that the caller can append its
// card. The pane's layout takes ownership of the column.
QVBoxLayout* section(QVBoxLayout* pane, const QString& heading) {
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(settingsHeading(heading));
    pane->addLayout(column);
    return column;
}

} // namespace

QString MacAppearancePane::name(AppearanceMode mode) {
    switch (mode) {
    case AppearanceMode::system:
        return QStringLiteral("System");
    case AppearanceMode::light:
        return QStringLiteral("Light");
    case AppearanceMode::dark:
        return QStringLiteral("Dark");
    }
    return {};
}

// Derived from the raw value: "blue" would give "Blue". The rest is lowered, so inner capitals are
// lost and "hotPink" would give "Hotpink"; an empty raw value gives an empty name.
QString MacAppearancePane::name(AccentChoice accent) {
    const QString raw = rawValue(accent);
    return raw.left(1).toUpper() + raw.mid(1).toLower();
}

QString MacAppearancePane::name(FontStyle style) {
    // The families this system draws with.
    return style == FontStyle::standard ? AppSettings::standardFamily() : AppSettings::roundedFamily();
}

QString MacAppearancePane::caption(AccentChoice accent) {
    return name(accent) + QStringLiteral(". Used for buttons and selected items.");
}

MacAppearancePane::MacAppearancePane(AppSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    auto* pane = new QVBoxLayout(this);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(16);

    QVBoxLayout* appearance = section(pane, QStringLiteral("Appearance"));
    auto* modesCard = new SettingsCard(false);
    auto* modesRow = new QWidget;
    auto* modes = new QHBoxLayout(modesRow);
    modes->setContentsMargins(0, 0, 0, 0);
    modes->setSpacing(20);
    // The buttons must be appended in this list's order, one for each mode, because modeButton
    // uses the mode's index in the list as the index into modes_.
    for (AppearanceMode mode : allAppearanceModes()) {
        auto* button = new ModeButton(mode, settings_);
        connect(button, &QAbstractButton::clicked, this, [this, mode] { settings_.setAppearance(mode); });
        modes->addWidget(button);
        modes_.append(button);
    }
    modesCard->addWidget(modesRow);
    appearance->addWidget(modesCard);

    QVBoxLayout* accent = section(pane, QStringLiteral("Accent Color"));
    auto* accentCard = new SettingsCard(false);
    auto* swatchRow = new QWidget;
    auto* swatches = new QHBoxLayout(swatchRow);
    swatches->setContentsMargins(0, 0, 0, 0);
    swatches->setSpacing(0);
    for (AccentChoice choice : allAccentChoices()) {
        auto* swatch = new AccentSwatch(choice, settings_);
        connect(swatch, &QAbstractButton::clicked, this, [this, choice] { settings_.setAccent(choice); });
        // Equal stretch factors share the row's width evenly, with no spacing between the cells;
        // the gaps seen between discs come from each cell's unused width.
        swatches->addWidget(swatch, 1);
        swatches_.append(swatch);
    }
    accentCard->addWidget(swatchRow);
    caption_ = plainLabel(caption(settings_.accent()), TextStyle::subheadline);
    caption_->setContentsMargins(0, 8, 0, 0);
    setTextTone(caption_, TextTone::secondary);
    accentCard->addWidget(caption_);
    accent->addWidget(accentCard);

    QVBoxLayout* font = section(pane, QStringLiteral("Font"));
    auto* fontCard = new SettingsCard(true);
    fonts_ = new PillPicker(QVariant::fromValue(settings_.font()),
                            {{QVariant::fromValue(FontStyle::standard), name(FontStyle::standard)},
                             {QVariant::fromValue(FontStyle::rounded), name(FontStyle::rounded)}});
    // Pinned to its size hint so that the row's layout can neither stretch nor squeeze it.
    fonts_->setFixedSize(fonts_->sizeHint());
    connect(fonts_, &PillPicker::selectionChanged, this,
            [this](const QVariant& v) { settings_.setFont(v.value<FontStyle>()); });
    fontCard->addWidget(new SettingsRow(AppIcon::font, QColor(0xFF, 0x9F, 0x0A), QStringLiteral("Font"),
                                        std::nullopt, fonts_));
    font->addWidget(fontCard);
    pane->addStretch(1);

    // All three signals share one full refresh because the settings overlap in what is drawn: the
    // accent also colours the mode previews and their ring, and the swatches pick their colour by
    // whether the pane is dark.
    connect(&settings_, &AppSettings::appearanceChanged, this, &MacAppearancePane::refresh);
    connect(&settings_, &AppSettings::accentChanged, this, &MacAppearancePane::refresh);
    connect(&settings_, &AppSettings::fontChanged, this, &MacAppearancePane::refresh);
}

// indexOf gives -1 for a mode that is not listed, and value() answers an index out of range with a
// null pointer, where at() would assert.
QAbstractButton* MacAppearancePane::modeButton(AppearanceMode mode) const {
    return modes_.value(allAppearanceModes().indexOf(mode));
}

QAbstractButton* MacAppearancePane::swatch(AccentChoice accent) const {
    return swatches_.value(allAccentChoices().indexOf(accent));
}

// The caption and the picker hold copies of the settings and must be set again. The buttons read
// the settings as they paint, so scheduling a repaint is enough for them.
void MacAppearancePane::refresh() {
    caption_->setText(caption(settings_.accent()));
    fonts_->setSelection(QVariant::fromValue(settings_.font()));
    for (QAbstractButton* b : modes_)
        b->update();
    for (QAbstractButton* b : swatches_)
        b->update();
}

} // namespace brisma
