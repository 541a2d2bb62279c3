#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace brisma {

// The editor's tool panels, in the inspector's order; raw values are the case names. Shared by the
// editor and the automation driver, which can select one.
enum class EditorTool { device, background, layout, zoom, clips };

inline QString rawValue(EditorTool tool) {
    switch (tool) {
    case EditorTool::device:
        return QStringLiteral("device");
    case EditorTool::background:
        return QStringLiteral("background");
    case EditorTool::layout:
        return QStringLiteral("layout");
    case EditorTool::zoom:
        return QStringLiteral("zoom");
    case EditorTool::clips:
        return QStringLiteral("clips");
    }
    return {};
}

inline QList<EditorTool> allEditorTools() {
    return {EditorTool::device, EditorTool::background, EditorTool::layout, EditorTool::zoom,
            EditorTool::clips};
}

inline std::optional<EditorTool> editorToolFromRaw(const QString& raw) {
    for (EditorTool t : allEditorTools())
        if (rawValue(t) == raw) return t;
    return std::nullopt;
}

} // namespace brisma
