#include "HelperTestFolder.h"

#include "helper/HelperPipeline.h"

#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool processGone(qint64 pid)
{
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

// The helper as a process: it stops when told, never outlives the program
// that started it, and never writes beside another helper.
class HelperProcessTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void terminateEndsTheRunAtOnceAndKeepsTheLastAnalysis();
    void everyThreadRunsBelowTheWindow();
    void secondHelperOnTheSameOutputIsRefused();
    void helperEndsWhenItsParentDies_data();
    void helperEndsWhenItsParentDies();
    void closedOutputStopsTheHelper();
    void libraryOutputStaysOffTheEvents();
    void folderSwappedRightAfterItsLockIsNotWritten();
    void refusedCommandLine_data();
    void refusedCommandLine();

private:
    HelperTestFolder m_folder;
};

void HelperProcessTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QVERIFY(m_folder.fillWithNamesOfOneLargePhoto(3000));
}

void HelperProcessTest::terminateEndsTheRunAtOnceAndKeepsTheLastAnalysis()
{
    // An earlier analysis that a stopped run must leave as it was.
    const QByteArray earlier = "{\"summary\": {}}\n";
    QVERIFY(writeTestFile(m_folder.output() + QStringLiteral("/analysis.json"), earlier));
    QProcess helper;
    helper.start(
        HelperTestFolder::program(),
        HelperTestFolder::arguments(m_folder.photos(), m_folder.output(), m_folder.cache()));
    QVERIFY(helper.waitForStarted());
    // Once it is reading photos.
    QByteArray seen;
    QTRY_VERIFY_WITH_TIMEOUT((seen += helper.readAllStandardOutput()).contains("\"embed\""), 20000);
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(helper.processId()), SIGTERM);
    QVERIFY(helper.waitForFinished(5000));
    // Half a second, or on a busy machine twice what it adds to the helper's own start and end
    // more: a run that goes on decoding its 3,000 photos takes seconds.
    const qint64 stoppedMs = clock.elapsed();
    const qint64 reference = stoppedMs <= 500 ? 0 : HelperTestFolder::idleStartAndEndMs();
    QVERIFY2(stoppedMs <= 500 + 2 * reference,
             qPrintable(QStringLiteral("%1 ms, started and ended idle in %2 ms")
                            .arg(stoppedMs)
                            .arg(reference)));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QVERIFY(helper.exitCode() != 0);
    QFile analysis(m_folder.output() + QStringLiteral("/analysis.json"));
    QVERIFY(analysis.open(QIODevice::ReadOnly));
    QCOMPARE(analysis.readAll(), earlier);
    QVERIFY(!QFileInfo::exists(m_folder.output() + QStringLiteral("/thumbnails/manifest.json")));
}

// The helper analyses on the same cores as the window the photographer culls in: all of its
// threads, the photo readers and thumbnail writers too, run at least 10 nice steps below the
// program that started it, so that the photo on screen is never starved by the analysis.
void HelperProcessTest::everyThreadRunsBelowTheWindow()
{
    errno = 0;
    const int window = getpriority(PRIO_PROCESS, 0);
    QCOMPARE(errno, 0);
    if (window > 19 - 10)
        QSKIP("the test runs too low for the helper to go 10 steps below it");
    QProcess helper;
    // The suite keeps the other tests' helpers at its own priority; this one runs as shipped.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("TESSARO_HELPER_KEEP_PRIORITY"));
    helper.setProcessEnvironment(environment);
    helper.start(
        HelperTestFolder::program(),
        HelperTestFolder::arguments(m_folder.photos(), m_folder.output(), m_folder.cache()));
    QVERIFY(helper.waitForStarted());
    const auto stop = qScopeGuard([&helper] {
        ::kill(pid_t(helper.processId()), SIGTERM);
        helper.waitForFinished(5000);
    });
    // Once it is reading photos, with its worker threads.
    QByteArray seen;
    QTRY_VERIFY_WITH_TIMEOUT((seen += helper.readAllStandardOutput()).contains("\"embed\""), 20000);
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(helper.processId()));
    const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QVERIFY(threads.size() > 1);
    for (const QString &thread : threads) {
        errno = 0;
        const int niceness = getpriority(PRIO_PROCESS, id_t(thread.toInt()));
        if (errno != 0)
            continue; // ended meanwhile
        QVERIFY2(niceness >= window + 10,
                 qPrintable(QStringLiteral("thread %1 at nice %2, the window at %3")
                                .arg(thread)
                                .arg(niceness)
                                .arg(window)));
    }
}

void HelperProcessTest::secondHelperOnTheSameOutputIsRefused()
{
    QVERIFY(QDir().mkpath(m_folder.output()));
    const int fd = ::open(QFile::encodeName(m_folder.output()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    QProcess helper;
    QElapsedTimer clock;
    clock.start();
    helper.start(
        HelperTestFolder::program(),
        HelperTestFolder::arguments(m_folder.photos(), m_folder.output(), m_folder.cache()));
    // A helper that waited for the lock would wait as long as it is held: the test holds it.
    const bool finished = helper.waitForFinished(20000);
    ::close(fd);
    QVERIFY(finished);
    // Refused at once: as long as starting and ending with nothing to do takes, at most.
    const qint64 refusedMs = clock.elapsed();
    const qint64 reference = refusedMs < 2000 ? 0 : HelperTestFolder::idleStartAndEndMs();
    QVERIFY2(refusedMs < 2000 + 2 * reference,
             qPrintable(QStringLiteral("%1 ms, started and ended idle in %2 ms")
                            .arg(refusedMs)
                            .arg(reference)));
    QVERIFY(helper.exitCode() != 0);
    QCOMPARE(helper.readAllStandardOutput(), QByteArray());
    const QByteArray error = helper.readAllStandardError();
    QCOMPARE(error.count('\n'), 1);
    QVERIFY2(error.contains("already writing to"), error.constData());
}

void HelperProcessTest::helperEndsWhenItsParentDies_data()
{
    QTest::addColumn<bool>("blocked");
    // Between photos it sees that its parent is gone; blocked in a write to a
    // pipe nobody reads (held open by this test, not by the parent) it sees
    // nothing, and only the signal it asked for at start ends it.
    QTest::newRow("reading photos") << false;
    QTest::newRow("blocked writing its events") << true;
}

void HelperProcessTest::helperEndsWhenItsParentDies()
{
    QFETCH(bool, blocked);
    const QString events =
        m_folder.scratch(blocked ? QStringLiteral("events.fifo") : QStringLiteral("events.jsonl"));
    int reader = -1;
    qint64 helperPid = 0;
    const auto cleanup = qScopeGuard([&] {
        if (helperPid > 0 && !processGone(helperPid))
            ::kill(pid_t(helperPid), SIGKILL);
        if (reader >= 0)
            ::close(reader);
    });
    if (blocked) {
        // Shrunk to one page, so the helper soon waits for room that never comes.
        QCOMPARE(::mkfifo(QFile::encodeName(events).constData(), 0600), 0);
        reader = ::open(QFile::encodeName(events).constData(), O_RDWR | O_NONBLOCK);
        QVERIFY(reader >= 0);
        QVERIFY(::fcntl(reader, F_SETPIPE_SZ, 4096) > 0);
    }
    // A shell starts the helper and is then killed outright, as a crashed
    // application would be.
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"),
                QStringList{QStringLiteral("-c"),
                            QStringLiteral("\"$0\" \"$@\" > '%1' & echo $!; wait").arg(events),
                            HelperTestFolder::program()} +
                    HelperTestFolder::arguments(
                        m_folder.photos(),
                        m_folder.scratch(QStringLiteral("output2-%1").arg(int(blocked))),
                        m_folder.scratch(QStringLiteral("cache2-%1").arg(int(blocked)))));
    QVERIFY(shell.waitForReadyRead(5000));
    helperPid = shell.readLine().trimmed().toLongLong();
    QVERIFY(helperPid > 0);
    if (blocked)
        QTRY_VERIFY_WITH_TIMEOUT(blockedWriting(helperPid), 20000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(events).size() > 0, 20000);
    ::kill(pid_t(shell.processId()), SIGKILL);
    QVERIFY(shell.waitForFinished(5000));
    // Ending takes the decodes under way; a loaded machine needs more than 2 s for them, and a
    // helper left running would still be working through its 3,000 photos, or waiting to write,
    // long after 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(processGone(helperPid), 10000);
}

void HelperProcessTest::closedOutputStopsTheHelper()
{
    // The reading end closes as soon as the helper starts writing.
    QProcess shell;
    const QString output = m_folder.scratch(QStringLiteral("output3"));
    QElapsedTimer clock;
    clock.start();
    shell.start(QStringLiteral("/bin/sh"),
                QStringList{QStringLiteral("-c"),
                            QStringLiteral("\"$0\" \"$@\" | head -c 1 >/dev/null"),
                            HelperTestFolder::program()} +
                    HelperTestFolder::arguments(m_folder.photos(), output,
                                                m_folder.scratch(QStringLiteral("cache3"))));
    // A helper that took no notice would go on through its 3,000 photos and write their
    // analysis, or still be at it when the wait ends.
    QVERIFY2(shell.waitForFinished(60000),
             qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    qInfo("stopped in %lld ms", clock.elapsed());
    QVERIFY(!QFileInfo::exists(output + QStringLiteral("/analysis.json")));
}

void HelperProcessTest::libraryOutputStaysOffTheEvents()
{
    // A library that prints to standard output while photos are decoded.
    HelperTestFolder folder;
    for (int i = 0; i < 5; ++i)
        QVERIFY(folder.write(
            QStringLiteral("p%1.jpg").arg(i),
            jpegTakenAt(QDateTime(QDate(2024, 5, 1), QTime(10, 0, i), Qt::UTC), 320, 240, i)));
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(STDOUT_CHATTER_PRELOAD));
    helper.setProcessEnvironment(environment);
    helper.start(HelperTestFolder::program(),
                 HelperTestFolder::arguments(folder.photos(), folder.output(), folder.cache()));
    QVERIFY(helper.waitForFinished(60000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);
    const QByteArray error = helper.readAllStandardError();
    QCOMPARE(error.count("stdout chatter from a library"), 5);
    QStringList types;
    for (const QByteArray &line : helper.readAllStandardOutput().split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError parseError;
        const QJsonDocument event = QJsonDocument::fromJson(line, &parseError);
        QVERIFY2(parseError.error == QJsonParseError::NoError && event.isObject(),
                 line.constData());
        types.append(event.object().value(QStringLiteral("type")).toString());
    }
    QCOMPARE(types.count(QStringLiteral("result")), 1);
    QCOMPARE(types.last(), QStringLiteral("result"));
}

void HelperProcessTest::folderSwappedRightAfterItsLockIsNotWritten()
{
    // The program's own start, not the pipeline alone: the folder that the
    // lock holds is the one the run checks against the folder it opens, so a
    // folder put in the locked one's place in between is never written.
    HelperTestFolder folder;
    for (int i = 0; i < 3; ++i)
        QVERIFY(folder.write(
            QStringLiteral("p%1.jpg").arg(i),
            jpegTakenAt(QDateTime(QDate(2024, 5, 1), QTime(10, 0, i), Qt::UTC), 320, 240, i)));
    QVERIFY(QDir().mkpath(folder.output()));
    const QString output = QFileInfo(folder.output()).canonicalFilePath();
    QVERIFY(!output.isEmpty());
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(LOCK_SWAP_PRELOAD));
    environment.insert(QStringLiteral("TESSARO_SWAP_AFTER_LOCK"), output);
    helper.setProcessEnvironment(environment);
    helper.start(HelperTestFolder::program(),
                 HelperTestFolder::arguments(folder.photos(), output, folder.cache()));
    QVERIFY(helper.waitForFinished(60000));
    // The swap took place: the locked folder now has another name.
    QVERIFY(QFileInfo(output + QStringLiteral(".locked")).isDir());
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), HelperPipeline::failedExitStatus);
    const QByteArray events = helper.readAllStandardOutput();
    const QList<QByteArray> lines = events.trimmed().split('\n');
    const QJsonObject last = QJsonDocument::fromJson(lines.last()).object();
    QCOMPARE(last.value(QStringLiteral("type")).toString(), QStringLiteral("error"));
    QVERIFY2(last.value(QStringLiteral("message")).toString().contains(QStringLiteral("replaced")),
             events.constData());
    QVERIFY(QDir(output).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    QVERIFY(!QFileInfo::exists(output + QStringLiteral(".locked/analysis.json")));
}

void HelperProcessTest::refusedCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    const QStringList full = HelperTestFolder::arguments(
        m_folder.photos(), m_folder.scratch(QStringLiteral("refused")), m_folder.cache());
    const auto without = [&](const QString &option) {
        QStringList line = full;
        line.remove(line.indexOf(option), 2);
        return line;
    };
    QTest::newRow("without --progress-format") << without(QStringLiteral("--progress-format"));
    QTest::newRow("without --max-time-gap-min") << without(QStringLiteral("--max-time-gap-min"));
    QTest::newRow("without --thumbnail-workers") << without(QStringLiteral("--thumbnail-workers"));
    QTest::newRow("--cache-root twice")
        << (full + QStringList{QStringLiteral("--cache-root"), m_folder.cache()});
    QTest::newRow("--help after the run's line") << (full + QStringList{QStringLiteral("--help")});
}

void HelperProcessTest::refusedCommandLine()
{
    QFETCH(QStringList, arguments);
    QProcess helper;
    helper.start(HelperTestFolder::program(), arguments);
    QVERIFY(helper.waitForFinished(10000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 2);
    QCOMPARE(helper.readAllStandardOutput(), QByteArray());
    const QByteArray error = helper.readAllStandardError();
    QCOMPARE(error.count('\n'), 1);
    QVERIFY2(error.startsWith("tessaro: ") && error.contains("usage: tessaro group"),
             error.constData());
    QVERIFY(!QFileInfo::exists(m_folder.scratch(QStringLiteral("refused"))));
}

QTEST_GUILESS_MAIN(HelperProcessTest)
#include "tst_helperprocess.moc"
