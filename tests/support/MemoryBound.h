#pragma once

#include <QtGlobal>

#include <functional>

// Memory a piece of work may take, told apart from a slow machine: the work
// runs in a forked copy of the test whose data segment (heap and private
// mappings) may grow by at most `bytes` beyond what the copy held at its start.
// A reader that builds a tree of a file many times the file's size then fails
// to allocate, however fast the machine is.
namespace MemoryBound {

// Whether `work` returned true within `bytes` of new memory. An allocation
// that fails there (std::bad_alloc, or a crash of Qt's own) counts as false.
bool runsWithin(qint64 bytes, const std::function<bool()> &work);

} // namespace MemoryBound
