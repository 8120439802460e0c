#pragma once

#include <QString>

// The desktop's file manager.
namespace FileManager {

// Shows the file selected in its folder through org.freedesktop.FileManager1; when no file
// manager answers, opens the containing folder instead. The file itself is never opened.
void showItem(const QString &filePath);

} // namespace FileManager
