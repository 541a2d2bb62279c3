#pragma once

// The editor screen of one recording: the toolbar over the preview column and the inspector column, side
// by side in a splitter that keeps the inspector between its minimum and maximum widths. It owns the
// preview player and the editor model; the model holds all editor state, the widgets only read it and
// call its methods. Going away hands the project over through `onDone` (the model's last hand-over).
// GUI thread only.

#include "Cadrion/model/CadrionProject.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

class QSplitter;

namespace brisma {

class EditorInspector;
class EditorModel;
class EditorToolbar;
class ExportSheetView;
class PreviewColumn;
class PreviewPlayer;

class EditorView : public QWidget {
    Q_OBJECT
public:
    using HandOver = std::function<void(const CadrionProject&)>;

    EditorView(const CadrionProject& project, const QString& folder, HandOver onDone, QWidget* parent = nullptr);
    ~EditorView() override;

    EditorModel* model() const { return model_; }
    PreviewPlayer* player() const { return player_; }
    EditorToolbar* toolbar() const { return toolbar_; }
    PreviewColumn* previewColumn() const { return preview_; }
    EditorInspector* inspector() const { return inspector_; }
    // The inspector's pane in the splitter (its width is the column's).
    QWidget* inspectorPane() const { return inspectorPane_; }
    QSplitter* splitter() const { return splitter_; }
    ExportSheetView* exportSheet() const;

private:
    void syncInspector();
    void syncExport();

    PreviewPlayer* player_;
    EditorModel* model_;
    EditorToolbar* toolbar_;
    PreviewColumn* preview_;
    EditorInspector* inspector_;
    QWidget* inspectorPane_;
    QSplitter* splitter_;
    QPointer<ExportSheetView> sheet_;
};

// The detail column's editor factory.
QWidget* makeEditorView(const CadrionProject& project, const QString& folder, const QImage& thumbnail,
                        EditorView::HandOver onDone, QWidget* parent);

} // namespace brisma
