#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A JPEG of `width` by `height` pixels whose EXIF says it was taken at
// `taken` (UTC, as cameras write local time without a zone); a textured
// picture so it compresses like a photo.
QByteArray jpegTakenAt(const QDateTime &taken, int width = 320, int height = 240, int seed = 0);

// Whether a thread of the process `pid` waits in a write to a pipe (or a FIFO).
bool blockedWriting(qint64 pid);

// What one run of the built helper gave.
struct HelperRun
{
    int exitCode = -1;
    QList<QJsonObject> events; // every JSON line of standard output, in order
    QByteArray errorOutput;
    QJsonObject analysis; // analysis.json, when written

    QList<QJsonObject> eventsOfType(const QString &type) const;
};

// A scratch tree for one test: a photo folder, an output and a cache folder,
// and an installed-tree folder whose libexec/brinvale/tessaro/tessaro is the
// helper that this build made.
class HelperTestFolder
{
public:
    HelperTestFolder();

    bool isValid() const { return m_root.isValid(); }
    QString photos() const { return m_root.filePath(QStringLiteral("photos")); }
    QString output() const { return m_root.filePath(QStringLiteral("output")); }
    QString cache() const { return m_root.filePath(QStringLiteral("cache")); }
    QString scratch(const QString &name) const { return m_root.filePath(name); }
    // The folder that holds bin/ and libexec/: give it to the runner or window.
    QString bundleLocation() const;

    // Writes a photo (or any file) below the photo folder.
    bool write(const QString &relative, const QByteArray &bytes) const;
    // Copies a file of the shared test data into the photo folder, keeping its name.
    bool copyTestData(const QString &relative, const QString &intoFolder = QString()) const;

    // Fills the photo folder (or a folder below it) with `count` names (hard
    // links) of one large photo: a folder whose analysis takes seconds, made in
    // a moment. In a folder of their own they are read after the photos beside
    // it, as the walk takes a folder's photos before its subfolders.
    bool fillWithNamesOfOneLargePhoto(int count, const QString &intoFolder = QString()) const;

    // Runs the helper on the photo folder with the application's arguments and waits.
    HelperRun run(const QStringList &extraArguments = {}) const;
    // The same on any folder, output and cache folder.
    static HelperRun runOn(const QString &folder, const QString &output, const QString &cache,
                           const QStringList &extraArguments = {});

    static QString program() { return QStringLiteral(TESSARO_HELPER_PROGRAM); }
    // How long the helper takes to start and end with nothing to do (it refuses an empty
    // command line): what the machine, as busy as it is now, adds to a stop besides its wait.
    static qint64 idleStartAndEndMs();
    static QStringList arguments(const QString &folder, const QString &output,
                                 const QString &cache);

private:
    QTemporaryDir m_root;
};
