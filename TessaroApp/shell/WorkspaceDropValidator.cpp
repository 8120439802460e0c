/*
 * Turns a drop's URL list into one absolute, cleaned local directory path, or into a typed refusal
 * whose kind maps to a localized message.
 */
#include "shell/WorkspaceDropValidator.h"

#include "common/TessaroLocalization.h"

#include <QDir>
#include <QFileInfo>

QString WorkspaceDropValidationError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::requiresSingleItem:
        return TessaroLocalization::string(QStringLiteral("Drop one folder at a time."));
    case Kind::requiresDirectory:
        // Falls through to the shared folders-only message below the switch.
        break;
    }
    return TessaroLocalization::string(QStringLiteral("Only folders can be analyzed."));
}

Result<QString> WorkspaceDropValidator::directory(const QList<QUrl> &urls)
{
    using Kind = WorkspaceDropValidationError::Kind;
    // Zero or several URLs are refused before any of them is looked at.
    if (urls.size() != 1)
        return makeError<WorkspaceDropValidationError>(Kind::requiresSingleItem);
    const QUrl &url = urls.first();
    if (!url.isLocalFile())
        return makeError<WorkspaceDropValidationError>(Kind::requiresDirectory);
    const QString path = QDir::cleanPath(url.toLocalFile());
    // A path that is missing or names a file fails isDir and gets the same refusal as a non-local
    // URL.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return makeError<WorkspaceDropValidationError>(Kind::requiresDirectory);
    return QDir(path).absolutePath();
}
