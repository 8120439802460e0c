/*
 * Tests AnalysisStorageResolver, which places a photo folder's analysis output and embedding cache
 * either inside the folder itself (portable) or under separate per-user data and cache roots
 * (managed). In managed mode those folders are named by a session identifier: a filesystem-safe
 * form of the folder's name, a dash, and twelve hex digits. Constructing a resolver merges
 * sessions from older data and cache roots into the current ones. For that reason each test builds
 * a fresh resolver only after laying out its files. All paths live in one temporary folder, and
 * its data and cache parts are cleared before every test.
 */
#include "analysis/AnalysisStorage.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to any
// expected content instead of failing here.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Mirrors the identifier's hashed part: the first 12 hex digits of the SHA-256 of the UTF-8 text.
// For "/Volumes/Card/Shoot 01" the expected identifier is "Shoot-01-" followed by those digits.
QString digestOf(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
}

} // namespace

class TestAnalysisStorage : public QObject
{
    Q_OBJECT

private:
    // Shared by every test of this object. init() clears only its data and cache folders, so photo
    // folders made by one test stay for the next.
    QTemporaryDir m_dir;
    QString dataBase() const { return m_dir.filePath(QStringLiteral("data")); }
    QString cacheBase() const { return m_dir.filePath(QStringLiteral("cache")); }
    // Built anew on each call, and each construction runs the merge of older roots, so tests call
    // it after writing the files they want merged.
    AnalysisStorageResolver resolver() const
    {
        return AnalysisStorageResolver(dataBase(), cacheBase());
    }

private Q_SLOTS:
    void init()
    {
        // removeRecursively also succeeds on a folder that does not exist, which is the case
        // before the first test.
        QVERIFY(QDir(dataBase()).removeRecursively());
        QVERIFY(QDir(cacheBase()).removeRecursively());
    }

    void rootsFollowTheBaseFolders()
    {
        const AnalysisStorageResolver r = resolver();
        // The current and older roots differ only in the application folder name. Both data roots
        // end in "/Sessions" under the data base, and both cache roots do under the cache base.
        QCOMPARE(r.applicationSupportRoot(), dataBase() + "/Brinvale/Sessions");
        QCOMPARE(r.legacyApplicationSupportRoot(), dataBase() + "/Tessaro/Sessions");
        QCOMPARE(r.cachesRoot(), cacheBase() + "/org.brinvale.Brinvale/Sessions");
        QCOMPARE(r.legacyCachesRoot(), cacheBase() + "/org.brinvale.Tessaro/Sessions");
    }

    void safeName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Each character other than a letter, digit or underscore becomes one hyphen. Hyphens at
        // either end are trimmed, and a name left empty becomes "photos".
        QTest::newRow("blank") << "Shoot 01"
                               << "Shoot-01";
        // The space and "(" each give a hyphen, so "Photos (" yields "Photos--". The ")" gives a
        // trailing hyphen, which is trimmed.
        QTest::newRow("hyphen runs stay, ends trimmed") << "My Photos (2024)"
                                                        << "My-Photos--2024";
        QTest::newRow("underscores stay") << "_raw_"
                                          << "_raw_";
        QTest::newRow("only hyphens") << "---"
                                      << "photos";
        QTest::newRow("only asterisks") << "***"
                                        << "photos";
        QTest::newRow("empty") << ""
                               << "photos";
        QTest::newRow("chinese") << QString::fromUtf8("婚礼照片") << QString::fromUtf8("婚礼照片");
        // A combining mark stays with its letter; only the space turns into a hyphen.
        QTest::newRow("combining mark")
            << QString::fromUtf8("Cafe\u0301 2") << QString::fromUtf8("Cafe\u0301-2");
        // A letter stored as a surrogate pair is judged as one character, not as two non-letters.
        QTest::newRow("letter outside the BMP")
            << QString::fromUtf8("\U00020000x") << QString::fromUtf8("\U00020000x");
        // The emoji and the space become "--", which is trimmed away at the start, leaving "Trip".
        QTest::newRow("emoji is not a letter") << QString::fromUtf8("\U0001F4F7 Trip") << "Trip";
        // Dots and slashes are replaced too, so the result is always a single folder name.
        QTest::newRow("dots and slashes") << "a.b/c"
                                          << "a-b-c";
    }

    void safeName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(AnalysisStorageResolver::safeName(name), expected);
    }

    void identifierOfAnUnreadableFolderHashesItsPath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("hashed");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("missing volume") << "/Volumes/Card/Shoot 01"
                                        << "/Volumes/Card/Shoot 01"
                                        << "Shoot-01";
        // The path is cleaned before hashing: "x/.." drops out and so does the trailing slash.
        // This row therefore hashes the same text as the row above.
        QTest::newRow("parent steps are standardized") << "/Volumes/Card/x/../Shoot 01/"
                                                       << "/Volumes/Card/Shoot 01"
                                                       << "Shoot-01";
    }

    void identifierOfAnUnreadableFolderHashesItsPath()
    {
        QFETCH(QString, folder);
        QFETCH(QString, hashed);
        QFETCH(QString, prefix);
        // With no existing folder behind the path, the digits are taken from the cleaned path
        // itself.
        QCOMPARE(resolver().sessionIdentifier(folder), prefix + "-" + digestOf(hashed));
    }

    void fileSystemRootIsNamedPhotos()
    {
        // The root has no last name component, so the safe name falls back to "photos", as for an
        // empty name.
        const QString id = resolver().sessionIdentifier(QStringLiteral("/"));
        QVERIFY2(QRegularExpression(QStringLiteral("^photos-[0-9a-f]{12}$")).match(id).hasMatch(),
                 qPrintable(id));
    }

    void identifierFollowsTheFolderNotItsPath()
    {
        const QString first = m_dir.filePath(QStringLiteral("a/Shoot"));
        const QString second = m_dir.filePath(QStringLiteral("b/Shoot"));
        QVERIFY(QDir().mkpath(first));
        QVERIFY(QDir().mkpath(second));
        const AnalysisStorageResolver r = resolver();
        const QString before = r.sessionIdentifier(first);
        QVERIFY(
            QRegularExpression(QStringLiteral("^Shoot-[0-9a-f]{12}$")).match(before).hasMatch());
        // Same name, different folders, so the digits must tell them apart.
        QVERIFY(before != r.sessionIdentifier(second));
        // For a folder that exists, the digits do not come from its path.
        QVERIFY(before != "Shoot-" + digestOf(first));

        const QString moved = m_dir.filePath(QStringLiteral("b/Moved"));
        QVERIFY(QDir().rename(first, moved));
        // mid(5) drops "Shoot" and keeps "-" plus the 12 digits. After the rename, only the name
        // part changes.
        QCOMPARE(r.sessionIdentifier(moved), "Moved" + before.mid(5));
    }

    void identifierFitsOneFolderName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safePart");
        const QString cjk = QString::fromUtf8("照");
        const QString ext = QString::fromUtf8("\U00020000");
        // The identifier adds 13 bytes ("-" and 12 hex digits), so the name part may take at most
        // 255 - 13 = 242 UTF-8 bytes for the whole to fit one 255-byte folder name.
        QTest::newRow("short name unchanged") << "Shoot"
                                              << "Shoot";
        QTest::newRow("242 bytes unchanged") << QString(242, 'a') << QString(242, 'a');
        // 255 ASCII bytes are cut to the 242 that fit.
        QTest::newRow("255 ascii bytes") << QString(255, 'a') << QString(242, 'a');
        // 85 three-byte characters make 255 bytes. 80 make 240, and an 81st would reach 243, so 80
        // stay.
        QTest::newRow("three-byte characters") << cjk.repeated(85) << cjk.repeated(80);
        // 63 four-byte characters make 252 bytes. 60 make 240, and a 61st would reach 244, so 60
        // stay.
        QTest::newRow("four-byte characters") << ext.repeated(63) << ext.repeated(60);
        // The two-byte "é" would occupy bytes 242 and 243, so the cut falls before it rather than
        // inside it, leaving 241 bytes.
        QTest::newRow("two-byte character across the cut")
            << QString(241, 'a') + QString::fromUtf8("é") + "bcdefghijklm" << QString(241, 'a');
    }

    void identifierFitsOneFolderName()
    {
        QFETCH(QString, name);
        QFETCH(QString, safePart);
        const QString folder = m_dir.filePath(name);
        QVERIFY2(QDir().mkpath(folder), "the source folder name itself fits");
        const QString id = resolver().sessionIdentifier(folder);
        // The suffix is 13 ASCII characters, so dropping 13 QChars leaves exactly the safe name
        // part.
        QCOMPARE(id.left(id.size() - 13), safePart);
        QVERIFY(id.toUtf8().size() <= 255);
        // Decoding the bytes gives back the same string only if no character was split by the cut.
        QCOMPARE(QString::fromUtf8(id.toUtf8()), id);
        const AnalysisStorageLocations locations =
            resolver().locations(folder, AnalysisStorageMode::managed);
        // The managed output folder is named by the identifier, so creating it shows the
        // identifier is a usable folder name.
        QVERIFY2(QDir().mkpath(locations.outputDirectory), "the session folder can be created");
    }

    void locationsPerMode()
    {
        const QString photos = m_dir.filePath(QStringLiteral("Shoot 01"));
        QVERIFY(QDir().mkpath(photos));
        const AnalysisStorageResolver r = resolver();
        const QString id = r.sessionIdentifier(photos);

        // Portable mode keeps output in a hidden folder inside the photo folder, with the cache
        // one level below it.
        const AnalysisStorageLocations portable =
            r.locations(photos, AnalysisStorageMode::portable);
        QCOMPARE(portable.outputDirectory, photos + "/.tessaro");
        QCOMPARE(portable.embeddingCacheRoot, photos + "/.tessaro/cache");

        // Managed mode puts output and cache under the separate data and cache roots, each in a
        // folder named by the identifier.
        const AnalysisStorageLocations managed = r.locations(photos, AnalysisStorageMode::managed);
        QCOMPARE(managed.outputDirectory, r.applicationSupportRoot() + "/" + id);
        QCOMPARE(managed.embeddingCacheRoot, r.cachesRoot() + "/" + id);

        // Working out locations creates no folders.
        QVERIFY(!QFileInfo::exists(managed.outputDirectory));
        QVERIFY(!QFileInfo::exists(portable.outputDirectory));
    }

    void existingAnalysisLookup()
    {
        const QString photos = m_dir.filePath(QStringLiteral("Lookup"));
        QVERIFY(QDir().mkpath(photos));
        const AnalysisStorageResolver r = resolver();
        const QString id = r.sessionIdentifier(photos);
        const QString current = r.applicationSupportRoot() + "/" + id + "/analysis.json";
        const QString legacy = r.legacyApplicationSupportRoot() + "/" + id + "/analysis.json";

        // Nothing has been written yet, so nothing is found.
        QCOMPARE(r.existingAnalysisURL(photos, AnalysisStorageMode::managed), std::nullopt);

        // r was built before this file existed, so its construction did not move it. The lookup
        // finds it in the older root.
        QVERIFY(writeTestFile(legacy));
        QCOMPARE(r.existingAnalysisURL(photos, AnalysisStorageMode::managed), legacy);
        // Portable lookup searches only inside the photo folder, never the managed roots.
        QCOMPARE(r.existingAnalysisURL(photos, AnalysisStorageMode::portable), std::nullopt);

        QVERIFY(writeTestFile(current));
        // When both roots hold the session, the current root wins.
        QCOMPARE(r.existingAnalysisURL(photos, AnalysisStorageMode::managed), current);
        QCOMPARE(r.existingAnalysisURL(photos, AnalysisStorageMode::portable), std::nullopt);

        QVERIFY(writeTestFile(photos + "/.tessaro/analysis.json"));
        QCOMPARE(r.existingAnalysisURL(photos, AnalysisStorageMode::portable),
                 photos + "/.tessaro/analysis.json");
    }

    void migrationMovesWhatHasNoNamesake()
    {
        const QString legacyRoot = dataBase() + "/Tessaro/Sessions";
        const QString currentRoot = dataBase() + "/Brinvale/Sessions";
        // A exists in both the older and the current data root. B exists only in the older one,
        // and its cache only in the older cache root.
        QVERIFY(writeTestFile(legacyRoot + "/A-000000000000/analysis.json", "old A"));
        QVERIFY(writeTestFile(legacyRoot + "/B-000000000000/analysis.json", "old B"));
        QVERIFY(writeTestFile(currentRoot + "/A-000000000000/analysis.json", "new A"));
        QVERIFY(writeTestFile(cacheBase() + "/org.brinvale.Tessaro/Sessions/B-000000000000/x.bin",
                              "cache B"));

        // Constructing the resolver is what runs the merge.
        resolver();

        // A has a namesake in the current root, so neither copy is touched.
        QCOMPARE(readFile(currentRoot + "/A-000000000000/analysis.json"), QByteArray("new A"));
        QCOMPARE(readFile(legacyRoot + "/A-000000000000/analysis.json"), QByteArray("old A"));
        // B had no namesake, so it is moved rather than copied, and its older folder is gone.
        QCOMPARE(readFile(currentRoot + "/B-000000000000/analysis.json"), QByteArray("old B"));
        QVERIFY(!QFileInfo::exists(legacyRoot + "/B-000000000000"));
        // The older data root still holds A, so it stays.
        QVERIFY(QFileInfo::exists(legacyRoot));

        QCOMPARE(readFile(cacheBase() + "/org.brinvale.Brinvale/Sessions/B-000000000000/x.bin"),
                 QByteArray("cache B"));
        QVERIFY2(!QFileInfo::exists(cacheBase() + "/org.brinvale.Tessaro/Sessions"),
                 "an emptied older root is removed");
    }

    void migrationKeepsARootWithHiddenFiles()
    {
        const QString legacyRoot = dataBase() + "/Tessaro/Sessions";
        // The older root holds nothing but a hidden file.
        QVERIFY(writeTestFile(legacyRoot + "/.DS_Store", "x"));
        resolver();
        // Hidden entries are not moved, so the older root is not empty and stays.
        QVERIFY(QFileInfo::exists(legacyRoot + "/.DS_Store"));
        QVERIFY(!QFileInfo::exists(dataBase() + "/Brinvale/Sessions/.DS_Store"));
        // The current root is created even though nothing was moved into it.
        QVERIFY(QFileInfo::exists(dataBase() + "/Brinvale/Sessions"));
    }

    void migrationWithoutOlderRootCreatesNothing()
    {
        resolver();
        // With no older roots, the merge creates neither the data base nor the cache base.
        QVERIFY(!QFileInfo::exists(dataBase()));
        QVERIFY(!QFileInfo::exists(cacheBase()));
    }

    void sessionFoundAfterMerging()
    {
        const QString photos = m_dir.filePath(QStringLiteral("Merged"));
        QVERIFY(QDir().mkpath(photos));
        // The identifier comes from a throwaway resolver built before the older session is
        // written, so no merge has seen that session yet.
        const QString id = resolver().sessionIdentifier(photos);
        QVERIFY(writeTestFile(dataBase() + "/Tessaro/Sessions/" + id + "/analysis.json"));

        // This second construction merges the session into the current root.
        const AnalysisStorageResolver r = resolver();
        QCOMPARE(r.existingAnalysisURL(photos, AnalysisStorageMode::managed),
                 r.applicationSupportRoot() + "/" + id + "/analysis.json");
        // The older data root held only that session, so it is emptied and removed.
        QVERIFY(!QFileInfo::exists(r.legacyApplicationSupportRoot()));
    }
};

QTEST_GUILESS_MAIN(TestAnalysisStorage)
#include "tst_analysisstorage.moc"
