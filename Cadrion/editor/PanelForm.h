#pragma once

// The grouped form every tool panel is made of: sections from top to bottom, each an optional header,
// its rows and an optional footer sentence. Consecutive plain rows share one rounded group on the panel
// fill with hairlines between them; a framed row stands alone on a capsule; a clear row has no
// background and no insets (the pill pickers fill theirs). GUI thread only.

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace brisma {

enum class RowLook { plain, framed, clear };

class PanelSection : public QWidget {
    Q_OBJECT
public:
    explicit PanelSection(const QString& header = {}, const QString& footer = {}, QWidget* parent = nullptr);

    // Wraps the content in a row with the look's insets and appends it; returns the row.
    QWidget* addRow(QWidget* content, RowLook look = RowLook::plain);
    // Changes a row's look later (a row framed only while a condition holds).
    void setRowLook(QWidget* row, RowLook look);
    RowLook rowLook(const QWidget* row) const;
    // Other insets for a row that draws its own (a list whose rows carry their insets), kept until its
    // look changes.
    void setRowInsets(QWidget* row, const QMargins& insets);

    QLabel* headerLabel() const { return header_; }
    QLabel* footerLabel() const { return footer_; }
    void setHeader(const QString& text);
    void setFooter(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* header_;
    QLabel* footer_;
    QWidget* rowsBox_;
    QVBoxLayout* rows_;
};

class PanelForm : public QWidget {
    Q_OBJECT
public:
    explicit PanelForm(QWidget* parent = nullptr);

    PanelSection* addSection(const QString& header = {}, const QString& footer = {});
    // The sections end here; the rest of the column stays empty.
    void finish();

private:
    QVBoxLayout* sections_;
};

// A row's title on the leading side and its content on the trailing side; content whose horizontal policy
// expands (a slider row) fills the width after the title.
QWidget* labeledContent(const QString& title, QWidget* content);

} // namespace brisma
