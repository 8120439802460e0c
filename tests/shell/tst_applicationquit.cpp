#include "FakeMainWindowWorkspace.h"

#include "analysis/ReviewStateReader.h"
#include "imaging/ImageCache.h"
#include "imaging/InspectionRepository.h"
#include "platform/DurableFileWriter.h"
#include "platform/SettingsStore.h"
#include "platform/WindowDestroyedWatcher.h"
#include "shell/ApplicationQuit.h"
#include "shell/MainWindow.h"
#include "support/ReviewBuilders.h"
#include "workspace/ReviewDecisionRecorder.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

// One photo and its session file: what the recorder of the child's window reads.
class OnePhoto final : public ReviewDecisionRecorder::Workspace
{
public:
    explicit OnePhoto(const QString &stateURL) : m_stateURL(stateURL) {}

    QList<AnalysisPhoto> photos{photo(QStringLiteral("/p/a.jpg"))};
    const QList<AnalysisPhoto> &reviewPhotos() const override { return photos; }
    const AnalysisPhoto *reviewPhoto(const QString &path) const override
    {
        return path == photos.first().path ? &photos.first() : nullptr;
    }
    const std::optional<QString> &reviewStateURL() const override { return m_stateURL; }
    const std::optional<QString> &sourceRoot() const override { return m_sourceRoot; }
    const ReviewDecisionHistory &decisionHistory() const override { return m_history; }

private:
    std::optional<QString> m_stateURL;
    std::optional<QString> m_sourceRoot;
    ReviewDecisionHistory m_history;
};

// A window's workspace whose decisions a real recorder writes.
class SavingWorkspace final : public FakeMainWindowWorkspace
{
public:
    explicit SavingWorkspace(const QString &stateURL)
        : m_photos(stateURL),
          m_recorder(m_photos, &QDateTime::currentDateTimeUtc, FileSystemCalls::system())
    {
        connect(&m_recorder, &ReviewDecisionRecorder::savingChanged, this,
                &MainWindowWorkspace::savingDecisionsChanged);
    }
    ReviewDecisionRecorder &recorder() { return m_recorder; }
    const AnalysisPhoto &shown() const { return m_photos.photos.first(); }

    bool isSavingDecisions() const override { return m_recorder.isSaving(); }
    void finishSavingDecisions() override { m_recorder.finishWrites(); }

private:
    OnePhoto m_photos;
    ReviewDecisionRecorder m_recorder;
};

// Blocks the thread it runs on for good: a photo read that never ends, as one of a stalled
// network mount would, once it has said so.
void readForever()
{
    std::printf("accepted\n");
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

// Starts a read on the threads that read photos: "decode" on an image cache's, "inspection" on
// the inspector's; "none" starts nothing.
void startReadForever(const QString &read, QObject *receiver)
{
    if (read == QLatin1String("decode")) {
        ImageCacheOptions options;
        options.decode = [](const QString &, QSize) {
            readForever();
            return QImage();
        };
        // Never destroyed, as the application's own cache.
        auto *cache = new ImageCache(std::move(options));
        cache->leaveDecodesBehindAtExit();
        cache->requestDecode(QStringLiteral("/p/a.jpg"), QSizeF(100, 100), receiver,
                             [](const ImageDecodeResult &) {});
    } else if (read == QLatin1String("inspection")) {
        inspectionPoolExecutor()(&readForever);
    }
}

// The child: a window whose one decision is held on its way to disk until a byte arrives on
// standard input, as a slow disk or a large file would hold it, beside a photo read of kind
// `read` (see startReadForever; "exit" ends the event loop at once instead); the application
// then runs until something ends it, and the process ends as the application's own does.
[[noreturn]] void quittingChild(int argc, char *argv[], const QString &folder, const QString &read)
{
    int status = 0;
    {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(true);
        new ApplicationQuit(app);
        SettingsStore::ScopedOverride settings(folder + QStringLiteral("/settings.ini"));
        auto owned = std::make_unique<SavingWorkspace>(
            folder + QStringLiteral("/session/review-state.json"));
        SavingWorkspace *workspace = owned.get();
        auto *window = new MainWindow(std::move(owned), QStringLiteral("english"));
        window->show();
        workspace->recorder().setBeforeEachFileJob([] {
            char byte = 0;
            static_cast<void>(::read(STDIN_FILENO, &byte, 1));
        });
        workspace->recorder().setRating(workspace->shown(), std::nullopt, 4);
        if (read == QLatin1String("none")) {
            std::printf("accepted\n");
            std::fflush(stdout);
        } else if (read == QLatin1String("exit")) {
            // The event loop is ended from within, its window still on screen: no close.
            QTimer::singleShot(0, &app, [] {
                std::printf("accepted\n");
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        } else if (read == QLatin1String("window destroyed")) {
            std::printf("accepted\n");
            std::fflush(stdout);
            // What the X server tells the window's owner once another program destroyed the
            // window itself (xkill -id, XDestroyWindow): no close request comes.
            WindowDestroyedWatcher::DestroyNotify destroyed;
            destroyed.event = destroyed.window = quint32(window->windowHandle()->winId());
            QTimer::singleShot(0, window, [destroyed]() mutable {
                qintptr result = 0;
                QAbstractEventDispatcher::instance()->filterNativeEvent(
                    QByteArrayLiteral("xcb_generic_event_t"), &destroyed, &result);
            });
        } else {
            startReadForever(read, window);
        }
        status = app.exec();
    }
    ApplicationQuit::endProcess(status);
}

} // namespace

class TestApplicationQuit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aQuitSignalWritesTheWaitingDecisionFirst_data();
    void aQuitSignalWritesTheWaitingDecisionFirst();
    void aSecondSignalEndsTheProcessAtOnce();
    void aDecisionRefusedWhileQuittingIsSaid();
    void theEventLoopsEndWritesTheWaitingDecision();
    void aWindowDestroyedFromOutsideEndsTheProcessWithItsDecision();
    void aPhotoReadStillRunningDoesNotHoldUpTheEnd_data();
    void aPhotoReadStillRunningDoesNotHoldUpTheEnd();
};

namespace {

// Waits until the child has said `words` (on either of its outputs).
bool waitUntilSaid(QProcess &child, const QByteArray &words)
{
    QByteArray said;
    while (!said.contains(words)) {
        if (child.state() != QProcess::Running || !child.waitForReadyRead(20000))
            return false;
        said += child.readAll();
    }
    return true;
}

// Starts the child and waits until its decision is accepted and held, and its photo read (see
// startReadForever) has begun.
bool startChild(QProcess &child, const QString &folder,
                const QString &read = QStringLiteral("none"))
{
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--quit-child"), folder, read});
    return child.waitForStarted(20000) && waitUntilSaid(child, "accepted\n");
}

// Waits until the child reports that it took the signal as a request to quit.
bool waitUntilQuitting(QProcess &child)
{
    return waitUntilSaid(child, "quitting on signal");
}

std::optional<ReviewDecision> savedDecision(const QString &folder)
{
    const auto saved =
        ReviewStateReader::loadDecisions(folder + QStringLiteral("/session/review-state.json"));
    if (!saved || !saved.value().contains(QStringLiteral("/p/a.jpg")))
        return std::nullopt;
    return saved.value().value(QStringLiteral("/p/a.jpg"));
}

// Lets the child's held save go on: whether the process then ends as the application's own end
// does, with its decision on disk.
bool endsWithItsDecision(QProcess &child, const QString &folder)
{
    child.write("x");
    if (!child.waitForFinished(20000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        return false;
    const std::optional<ReviewDecision> saved = savedDecision(folder);
    return saved && saved->rating == std::optional<qint64>(4);
}

} // namespace

void TestApplicationQuit::aQuitSignalWritesTheWaitingDecisionFirst_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM (logout, shutdown, kill)") << SIGTERM;
    QTest::newRow("SIGINT (Ctrl+C in a terminal)") << SIGINT;
    QTest::newRow("SIGHUP (the terminal goes)") << SIGHUP;
}

void TestApplicationQuit::aQuitSignalWritesTheWaitingDecisionFirst()
{
    QFETCH(int, signalNumber);
    QTemporaryDir folder;
    QProcess child;
    QVERIFY(startChild(child, folder.path()));

    ::kill(pid_t(child.processId()), signalNumber);
    QVERIFY2(waitUntilQuitting(child), "the signal ended the process before its decision");
    // The decision's save goes on once the quit is under way.
    QVERIFY2(endsWithItsDecision(child, folder.path()),
             "the process did not end normally with its decision on disk");
}

void TestApplicationQuit::aSecondSignalEndsTheProcessAtOnce()
{
    QTemporaryDir folder;
    QProcess child;
    QVERIFY(startChild(child, folder.path()));

    ::kill(pid_t(child.processId()), SIGTERM);
    QVERIFY(waitUntilQuitting(child));
    // A user who asks twice gets the process ended, waiting for nothing.
    ::kill(pid_t(child.processId()), SIGTERM);
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(child.exitCode(), SIGTERM);
}

void TestApplicationQuit::aDecisionRefusedWhileQuittingIsSaid()
{
    // The file is one no decision can be saved in; the quit is asked while the save waits, so
    // the window has left the screen when the save is refused: the refusal is said where it is
    // still seen.
    QTemporaryDir folder;
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("session"))));
    QFile state(folder.filePath(QStringLiteral("session/review-state.json")));
    QVERIFY(state.open(QIODevice::WriteOnly));
    state.write("[]");
    state.close();
    QProcess child;
    QVERIFY(startChild(child, folder.path()));

    ::kill(pid_t(child.processId()), SIGTERM);
    QVERIFY(waitUntilQuitting(child));
    child.write("x");
    QVERIFY2(waitUntilSaid(child, "the decision for /p/a.jpg was not saved"),
             "the refused decision went without a word");
    QVERIFY(child.waitForFinished(20000));
}

void TestApplicationQuit::theEventLoopsEndWritesTheWaitingDecision()
{
    // Whatever ends the event loop (here QCoreApplication::exit, with no window closed and no
    // signal) while a decision is on its way to disk, the process ends with it written.
    QTemporaryDir folder;
    QProcess child;
    QVERIFY(startChild(child, folder.path(), QStringLiteral("exit")));
    // The save is held until a byte comes: a process that ended meanwhile did not wait for it.
    QVERIFY2(!child.waitForFinished(300), "the process ended before its decision was written");
    QVERIFY2(endsWithItsDecision(child, folder.path()),
             "the process did not end normally with its decision on disk");
}

void TestApplicationQuit::aWindowDestroyedFromOutsideEndsTheProcessWithItsDecision()
{
    QTemporaryDir folder;
    QProcess child;
    QVERIFY(startChild(child, folder.path(), QStringLiteral("window destroyed")));
    // With no window left on any screen, the process would otherwise run on for good.
    QVERIFY2(waitUntilSaid(child, "destroyed from outside"), "the window's end went unnoticed");
    QVERIFY(endsWithItsDecision(child, folder.path()));
}

namespace {

// Quits the child through SIGTERM and lets its decision's save go on: the milliseconds from
// then until the process has ended, or -1 when it did not end normally with its decision on disk.
qint64 quitAndTime(const QString &folder, const QString &read)
{
    QProcess child;
    if (!startChild(child, folder, read))
        return -1;
    ::kill(pid_t(child.processId()), SIGTERM);
    if (!waitUntilQuitting(child))
        return -1;
    QElapsedTimer timer;
    timer.start();
    child.write("x");
    if (!child.waitForFinished(20000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        return -1;
    const qint64 elapsed = timer.elapsed();
    const std::optional<ReviewDecision> saved = savedDecision(folder);
    return saved && saved->rating == std::optional<qint64>(4) ? elapsed : -1;
}

} // namespace

void TestApplicationQuit::aPhotoReadStillRunningDoesNotHoldUpTheEnd_data()
{
    QTest::addColumn<QString>("read");
    QTest::newRow("an image cache decode") << QStringLiteral("decode");
    QTest::newRow("an inspector read") << QStringLiteral("inspection");
}

void TestApplicationQuit::aPhotoReadStillRunningDoesNotHoldUpTheEnd()
{
    QFETCH(QString, read);
    // The same quit with no read running, on this machine, now.
    QTemporaryDir referenceFolder;
    const qint64 reference = quitAndTime(referenceFolder.path(), QStringLiteral("none"));
    QVERIFY(reference >= 0);

    QTemporaryDir folder;
    const qint64 held = quitAndTime(folder.path(), read);
    QVERIFY2(held >= 0, "the decision did not reach the disk, or the process did not end well");
    // A read that never ends costs the process's end nothing: any wait for it long enough to
    // let a slow read finish (a second or more) would take the end far past twice the reference.
    QVERIFY2(held <= 2 * reference + 300,
             qPrintable(QStringLiteral("ended %1 ms after the save went on, against %2 ms with "
                                       "no read running")
                            .arg(held)
                            .arg(reference)));
}

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--quit-child") == 0)
        quittingChild(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QCoreApplication app(argc, argv);
    TestApplicationQuit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_applicationquit.moc"
