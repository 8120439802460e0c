/*
 * Decides which photo folder an opened analysis may export from. It matches the analysis file's
 * folder against the two places a session can lie: a ".tessaro" folder inside the photo folder, or
 * the resolver's managed or legacy location for a photo folder.
 */
#include "storage/AnalysisSessionSource.h"

#include "storage/AnalysisSessionLock.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool sameFolder(const QString &a, const QString &b)
{
    return AnalysisSessionLock::realPath(a) == AnalysisSessionLock::realPath(b);
}

} // namespace

AnalysisSessionSource AnalysisSessionSource::of(const AnalysisStorageResolver &resolver,
                                                const QString &analysisURL,
                                                const std::optional<QString> &declaredSourceRoot,
                                                const std::optional<QString> &chosenFolder)
{
    // The session folder is the analysis file's parent, made absolute against the current folder.
    const QString sessionFolder =
        QFileInfo(QDir::cleanPath(QDir::current().absoluteFilePath(analysisURL))).path();
    const std::optional<QString> declared =
        declaredSourceRoot && !declaredSourceRoot->isEmpty()
            ? std::optional<QString>(QDir::cleanPath(*declaredSourceRoot))
            : std::nullopt;

    // A photo-folder session: its parent is the photo folder, and a declared root that resolves to
    // another folder is refused.
    if (QFileInfo(sessionFolder).fileName() == QLatin1String(".tessaro")) {
        const QString photoFolder = QFileInfo(sessionFolder).path();
        if (declared && !sameFolder(*declared, photoFolder))
            return {std::nullopt, declared};
        return {photoFolder, std::nullopt};
    }
    // A session kept on this computer lies where the resolver puts the
    // session of its photo folder, and nowhere else.
    const auto belongs = [&](const QString &folder) {
        return sameFolder(resolver.locations(folder, AnalysisStorageMode::managed).outputDirectory,
                          sessionFolder) ||
               sameFolder(resolver.legacyApplicationSupportRoot() + QLatin1Char('/') +
                              resolver.sessionIdentifier(folder),
                          sessionFolder);
    };
    // A declared root decides on its own; the chosen folder is consulted only when the document
    // names none.
    if (declared)
        return belongs(*declared) ? AnalysisSessionSource{declared, std::nullopt}
                                  : AnalysisSessionSource{std::nullopt, declared};
    if (chosenFolder && !chosenFolder->isEmpty() && belongs(*chosenFolder))
        return {QDir::cleanPath(*chosenFolder), std::nullopt};
    // Neither gives a folder that owns this session, so there is no photo folder and nothing
    // refused.
    return {};
}
