/*
 * Builds the settings page for sync, updates and help links, and keeps its sync row in step with
 * the sync controller. Control runs in a loop: the switch writes to the controller, the
 * controller's signals call refresh(), and refresh() reads everything back from the controller.
 * The pane therefore stores no sync state of its own. The update button and the links only pass
 * requests on.
 */
#include "Cadrion/shell/MacGeneralPane.h"

#include "Cadrion/kit/AppVersion.h"
#include "Cadrion/kit/MacButton.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/SettingsCard.h"
#include "Cadrion/kit/SettingsRow.h"
#include "Cadrion/kit/ToggleSwitch.h"
#include "Cadrion/kit/WebLink.h"
#include "Cadrion/model/LinuxWording.h"
#include "Cadrion/shell/UrlOpener.h"
#include "Cadrion/sync/CloudSync.h"
#include "Cadrion/updates/MacUpdates.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace brisma {

namespace {

QColor systemBlue() {
    return QColor(0x0A, 0x84, 0xFF);
}
QColor systemGreen() {
    return QColor(0x30, 0xD1, 0x58);
}
QColor systemPurple() {
    return QColor(0xBF, 0x5A, 0xF2);
}
// Equal parts of 0.45 give about 115 of 255 in each channel.
QColor grey45() {
    return QColor::fromRgbF(0.45f, 0.45f, 0.45f);
}

// Returns the column under the heading for the caller to fill. pane->addLayout() makes the pane
// the owner of the column, so callers must not delete it.
QVBoxLayout* section(QVBoxLayout* pane, const QString& heading) {
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(settingsHeading(heading));
    pane->addLayout(column);
    return column;
}

// The margins belong to a wrapper widget, so the line starts 36 px in while the card can treat the
// divider as an ordinary row. With 8 px above and below, it is 17 px high.
QWidget* divider() {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(36, 8, 0, 8);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 60);"));
    layout->addWidget(line);
    return holder;
}

} // namespace

// The switch is checked before the status, so a leftover status such as a failure is not shown
// once sync is disabled. A failure shows its own message unchanged.
QString MacGeneralPane::statusText(const CloudSync& sync) {
    if (!sync.isEnabled()) return LinuxWording::syncTurnedOff();
    const CloudSyncStatus& status = sync.status();
    switch (status.kind) {
    case CloudSyncStatus::Kind::off:
        return QStringLiteral("Off");
    case CloudSyncStatus::Kind::noAccount:
        return sync.noAccountSentence();
    case CloudSyncStatus::Kind::syncing:
        return QStringLiteral("Syncing…");
    case CloudSyncStatus::Kind::upToDate:
        return QStringLiteral("Up to date");
    case CloudSyncStatus::Kind::failed:
        return status.message;
    }
    return {};
}

MacGeneralPane::MacGeneralPane(CloudSync& sync, MacUpdates& updates, QWidget* parent)
    : QWidget(parent), sync_(sync), updates_(updates) {
    auto* pane = new QVBoxLayout(this);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(16);

    QVBoxLayout* syncSection = section(pane, QStringLiteral("Sync"));
    auto* syncCard = new SettingsCard(true);
    switch_ = new ToggleSwitch(LinuxWording::syncRowTitle());
    auto* row = new SettingsRow(AppIcon::cloud, systemBlue(), LinuxWording::syncRowTitle(), statusText(sync),
                                switch_);
    syncRow_ = row;
    syncCard->addWidget(row);
    syncSection->addWidget(syncCard);
    QLabel* note =
        plainLabel(LinuxWording::syncRowNote(), TextStyle::subheadline);
    note->setWordWrap(true);
    note->setContentsMargins(4, 0, 4, 0);
    setTextTone(note, TextTone::secondary);
    syncSection->addWidget(note);
    // refresh() blocks this signal while it sets the switch, so only changes made outside
    // refresh() reach the controller.
    connect(switch_, &QAbstractButton::toggled, this, [this](bool on) { sync_.setEnabled(on); });
    connect(&sync_, &CloudSync::isEnabledChanged, this, &MacGeneralPane::refresh);
    connect(&sync_, &CloudSync::statusChanged, this, &MacGeneralPane::refresh);

    QVBoxLayout* updatesSection = section(pane, QStringLiteral("Updates"));
    auto* updatesCard = new SettingsCard(true);
    auto* check = new MacButton({QStringLiteral("Check for Updates…"), std::nullopt});
    check_ = check;
    updatesCard->addWidget(new SettingsRow(AppIcon::restore, systemGreen(),
                                           QStringLiteral("Brisma ") + appVersionText(),
                                           QStringLiteral("Updates install from inside Brisma."), check));
    updatesSection->addWidget(updatesCard);
    connect(check, &QAbstractButton::clicked, this, [this] {
        // The flag is raised before the check starts, so whatever the check sets off already finds
        // it set.
        updates_.setShowingManualCheck(true);
        updates_.checkForUpdates();
    });

    QVBoxLayout* helpSection = section(pane, QStringLiteral("Help"));
    auto* helpCard = new SettingsCard(false);
    auto link = [this](AppIcon icon, const QColor& color, const QString& title, const QUrl& url) {
        auto* row = new SettingsLinkRow(icon, color, title, url);
        // The row passes itself along as the widget the link is opened from.
        row->setOpener([row](const QUrl& u) { UrlOpener::open(u, row); });
        links_.append(row);
        return row;
    };
    helpCard->addWidget(
        link(AppIcon::help, systemPurple(), QStringLiteral("Help & Support"), WebLink::support()));
    helpCard->addWidget(divider());
    helpCard->addWidget(link(AppIcon::lock, grey45(), QStringLiteral("Privacy Policy"), WebLink::privacy()));
    helpCard->addWidget(divider());
    helpCard->addWidget(link(AppIcon::info, grey45(), QStringLiteral("Terms of Use"), WebLink::terms()));
    helpSection->addWidget(helpCard);
    pane->addStretch(1);
    refresh();
}

// The cast is unchecked. It holds because the constructor stores a SettingsRow in syncRow_ and
// nothing replaces it, so keep that type if the row changes.
QLabel* MacGeneralPane::statusLabel() const {
    return static_cast<SettingsRow*>(syncRow_)->detailLabel();
}

void MacGeneralPane::refresh() {
    // Without the blocker, setChecked() would emit toggled and send the controller's own state
    // back to it as a new request.
    const QSignalBlocker block(switch_);
    switch_->setChecked(sync_.isEnabled());
    statusLabel()->setText(statusText(sync_));
}

} // namespace brisma
