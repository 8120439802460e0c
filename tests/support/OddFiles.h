#pragma once

#include <QString>

#include <chrono>
#include <functional>

// What may stand where a file of the user's work should be: a FIFO, a device,
// a socket, a folder, a link to nothing, a link to a file too large to read.
namespace OddFiles {

// The columns "kind" (QString), "readable" (bool: whether an ordinary file
// operation may succeed there; only the dangling link, which is no file at all)
// and "refusal" (QString: part of the error of a read that refuses it without
// reading from it; empty for the dangling link) with one row per kind.
void addRows();

// Puts that kind of thing at `path`; gives why it could not, or an empty text.
QString make(const QString &kind, const QString &path);

// Runs `work` on a thread of its own and says whether it finished within
// `limit`. When it did not, a reader blocked on a FIFO at `path` is let go
// before the thread is waited for, so a test fails instead of hanging.
bool finishesWithin(const QString &path, const std::function<void()> &work,
                    std::chrono::milliseconds limit = std::chrono::seconds(5));

} // namespace OddFiles
