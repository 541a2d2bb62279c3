#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace brisma {

// The standard sheet: a bold title with an optional wrapping subtitle, the content, and a button bar
// (leading items, a spacer, the buttons). Window-modal over its parent; 0.86 × `width` wide, paddings
// included, and exactly as tall as its contents.
class MacSheet : public QDialog {
    Q_OBJECT

public:
    MacSheet(const QString& title, const std::optional<QString>& subtitle, double width,
             QWidget* parent = nullptr);

    void setContent(QWidget* content);
    void addLeading(QWidget* item);
    // A MacButton keeps its own look; every other one is left as it is.
    void addButton(QWidget* button);

    // A sheet whose header follows its state; a sheet made with a subtitle keeps showing one.
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);

    QString title() const { return title_; }
    std::optional<QString> subtitle() const { return subtitle_; }
    // The width the sheet was asked for (QWidget::width() is the real one).
    double requestedWidth() const { return width_; }
    // The sheet's outer width: 0.86 × width.
    int sheetWidth() const;
    // The width inside the paddings, left for the header, the content and the button bar.
    int innerWidth() const;

    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* subtitleLabel() const { return subtitleLabel_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fit();

    QString title_;
    std::optional<QString> subtitle_;
    double width_;
    QLabel* titleLabel_ = nullptr;
    QLabel* subtitleLabel_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* content_ = nullptr;
    QHBoxLayout* leading_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    bool fitting_ = false;
};

// Sizes a dialog to what its contents ask for at its current width (the sheet fits its content).
void fittedSheet(QDialog* dialog);

} // namespace brisma
