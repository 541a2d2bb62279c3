#pragma once

// What the clip timeline's menu asks of the editor: split, duplicate, delete and speed of a clip by index.

#include <QtGlobal>
#include <functional>

namespace brisma {

// The edge of a clip a trim drag moves.
enum class ClipEdge { start, end };

struct ClipCommands {
    std::function<bool(qsizetype index)> canSplit;
    std::function<void(qsizetype index)> split;
    std::function<void(qsizetype index)> duplicate;
    bool canDelete = false;
    std::function<void(qsizetype index)> deleteClip;
    std::function<void(qsizetype index, double speed)> speed;
};

} // namespace brisma
