#include "platform/SettingsStore.h"

#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QWaitCondition>

#include <atomic>
#include <thread>

namespace {

// A write to disk that lasts until the test ends it: a settings format whose writing waits.
struct HeldWrite
{
    QMutex mutex;
    QWaitCondition ended;
    bool end = false;
    std::atomic<bool> writing{false};
};
HeldWrite *heldWrite = nullptr;

bool readNothing(QIODevice &, QSettings::SettingsMap &)
{
    return true;
}

bool writeUntilEnded(QIODevice &, const QSettings::SettingsMap &)
{
    HeldWrite &held = *heldWrite;
    held.writing = true;
    QMutexLocker lock(&held.mutex);
    // Bounded, so that a read that waits for the write still ends the test.
    const QDeadlineTimer limit(std::chrono::seconds(5));
    while (!held.end && held.ended.wait(&held.mutex, limit)) {
    }
    held.writing = false;
    return true;
}

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void overrideRedirectsEveryHandleAndNests();
    void quickReadsDoNotWaitForAWriteToDisk();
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

// Every handle on the file waits while one of them writes it to disk, which a busy disk may make
// last seconds: the interface's quick reads of keys they read before answer meanwhile.
void TestSettingsStore::quickReadsDoNotWaitForAWriteToDisk()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("settings.ini");
    SettingsStore::ScopedOverride redirected(path);
    SettingsStore::open()->setValue("appLanguage", "english");
    QCOMPARE(SettingsStore::value("appLanguage").toString(), QStringLiteral("english"));
    QVERIFY(!SettingsStore::contains("reviewShortcutProfile"));

    HeldWrite held;
    heldWrite = &held;
    // A handle of another format on the same file shares its lock with the store's handles.
    const QSettings::Format slowDisk =
        QSettings::registerFormat("ini", readNothing, writeUntilEnded);
    std::thread writer([&] {
        QSettings handle(path, slowDisk);
        handle.setValue("lastSessionSelection", "{}");
        const SettingsStore::BackgroundWrite writing;
        handle.sync();
    });
    QTRY_VERIFY(held.writing);
    const QString language = SettingsStore::value("appLanguage").toString();
    const bool absent = !SettingsStore::contains("reviewShortcutProfile");
    const bool answeredDuringTheWrite = held.writing;
    {
        QMutexLocker lock(&held.mutex);
        held.end = true;
        held.ended.wakeAll();
    }
    writer.join();
    heldWrite = nullptr;
    QVERIFY(answeredDuringTheWrite);
    QCOMPARE(language, QStringLiteral("english"));
    QVERIFY(absent);
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
