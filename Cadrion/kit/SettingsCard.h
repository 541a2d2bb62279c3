#pragma once

#include <QWidget>

class QVBoxLayout;

namespace brisma {

// A group of settings on the panel fill: a rounded rectangle of radius 14, or a capsule.
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    explicit SettingsCard(bool capsule, QWidget* parent = nullptr);
    void addWidget(QWidget* w);
    QVBoxLayout* column() const { return column_; }
    bool isCapsule() const { return capsule_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool capsule_;
    QVBoxLayout* column_;
};

// A small section heading over a card: footnote, semibold, secondary, 4 points in.
QWidget* settingsHeading(const QString& text);

} // namespace brisma
