#pragma once

#include <QWidget>

class QLineEdit;

namespace brisma {

class ToolbarButton;

// The sidebar's search box: a magnifying glass, the text field ("Search") and, while there is any text,
// a clear button, on a capsule of the panel fill.
class SearchField : public QWidget {
    Q_OBJECT
public:
    explicit SearchField(QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return edit_; }
    QWidget* clearButton() const;

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLineEdit* edit_;
    QWidget* clear_;
};

} // namespace brisma
