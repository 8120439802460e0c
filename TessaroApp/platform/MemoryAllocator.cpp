#include "platform/MemoryAllocator.h"

#include <malloc.h>

namespace MemoryAllocator {

namespace {

// glibc's ceiling for the mapping threshold on 64-bit systems.
constexpr int largestHeapBlock = 32 << 20;

} // namespace

void reuseFreedBlocks()
{
    // A fixed threshold also fixes the trim threshold at its small default,
    // which would hand the top of a heap back after every decode: raise it as
    // well, and leave the giving back to releaseFreedMemory().
    mallopt(M_MMAP_THRESHOLD, largestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, 2 * largestHeapBlock);
}

qint64 freedBytesHeld()
{
    return qint64(mallinfo2().fordblks);
}

bool releaseFreedMemory(qint64 slackBytes)
{
    if (freedBytesHeld() <= slackBytes)
        return false;
    malloc_trim(0);
    return true;
}

} // namespace MemoryAllocator
