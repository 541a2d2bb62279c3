#pragma once

namespace brisma {

// Which edge of a clip a trim moves: where it begins or where it ends in its source movie.
enum class ClipEdge { start, end };

} // namespace brisma
