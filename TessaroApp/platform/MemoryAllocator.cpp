#include "platform/MemoryAllocator.h"

#include <malloc.h>

namespace MemoryAllocator {

void returnLargeBlocksToSystem()
{
    // Below this, freed decode buffers stay in glibc's per-thread arenas, past the cache budget.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

} // namespace MemoryAllocator
