#pragma once

#include "Cadrion/model/CadrionProject.h"

#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;

namespace brisma {

class ToolbarButton;

// The trailing column: the editor of the selected recording, or the empty view that invites the user to
// record or import. The editor is made by the registered factory; it hands its whole project back
// through `onDone` after its changes and once more when it goes away (its destructor).
class DetailColumn : public QWidget {
    Q_OBJECT
public:
    using HandOver = std::function<void(const CadrionProject&)>;
    using EditorFactory = std::function<QWidget*(const CadrionProject& project, const QString& folder,
                                                 const QImage& thumbnail, HandOver onDone, QWidget* parent)>;

    explicit DetailColumn(QWidget* parent = nullptr);
    ~DetailColumn() override;

    // The editor screen registers itself here at start-up; until then the column shows the recording on the
    // preview stage (ProjectPreview).
    static void setEditorFactory(EditorFactory factory);

    // Shows the editor for the project; the same project keeps its editor, another one makes a new one
    // (the old one is destroyed first, so its hand-over comes before anything else happens).
    void showEditor(const CadrionProject& project, const QString& folder, const QImage& thumbnail,
                    HandOver onDone);
    // Shows the empty view; texts for whether there are any recordings at all.
    void showEmpty(bool hasRecordings);
    // Destroys the editor at once (it hands its project over).
    void closeEditor();

    QWidget* editor() const { return editor_; }
    std::optional<QUuid> editorProject() const { return editorProject_; }
    QString emptyTitle() const;
    QString emptyDetail() const;
    QWidget* emptyView() const { return empty_; }

signals:
    void recordRequested();
    void importFromPhotosRequested();
    void importFromFilesRequested();

private:
    QWidget* makeEmptyView();

    QStackedLayout* stack_;
    QWidget* empty_;
    QLabel* emptyTitle_;
    QLabel* emptyDetail_;
    ToolbarButton* toggle_;
    QWidget* editor_ = nullptr;
    std::optional<QUuid> editorProject_;
};

} // namespace brisma
