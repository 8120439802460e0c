#pragma once

#include <QString>

#include <functional>

// What may stand where a file of the user's work should be: a FIFO, a device,
// a socket, a folder, a link to nothing, a link to a file too large to read.
namespace OddFiles {

// The columns "kind" (QString) and "readable" (bool: whether an ordinary file
// operation may succeed there; only the dangling link, which is no file at all)
// with one row per kind.
void addRows();

// Puts that kind of thing at `path`; gives why it could not, or an empty text.
QString make(const QString &kind, const QString &path);

// Runs `work` on a thread of its own and says whether it finished within a few
// seconds. When it did not, a reader blocked on a FIFO at `path` is let go
// before the thread is waited for, so a test fails instead of hanging.
bool finishesWithin(const QString &path, const std::function<void()> &work);

} // namespace OddFiles
