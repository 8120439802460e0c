#pragma once

#include <QtGlobal>

// How the process allocator treats the large blocks images live in.
//
// Every page of fresh memory costs a fault when first written, and on a
// virtual machine that fault is dear (tens of microseconds a page, tens of
// milliseconds for one preview-sized image). So freed image buffers stay in
// the allocator's heaps, where the next decode of a similar size takes them
// again already resident; and what the heaps hold free is given back to the
// system once it passes a slack, so resident memory stays within the image
// cache's budget plus that slack.
namespace MemoryAllocator {

// What the heaps may hold free before releaseFreedMemory() gives it back:
// about the working memory of a few concurrent decodes of large photos.
inline constexpr qint64 defaultSlackBytes = qint64(64) << 20;

// Set once at start-up, before any other thread allocates: blocks up to the
// allocator's largest heap block (32 MiB: a 1800 by 1400 preview, the planes
// of a 12-megapixel HEIC) come from the heaps and are reused once freed; only
// larger ones are mapped and unmapped on their own.
void reuseFreedBlocks();

// The bytes the heaps hold free, in every thread's arena.
qint64 freedBytesHeld();

// Gives the free pages of every heap back to the system when the heaps hold
// more than `slackBytes` free; true when it did. Meant for the moments large
// blocks are freed in numbers, such as the image cache dropping images.
bool releaseFreedMemory(qint64 slackBytes = defaultSlackBytes);

} // namespace MemoryAllocator
