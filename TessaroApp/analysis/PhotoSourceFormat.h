#pragma once

#include <QSet>
#include <QString>

// The file-name extensions Brinvale recognises, lower case without the dot.
// Callers lower-case a file's extension before asking, so "IMG_1.CR3" matches.
namespace PhotoSourceFormat {

const QSet<QString> &cameraRawExtensions();
const QSet<QString> &candidateExtensions();

// The text after the last full stop of the path's last component, lower-cased;
// empty when the name has no extension.
QString lowercaseExtension(const QString &path);

bool isCameraRaw(const QString &path);
bool isCandidatePhoto(const QString &path);

} // namespace PhotoSourceFormat
