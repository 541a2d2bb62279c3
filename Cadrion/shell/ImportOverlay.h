#pragma once

#include <QWidget>

namespace brisma {

// "Importing…" with a spinner on a frosted rounded card, over the whole window; it takes the clicks
// while it shows. Hidden when made. GUI thread only.
class ImportOverlay : public QWidget {
    Q_OBJECT
public:
    explicit ImportOverlay(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* card_;
};

} // namespace brisma
