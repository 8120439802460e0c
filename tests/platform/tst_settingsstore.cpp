#include "platform/SettingsStore.h"

#include <QTemporaryDir>
#include <QTest>

class TestSettingsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void overrideRedirectsEveryHandleAndNests();
};

void TestSettingsStore::overrideRedirectsEveryHandleAndNests()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString outer = dir.filePath("outer.ini");
    const QString inner = dir.filePath("inner.ini");
    {
        SettingsStore::ScopedOverride outerOverride(outer);
        QVERIFY(!SettingsStore::contains("appLanguage"));
        SettingsStore::open()->setValue("appLanguage", "english");
        // The quick reads see a write made through another handle at once.
        QCOMPARE(SettingsStore::value("appLanguage").toString(), QStringLiteral("english"));
        // A second handle sees the write at once, without a sync.
        QCOMPARE(SettingsStore::open()->value("appLanguage").toString(), QStringLiteral("english"));
        {
            SettingsStore::ScopedOverride innerOverride(inner);
            QCOMPARE(SettingsStore::open()->fileName(), inner);
            QVERIFY(!SettingsStore::open()->contains("appLanguage"));
            QVERIFY(!SettingsStore::contains("appLanguage"));
        }
        QCOMPARE(SettingsStore::open()->fileName(), outer);
        QCOMPARE(SettingsStore::open()->value("appLanguage").toString(), QStringLiteral("english"));
        QCOMPARE(SettingsStore::value("appLanguage").toString(), QStringLiteral("english"));
        SettingsStore::open()->remove("appLanguage");
        QCOMPARE(SettingsStore::value("appLanguage", "gone").toString(), QStringLiteral("gone"));
    }
    // Back on the user's own store (the scratch home under the test runner).
    QVERIFY(SettingsStore::open()->fileName() != outer);
    QVERIFY(SettingsStore::open()->fileName().endsWith("Brinvale/Brinvale.conf"));
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
