#pragma once

#include <QString>

// Shows a file selected in the desktop's file manager: the freedesktop
// FileManager1 service over D-Bus, and when no file manager answers, the
// file's folder opened as a folder. A file itself is never opened.
namespace FileManagerReveal {

void showFile(const QString &path);

} // namespace FileManagerReveal
