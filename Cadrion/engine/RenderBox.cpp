/*
 * Passes values between threads by copying or moving whole fields under one lock, so a reader
 * keeps its own copy.
 */
#include "Cadrion/engine/RenderBox.h"

namespace brisma {

RenderBox::Snapshot RenderBox::snapshot() const {
    // One lock covers both copies, so project and move belong to the same instant.
    std::lock_guard guard(lock);
    return {value, move};
}

void RenderBox::setProject(CadrionProject project) {
    std::lock_guard guard(lock);
    value = std::move(project);
}

void RenderBox::setMove(std::optional<PreviewMove> newMove) {
    std::lock_guard guard(lock);
    move = std::move(newMove);
}

void RenderBox::setSource(SourcePictures pictures) {
    std::lock_guard guard(lock);
    source = std::move(pictures);
}

std::optional<SourcePictures> RenderBox::lastSource() const {
    std::lock_guard guard(lock);
    return source;
}

} // namespace brisma
