/*
 * Checks that ReviewSelectionMemory keeps the latest remembered selection in memory and writes it
 * to the settings file only on flush, after its delay, or when the application quits. Each test
 * gets a fresh temporary directory and a settings override that points at a file inside it. init
 * creates them and cleanup removes them in reverse order.
 */
#include "common/AppSettings.h"
#include "platform/SettingsStore.h"
#include "workspace/ReviewSelectionMemory.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// What the settings file on disk holds, read as another process would.
QByteArray settingsOnDisk(const QString &path)
{
    // A missing or unreadable file reads as empty, so a contains check on it simply fails.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestReviewSelectionMemory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void movesAreCoalescedAndTheLastOneWins();
    void waitingSelectionIsWrittenAfterTheDelay();
    // Last: it runs the application's event loop to its end.
    void waitingSelectionIsWrittenAtQuit();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore::ScopedOverride> m_settings;
    QString m_path;
};

void TestReviewSelectionMemory::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath("settings.ini");
    // From here on, settings reads and writes in this test go to the file in the temporary
    // directory.
    m_settings = std::make_unique<SettingsStore::ScopedOverride>(m_path);
}

void TestReviewSelectionMemory::cleanup()
{
    // The override is released before the directory it points into is removed.
    m_settings.reset();
    m_dir.reset();
}

void TestReviewSelectionMemory::movesAreCoalescedAndTheLastOneWins()
{
    // An hour's delay keeps the timer from firing during the test, so only flush can write.
    ReviewSelectionMemory memory(1h);
    const QString analysis = m_dir->filePath("session/analysis.json");
    memory.remember(analysis, QString("g1"), QString("/p/a.jpg"));
    memory.remember(analysis, QString("g1"), QString("/p/b.jpg"));
    memory.remember(analysis, QString("g2"), QString("/p/c.jpg"));

    // Nothing written yet, yet a read finds the last move.
    QVERIFY(!settingsOnDisk(m_path).contains("lastSessionSelection"));
    QCOMPARE(memory.restore(analysis)->selectedPhotoID, QString("/p/c.jpg"));
    // Another analysis path finds nothing, because a single entry is kept and each remember
    // replaces it.
    QVERIFY2(!memory.restore(m_dir->filePath("other/analysis.json")), "only one selection is kept");

    memory.flush();
    const auto written = AppSettings::restoreSessionSelection(analysis);
    QVERIFY(written);
    QCOMPARE(written->selectedGroupID, QString("g2"));
    QCOMPARE(written->selectedPhotoID, QString("/p/c.jpg"));
    QVERIFY(settingsOnDisk(m_path).contains("lastSessionSelection"));
}

void TestReviewSelectionMemory::waitingSelectionIsWrittenAtQuit()
{
    const QString analysis = m_dir->filePath("session/analysis.json");
    ReviewSelectionMemory memory(1h);
    memory.remember(analysis, QString("g3"), QString("/p/d.jpg"));

    // The application's own quit, with the delay far from over.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    // exec returns once the queued quit has run, while memory is still alive in this scope.
    QCoreApplication::exec();

    QVERIFY(settingsOnDisk(m_path).contains("/p/d.jpg"));
}

void TestReviewSelectionMemory::waitingSelectionIsWrittenAfterTheDelay()
{
    const QString analysis = m_dir->filePath("session/analysis.json");
    // With a 1 ms delay, the timer fires while QTRY_VERIFY spins the event loop and retries until
    // its timeout.
    ReviewSelectionMemory memory(1ms);
    memory.remember(analysis, QString("g4"), QString("/p/e.jpg"));
    QTRY_VERIFY(settingsOnDisk(m_path).contains("/p/e.jpg"));
}

QTEST_GUILESS_MAIN(TestReviewSelectionMemory)
#include "tst_reviewselectionmemory.moc"
