#pragma once

namespace brisma {

class ProjectStore;

// Hands the rendering engine to the store at start-up: thumbnails are drawn by the engine's frame
// assembly, and the engine reads project media from this store's projects folder.
void installEngineThumbnails(ProjectStore& store);

} // namespace brisma
