/*
 * Builds a column of sections and paints the backgrounds behind their rows. The rows themselves
 * are bare containers: a row's look is stored on the row widget as a property, and the section's
 * paintEvent walks the rows in layout order, merging runs of plain ones into one shape. Changing a
 * look therefore means new insets on the row and a repaint of the section.
 */
#include "Cadrion/editor/PanelForm.h"

#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/Shapes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace brisma {

namespace {

// Key of the dynamic property that holds a row's look; setRowLook writes it and rowLook reads it.
const char* const kLookProperty = "panelRowLook";
constexpr double kGroupRadius = 10;

QMargins insetsFor(RowLook look) {
    switch (look) {
    case RowLook::plain: return {12, 12, 12, 12};
    case RowLook::framed: return {18, 12, 18, 12};
    case RowLook::clear: return {0, 0, 0, 0};
    }
    return {};
}

QLabel* sectionText(TextStyle style, QFont::Weight weight) {
    QLabel* label = plainLabel(QString(), style, weight);
    setTextTone(label, TextTone::secondary);
    label->setWordWrap(true);
    label->setContentsMargins(4, 0, 4, 0);
    // Starts hidden because it has no text yet; setText shows it once there is some.
    label->hide();
    return label;
}

void setText(QLabel* label, const QString& text) {
    label->setText(text);
    // A hidden label also gives up its place and spacing in the column, so an empty header leaves
    // no gap.
    label->setVisible(!text.isEmpty());
}

} // namespace

PanelSection::PanelSection(const QString& header, const QString& footer, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    header_ = sectionText(TextStyle::footnote, QFont::DemiBold);
    header_->setObjectName(QStringLiteral("sectionHeader"));
    column->addWidget(header_);
    rowsBox_ = new QWidget(this);
    rows_ = new QVBoxLayout(rowsBox_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    column->addWidget(rowsBox_);
    footer_ = sectionText(TextStyle::footnote, QFont::Normal);
    footer_->setObjectName(QStringLiteral("sectionFooter"));
    column->addWidget(footer_);
    // The texts are set only after addWidget has given the labels a parent; showing a label
    // without one would open it as a window of its own.
    setHeader(header);
    setFooter(footer);
}

// The section owns the row, and the layout makes the content a child of the row, so both are
// deleted with the section.
QWidget* PanelSection::addRow(QWidget* content, RowLook look) {
    auto* row = new QWidget(rowsBox_);
    auto* box = new QHBoxLayout(row);
    box->setSpacing(0);
    box->addWidget(content);
    rows_->addWidget(row);
    setRowLook(row, look);
    return row;
}

void PanelSection::setRowLook(QWidget* row, RowLook look) {
    row->setProperty(kLookProperty, static_cast<int>(look));
    row->layout()->setContentsMargins(insetsFor(look));
    // The section paints the background, so it is the section and not the row that needs the
    // repaint.
    update();
}

void PanelSection::setRowInsets(QWidget* row, const QMargins& insets) {
    // Leaves the stored look alone, so the background stays as it was. The row must come from
    // addRow, as its layout is used unchecked.
    row->layout()->setContentsMargins(insets);
}

RowLook PanelSection::rowLook(const QWidget* row) const {
    // A widget without the property reads as 0, which is plain.
    return static_cast<RowLook>(row->property(kLookProperty).toInt());
}

void PanelSection::setHeader(const QString& text) {
    setText(header_, text);
}

void PanelSection::setFooter(const QString& text) {
    setText(footer_, text);
}

void PanelSection::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    const QColor fill = Palette::panelFill(dark);
    // Row geometry is relative to rowsBox_; this offset moves it into the section's own
    // coordinates.
    const QPoint origin = rowsBox_->pos();
    QRectF group;     // the run of plain rows being collected
    QList<double> seams; // hairlines between plain rows of the run
    // Paints the collected run and empties it; with nothing collected it does nothing, so framed
    // or clear rows can follow each other.
    const auto flush = [&] {
        if (group.isEmpty()) return;
        p.fillPath(continuousRoundedRect(group, kGroupRadius), fill);
        p.setPen(QPen(Palette::separator(dark), 0.5));
        for (double y : seams) p.drawLine(QPointF(group.left() + 12, y), QPointF(group.right(), y));
        group = {};
        seams.clear();
    };
    for (int i = 0; i < rows_->count(); ++i) {
        QWidget* row = rows_->itemAt(i)->widget();
        // A hidden row is passed over without a flush, so the plain rows around it join into one
        // group.
        if (!row || row->isHidden()) continue;
        const QRectF r = QRectF(row->geometry()).translated(origin);
        switch (rowLook(row)) {
        case RowLook::plain:
            // Only a row that continues a run adds a hairline at its top: rows at 0–44, 44–88 and
            // 88–132 give one group of 0–132 with lines at 44 and 88.
            if (!group.isEmpty()) seams.append(r.top());
            group = group.isEmpty() ? r : group.united(r);
            break;
        case RowLook::framed:
            flush();
            p.fillPath(capsule(r), fill);
            break;
        case RowLook::clear: flush(); break;
        }
    }
    // A run that reaches the last row has no later row to trigger its painting.
    flush();
}

PanelForm::PanelForm(QWidget* parent) : QWidget(parent) {
    sections_ = new QVBoxLayout(this);
    sections_->setContentsMargins(16, 16, 16, 20);
    sections_->setSpacing(22);
}

PanelSection* PanelForm::addSection(const QString& header, const QString& footer) {
    auto* section = new PanelSection(header, footer, this);
    sections_->addWidget(section);
    return section;
}

void PanelForm::finish() {
    sections_->addStretch(1);
}

// The returned row has no parent; the caller must place it, for example with addRow, which takes
// it over.
QWidget* labeledContent(const QString& title, QWidget* content) {
    auto* row = new QWidget;
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    QLabel* label = plainLabel(title);
    label->setObjectName(QStringLiteral("rowTitle"));
    box->addWidget(label);
    // Content that wants the width (a slider) takes the rest of the row; other content sits at the end.
    if (content->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag) {
        box->addWidget(content, 1);
    } else {
        box->addStretch(1);
        box->addWidget(content);
    }
    return row;
}

} // namespace brisma
