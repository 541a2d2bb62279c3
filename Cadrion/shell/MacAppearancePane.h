#pragma once

#include "Cadrion/kit/AppSettings.h"

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace brisma {

class PillPicker;

// The settings' Appearance pane: the colour scheme as three small previews, the accent as eleven
// swatches with a caption, and the font style as two segments. Every choice is written at once.
class MacAppearancePane : public QWidget {
    Q_OBJECT
public:
    explicit MacAppearancePane(AppSettings& settings, QWidget* parent = nullptr);

    static QString name(AppearanceMode mode);
    static QString name(AccentChoice accent);
    static QString name(FontStyle style);
    static QString caption(AccentChoice accent);

    QAbstractButton* modeButton(AppearanceMode mode) const;
    QAbstractButton* swatch(AccentChoice accent) const;
    QLabel* captionLabel() const { return caption_; }
    PillPicker* fontPicker() const { return fonts_; }

private:
    void refresh();

    AppSettings& settings_;
    QList<QAbstractButton*> modes_;
    QList<QAbstractButton*> swatches_;
    QLabel* caption_;
    PillPicker* fonts_;
};

} // namespace brisma
