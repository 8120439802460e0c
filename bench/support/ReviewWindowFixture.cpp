#include "support/ReviewWindowFixture.h"

#include "analysis/AnalysisStorage.h"
#include "analysis/ReviewStateWriter.h"
#include "analysis/SortedJsonWriter.h"
#include "platform/MemoryAllocator.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowController.h"
#include "shell/StoreMainWindowWorkspace.h"
#include "support/PhotoFiles.h"
#include "workspace/ReviewWorkspaceStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTest>
#include <QVariantAnimation>

#include <algorithm>
#include <map>
#include <memory>

#include <benchmark/benchmark.h>

bool writeReviewState(const QString &path, const AnalysisFixtureOptions &options)
{
    const QDateTime decidedAt = QDateTime::currentDateTimeUtc();
    QJsonObject photos;
    for (int i = 0; i < options.photoCount; ++i) {
        const QString photo = AnalysisFixtureGenerator::photoPath(options, i);
        ReviewDecision decision;
        decision.rating = i % 6 == 0 ? std::nullopt : std::optional<qint64>(i % 6);
        decision.pick = i % 3 == 0;
        photos.insert(
            photo,
            QJsonObject{{"path", photo},
                        {"decision", ReviewStateWriter::decisionPayload(decision, decidedAt)}});
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(SortedJsonWriter::document(QJsonObject{{"schemaVersion", 1},
                                                             {"product", "Brinvale"},
                                                             {"sourceRoot", options.sourceRoot},
                                                             {"photos", photos}})) > 0;
}

namespace {

std::map<QString, std::unique_ptr<ReviewWindow>> &sharedWindows()
{
    static std::map<QString, std::unique_ptr<ReviewWindow>> windows;
    return windows;
}

} // namespace

ReviewWindow &ReviewWindow::shared(const QString &name, int photoCount, PhotoFiles files)
{
    std::unique_ptr<ReviewWindow> &window = sharedWindows()[name];
    if (!window)
        window =
            std::make_unique<ReviewWindow>(photoCount, AnalysisFixtureOptions().rawShare, files);
    return *window;
}

ReviewWindow::ReviewWindow(double rawShare) : ReviewWindow(10'000, rawShare) {}

ReviewWindow::ReviewWindow(int photoCount, double rawShare, PhotoFiles files)
    : m_settings(m_root.filePath(QStringLiteral("settings.ini")))
{
    const QString photos = m_root.filePath(QStringLiteral("Wedding"));
    AnalysisFixtureOptions options;
    options.photoCount = photoCount;
    options.groupCount = photoCount / 10;
    options.ungroupedShare = 0;
    options.rawShare = rawShare;
    options.sourceRoot = photos;
    QDir().mkpath(photos);
    // The fixture names <photos>/.tessaro/review-state.json, the folder the
    // analysis is kept in.
    const QString output =
        AnalysisStorageResolver().locations(photos, AnalysisStorageMode::portable).outputDirectory;
    if (AnalysisFixtureGenerator::writeAnalysis(output, options).isEmpty() ||
        !writeReviewState(output + QStringLiteral("/review-state.json"), options))
        return;
    // The group selected below, the middle one of the sidebar's, which lists
    // the document's groups in order.
    const int currentGroup = options.groupCount / 2;
    QStringList ownFiles;
    if (files == PhotoFiles::real) {
        ownFiles = writePhotoFiles(options, 10, currentGroup, 2);
        if (ownFiles.isEmpty())
            return;
    }

    m_window = new MainWindow(
        std::make_unique<StoreMainWindowWorkspace>(m_root.filePath(QStringLiteral("app"))),
        QStringLiteral("english"));
    m_store = &static_cast<StoreMainWindowWorkspace *>(m_window->workspace())->store();
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window))
        return;
    m_window->controller()->dropDirectory(photos);
    // The folder is judged on a pool thread; the storage choice waits for it.
    // A folder of 100,000 real files takes a while to walk.
    if (!QTest::qWaitFor([this] { return m_store->pendingAnalysisSourceDirectory().has_value(); },
                         60000))
        return;
    m_window->controller()->openExisting(AnalysisStorageMode::portable, false);
    // The analysis is read and decoded on a pool thread.
    if (!QTest::qWaitFor([this] { return m_store->state().kind() == WorkspaceState::Kind::ready; },
                         60000))
        return;
    QApplication::processEvents();
    m_window->activateWindow();
    if (!QTest::qWaitForWindowActive(m_window))
        return;
    const QList<AnalysisGroup> &groups = m_store->sidebarGroups();
    if (groups.size() != options.groupCount)
        return;
    m_store->selectGroup(groups.at(currentGroup).id);
    if (files == PhotoFiles::real &&
        (!m_store->currentPhoto() || !ownFiles.contains(m_store->currentPhoto()->path)))
        return;
    QApplication::processEvents();
    // The sidebar scrolls to the selected group in an animation. Timing starts
    // once the window is at rest: otherwise the first presses carry the frames
    // of that scroll (a repaint of the whole sidebar each), and a profile of a
    // few slowed-down presses holds little else. (Busy indicators animate for as
    // long as they show; only the finite scrolls and slides are waited for.)
    const QPointer<MainWindow> window = m_window;
    const bool atRest = QTest::qWaitFor([window] {
        if (!window)
            return true;
        const QList<QVariantAnimation *> animations = window->findChildren<QVariantAnimation *>();
        return std::none_of(animations.begin(), animations.end(), [](QVariantAnimation *a) {
            return a->state() == QAbstractAnimation::Running;
        });
    });
    if (!atRest)
        return;
    QApplication::processEvents();
    m_ready = m_store->canReviewCurrentPhoto();
}

ReviewWindow::~ReviewWindow()
{
    if (m_window)
        m_window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ReviewWindow::press(Qt::Key key)
{
    QTest::keyClick(m_window->windowHandle(), key);
}

QString ReviewWindow::photoFolder() const
{
    return m_root.filePath(QStringLiteral("Wedding"));
}

int runWindowBenchmarks(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir home;
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        qputenv(variable, home.filePath(QString::fromLatin1(variable)).toLocal8Bit());
    // The allocator set up as the application's main() sets it up.
    MemoryAllocator::reuseFreedBlocks();
    QApplication app(argc, argv);
    // Missing thumbnails of the synthetic session would flood the output.
    QLoggingCategory::setFilterRules(QStringLiteral("org.brinvale.Brinvale.*.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    sharedWindows().clear();
    benchmark::Shutdown();
    return 0;
}
