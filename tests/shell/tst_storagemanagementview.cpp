/*
 * Tests the storage management sheet against temporary data and cache roots. The store's
 * background work is queued instead of run, so each test decides when listings, deletes and cache
 * clears finish. A typical test writes sample session folders, builds the sheet with makeSheet,
 * opens it and drains the queue with finishWork. It then finds widgets and confirmation or error
 * boxes by object name and clicks them. init gives every test fresh roots, settings and an empty
 * queue, and cleanup deletes the dialogs left under the shared window.
 */
#include "common/TessaroStyle.h"
#include "common/TessaroTheme.h"
#include "platform/FilePaths.h"
#include "platform/SettingsStore.h"
#include "shell/AnalysisStorageManagementView.h"
#include "shell/ElidedLabel.h"
#include "storage/AnalysisStorageManagementStore.h"
#include "support/SymbolChecks.h"
#include "support/TestFiles.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

class StorageManagementViewTest : public QObject
{
    Q_OBJECT

private:
    // Holds the settings file and both roots; init replaces it, so each test starts from empty
    // folders.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Settings are read from s.ini in the temporary directory while this override lives; cleanup
    // ends it before the next init makes a new one.
    std::unique_ptr<SettingsStore::ScopedOverride> m_settings;
    // Built only in init, once the temporary directory exists; data, cache and makeSheet
    // dereference it, so they must not run before init.
    std::optional<AnalysisStorageResolver> m_roots;
    // Jobs the store hands to runInBackground, kept in arrival order; nothing in them runs until
    // finishWork.
    QList<std::function<void()>> m_work;
    // What the store is told is the protected analysis; nullopt means no session is current.
    std::optional<QString> m_protected;
    // Parent of every sheet, and so the place where openBox and cleanup look for dialogs.
    QWidget m_window;

    QString data(const QString &id) const { return m_roots->applicationSupportRoot() + '/' + id; }
    QString cache(const QString &id) const { return m_roots->cachesRoot() + '/' + id; }

    // The sheet over a store whose background work runs when the test says so.
    AnalysisStorageManagementView *makeSheet()
    {
        AnalysisStorageManagementStore::Environment environment;
        // The lambda reads m_protected at each call, so setting it after the sheet exists changes
        // what later store operations see.
        environment.protectedAnalysisURL = [this] {
            return m_protected;
        };
        // A no-op, so no file manager opens during tests.
        environment.showInFileManager = [](const QString &) {
        };
        // Only queues the job; the test runs it later through finishWork.
        environment.runInBackground = [this](std::function<void()> work) {
            m_work.append(std::move(work));
        };
        auto *store =
            new AnalysisStorageManagementStore(AnalysisStorageManager(*m_roots), environment);
        auto *sheet = new AnalysisStorageManagementView(store, &m_window);
        // A closed sheet deletes itself rather than lingering among the window's children.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        return sheet;
    }
    void finishWork()
    {
        // Loops until the queue is empty, so jobs queued by earlier jobs also run. processEvents
        // lets each job's results reach the sheet before the next job runs.
        while (!m_work.isEmpty()) {
            m_work.takeFirst()();
            QCoreApplication::processEvents();
        }
    }
    static QString listPage(AnalysisStorageManagementView *sheet)
    {
        // The current page's object name tells the sheet's state: empty, progress or the rows
        // list.
        return sheet->findChild<QStackedWidget *>("brinvale.storage-list")
            ->currentWidget()
            ->objectName();
    }
    template <typename T> static T *child(QWidget *parent, const QString &name)
    {
        return parent->findChild<T *>(name);
    }
    QMessageBox *openBox(const char *name)
    {
        // Only a visible box counts, so a box from an earlier, dismissed prompt is not returned.
        // nullptr means no such box is open.
        for (auto *box : m_window.findChildren<QMessageBox *>(QString::fromLatin1(name))) {
            if (box->isVisible())
                return box;
        }
        return nullptr;
    }

    void writeSessions()
    {
        // Three sessions with different contents. wedding-1 has an analysis and 6000 bytes of
        // cache, and trip-2 has an analysis only. orphan-3 has cache only and no analysis.json, so
        // no photo folder is known for it.
        QVERIFY(writeTestFile(data("wedding-1") + "/analysis.json",
                              R"({"sourceRoot": "/photos/Wedding"})"));
        QVERIFY(writeTestFile(cache("wedding-1") + "/e.bin", QByteArray(6000, 'e')));
        QVERIFY(
            writeTestFile(data("trip-2") + "/analysis.json", R"({"sourceRoot": "/photos/Trip"})"));
        QVERIFY(writeTestFile(cache("orphan-3") + "/e.bin", QByteArray(6000, 'e')));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The application's own style, which sizes the buttons.
        QApplication::setStyle(new TessaroStyle);
    }

    void init()
    {
        // The old directory and everything written into it go away when replaced.
        m_dir = std::make_unique<QTemporaryDir>();
        m_settings = std::make_unique<SettingsStore::ScopedOverride>(m_dir->filePath("s.ini"));
        // English is fixed so the expected texts below match; buttonsHoldTheirTexts overrides it
        // per row.
        SettingsStore::open()->setValue("appLanguage", "english");
        m_roots.emplace(m_dir->filePath("data"), m_dir->filePath("cache"));
        m_work.clear();
        m_protected.reset();
        // The window is shown so the sheets opened over it become visible and can be exposed.
        m_window.show();
    }

    void cleanup()
    {
        // Deleting the direct dialog children also removes whatever they own, so no stale sheet or
        // box is found by the next test.
        qDeleteAll(m_window.findChildren<QDialog *>(Qt::FindDirectChildrenOnly));
        m_settings.reset();
    }

    void emptyStorageShowsProgressThenNoSessions()
    {
        AnalysisStorageManagementView *sheet = makeSheet();
        // Before open the list shows the empty page; open queues the listing and switches to
        // progress until the queue is drained.
        QCOMPARE(listPage(sheet), "brinvale.storage-empty");
        sheet->open();
        QCOMPARE(sheet->size(), QSize(780, 560));
        QCOMPARE(listPage(sheet), "brinvale.storage-progress");
        finishWork();
        QCOMPARE(listPage(sheet), "brinvale.storage-empty");
        // The expected zero is formatted by byteCount itself, so the test does not fix the unit
        // text.
        const QString zero = AnalysisStorageManagementView::byteCount(0);
        for (const char *metric :
             {"brinvale.storage-total", "brinvale.storage-analysis", "brinvale.storage-cache"})
            QCOMPARE(child<QLabel>(sheet, metric)->text(), zero);
        // With no cache there is nothing to clear.
        QVERIFY(!child<QPushButton>(sheet, "brinvale.storage-clear-cache")->isEnabled());
    }

    // Every button shows its whole text with room on both sides, in either language.
    void buttonsHoldTheirTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "english";
        QTest::newRow("Chinese") << "simplifiedChinese";
    }

    void buttonsHoldTheirTexts()
    {
        QFETCH(QString, language);
        // Set before makeSheet so the sheet's texts are built in this language.
        SettingsStore::open()->setValue("appLanguage", language);
        writeSessions();
        AnalysisStorageManagementView *sheet = makeSheet();
        sheet->open();
        finishWork();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        int checked = 0;
        for (QPushButton *button : sheet->findChildren<QPushButton *>()) {
            // Hidden buttons and icon-only buttons are not measured.
            if (!button->isVisible() || button->text().isEmpty())
                continue;
            // Text width plus 8 pixels on each side: a text 84 pixels wide needs a button at least
            // 100 wide.
            const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 2 * 8;
            QVERIFY2(button->width() >= needed, qPrintable(QStringLiteral("%1: %2 of %3")
                                                               .arg(button->text())
                                                               .arg(button->width())
                                                               .arg(needed)));
            ++checked;
        }
        // At least two buttons must be measured, so an empty loop cannot pass.
        QVERIFY(checked >= 2);
    }

    void rowsMarkTheCurrentSessionAndAnUnknownPhotoFolder()
    {
        writeSessions();
        // Marks wedding-1 as the open session, which must disable its delete button and show the
        // current label.
        m_protected = data("wedding-1") + "/analysis.json";
        AnalysisStorageManagementView *sheet = makeSheet();
        sheet->open();
        finishWork();
        QCOMPARE(listPage(sheet), "brinvale.storage-list-rows");

        QWidget *current = child<QWidget>(sheet, "brinvale.storage-row-wedding-1");
        QCOMPARE(child<ElidedLabel>(current, "brinvale.storage-row-name")->fullText(), "Wedding");
        QVERIFY(child<QLabel>(current, "brinvale.storage-row-current"));
        auto *deleteCurrent = child<QToolButton>(current, "brinvale.storage-row-delete");
        QVERIFY(!deleteCurrent->isEnabled());
        QCOMPARE(deleteCurrent->toolTip(), "Open another folder before deleting this session");

        QWidget *orphan = child<QWidget>(sheet, "brinvale.storage-row-orphan-3");
        // With no analysis.json, the row falls back to the id for its name and marks the folder
        // unavailable.
        QCOMPARE(child<ElidedLabel>(orphan, "brinvale.storage-row-name")->fullText(), "orphan-3");
        QVERIFY(child<QWidget>(orphan, "brinvale.storage-folder-unavailable"));
        QVERIFY(!child<QLabel>(orphan, "brinvale.storage-row-current"));
        QVERIFY(child<QToolButton>(orphan, "brinvale.storage-row-delete")->isEnabled());
        QVERIFY(child<QPushButton>(sheet, "brinvale.storage-clear-cache")->isEnabled());
    }

    // Later operations keep the rows; only refresh, delete and clear wait.
    void workWithSessionsListedKeepsTheRows()
    {
        writeSessions();
        AnalysisStorageManagementView *sheet = makeSheet();
        sheet->open();
        finishWork();
        // Refresh queues a new listing. The rows stay on screen, but refresh, clear and every
        // delete button wait until it finishes; Done and the folder line stay usable.
        child<QToolButton>(sheet, "brinvale.storage-refresh")->click();
        QCOMPARE(listPage(sheet), "brinvale.storage-list-rows");
        QVERIFY(!child<QToolButton>(sheet, "brinvale.storage-refresh")->isEnabled());
        QVERIFY(!child<QPushButton>(sheet, "brinvale.storage-clear-cache")->isEnabled());
        for (auto *remove : sheet->findChildren<QToolButton *>("brinvale.storage-row-delete"))
            QVERIFY(!remove->isEnabled());
        QVERIFY(child<QPushButton>(sheet, "brinvale.storage-done")->isEnabled());
        QVERIFY(child<QPushButton>(sheet, "brinvale.storage-folder-line")->isEnabled());
        finishWork();
        QVERIFY(child<QToolButton>(sheet, "brinvale.storage-refresh")->isEnabled());
    }

    void deletingAsksFirst()
    {
        writeSessions();
        AnalysisStorageManagementView *sheet = makeSheet();
        sheet->open();
        finishWork();
        QWidget *trip = child<QWidget>(sheet, "brinvale.storage-row-trip-2");
        child<QToolButton>(trip, "brinvale.storage-row-delete")->click();
        QMessageBox *dialog = openBox("brinvale.storage-delete-dialog");
        QVERIFY(dialog);
        QVERIFY(SymbolChecks::isSymbol(dialog->iconPixmap(),
                                       QStringLiteral("exclamationmark.triangle.fill"),
                                       TessaroTheme::warningAccent()));
        QCOMPARE(dialog->text(), "Delete Brinvale data for Trip?");
        // Cancelling queues no work and leaves the folder in place.
        child<QPushButton>(dialog, "brinvale.storage-delete-cancel")->click();
        QVERIFY(m_work.isEmpty());
        QVERIFY(QFileInfo::exists(data("trip-2")));

        trip = child<QWidget>(sheet, "brinvale.storage-row-trip-2");
        child<QToolButton>(trip, "brinvale.storage-row-delete")->click();
        dialog = openBox("brinvale.storage-delete-dialog");
        child<QPushButton>(dialog, "brinvale.storage-delete-confirm")->click();
        // Confirming queues exactly one job; the files stay until that job runs.
        QCOMPARE(m_work.size(), 1);
        finishWork();
        QVERIFY(!QFileInfo::exists(data("trip-2")));
        QVERIFY(!child<QWidget>(sheet, "brinvale.storage-row-trip-2"));
    }

    void aFailureShowsTheAlertUntilOK()
    {
        writeSessions();
        AnalysisStorageManagementView *sheet = makeSheet();
        sheet->open();
        finishWork();
        // The analysis was opened after the listing was taken.
        m_protected = data("trip-2") + "/analysis.json";
        child<QToolButton>(child<QWidget>(sheet, "brinvale.storage-row-trip-2"),
                           "brinvale.storage-row-delete")
            ->click();
        child<QPushButton>(openBox("brinvale.storage-delete-dialog"),
                           "brinvale.storage-delete-confirm")
            ->click();
        finishWork();
        QMessageBox *alert = openBox("brinvale.storage-error-alert");
        QVERIFY(alert);
        QCOMPARE(alert->text(), "Storage Action Failed");
        QCOMPARE(alert->informativeText(),
                 "Open another folder before deleting the current Brinvale session.");
        // The failed delete leaves the row listed.
        QVERIFY(child<QWidget>(sheet, "brinvale.storage-row-trip-2"));
        child<QPushButton>(alert, "brinvale.storage-error-ok")->click();
        // OK clears the store's error, which also closes the alert.
        QCOMPARE(sheet->store()->errorMessage(), std::nullopt);
        QVERIFY(!openBox("brinvale.storage-error-alert"));
    }

    void clearingCachesAsksFirst()
    {
        writeSessions();
        AnalysisStorageManagementView *sheet = makeSheet();
        sheet->open();
        finishWork();
        child<QPushButton>(sheet, "brinvale.storage-clear-cache")->click();
        QMessageBox *dialog = openBox("brinvale.storage-clear-cache-dialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->text(), "Clear all rebuildable cache?");
        child<QPushButton>(dialog, "brinvale.storage-clear-cache-confirm")->click();
        finishWork();
        // The whole cache root is removed. orphan-3 lived only in the cache, so its row disappears
        // and Clear is disabled again.
        QVERIFY(!QFileInfo::exists(m_roots->cachesRoot()));
        QVERIFY(!child<QWidget>(sheet, "brinvale.storage-row-orphan-3"));
        QVERIFY(!child<QPushButton>(sheet, "brinvale.storage-clear-cache")->isEnabled());
    }

    void displayPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        // Home is replaced by ~ only at a path component boundary. A trailing slash still counts
        // as home itself, and a name that merely starts with the home path, such as /home/anabel,
        // is shown unchanged.
        QTest::newRow("home itself") << "/home/ana"
                                     << "~";
        QTest::newRow("below home") << "/home/ana/Pictures/Trip"
                                    << "~/Pictures/Trip";
        QTest::newRow("home with a slash") << "/home/ana/"
                                           << "~";
        QTest::newRow("a neighbour of home") << "/home/anabel/Photos"
                                             << "/home/anabel/Photos";
        QTest::newRow("another volume") << "/mnt/photos/2026"
                                        << "/mnt/photos/2026";
    }

    void displayPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        // Home is passed explicitly, so the results do not depend on the machine running the test.
        QCOMPARE(FilePaths::displayPath(path, "/home/ana"), shown);
    }

    void byteCountsUseDecimalUnits()
    {
        // The English locale makes the decimal separator a point. 1,500,000 bytes divided by
        // 1,000,000 gives 1.5 MB; binary units would give about 1.43.
        QLocale::setDefault(QLocale(QLocale::English));
        QCOMPARE(AnalysisStorageManagementView::byteCount(1500000), "1.5 MB");
    }
};

QTEST_MAIN(StorageManagementViewTest)
#include "tst_storagemanagementview.moc"
