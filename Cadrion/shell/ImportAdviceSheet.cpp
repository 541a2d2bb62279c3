/*
 * Shows the advice and carries the user's choice past the sheet's closing. Both accepting buttons
 * go through finish, which takes the waiting import out of the MacActions hub, closes the sheet
 * and acts on the choice from a timer. Cancelling drops the waiting import instead, and the
 * dialog's own reject is routed to the same path.
 */
#include "Cadrion/shell/ImportAdviceSheet.h"

#include "Cadrion/actions/MacActions.h"
#include "Cadrion/kit/MacButton.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/recorder/IPhoneRecorder.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace brisma {

namespace {

// The reasons on a faint rounded fill.
class ReasonList : public QWidget {
public:
    ReasonList() {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(18);
        // A row puts its icon in a 30-wide column and leaves 14 before the text, so with the 20
        // margin the text starts 64 in from the list's left edge.
        for (const Feature& reason : ImportAdviceSheet::reasons())
            column->addWidget(featureRow(reason, 20, 30));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = Palette::primary(Palette::isDark(this));
        fill.setAlphaF(0.045f);
        p.fillPath(continuousRoundedRect(QRectF(rect()), 14), fill);
    }
};

} // namespace

ImportAdviceSheet::ImportAdviceSheet(MacActions& actions, QWidget* parent)
    : MacSheet(
          QStringLiteral("Record Your iPhone Instead?"),
          QStringLiteral("You can import a screen recording, but one made with Record iPhone looks better."),
          580, parent),
      actions_(actions) {
    setObjectName(QStringLiteral("importAdvice"));
    setContent(new ReasonList);
    auto* importAnyway = new MacButton({QStringLiteral("Import Anyway"), std::nullopt});
    connect(importAnyway, &QAbstractButton::clicked, this, [this] { finish(false); });
    addLeading(importAnyway);
    auto* cancel = new MacButton({QStringLiteral("Cancel"), std::nullopt});
    connect(cancel, &QAbstractButton::clicked, this, &ImportAdviceSheet::cancel);
    addButton(cancel);
    auto* record = new MacButton({QStringLiteral("Record iPhone"), AppIcon::recordDot});
    macPrimaryButton(record, true);
    connect(record, &QAbstractButton::clicked, this, [this] { finish(true); });
    addButton(record);
    importAnyway_ = importAnyway;
    cancel_ = cancel;
    record_ = record;
}

QList<Feature> ImportAdviceSheet::reasons() {
    return {
        {AppIcon::sparkles, QStringLiteral("A clean 9:41 status bar"),
         QStringLiteral(
             "Over the cable, iOS draws a perfect status bar itself. A screen recording made on the iPhone "
             "has the red recording pill around the Dynamic Island, which can only be patched over.")},
        {AppIcon::record, QStringLiteral("Sharper and smoother"),
         QStringLiteral("Captured straight from your iPhone's screen, at up to 60 fps.")},
        {AppIcon::iphone, QStringLiteral("Just a cable"),
         QStringLiteral("Plug in your iPhone, unlock it and click Record.")},
    };
}

void ImportAdviceSheet::finish(bool recordInstead) {
    Defaults::standard().set(MacActions::kAdviceSeenKey, true);
    // Copied before the hub's value is cleared, because the delayed step still needs it once the
    // hub has none.
    const std::optional<MacActions::ImportSource> pending = actions_.pendingImport();
    actions_.setPendingImport(std::nullopt);
    accept();
    // Not tied to the sheet: it runs after the sheet has gone.
    MacActions* actions = &actions_;
    // The hub is the context object, so the step is dropped if the hub is destroyed during the
    // wait. Everything is captured by value and nothing reads the sheet. When recording is chosen,
    // the copied import is simply discarded.
    QTimer::singleShot(kHandOverMs, actions, [actions, recordInstead, pending] {
        if (recordInstead)
            IPhoneRecorder::shared().setPresented(true);
        else if (pending)
            actions->performImport(*pending);
    });
}

void ImportAdviceSheet::cancel() {
    actions_.setPendingImport(std::nullopt);
    // Names the base class on purpose: the reject() override below calls cancel(), so an
    // unqualified call here would recurse without end.
    MacSheet::reject();
}

// Escape reaches a dialog through this virtual, so it clears the waiting import just as the button
// does.
void ImportAdviceSheet::reject() {
    cancel();
}

} // namespace brisma
