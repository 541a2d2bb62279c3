#pragma once

#include <QWidget>

namespace brisma {

// "Importing…" with a spinner on a frosted rounded card, over its parent (the detail column), which it
// veils and whose size it follows; it takes the parent's clicks while it shows. Hidden when made.
// GUI thread only.
class ImportOverlay : public QWidget {
    Q_OBJECT
public:
    explicit ImportOverlay(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* card_;
};

} // namespace brisma
