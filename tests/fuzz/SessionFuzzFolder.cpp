/*
 * Sets up, once per fuzzing process, a Shoot/.tessaro session folder inside a temporary directory,
 * under /dev/shm when that exists. It fills the folder with a small finished run: an analysis, a
 * thumbnail manifest, a thumbnail, a derivative and an empty review state. prepare must run before
 * path or write, because both go through the directory it creates; write then replaces a single
 * file with each fuzz input.
 */
#include "SessionFuzzFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace SessionFuzzFolder {

namespace {

// Set by prepare and left allocated for the rest of the process, so the folder outlives every fuzz
// input.
QTemporaryDir *g_folder = nullptr;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // Any failure to open, or a short write, aborts, so the fuzzer never runs against a
    // half-written folder.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

} // namespace

void prepare(int *argc, char ***argv)
{
    new QCoreApplication(*argc, *argv);
    // Drops every Qt message, whatever its type, so parsing errors from fuzz inputs print nothing.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const QString shm = QStringLiteral("/dev/shm");
    g_folder =
        new QTemporaryDir(QDir(shm).exists() ? shm + QStringLiteral("/fuzz-XXXXXX")
                                             : QDir::tempPath() + QStringLiteral("/fuzz-XXXXXX"));
    if (!g_folder->isValid())
        std::abort();
    // What a finished run leaves: an analysis, a manifest, a thumbnail and a
    // derivative, and an empty review state.
    writeFile(path() + QStringLiteral("/analysis.json"),
              R"({"summary": {"total_photos": 1}, "groups": [], "ungrouped": [
                  {"path": "/p/a.cr2", "filename": "a.cr2"}],
                  "reviewStatePath": "review-state.json"})");
    writeFile(path() + QStringLiteral("/thumbnails/manifest.json"),
              R"([{"id": 1, "path": "/p/a.cr2", "analysis_path": "derivatives/000001.jpg"}])");
    writeFile(path() + QStringLiteral("/thumbnails/000001.jpg"), "x");
    writeFile(path() + QStringLiteral("/derivatives/000001.jpg"), "x");
    writeFile(path() + QStringLiteral("/review-state.json"), R"({"photos": {}})");
}

QString path()
{
    return g_folder->filePath(QStringLiteral("Shoot/.tessaro"));
}

void write(const QString &relativePath, const uint8_t *data, size_t size)
{
    // relativePath is joined under the session folder; writeFile creates any missing parent
    // folders and truncates an existing file.
    writeFile(path() + QLatin1Char('/') + relativePath,
              QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
}

} // namespace SessionFuzzFolder
