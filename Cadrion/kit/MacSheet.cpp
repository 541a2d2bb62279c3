/*
 * Lays out a window-modal sheet of fixed size that follows its contents. The constructor builds
 * one column of header, gap, content place, gap and button bar, and setContent() relies on that
 * order by index. Whatever changes the contents ends in fit(), either by a direct call or through
 * a LayoutRequest event, and fit() runs once more just before the sheet is shown.
 */
#include "Cadrion/kit/MacSheet.h"

#include "Cadrion/kit/PlainText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

namespace brisma {
namespace {

constexpr int kSide = 24;
constexpr int kTop = 22;
constexpr int kBottom = 18;

} // namespace

MacSheet::MacSheet(const QString& title, const std::optional<QString>& subtitle, double width,
                   QWidget* parent)
    : QDialog(parent), title_(title), subtitle_(subtitle), width_(width) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(kSide, kTop, kSide, kBottom);
    column_->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    titleLabel_ = plainLabel(title, TextStyle::title3, QFont::Bold);
    header->addWidget(titleLabel_);
    if (subtitle) {
        subtitleLabel_ = plainLabel(*subtitle, TextStyle::callout);
        subtitleLabel_->setWordWrap(true);
        setTextTone(subtitleLabel_, TextTone::secondary);
        header->addWidget(subtitleLabel_);
    }
    column_->addLayout(header);
    column_->addSpacing(16);
    column_->addSpacing(0); // the content's place (index 2 + 1)

    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    leading_ = new QHBoxLayout;
    leading_->setSpacing(8);
    buttons_ = new QHBoxLayout;
    buttons_->setSpacing(8);
    bar->addLayout(leading_);
    // The stretch takes the spare width, keeping leading items at one end and buttons at the
    // other.
    bar->addStretch(1);
    bar->addLayout(buttons_);
    column_->addSpacing(20);
    column_->addLayout(bar);

    setFixedWidth(sheetWidth());
}

int MacSheet::sheetWidth() const {
    // A requested width of 500 gives 430, of which innerWidth() leaves 430 - 48 = 382.
    return static_cast<int>(std::lround(0.86 * width_));
}

int MacSheet::innerWidth() const {
    return sheetWidth() - 2 * kSide;
}

void MacSheet::setTitle(const QString& title) {
    title_ = title;
    titleLabel_->setText(title);
    setWindowTitle(title);
}

void MacSheet::setSubtitle(const QString& subtitle) {
    // A sheet made without a subtitle has no label for one, so the call changes nothing,
    // subtitle() included.
    if (!subtitleLabel_) return;
    subtitle_ = subtitle;
    subtitleLabel_->setText(subtitle);
}

void MacSheet::setContent(QWidget* content) {
    if (content_) {
        column_->removeWidget(content_);
        // Deletion waits for the event loop, so the old content may itself be the sender of the
        // signal that led here.
        content_->deleteLater();
    }
    content_ = content;
    // After the header (0) and its 16-point spacing (1).
    column_->insertWidget(2, content);
    fit();
}

void MacSheet::addLeading(QWidget* item) {
    leading_->addWidget(item);
    fit();
}

void MacSheet::addButton(QWidget* button) {
    buttons_->addWidget(button);
    fit();
}

bool MacSheet::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // Catches size changes from inside, such as a label given longer text, which do not pass
    // through the sheet's own methods.
    if (event->type() == QEvent::LayoutRequest) fit();
    return handled;
}

void MacSheet::showEvent(QShowEvent* event) {
    // Fitted before the base class handles the event, so that the sheet has its final size when it
    // appears.
    fit();
    QDialog::showEvent(event);
}

void MacSheet::fit() {
    // Activating the layout and fixing the size can both lead back here through events, so nested
    // calls are dropped.
    if (fitting_) return;
    fitting_ = true;
    column_->activate();
    const int w = sheetWidth();
    const int h =
        column_->hasHeightForWidth() ? column_->totalHeightForWidth(w) : column_->totalSizeHint().height();
    setFixedSize(w, std::max(h, column_->totalMinimumSize().height()));
    fitting_ = false;
}

// Unlike fit(), this resizes once and leaves the dialog resizable. A dialog 300 wide whose
// contents need at least 340 becomes 340 wide, with its height worked out for 340. Without a
// layout it is left alone.
void fittedSheet(QDialog* dialog) {
    QLayout* l = dialog->layout();
    if (!l) return;
    l->activate();
    const int w = std::max(dialog->width(), l->totalMinimumSize().width());
    const int h = l->hasHeightForWidth() ? l->totalHeightForWidth(w) : l->totalSizeHint().height();
    dialog->resize(w, h);
}

} // namespace brisma
