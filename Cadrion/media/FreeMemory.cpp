#include "Cadrion/media/FreeMemory.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace brisma {

namespace {

// A megabyte: a phone's screen at a quarter of its size is larger, a line of pixels or a packet smaller.
constexpr int kLargeBlockBytes = 1 << 20;

} // namespace

void mapLargeBlocksApart() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes); });
#endif
}

void keepToSmallPages() {
#if defined(__linux__)
    static std::once_flag once;
    std::call_once(once, [] { prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0); });
#endif
}

void returnFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace brisma
