#pragma once

// The export sheet on screen: the header, the poster area, and per phase the pickers (options, failed),
// the progress (exporting) or the success badge with "Show in Finder" and "Share…" (done). Return presses
// "Save Video" or "Done", Escape "Cancel" or "Stop"; it cannot be closed while exporting. Holds no state
// of its own: everything comes from its ExportSheet.

#include "Cadrion/kit/MacSheet.h"

class QGraphicsOpacityEffect;
class QLabel;
class QMenu;
class QVariantAnimation;

namespace brisma {

struct CadrionProject;
class ExportPosterArea;
class ExportProgressRow;
class ExportSheet;
class Icon;
class MacButton;
class PillPicker;
class PlainButton;

class ExportSheetView : public MacSheet {
    Q_OBJECT
public:
    // The view does not own the controller; the entry point parents it to the view.
    explicit ExportSheetView(ExportSheet& sheet, QWidget* parent = nullptr);

    ExportSheet& sheet() const { return sheet_; }

    // Opens the folder holding the saved video in the desktop's file manager; false when none opened it.
    static bool showInFinder(const QString& savedPath);
    // Puts the saved video on the clipboard as a file, for pasting into a file manager, chat or mail.
    static void copyVideo(const QString& savedPath);

    // The parts, for tests and screenshots.
    ExportPosterArea* posterArea() const { return poster_; }
    ExportProgressRow* progressRow() const { return progress_; }
    PillPicker* resolutionPicker() const { return resolution_; }
    PillPicker* frameRatePicker() const { return frameRate_; }
    QWidget* optionsSection() const { return options_; }
    QLabel* failedLabel() const { return failedText_; }
    QLabel* noticeLabel() const { return notice_; }
    MacButton* cancelButton() const { return cancel_; }
    MacButton* saveButton() const { return save_; }
    MacButton* stopButton() const { return stop_; }
    MacButton* savingButton() const { return saving_; }
    MacButton* doneButton() const { return done_; }
    PlainButton* showInFinderButton() const { return finder_; }
    PlainButton* shareButton() const { return share_; }
    QMenu* shareMenu() const { return shareMenu_; }

    // Interactive dismissal: refused while exporting.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeOptions();
    void makeButtons();
    void refresh();
    void refreshPickers();
    void animatePhase();
    void openFolder();
    void copyToClipboard();

    ExportSheet& sheet_;
    bool appeared_ = false;
    int lastKind_ = -1;

    ExportPosterArea* poster_;
    ExportProgressRow* progress_;
    QWidget* options_;
    PillPicker* resolution_;
    PillPicker* frameRate_;
    QWidget* failed_;
    QLabel* failedText_;
    Icon* failedIcon_;
    QLabel* notice_;
    QWidget* section_;
    QGraphicsOpacityEffect* fade_;
    QVariantAnimation* fadeIn_;

    MacButton* cancel_;
    MacButton* save_;
    MacButton* stop_;
    MacButton* saving_;
    MacButton* done_;
    PlainButton* finder_;
    PlainButton* share_;
    QMenu* shareMenu_;
};

// Presents the export sheet for a copy of `project` over `parent` (window-modal) and returns it; the
// sheet deletes itself once closed. What the editor's export command calls.
ExportSheetView* presentExportSheet(const CadrionProject& project, QWidget* parent);

} // namespace brisma
