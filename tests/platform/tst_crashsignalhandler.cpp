/*
 * Checks that a crash leaves exactly one complete report in the spool file. The test program runs
 * itself as a child with "--crash-child", a scenario and a spool path. The child installs the
 * crash handler, then overflows a worker thread's stack, or makes two threads fault together. The
 * parent reads the spool and expects one signal line, at least the row's number of frame lines,
 * and a closing "end". The signal line must match the signal the child died of.
 */
#include "platform/CrashSignalHandler.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>

namespace {

// Volatile and set to INT_MAX, so the compiler can neither fold the recursion nor see it end, and
// the stack runs out first.
volatile int recursionLimit = INT_MAX;

// Deep enough to overflow any thread's stack; the addition after the call keeps it from
// becoming a loop.
[[gnu::noinline]] int recurse(int depth)
{
    // Each call takes at least 512 bytes of stack, so an 8 MiB stack is spent in about 16,000
    // calls.
    volatile char frame[512];
    frame[0] = char(depth);
    if (depth == recursionLimit)
        return frame[0];
    return recurse(depth + 1) + frame[0];
}

[[gnu::noinline]] void segmentationFault()
{
    // A volatile pointer, so the null store is kept and really faults.
    volatile int *volatile nowhere = nullptr;
    *nowhere = 1;
}

// What a crashing run of this program does, by name.
[[noreturn]] void crashingChild(const QByteArray &scenario, const QString &spool)
{
    // A zero core limit keeps crashing children from writing core files.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    CrashSignalHandler::install(spool);
    if (scenario == "worker-overflow") {
        std::thread worker([] {
            // The worker's own stack is exhausted, so the handler can only run on this thread's
            // alternate stack.
            CrashSignalHandler::installThreadAlternateStack();
            recurse(0);
        });
        worker.join();
    } else if (scenario.startsWith("two-threads")) {
        // Both threads fault as close together as they can.
        std::atomic<int> ready{0};
        const auto crash = [&ready](bool segv) {
            CrashSignalHandler::installThreadAlternateStack();
            // A spin barrier: neither thread faults until both have set up their alternate stacks
            // and arrived.
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            if (segv)
                segmentationFault();
            else
                std::abort();
        };
        std::thread first(crash, true);
        // The second thread aborts unless the scenario is "two-threads-segv", which gives the
        // mixed-signal case.
        std::thread second(crash, scenario == "two-threads-segv");
        first.join();
        second.join();
    }
    // Reached only if nothing crashed, and also for an unknown scenario; the parent then sees a
    // normal exit and fails.
    std::_Exit(0);
}

struct Spool
{
    QList<int> signalNumbers;
    int frames = 0;
    bool ended = false;
};

Spool readSpool(const QString &path)
{
    QFile file(path);
    Spool spool;
    if (!file.open(QIODevice::ReadOnly))
        return spool;
    // Spool lines read "signal N", "frame …" or "end"; mid(7) skips the seven characters of
    // "signal ".
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("signal "))
            spool.signalNumbers << line.mid(7).toInt();
        else if (line.startsWith("frame "))
            ++spool.frames;
        else if (line == "end")
            spool.ended = true;
    }
    return spool;
}

} // namespace

class TestCrashSignalHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void crashGivesOneCoherentReport_data();
    void crashGivesOneCoherentReport();
};

void TestCrashSignalHandler::crashGivesOneCoherentReport_data()
{
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("minimumFrames");
    // A stack overflow in a worker thread, where hostile files are decoded.
    QTest::newRow("stack overflow in a worker thread") << QByteArray("worker-overflow") << 1 << 16;
    // Repeated, since the threads meet in the handler only some of the time.
    QTest::newRow("two threads fault at once") << QByteArray("two-threads-segv") << 12 << 1;
    QTest::newRow("two threads die of different signals at once")
        << QByteArray("two-threads-mixed") << 12 << 1;
}

void TestCrashSignalHandler::crashGivesOneCoherentReport()
{
    QFETCH(QByteArray, scenario);
    QFETCH(int, runs);
    QFETCH(int, minimumFrames);
    for (int run = 0; run < runs; ++run) {
        // A fresh folder for each run, so a spool is never left over from an earlier run.
        QTemporaryDir folder;
        const QString spoolPath = folder.filePath(QStringLiteral("crash-spool"));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--crash-child"), QString::fromLatin1(scenario), spoolPath});
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        // One report, complete, naming the signal the process died of.
        const Spool spool = readSpool(spoolPath);
        QCOMPARE(spool.signalNumbers.size(), 1);
        // The test expects the child's exit code to hold the number of the signal that killed it.
        QCOMPARE(spool.signalNumbers.first(), child.exitCode());
        QVERIFY(spool.signalNumbers.first() == SIGSEGV || spool.signalNumbers.first() == SIGABRT);
        QVERIFY2(spool.frames >= minimumFrames, qPrintable(QString::number(spool.frames)));
        QVERIFY(spool.ended);
    }
}

int main(int argc, char *argv[])
{
    // Checked before QCoreApplication is built, so a child goes straight to crashing.
    if (argc == 4 && qstrcmp(argv[1], "--crash-child") == 0)
        crashingChild(QByteArray(argv[2]), QString::fromLocal8Bit(argv[3]));
    QCoreApplication app(argc, argv);
    TestCrashSignalHandler test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashsignalhandler.moc"
