#include "FakeMainWindowWorkspace.h"

#include "analysis/ReviewStateReader.h"
#include "platform/DurableFileWriter.h"
#include "platform/SettingsStore.h"
#include "shell/ApplicationQuit.h"
#include "shell/MainWindow.h"
#include "support/ReviewBuilders.h"
#include "workspace/ReviewDecisionRecorder.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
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

// The child: a window whose one decision is held on its way to disk until a byte arrives on
// standard input, as a slow disk or a large file would hold it; the application then runs
// until something ends it.
int quittingChild(int argc, char *argv[], const QString &folder)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    new ApplicationQuit(app);
    SettingsStore::ScopedOverride settings(folder + QStringLiteral("/settings.ini"));
    auto owned =
        std::make_unique<SavingWorkspace>(folder + QStringLiteral("/session/review-state.json"));
    SavingWorkspace *workspace = owned.get();
    auto *window = new MainWindow(std::move(owned), QStringLiteral("english"));
    window->show();
    workspace->recorder().setBeforeEachFileJob([] {
        char byte = 0;
        static_cast<void>(::read(STDIN_FILENO, &byte, 1));
    });
    workspace->recorder().setRating(workspace->shown(), std::nullopt, 4);
    std::printf("accepted\n");
    std::fflush(stdout);
    return app.exec();
}

} // namespace

class TestApplicationQuit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aQuitSignalWritesTheWaitingDecisionFirst_data();
    void aQuitSignalWritesTheWaitingDecisionFirst();
    void aSecondSignalEndsTheProcessAtOnce();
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

// Starts the child and waits until its decision is accepted and held.
bool startChild(QProcess &child, const QString &folder)
{
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--quit-child"), folder});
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
    child.write("x");
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const std::optional<ReviewDecision> saved = savedDecision(folder.path());
    QVERIFY(saved);
    QCOMPARE(saved->rating, std::optional<qint64>(4));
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

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--quit-child") == 0)
        return quittingChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    TestApplicationQuit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_applicationquit.moc"
