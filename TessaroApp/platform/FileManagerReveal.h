#pragma once

#include <QString>

// Shows a file in the desktop's file manager, never opening it.
namespace FileManagerReveal {

// Asks the file manager to show `path` selected in its folder
// (org.freedesktop.FileManager1.ShowItems on the session bus); when no file
// manager answers, opens the folder that holds it instead. The file itself is
// never handed to an application.
void showItem(const QString &path);

} // namespace FileManagerReveal
