/*
 * Builds the recordings column from top to bottom and turns what happens in it into signals. The
 * record button and the import menu's items fire theirs directly, while a row's menu is built anew
 * for each request and its actions carry that row's id. Rename and delete requests from the
 * keyboard come out through the same signals as the menu's, so a listener connects to each once.
 * The list's open request is not passed on here and is reached through list().
 */
#include "Cadrion/shell/RecordingsSidebar.h"

#include "Cadrion/kit/AppIcon.h"
#include "Cadrion/kit/CapsuleButton.h"
#include "Cadrion/kit/MacButton.h"
#include "Cadrion/kit/MacPanel.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/SearchField.h"
#include "Cadrion/kit/ToolbarButton.h"
#include "Cadrion/kit/Typography.h"
#include "Cadrion/shell/MenuIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace brisma {

RecordingsSidebar::RecordingsSidebar(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 14, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 0, 10, 0);
    header->setSpacing(4);
    QLabel* title = plainLabel(QStringLiteral("Recordings"), TextStyle::title3, QFont::Bold);
    // The stretch of 1 gives the title all the spare width, which keeps the toggle at the trailing
    // edge.
    header->addWidget(title, 1, Qt::AlignVCenter);
    toggle_ = new ToolbarButton(AppIcon::sidebar, QStringLiteral("Sidebar"));
    toggle_->setToolTip(QStringLiteral("Hide Sidebar"));
    header->addWidget(toggle_, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addSpacing(12);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(14, 0, 14, 0);
    actions->setSpacing(8);
    record_ = new CapsuleButton(QStringLiteral("Record iPhone"), AppIcon::recordDot, CapsuleButton::accent());
    setKitFont(record_, TextStyle::body, QFont::DemiBold);
    record_->setMetrics(30, 14, 12);
    record_->setToolTip(QStringLiteral("Record an iPhone connected with a cable"));
    record_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    actions->addWidget(record_, 1);
    import_ = new MacButton({QStringLiteral("Import"), AppIcon::importVideo});
    import_->setToolTip(QStringLiteral("Import a video"));
    actions->addWidget(import_);
    column->addLayout(actions);

    importMenu_ = new QMenu(this);
    connect(addIconAction(importMenu_, AppIcon::photoLibrary, QStringLiteral("From Photos…")),
            &QAction::triggered, this, &RecordingsSidebar::importFromPhotosRequested);
    connect(addIconAction(importMenu_, AppIcon::importVideo, QStringLiteral("From Files…")),
            &QAction::triggered, this, &RecordingsSidebar::importFromFilesRequested);
    // The position is worked out at each click, since the window may have moved: the menu opens 4
    // pixels below the button's lower left corner.
    connect(import_, &QAbstractButton::clicked, this,
            [this] { importMenu_->popup(import_->mapToGlobal(QPoint(0, import_->height() + 4))); });
    connect(record_, &QAbstractButton::clicked, this, &RecordingsSidebar::recordRequested);

    auto* searchBox = new QHBoxLayout;
    searchBox->setContentsMargins(10, 10, 10, 10);
    search_ = new SearchField;
    searchBox->addWidget(search_);
    column->addSpacing(4);
    column->addLayout(searchBox);

    list_ = new RecordingList;
    scroll_ = new QScrollArea;
    scroll_->setWidget(list_);
    // The list takes the viewport's width and reports the height its rows need for it, so only
    // vertical scrolling is required.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel shows through.
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget(), which turns the list's background filling on.
    list_->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);

    connect(list_, &RecordingList::rowRenameRequested, this, &RecordingsSidebar::renameRequested);
    connect(list_, &RecordingList::rowDeleteRequested, this, &RecordingsSidebar::deleteRequested);
    // A selection moved from the keyboard stays in sight.
    connect(list_, &RecordingList::rowClicked, this, [this](const QUuid& id) {
        // The rectangle is empty when the id is not listed, and then nothing scrolls. Otherwise
        // the margin around the row's centre is half its height plus 4: a row 44 high gets 26,
        // which shows the whole row with about 4 pixels to spare. A row already that far inside
        // the view does not move.
        const QRect r = list_->rowRect(id);
        if (!r.isEmpty()) scroll_->ensureVisible(r.center().x(), r.center().y(), 0, r.height() / 2 + 4);
    });
    connect(list_, &RecordingList::rowMenuRequested, this, [this](const QUuid& id, const QPoint& pos) {
        QMenu* menu = makeRowMenu(id, this);
        // popup() returns while the menu is still open, so the menu deletes itself on closing;
        // otherwise each right click would leave one more child on the sidebar.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(pos);
    });
}

QAbstractButton* RecordingsSidebar::recordButton() const {
    return record_;
}

QAbstractButton* RecordingsSidebar::importButton() const {
    return import_;
}

// The menu belongs to the given parent, and deleting it sooner is up to the caller. The actions
// copy the id, because they run after this call has returned and the reference may no longer be
// valid.
QMenu* RecordingsSidebar::makeRowMenu(const QUuid& id, QWidget* parent) {
    auto* menu = new QMenu(parent);
    connect(addIconAction(menu, AppIcon::rename, QStringLiteral("Rename")), &QAction::triggered, this,
            [this, id] { emit renameRequested(id); });
    connect(addIconAction(menu, AppIcon::duplicate, QStringLiteral("Duplicate")), &QAction::triggered, this,
            [this, id] { emit duplicateRequested(id); });
    menu->addSeparator();
    connect(addIconAction(menu, AppIcon::delete_, QStringLiteral("Delete")), &QAction::triggered, this,
            [this, id] { emit deleteRequested(id); });
    return menu;
}

} // namespace brisma
