#include "export/PhotoExportStore.h"
#include "platform/SettingsStore.h"
#include "shell/StoreMainWindowWorkspace.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

// Records the URLs the window asks the desktop to open instead of opening them.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

// The window's real workspace against its own export store.
class MainWindowWorkspaceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void exportDestinationActions_data();
    void exportDestinationActions();
};

void MainWindowWorkspaceTest::exportDestinationActions_data()
{
    QTest::addColumn<QString>("destination"); // "folder", "file" or "none"
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("copiesPath");

    QTest::newRow("result in a folder") << "folder" << true << true;
    // Only folders are ever opened; a path is still a path to copy.
    QTest::newRow("result path is a file") << "file" << false << true;
    QTest::newRow("no result") << "none" << false << false;
}

void MainWindowWorkspaceTest::exportDestinationActions()
{
    QFETCH(QString, destination);
    QFETCH(bool, opens);
    QFETCH(bool, copiesPath);

    QTemporaryDir dir;
    SettingsStore::ScopedOverride settings(dir.filePath(QStringLiteral("settings.ini")));
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    StoreMainWindowWorkspace workspace(dir.filePath(QStringLiteral("bundle")));
    QSignalSpy changed(&workspace, &MainWindowWorkspace::changed);

    QString path = dir.filePath(QStringLiteral("Wedding_bv_selected"));
    if (destination == QStringLiteral("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (destination == QStringLiteral("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (destination != QStringLiteral("none")) {
        workspace.exportStore().setCompletion(PhotoCopyExportResult{path, 2, 1, 0});
        QCOMPARE(workspace.exportCompletion()->destinationURL, path);
        QCOMPARE(changed.count(), 1); // the window shows the banner
    }
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    workspace.revealExportDestination();
    workspace.copyExportDestinationPath();

    QCOMPARE(recorder.opened, opens ? QList<QUrl>{QUrl::fromLocalFile(path)} : QList<QUrl>());
    QCOMPARE(QGuiApplication::clipboard()->text(), copiesPath ? path : QStringLiteral("before"));

    workspace.dismissExportCompletion();
    QVERIFY(!workspace.exportCompletion());
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

QTEST_MAIN(MainWindowWorkspaceTest)
#include "tst_mainwindowworkspace.moc"
