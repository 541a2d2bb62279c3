#pragma once

// The C allocator's part in what playback keeps. Decoded and composed pictures are megabytes each and come
// and go dozens of times a second on many threads. With glibc's defaults a freed picture stays in its
// thread's arena (the threshold above which blocks get their own mapping rises to the largest block freed),
// so a process that played a movie once keeps hundreds of megabytes it no longer uses. Any thread.

namespace brisma {

// Pictures of a megabyte and more get a mapping of their own, given back to the system when freed. Once
// per process; later calls do nothing.
void mapLargeBlocksApart();

// Hands the free memory of every arena back to the system: after playback stopped or an item went.
void returnFreeMemory();

} // namespace brisma
