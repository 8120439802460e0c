#pragma once

#include "common/AnalysisStorageMode.h"
#include "platform/TessaroError.h"

#include <QHash>
#include <QMap>
#include <QString>

#include <optional>

struct AnalysisDocument;
class AnalysisStorageResolver;

// How a photo folder differs from its analysis.
struct SourceFolderChangeSummary
{
    qint64 addedCount = 0;
    qint64 removedCount = 0;
    qint64 modifiedCount = 0;

    bool operator==(const SourceFolderChangeSummary &) const = default;
};

// The judgement of one storage mode's analysis of a photo folder.
class ExistingAnalysisStatus
{
public:
    enum class Kind
    {
        changed,          // the analysis reads, but the folder differs from it
        missing,          // no analysis file for this mode
        current,          // matches the folder
        upgradeAvailable, // matches, but was made without camera RAW support
        unreadable        // the file does not read or decode, or the folder does not list
    };

    static ExistingAnalysisStatus changed(SourceFolderChangeSummary summary)
    {
        return {Kind::changed, summary};
    }
    static ExistingAnalysisStatus missing() { return {Kind::missing, {}}; }
    static ExistingAnalysisStatus current() { return {Kind::current, {}}; }
    static ExistingAnalysisStatus upgradeAvailable() { return {Kind::upgradeAvailable, {}}; }
    static ExistingAnalysisStatus unreadable() { return {Kind::unreadable, {}}; }

    Kind kind() const { return m_kind; }
    // All zero unless the kind is changed.
    const SourceFolderChangeSummary &summary() const { return m_summary; }

    bool operator==(const ExistingAnalysisStatus &) const = default;

private:
    ExistingAnalysisStatus(Kind kind, SourceFolderChangeSummary summary)
        : m_kind(kind), m_summary(summary)
    {}

    Kind m_kind;
    SourceFolderChangeSummary m_summary;
};

// Judges an existing analysis against the photo folder as it is now, by file
// names, sizes and modification times only: no photo is opened or hashed.
class SourceFolderChangeDetector
{
public:
    struct FileFingerprint
    {
        qint64 size = 0;
        double modifiedAt = 0; // seconds since 1970, with nanoseconds
    };
    // Standardized path of every candidate photo file in the folder.
    using Inventory = QHash<QString, FileFingerprint>;

    // changed, upgradeAvailable or current; fails when the folder cannot be
    // listed.
    Result<ExistingAnalysisStatus> status(const AnalysisDocument &document,
                                          const QString &sourceDirectory) const;

    // The whole judgement of one mode: finds the analysis file through the
    // resolver, reads and decodes it and compares it with the folder. Every
    // failure becomes missing or unreadable.
    ExistingAnalysisStatus existingAnalysisStatus(const AnalysisStorageResolver &resolver,
                                                  const QString &sourceDirectory,
                                                  AnalysisStorageMode mode) const;
    // Both modes, managed first; the folder is walked at most once.
    QMap<AnalysisStorageMode, ExistingAnalysisStatus>
    existingAnalysisStatuses(const AnalysisStorageResolver &resolver,
                             const QString &sourceDirectory) const;

    // Regular files with a candidate photo extension, found below the folder
    // without following symbolic links and without entering any ".tessaro"
    // folder. Fails when the folder or any folder below it cannot be listed,
    // or a candidate cannot be examined.
    static Result<Inventory> inventory(const QString &sourceDirectory);
    static SourceFolderChangeSummary changes(const AnalysisDocument &document,
                                             const Inventory &inventory);
    // True when the analysis converted no camera RAW file but reports some
    // that it could not read for want of RAW support.
    static bool requiresRawAnalysisUpgrade(const AnalysisDocument &document);

private:
    static ExistingAnalysisStatus verdict(const AnalysisDocument &document,
                                          const Inventory &inventory);
    ExistingAnalysisStatus judge(const AnalysisStorageResolver &resolver,
                                 const QString &sourceDirectory, AnalysisStorageMode mode,
                                 std::optional<Result<Inventory>> &inventoryCache) const;
};
