#pragma once

// The device panel's two own controls: the model menu (a capsule with the device's name and a chevron that
// opens the list of models, the current one checked) and a colour swatch of a device colour. Both only
// show what they are given and report the user's choice. GUI thread only.

#include "Cadrion/kit/PressScaleStyle.h"

#include <QAbstractButton>
#include <QStringList>

#include <functional>

class QMenu;

namespace brisma {

class ModelMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ModelMenuButton(QWidget* parent = nullptr);

    // The name on the capsule (the project's device, listed or not) and the models of the menu.
    void setModel(const QString& current, const QStringList& models);
    QString current() const { return text(); }
    // The menu as it opens now: one item per model, the current one with a check mark.
    QMenu* makeMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void modelChosen(const QString& model);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QStringList models_;
    PressScaleStyle press_;
};

// A 30-point disc of the colour inside a 44-point button, ringed in the accent colour while selected.
class ColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ColorSwatch(const QString& name, QWidget* parent = nullptr);

    QString name() const { return text(); }
    bool selected() const { return isChecked(); }
    void setSelected(bool selected) { setChecked(selected); }

    QSize sizeHint() const override { return {44, 44}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void nextCheckState() override {} // the project says which colour is chosen

private:
    PressScaleStyle press_;
};

} // namespace brisma
