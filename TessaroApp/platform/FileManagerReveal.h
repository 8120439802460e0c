#pragma once

#include <QString>

// Shows a file or folder selected in the desktop's file manager
// (org.freedesktop.FileManager1.ShowItems); when no file manager answers on the
// session bus, opens the folder that holds it instead. A file is only ever
// shown, never opened. Returns at once; the file manager answers later.
namespace FileManagerReveal {

void showItem(const QString &path);

} // namespace FileManagerReveal
