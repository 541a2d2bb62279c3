#pragma once

#include "Cadrion/shell/FeatureRow.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <functional>
#include <optional>

class QAbstractButton;

namespace brisma {

// The welcome sheet: the badge, "Welcome to Brisma", one sentence, four feature rows and "Continue", the
// only way out (Escape and closing the window do nothing).
class MacWelcomeView : public QDialog {
    Q_OBJECT
public:
    MacWelcomeView(std::function<void()> onDone, QWidget* parent = nullptr);

    static QList<Feature> features();
    QAbstractButton* continueButton() const { return continue_; }

    // The stamp of the installed copy: when the program was put in its folder (else when it was made),
    // as whole seconds since 1970; "-62135769600" when neither is known.
    static QString installStamp();
    static QString installStamp(const std::optional<QDateTime>& added,
                                const std::optional<QDateTime>& created);
    // Whole seconds, truncated toward zero.
    static QString stampText(double secondsSince1970);
    // Due when no stamp is stored under "macWelcomedInstall" or the stored one is another copy's.
    static bool isDue();
    static bool isDue(const QString& currentStamp);

    static inline const QString kStampKey = QStringLiteral("macWelcomedInstall");
    static inline const QString kSkipKey = QStringLiteral("BrismaSkipWelcome");
    static inline const QString kDistantPast = QStringLiteral("-62135769600");

protected:
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> onDone_;
    QAbstractButton* continue_;
};

} // namespace brisma
