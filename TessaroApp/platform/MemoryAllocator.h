#pragma once

// How the process allocator behaves, set once at start-up before any thread allocates.
namespace MemoryAllocator {

// Serves every block of 1 MiB or more straight from mmap, so a freed decode buffer goes back to
// the system at once instead of lingering in a thread's heap.
void returnLargeBlocksToSystem();

} // namespace MemoryAllocator
