#pragma once

#include <QString>

class QGridLayout;
class QLabel;
class QWidget;

namespace brisma {

// One row of a two-column form: "Label:" in the secondary colour, right-aligned in its column so the
// colons line up, then the control, left-aligned in its column.
struct MacFormRow {
    QString label;
    QWidget* content = nullptr;

    // Appends the row to the grid; returns the label it made.
    QLabel* addTo(QGridLayout* grid) const;
    static QGridLayout* makeGrid(QWidget* parent = nullptr);
};

} // namespace brisma
