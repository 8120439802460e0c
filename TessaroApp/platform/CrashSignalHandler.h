#pragma once

#include <QString>

// Records fatal signals into a spool file for the crash-report client to read at the next
// launch. The file is opened and the module map written into it at install time, so the handler
// itself only appends the signal number and the raw return addresses with write(2), on an
// alternate stack, and then lets the signal end the process as it would have. The first thread
// to crash writes the report; a thread crashing after it waits for the process to end.
//
// A thread whose stack overflows can only run the handler on an alternate stack of its own:
// every thread that runs our code calls installThreadAlternateStack() when it starts.
//
// Spool format, one record a line:
//   module <start hex> <end hex> <file offset hex> <path>   (executable mappings at install)
//   signal <number>                                          (only after a crash)
//   frame <address hex>                                      (innermost first)
//   end
namespace CrashSignalHandler {

// Replaces the spool at `spoolPath` and handles SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL and
// SIGTRAP. False when the file cannot be written; an earlier installation is replaced.
bool install(const QString &spoolPath);

// Gives the signals back to their earlier handlers and closes the spool (which stays on disk).
void uninstall();

bool isInstalled();

// Gives the calling thread an alternate signal stack for the rest of its life (once; later
// calls cost nothing). Callable from any thread at any time, whether or not the handler is
// installed. False when no stack could be made.
bool installThreadAlternateStack();

} // namespace CrashSignalHandler
