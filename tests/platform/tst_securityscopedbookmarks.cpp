/*
 * Checks SecurityScopedBookmarks where the bookmark data is the folder's absolute path in UTF-8.
 * resolveURL reads that data from a QSettings key and returns a resource that is already
 * accessing. Each resolving row sets how the key is stored and whether the folder still exists.
 * From that the row decides whether a URL comes back and whether the key survives.
 */
#include "platform/SecurityScopedBookmarks.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestSecurityScopedBookmarks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resolving_data()
    {
        QTest::addColumn<QString>("storedAs");  // "", "data" or "text"
        QTest::addColumn<QByteArray>("stored"); // @TARGET@ stands for an existing folder
        QTest::addColumn<bool>("removeTarget");
        QTest::addColumn<QString>("expectedURL"); // empty: none returned
        QTest::addColumn<bool>("keyKept");
        QTest::newRow("nothing stored") << "" << QByteArray() << false << "" << false;
        QTest::newRow("existing folder")
            << "data" << QByteArray("@TARGET@") << false << "@TARGET@" << true;
        QTest::newRow("stale: path returned, key dropped")
            << "data" << QByteArray("@TARGET@") << true << "@TARGET@" << false;
        QTest::newRow("relative path does not resolve")
            << "data" << QByteArray("photos/shoot") << false << "" << false;
        QTest::newRow("empty data does not resolve")
            << "data" << QByteArray() << false << "" << false;
        QTest::newRow("invalid UTF-8 does not resolve")
            << "data" << QByteArray("@TARGET@\xff\xfe") << false << "" << false;
        QTest::newRow("a text is not bookmark data")
            << "text" << QByteArray("@TARGET@") << false << "" << true;
    }

    void resolving()
    {
        QFETCH(QString, storedAs);
        QFETCH(QByteArray, stored);
        QFETCH(bool, removeTarget);
        QFETCH(QString, expectedURL);
        QFETCH(bool, keyKept);

        QTemporaryDir dir;
        // The non-ASCII folder name checks that the path survives the round trip between UTF-8
        // bytes and QString.
        const QString folder = dir.filePath(QString::fromUtf8("婚礼 2024"));
        QVERIFY(QDir().mkpath(folder));
        // The stored bytes and the expected URL receive the same real path, so the rows can be
        // written before the temporary folder exists.
        stored.replace("@TARGET@", folder.toUtf8());
        expectedURL.replace("@TARGET@", folder);

        QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
        const QString key = QStringLiteral("lastSourceDirectoryBookmark");
        if (storedAs == "data")
            settings.setValue(key, stored);
        else if (storedAs == "text")
            settings.setValue(key, QString::fromUtf8(stored));
        // Removing the folder after storing leaves data that names a missing folder: the row
        // expects the path still returned but the key dropped.
        if (removeTarget)
            QVERIFY(QDir(folder).removeRecursively());

        const auto resource = SecurityScopedBookmarks::resolveURL(key, settings);
        QCOMPARE(resource ? resource->url() : QString(), expectedURL);
        if (resource)
            QVERIFY(resource->isAccessing());
        QCOMPARE(settings.contains(key), keyKept);
    }

    void dataIsTheAbsolutePath()
    {
        QTemporaryDir dir;
        // Only an existing absolute path yields data; a missing entry inside an existing folder
        // and a relative name both give nullopt.
        QCOMPARE(SecurityScopedBookmarks::bookmarkData(dir.path()), dir.path().toUtf8());
        QCOMPARE(SecurityScopedBookmarks::bookmarkData(dir.filePath("gone")), std::nullopt);
        QCOMPARE(SecurityScopedBookmarks::bookmarkData("relative"), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestSecurityScopedBookmarks)
#include "tst_securityscopedbookmarks.moc"
