/*
 * Builds the welcome sheet and decides whether the running copy of the program still has to show
 * it. The constructor lays out the badge, texts, feature rows and button from top to bottom;
 * pressing the button does no more than call the callback handed in, so closing the sheet is the
 * callback's task. Separately, the static methods turn the program file's dates into a text stamp
 * and compare it with the one in the defaults. They only read that stored stamp, so the sheet
 * stays due until the current stamp is written under the key.
 */
#include "Cadrion/shell/MacWelcomeView.h"

#include "Cadrion/kit/AppBadge.h"
#include "Cadrion/kit/MacButton.h"
#include "Cadrion/kit/MacSheet.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/model/LinuxWording.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

namespace brisma {

MacWelcomeView::MacWelcomeView(std::function<void()> onDone, QWidget* parent)
    : QDialog(parent), onDone_(std::move(onDone)) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Welcome to Brisma"));
    setObjectName(QStringLiteral("welcome"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 34, 40, 26);
    column->setSpacing(0);
    column->addWidget(new AppBadge(70), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    QLabel* title = plainLabel(QStringLiteral("Welcome to Brisma"), TextStyle::title1, QFont::Bold);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(6);
    QLabel* sentence = plainLabel(QStringLiteral("Turn iPhone screen recordings into videos worth sharing."),
                                  TextStyle::body);
    sentence->setAlignment(Qt::AlignCenter);
    sentence->setWordWrap(true);
    setTextTone(sentence, TextTone::secondary);
    column->addWidget(sentence);
    column->addSpacing(26);
    auto* list = new QVBoxLayout;
    list->setContentsMargins(8, 0, 8, 0);
    list->setSpacing(18);
    for (const Feature& feature : features())
        list->addWidget(featureRow(feature, 22, 34));
    column->addLayout(list);
    column->addSpacing(28);
    auto* button = new MacButton({QStringLiteral("Continue"), std::nullopt});
    button->setFixedWidth(180);
    macPrimaryButton(button, true);
    continue_ = button;
    // The handler neither hides nor closes the sheet itself. An empty callback is allowed and
    // makes the click do nothing, as calling an empty std::function would throw.
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (onDone_) onDone_();
    });
    column->addWidget(button, 0, Qt::AlignHCenter);
    setFixedWidth(500);
    // Comes last, once the rows are in the layout and the width is fixed, because wrapped labels
    // need a known width before their height can be worked out.
    fittedSheet(this);
}

// A close event starts out accepted, so a hidden sheet, or one whose "closing" property is true,
// closes normally. A visible one without the property stays open.
void MacWelcomeView::closeEvent(QCloseEvent* event) {
    // Only "Continue" closes the sheet.
    if (isVisible() && !property("closing").toBool()) event->ignore();
}

QList<Feature> MacWelcomeView::features() {
    return {
        {AppIcon::record, QStringLiteral("Record Your iPhone"),
         QStringLiteral(
             "Connect your iPhone with a cable and click Record. iOS shows a clean 9:41 status bar while "
             "it's recorded.")},
        {AppIcon::iphone, QStringLiteral("Real iPhone Frames"),
         QStringLiteral("Every recording sits in a real iPhone, on a photo, gradient or colour you pick.")},
        {AppIcon::zoom, QStringLiteral("Zoom, Trim and Speed"),
         QStringLiteral(
             "Zoom in on details and cut the ends. Right-click clips and zooms in the timeline for more.")},
        {AppIcon::share, QStringLiteral("Save in 4K"),
         LinuxWording::exportsDestination()},
    };
}

// Cuts the fraction off instead of rounding, so 1700000000.9 gives "1700000000" and -1.5 gives
// "-1".
QString MacWelcomeView::stampText(double seconds) {
    return QString::number(static_cast<qint64>(std::trunc(seconds)));
}

QString MacWelcomeView::installStamp(const std::optional<QDateTime>& added,
                                     const std::optional<QDateTime>& created) {
    // An added date that is present but invalid counts as missing, and the created date takes its
    // place. If that one is missing or invalid too, the fixed distant-past text is returned, so
    // the result is never empty.
    const std::optional<QDateTime> date = added && added->isValid() ? added : created;
    if (!date || !date->isValid()) return kDistantPast;
    return stampText(date->toMSecsSinceEpoch() / 1000.0);
}

QString MacWelcomeView::installStamp() {
    // The program file: when it was put in its folder (its birth on this file system), else when it was
    // last written.
    const QFileInfo program(QCoreApplication::applicationFilePath());
    std::optional<QDateTime> added;
    std::optional<QDateTime> created;
    if (program.exists()) {
        // Not every file system records a birth time. Leaving the optional empty then lets the
        // last-modified date decide.
        if (program.birthTime().isValid()) added = program.birthTime();
        if (program.lastModified().isValid()) created = program.lastModified();
    }
    return installStamp(added, created);
}

// Compares the stamps as text for equality, not for age: a copy with an older stamp than the
// stored one is due as well.
bool MacWelcomeView::isDue(const QString& currentStamp) {
    const std::optional<QString> stored = Defaults::standard().stringValue(kStampKey);
    return !stored || *stored != currentStamp;
}

bool MacWelcomeView::isDue() {
    return isDue(installStamp());
}

} // namespace brisma
