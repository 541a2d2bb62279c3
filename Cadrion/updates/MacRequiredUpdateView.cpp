/*
 * Shows the state of the updater as a centred, scrollable column, and passes button clicks back to
 * it. Information flows one way: a signal from the updater or its policy store leads to a fresh
 * UpdateScreenState, from which all changing widgets are set. Clicks change no widget directly;
 * their effect shows when the updater signals a change. Column width and background are handled
 * apart from this, in response to viewport resizes and palette changes.
 */
#include "Cadrion/updates/MacRequiredUpdateView.h"

#include "Cadrion/kit/ActivitySpinner.h"
#include "Cadrion/kit/AppBadge.h"
#include "Cadrion/kit/MacButton.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/WebLink.h"
#include "Cadrion/updates/MacUpdatePolicyStore.h"
#include "Cadrion/updates/MacUpdates.h"
#include "Cadrion/updates/UpdateProgressView.h"

#include <QDesktopServices>
#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace brisma {
namespace {

constexpr int kInset = 48;
constexpr int kSpacing = 20;
constexpr int kColumn = 460;
constexpr int kMinimumHeight = 600;
constexpr double kPrimaryLabel = 220;

// The label starts empty, as refresh() supplies its text. The vertical Minimum policy makes the
// height hint a lower bound, so the layout doesn't squeeze wrapped lines.
QLabel* wrappedLabel(TextStyle style, QFont::Weight weight, TextTone tone) {
    QLabel* label = plainLabel(QString(), style, weight);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setTextTone(label, tone);
    return label;
}

} // namespace

// The widgets must exist before refresh() can run, so build() comes first. The closing refresh()
// is needed because the signals report only later changes. The updater is held by reference and
// has to outlive this view.
MacRequiredUpdateView::MacRequiredUpdateView(MacUpdates& updates, QWidget* parent)
    : QWidget(parent), updates_(updates), openURL_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    build();
    // One list holds these signals, so they must share the same signature.
    for (auto signal : {&MacUpdates::stageChanged, &MacUpdates::progressChanged, &MacUpdates::errorChanged})
        connect(&updates_, signal, this, &MacRequiredUpdateView::refresh);
    connect(&updates_, &MacUpdates::showingManualCheckChanged, this, &MacRequiredUpdateView::refresh);
    connect(&updates_.policyStore(), &MacUpdatePolicyStore::policyChanged, this, &MacRequiredUpdateView::refresh);
    refresh();
}

// Widgets are stacked in the order they are added. Those that refresh() hides take up no room in
// the layout, so the rest close up without gaps.
void MacRequiredUpdateView::build() {
    column_ = new QWidget;
    auto* stack = new QVBoxLayout(column_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kSpacing);

    stack->addWidget(new AppBadge(88), 0, Qt::AlignHCenter);
    headline_ = wrappedLabel(TextStyle::largeTitle, QFont::Bold, TextTone::primary);
    stack->addWidget(headline_);
    text_ = wrappedLabel(TextStyle::body, QFont::Normal, TextTone::secondary);
    stack->addWidget(text_);
    progress_ = new UpdateProgressView;
    stack->addWidget(progress_);
    spinner_ = new ActivitySpinner(28, nullptr, ActivitySpinner::Trail::steep);
    stack->addWidget(spinner_, 0, Qt::AlignHCenter);
    error_ = wrappedLabel(TextStyle::body, QFont::Normal, TextTone::secondary);
    error_->setAccessibleDescription(QStringLiteral("Updates as the updater reports"));
    stack->addWidget(error_);

    primary_ = new MacButton({QStringLiteral("Update Brisma"), std::nullopt});
    setKitFont(primary_, TextStyle::body, QFont::DemiBold);
    primary_->setControlSize(MacButton::ControlSize::extraLarge);
    primary_->setLabelWidth(kPrimaryLabel);
    macPrimaryButton(primary_, true);
    // The state is read at the moment of the click, so one connection serves both meanings of the
    // button as its title changes.
    connect(primary_, &QAbstractButton::clicked, this, [this] {
        if (state_.primaryReopens) updates_.reopen();
        else updates_.checkForUpdates();
    });
    stack->addWidget(primary_, 0, Qt::AlignHCenter);

    whatsNew_ = new MacButton({QStringLiteral("See What's New"), std::nullopt});
    whatsNew_->setControlSize(MacButton::ControlSize::large);
    // Looks up openURL_ on each click, so a function given to setOpenURL() after construction
    // takes effect.
    connect(whatsNew_, &QAbstractButton::clicked, this, [this] { openURL_(WebLink::releaseNotes()); });
    stack->addWidget(whatsNew_, 0, Qt::AlignHCenter);
    back_ = new MacButton({QStringLiteral("Back to Brisma"), std::nullopt});
    connect(back_, &QAbstractButton::clicked, this, [this] { updates_.backToBrisma(); });
    stack->addWidget(back_, 0, Qt::AlignHCenter);

    // The inset block fills the width and at least 600 points of height; the column sits in its middle.
    auto* block = new QWidget;
    block->setMinimumHeight(kMinimumHeight);
    auto* blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(kInset, kInset, kInset, kInset);
    // The equal stretches above and below share the spare height, which keeps the column in the
    // middle.
    blockLayout->addStretch(1);
    blockLayout->addWidget(column_, 0, Qt::AlignHCenter);
    blockLayout->addStretch(1);

    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    // Lets the block grow with the viewport, without which the stretches would have no spare
    // height to share. A viewport lower than the block's minimum scrolls vertically instead.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(block);
    // Installed while building, so that the first resize already gives the column its width.
    scroll_->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    setAutoFillBackground(true);
    // Needs scroll_ and its content widget, so it has to follow their creation.
    paintBackground();
}

// Everything is set from one snapshot on each call, so it doesn't matter which signal came or in
// what order. The bar and the spinner depend on different values of the same field and thus never
// show together; an absent error both hides and empties its label.
void MacRequiredUpdateView::refresh() {
    state_ = UpdateScreenState::of(updates_);
    headline_->setText(state_.headline);
    text_->setText(state_.text);
    progress_->setVisible(state_.progressKind == UpdateScreenState::ProgressKind::bar);
    progress_->setProgress(state_.progress, state_.percent);
    spinner_->setVisible(state_.progressKind == UpdateScreenState::ProgressKind::indeterminate);
    error_->setVisible(state_.error.has_value());
    error_->setText(state_.error.value_or(QString()));
    primary_->setLabel({state_.primaryTitle, std::nullopt});
    primary_->setEnabled(state_.primaryEnabled);
    whatsNew_->setVisible(state_.showsSeeWhatsNew);
    back_->setVisible(state_.showsBackToBrisma);
}

// The viewport has a palette of its own, so the colour is set there as well as on the view.
void MacRequiredUpdateView::paintBackground() {
    const QColor background = Palette::background(Palette::isDarkAround(this));
    QPalette p = palette();
    p.setColor(QPalette::Window, background);
    setPalette(p);
    scroll_->viewport()->setAutoFillBackground(true);
    QPalette v = scroll_->viewport()->palette();
    v.setColor(QPalette::Window, background);
    scroll_->viewport()->setPalette(v);
    // QScrollArea::setWidget() turns this on for its content; off again, the block lets the
    // viewport's colour show through.
    scroll_->widget()->setAutoFillBackground(false);
}

// With insets of 48 on both sides, a viewport 800 wide gives 704, capped at 460; one of 400 gives
// 304; one of 80 gives −16, raised to 0. The full width is reached from 556 on.
bool MacRequiredUpdateView::eventFilter(QObject* watched, QEvent* event) {
    // The column is as wide as the visible inset block allows, up to 460 points, so its texts wrap there.
    // Sized from the viewport: the block itself cannot shrink below what the column asked for before.
    if (event->type() == QEvent::Resize && watched == scroll_->viewport())
        column_->setFixedWidth(std::clamp(scroll_->viewport()->width() - 2 * kInset, 0, kColumn));
    // The base class doesn't consume the event, so the viewport and the scroll area still handle
    // the resize.
    return QWidget::eventFilter(watched, event);
}

void MacRequiredUpdateView::changeEvent(QEvent* event) {
    // A scheme switch reaches here as a palette change from the application.
    if (event->type() == QEvent::PaletteChange) {
        const QColor wanted = Palette::background(Palette::isDarkAround(this));
        // paintBackground() sets the palette and so causes another palette change that arrives
        // here. The comparison finds the colour already in place and ends the round.
        if (palette().color(QPalette::Window) != wanted) paintBackground();
    }
    QWidget::changeEvent(event);
}

} // namespace brisma
