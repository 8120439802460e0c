#pragma once

#include "platform/TessaroError.h"

#include <QList>
#include <QUrl>

// Why a drop on the empty workspace was refused.
class WorkspaceDropValidationError : public TessaroError
{
public:
    enum class Kind
    {
        requiresSingleItem,
        requiresDirectory
    };
    explicit WorkspaceDropValidationError(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    // "Drop one folder at a time." or "Only folders can be analyzed.", in the language in force.
    QString localizedDescription() const override;

private:
    Kind m_kind;
};

// Decides whether what was dropped is one photo folder.
namespace WorkspaceDropValidator {
// The one dropped folder as a clean local path, or the reason it is refused.
Result<QString> directory(const QList<QUrl> &urls);
} // namespace WorkspaceDropValidator
