#pragma once

// The project a composition draws, shared between the GUI thread (which replaces the project and the
// preview move) and the frame threads (which read them and note the source pictures they drew last).

#include "Cadrion/engine/PreviewMove.h"
#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/picture/Picture.h"

#include <memory>
#include <mutex>
#include <optional>

namespace brisma {

// The source pictures of the frame whose recipe was built last, and its time in seconds.
struct SourcePictures {
    Picture main;
    std::optional<Picture> cover;
    double time = 0;
};

class RenderBox {
public:
    explicit RenderBox(CadrionProject project) : value(std::move(project)) {}
    RenderBox(const RenderBox&) = delete;
    RenderBox& operator=(const RenderBox&) = delete;

    // Guards the three fields below. Hold it only to copy a field out or replace it; never while calling
    // the Composer or holding a compositor's lock.
    mutable std::mutex lock;
    CadrionProject value;
    std::optional<PreviewMove> move;
    std::optional<SourcePictures> source;

    // The same reads and writes with the locking done.
    struct Snapshot {
        CadrionProject project;
        std::optional<PreviewMove> move;
    };
    Snapshot snapshot() const;
    void setProject(CadrionProject project);
    void setMove(std::optional<PreviewMove> move);
    void setSource(SourcePictures pictures);
    std::optional<SourcePictures> lastSource() const;
};
using RenderBoxPtr = std::shared_ptr<RenderBox>;

} // namespace brisma
