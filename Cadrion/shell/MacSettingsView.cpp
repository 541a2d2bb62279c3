/*
 * Lays out the settings dialog with a list of panes on the left and a single live pane on the
 * right. A click on a row calls setPane(), which builds the chosen pane afresh, puts it in the
 * scroll area and repaints the rows. The rows hold no selected state: they ask the dialog for its
 * current pane whenever they paint. So any change of pane or accent colour has to be followed by
 * an update of the rows.
 */
#include "Cadrion/shell/MacSettingsView.h"

#include "Cadrion/actions/MacActions.h"
#include "Cadrion/kit/AppBadge.h"
#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/AppVersion.h"
#include "Cadrion/kit/MacButton.h"
#include "Cadrion/kit/MacSettingsIcon.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/shell/AboutBrismaContent.h"
#include "Cadrion/shell/MacAppearancePane.h"
#include "Cadrion/shell/MacGeneralPane.h"
#include "Cadrion/sync/CloudSync.h"
#include "Cadrion/updates/MacUpdates.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brisma {

namespace {

// A pane of the list: its coloured icon and title on a capsule tinted with the accent when selected.
class PaneRow : public QAbstractButton {
public:
    // The view is still being constructed when its rows are made, so the constructor only stores
    // the reference; it is first read when painting.
    PaneRow(MacSettingsPane pane, const MacSettingsView& view) : pane_(pane), view_(view) {
        setAccessibleName(rawValue(pane));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedHeight(34);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = view_.pane() == pane_;
        // The half-pixel inset leaves the centre at 17 in a 34 px row, so the 22 px icon below
        // spans 6 to 28.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (selected) {
            QColor fill = AppSettings::shared().accentColor();
            fill.setAlphaF(0.14f);
            p.fillPath(capsule(r), fill);
        }
        MacSettingsIcon::paint(p, QRectF(8, r.center().y() - 11, 22, 22), brisma::icon(pane_),
                               iconColor(pane_));
        p.setFont(kitFont(TextStyle::callout, selected ? QFont::DemiBold : QFont::Normal));
        p.setPen(Palette::primary(Palette::isDark(this)));
        // The text starts at 38, which is the icon's 8 px inset, its 22 px width and an 8 px gap.
        // Taking 46 off the width leaves 8 px free on the right.
        p.drawText(QRectF(38, 0, width() - 46, height()), Qt::AlignLeft | Qt::AlignVCenter, rawValue(pane_));
    }

private:
    MacSettingsPane pane_;
    const MacSettingsView& view_;
};

// The list's column on the faint primary tint.
class Sidebar : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor fill = Palette::primary(Palette::isDark(this));
        fill.setAlphaF(0.03f);
        p.fillRect(rect(), fill);
        QColor line = Palette::separator(Palette::isDark(this));
        // The separator is drawn inside the column's own last pixel, so it takes no space in the
        // dialog's layout.
        p.fillRect(QRect(width() - 1, 0, 1, height()), line);
    }
};

} // namespace

MacSettingsView::MacSettingsView(MacSettingsPane start, MacActions& actions, QWidget* parent)
    : QDialog(parent) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Settings"));
    setObjectName(QStringLiteral("settings"));
    setAutoFillBackground(true);
    // The fixed width leaves 700 - 190 = 510 px beside the list, and 462 px for the pane after the
    // 24 px margins.
    setFixedSize(700, 540);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* sidebar = new Sidebar;
    sidebar->setFixedWidth(190);
    auto* list = new QVBoxLayout(sidebar);
    list->setContentsMargins(12, 24, 12, 12);
    list->setSpacing(4);
    for (MacSettingsPane pane : allMacSettingsPanes()) {
        auto* rowButton = new PaneRow(pane, *this);
        connect(rowButton, &QAbstractButton::clicked, this, [this, pane] { setPane(pane); });
        list->addWidget(rowButton);
        // Rows are kept in the order of allMacSettingsPanes(); paneButton() relies on matching
        // indexes.
        rows_.append(rowButton);
    }
    // The stretch takes the spare height, which holds the badge and version at the bottom.
    list->addStretch(1);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(10, 10, 10, 10);
    footer->setSpacing(8);
    footer->addWidget(new AppBadge(26));
    auto* footerText = new QVBoxLayout;
    footerText->setSpacing(0);
    footerText->addWidget(plainLabel(QStringLiteral("Brisma"), TextStyle::subheadline, QFont::DemiBold));
    QLabel* version = plainLabel(QStringLiteral("Version ") + appVersionText(), TextStyle::caption);
    setTextTone(version, TextTone::secondary);
    footerText->addWidget(version);
    footer->addLayout(footerText, 1);
    list->addLayout(footer);
    row->addWidget(sidebar);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    title_ = plainLabel(QString(), TextStyle::title3, QFont::Bold);
    column->addWidget(title_);
    column->addSpacing(12);
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    // The pane is fitted to the width of the scroll area and only scrolls vertically.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 12, 0, 0);
    bar->addStretch(1);
    auto* done = new MacButton({QStringLiteral("Done"), std::nullopt});
    macPrimaryButton(done, true);
    // Done only closes the dialog. The panes apply each choice as it is made, so there is nothing
    // left to save here.
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    bar->addWidget(done);
    done_ = done;
    column->addLayout(bar);
    row->addLayout(column, 1);

    // A pane asked for by the hub is used once; otherwise the sheet opens on `start`.
    const MacSettingsPane requested = actions.settingsPane();
    if (requested != MacSettingsPane::general) {
        // General doubles as "nothing requested", so resetting to it uses the request up. With
        // appearance requested and start at about, this dialog opens on appearance and a later one
        // on its own start.
        actions.setSettingsPane(MacSettingsPane::general);
        pane_ = requested;
    } else {
        pane_ = start;
    }
    setPane(pane_);
    // The selected row reads the accent while painting, and the Appearance pane can change it
    // while the dialog is open.
    connect(&AppSettings::shared(), &AppSettings::accentChanged, this, [this] {
        for (QAbstractButton* r : rows_)
            r->update();
    });
}

void MacSettingsView::setPane(MacSettingsPane pane) {
    // The check for content_ lets the constructor's first call through, when pane_ already equals
    // the argument but nothing has been built.
    if (content_ && pane == pane_) return;
    pane_ = pane;
    title_->setText(rawValue(pane));
    QWidget* content = nullptr;
    // Each pane needs a case here, since content is used right after the switch.
    switch (pane) {
    case MacSettingsPane::general:
        content = new MacGeneralPane(CloudSync::shared(), MacUpdates::shared());
        break;
    case MacSettingsPane::appearance:
        content = new MacAppearancePane(AppSettings::shared());
        break;
    case MacSettingsPane::about:
        content = new AboutBrismaContent;
        break;
    }
    content->setAutoFillBackground(false);
    // QScrollArea takes ownership and deletes the previous pane, so pointers obtained earlier from
    // paneContent() become invalid. State held only in a pane's widgets is lost on switching.
    scroll_->setWidget(content);
    content_ = content;
    for (QAbstractButton* r : rows_)
        r->update();
}

QAbstractButton* MacSettingsView::paneButton(MacSettingsPane pane) const {
    // A pane missing from the list gives index -1, for which QList::value() returns a null pointer
    // instead of failing.
    return rows_.value(allMacSettingsPanes().indexOf(pane));
}

QString MacSettingsView::paneTitle() const {
    return title_->text();
}

} // namespace brisma
