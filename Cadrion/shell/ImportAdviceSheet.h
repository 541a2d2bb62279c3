#pragma once

#include "Cadrion/kit/MacSheet.h"
#include "Cadrion/shell/FeatureRow.h"

class QAbstractButton;

namespace brisma {

class MacActions;

// "Record Your iPhone Instead?": shown the first times an import is asked for. "Import Anyway" and
// "Record iPhone" close it and, 0.45 seconds later, open the waiting import or the recording sheet;
// both mark the advice as seen. "Cancel" (or Escape) only closes it.
class ImportAdviceSheet : public MacSheet {
    Q_OBJECT
public:
    explicit ImportAdviceSheet(MacActions& actions, QWidget* parent = nullptr);

    static QList<Feature> reasons();
    void finish(bool recordInstead);
    void cancel();

    QAbstractButton* importAnywayButton() const { return importAnyway_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    QAbstractButton* recordButton() const { return record_; }

    // The wait before the next presentation, so this sheet has gone first.
    static constexpr int kHandOverMs = 450;

protected:
    void reject() override;

private:
    MacActions& actions_;
    QAbstractButton* importAnyway_;
    QAbstractButton* cancel_;
    QAbstractButton* record_;
};

} // namespace brisma
