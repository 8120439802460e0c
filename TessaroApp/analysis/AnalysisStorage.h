#pragma once

#include "common/AnalysisStorageMode.h"

#include <QString>

#include <optional>

// Paths stand in for file URLs throughout: every path handed out here is
// absolute, without a trailing slash.

// Where one session's files go: the helper writes "analysis.json", manifests,
// thumbnails and the review state into outputDirectory, and its rebuildable
// cache into embeddingCacheRoot.
struct AnalysisStorageLocations
{
    QString outputDirectory;
    QString embeddingCacheRoot;

    bool operator==(const AnalysisStorageLocations &) const = default;
};

// Decides where the session of a photo folder lives in each storage mode. Holds
// the four storage roots (current and older, for session data and caches) and
// nothing else, so it is safe to copy and to use from any thread. Building one
// moves session folders left in the older roots into the current roots.
class AnalysisStorageResolver
{
public:
    // The two arguments are the BASE folders that stand in for the user's data
    // and cache folders (tests pass temporary folders); absent means the
    // user's own (~/.local/share and ~/.cache).
    explicit AnalysisStorageResolver(const std::optional<QString> &applicationSupportRoot = {},
                                     const std::optional<QString> &cachesRoot = {});

    const QString &applicationSupportRoot() const { return m_applicationSupportRoot; }
    const QString &cachesRoot() const { return m_cachesRoot; }
    const QString &legacyApplicationSupportRoot() const { return m_legacyApplicationSupportRoot; }
    const QString &legacyCachesRoot() const { return m_legacyCachesRoot; }

    // "<safe folder name>-<12 hex digits of the folder's identity>", at most
    // 255 bytes of UTF-8 so that it is always a valid folder name.
    QString sessionIdentifier(const QString &sourceDirectory) const;

    // Creates nothing on disk.
    AnalysisStorageLocations locations(const QString &sourceDirectory,
                                       AnalysisStorageMode mode) const;

    // The path of an "analysis.json" that exists for the folder and mode, or
    // none. Only checks existence; judging the file is the caller's work.
    std::optional<QString> existingAnalysisURL(const QString &sourceDirectory,
                                               AnalysisStorageMode mode) const;

    // The rules behind sessionIdentifier(), open for tests.
    static QString safeName(const QString &name);
    static QString resourceIdentity(const QString &directory);
    // Moves the entries of an older root into the current root, never
    // replacing a namesake; stops silently at the first failure.
    static void migrateLegacySessions(const QString &legacyRoot, const QString &currentRoot);

private:
    QString m_applicationSupportRoot;
    QString m_cachesRoot;
    QString m_legacyApplicationSupportRoot;
    QString m_legacyCachesRoot;
};
