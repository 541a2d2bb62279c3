#pragma once

// The C allocator's part in what playback keeps. Decoded and composed pictures are megabytes each and come
// and go dozens of times a second on many threads. With glibc's defaults a freed picture stays in its
// thread's arena (the threshold above which blocks get their own mapping rises to the largest block freed),
// so a process that played a movie once keeps hundreds of megabytes it no longer uses. Any thread.

namespace brisma {

// Pictures of a megabyte and more get a mapping of their own, given back to the system when freed. Once
// per process; later calls do nothing.
void mapLargeBlocksApart();

// Keeps the process's memory on small pages. The H.264 encoder asks for huge pages for its pictures, and a
// fresh huge page is filled whole on the thread that first touches it: where the system has handed free
// memory back to a virtual machine's host, that costs 2–3 ms a megabyte against 0.5 for small pages, and an
// export's encoder touches some 700 MB of them on its own thread in the first seconds. The encoder runs no
// slower on small pages. Once per process; later calls do nothing.
void keepToSmallPages();

// Hands the free memory of every arena back to the system: after playback stopped or an item went.
void returnFreeMemory();

} // namespace brisma
