#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// A session folder (".tessaro" in a photo folder) in a scratch folder of the
// fuzzing process, with the files the helper writes beside the one a target
// fuzzes, on a memory file system when there is one.
namespace SessionFuzzFolder {

// Makes the folder once, with a QCoreApplication and Qt's messages silenced;
// aborts when it cannot.
void prepare(int *argc, char ***argv);

// The session folder's path.
QString path();

// Replaces `relativePath` in the session folder with `size` bytes of `data`.
void write(const QString &relativePath, const uint8_t *data, size_t size);

} // namespace SessionFuzzFolder
