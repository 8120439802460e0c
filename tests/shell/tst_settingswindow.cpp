/*
 * Exercises the shared settings window against a fresh settings file for each test. The tests
 * cover the defaults it shows with no stored keys, and how each picker and switch writes its key,
 * only on a real change, counted through the written-handler hook. They also cover how the sharing
 * switches turn the installed analytics and crash clients on and off, retranslation, size and
 * placement on the screen, wheel and Escape handling, and the two sheets. init points
 * SettingsStore at a new temporary file and installs the write counter. cleanup deletes the shared
 * window, removes the hook and both clients, then drops the settings redirection. Tests that need
 * stored values write them before their first window() call.
 */
#include "common/AnalysisStorageMode.h"
#include "diagnostics/ObservabilityCenter.h"
#include "platform/SettingsStore.h"
#include "shell/AnalysisStorageManagementView.h"
#include "shell/PrivacyPolicyView.h"
#include "shell/SettingsWindow.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Records every switch of a client, in the order they happen, across both clients. Like the
// real clients, a client switches only when the flag it is given differs from its own.
struct SwitchLog
{
    QStringList entries;
};

// Starts off and logs "analytics on" or "analytics off" only on a change, so the first enable
// after installation shows up in the log.
class FakeAnalytics final : public AnonymousAnalyticsSending
{
public:
    explicit FakeAnalytics(SwitchLog &log) : m_log(log) {}
    void setEnabled(bool enabled) override
    {
        if (enabled != m_enabled)
            m_log.entries << QStringLiteral("analytics %1").arg(enabled ? "on" : "off");
        m_enabled = enabled;
    }
    // Sending does nothing; only switching is observed.
    void send(const QString &, const QMap<QString, QString> &) override {}

private:
    SwitchLog &m_log;
    bool m_enabled = false;
};

// Crash counterpart of FakeAnalytics, logging "crash on" or "crash off" into the same log, so the
// order across both clients can be checked.
class FakeCrashReporter final : public CrashReporting
{
public:
    explicit FakeCrashReporter(SwitchLog &log) : m_log(log) {}
    void setEnabled(bool enabled) override
    {
        if (enabled != m_enabled)
            m_log.entries << QStringLiteral("crash %1").arg(enabled ? "on" : "off");
        m_enabled = enabled;
    }
    void capture(const QString &, const QMap<QString, QString> &) override {}

private:
    SwitchLog &m_log;
    bool m_enabled = false;
};

// Selects the item whose data equals rawValue, then emits activated by hand. setCurrentIndex does
// not emit activated, which Qt sends only for a user's choice, so emitting it imitates a user
// pick.
void choose(QComboBox *box, const QString &rawValue)
{
    const int index = box->findData(rawValue);
    QVERIFY(index >= 0);
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

// Reads the label text (column 0) or the field text (column 1) of every form row. It expects the
// widget's layout to be a QFormLayout whose cells are all QLabels.
QStringList rowTexts(QWidget *rows, int column)
{
    auto *form = qobject_cast<QFormLayout *>(rows->layout());
    QStringList texts;
    for (int row = 0; row < form->rowCount(); ++row) {
        QLayoutItem *item =
            form->itemAt(row, column == 0 ? QFormLayout::LabelRole : QFormLayout::FieldRole);
        texts << qobject_cast<QLabel *>(item->widget())->text();
    }
    return texts;
}

} // namespace

class SettingsWindowTest : public QObject
{
    Q_OBJECT

private:
    // Holds this test's settings file; init replaces it each time.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Redirects SettingsStore to the temporary file while it is alive. cleanup resets it last.
    std::unique_ptr<SettingsStore::ScopedOverride> m_settings;
    // Counts writes reported through setSettingWrittenHandler; init resets it to zero.
    int m_writes = 0;

    // Every call goes through showShared, so the first call in a test after cleanup has a window
    // to return.
    SettingsWindow *window() { return SettingsWindow::showShared(); }
    // Looks up a named child of the shared window and prints the name when there is none, so a
    // failure points at the missing object.
    template <typename T> T *child(const char *name)
    {
        T *found = window()->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qWarning("missing %s", name);
        return found;
    }
    QStringList storedKeys() { return SettingsStore::open()->allKeys(); }

private Q_SLOTS:
    void init()
    {
        // A new file each time: the store keeps what it read of a file for the whole process.
        m_dir = std::make_unique<QTemporaryDir>();
        m_settings =
            std::make_unique<SettingsStore::ScopedOverride>(m_dir->filePath("settings.ini"));
        m_writes = 0;
        // The handler captures this. cleanup clears it so no later write calls into a finished
        // test.
        SettingsWindow::setSettingWrittenHandler([this] { ++m_writes; });
    }

    void cleanup()
    {
        // Deleting the shared window means the next test's window() does not reuse this one.
        delete SettingsWindow::shared();
        SettingsWindow::setSettingWrittenHandler({});
        ObservabilityCenter::shared().setAnalytics(nullptr);
        ObservabilityCenter::shared().setCrashReporter(nullptr);
        // Dropped last, after the window and the clients that might still touch settings are gone.
        m_settings.reset();
    }

    void withNoKeysShowsTheDefaults()
    {
        QCOMPARE(window()->width(), 520);
        // At least 620 high where the screen has room (the offscreen one is 600 high).
        const int room = window()->screen()->availableGeometry().height() -
                         window()->style()->pixelMetric(QStyle::PM_TitleBarHeight);
        // The height must reach 620 unless the screen offers less room below a title bar; on the
        // 600-high offscreen screen the floor drops below 600.
        QVERIFY(window()->height() >= std::min(620, room));
        QCOMPARE(child<QComboBox>("brinvale.settings-language")->currentText(), "Follow System");
        QCOMPARE(child<QComboBox>("brinvale.settings-appearance")->currentText(), "Dark");
        QCOMPARE(child<QComboBox>("brinvale.settings-storage-mode")->currentText(),
                 "Keep on This Computer");
        QCOMPARE(child<QLabel>("brinvale.settings-storage-detail")->text(),
                 AnalysisStorageModes::detail(AnalysisStorageMode::managed));
        QVERIFY(child<QCheckBox>("brinvale.settings-share-crash-reports")->isChecked());
        QVERIFY(child<QCheckBox>("brinvale.settings-share-analytics")->isChecked());
        QCOMPARE(child<QComboBox>("brinvale.settings-shortcut-preset")->currentText(), "Brinvale");
        auto *rows = child<QWidget>("brinvale.settings-shortcut-rows");
        QCOMPARE(rowTexts(rows, 1).size(), 7);
        QVERIFY(rowTexts(rows, 1).contains("Space / P"));
        // Just opening the window with defaults writes nothing.
        QVERIFY(storedKeys().isEmpty());
    }

    // Only the Pick row differs between the presets, and it follows the picker at once.
    void thePresetRowsFollowThePicker_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("pickKeys");
        QTest::newRow("Lightroom Classic") << "lightroomClassic"
                                           << "P";
        QTest::newRow("Photo Mechanic") << "photoMechanic"
                                        << "T";
    }

    void thePresetRowsFollowThePicker()
    {
        QFETCH(QString, preset);
        QFETCH(QString, pickKeys);
        auto *rows = child<QWidget>("brinvale.settings-shortcut-rows");
        const QStringList before = rowTexts(rows, 1);
        // "Space / P" is the default preset's pick keys, which marks the Pick row before any
        // change.
        const int pickRow = before.indexOf("Space / P");
        QVERIFY(pickRow >= 0);

        // The write happens once, and the Pick row shows the new keys.
        choose(child<QComboBox>("brinvale.settings-shortcut-preset"), preset);
        QCOMPARE(SettingsStore::value("reviewShortcutProfile").toString(), preset);
        QCOMPARE(m_writes, 1);
        QStringList after = rowTexts(rows, 1);
        QCOMPARE(after.at(pickRow), pickKeys);
        // With the Pick cell put back, the rest must equal the original list, so no other row
        // changed.
        after[pickRow] = before.at(pickRow);
        QCOMPARE(after, before);
    }

    // A stored text that names no option selects none, shows what an unknown value means
    // elsewhere, and stays stored as it was.
    void unknownStoredValuesSelectNothing()
    {
        // Both values are written before the first window() call, so the window reads them when it
        // is built.
        SettingsStore::open()->setValue("reviewShortcutProfile", "bogus");
        SettingsStore::open()->setValue("analysisStorageMode", "bogus");
        // -1 means no item is selected.
        QCOMPARE(child<QComboBox>("brinvale.settings-shortcut-preset")->currentIndex(), -1);
        QVERIFY(
            rowTexts(child<QWidget>("brinvale.settings-shortcut-rows"), 1).contains("Space / P"));
        QCOMPARE(child<QComboBox>("brinvale.settings-storage-mode")->currentIndex(), -1);
        QCOMPARE(child<QLabel>("brinvale.settings-storage-detail")->text(),
                 AnalysisStorageModes::detail(AnalysisStorageMode::managed));
        QCOMPARE(SettingsStore::value("reviewShortcutProfile").toString(), "bogus");
    }

    // Choosing what is already in force writes nothing; a real change writes its key once.
    void aKeyIsWrittenOnlyWhenItChanges()
    {
        // Each of these equals what is in force with no stored keys, so none writes or counts.
        choose(child<QComboBox>("brinvale.settings-language"), "system");
        choose(child<QComboBox>("brinvale.settings-appearance"), "dark");
        choose(child<QComboBox>("brinvale.settings-storage-mode"), "managed");
        QVERIFY(storedKeys().isEmpty());
        QCOMPARE(m_writes, 0);

        choose(child<QComboBox>("brinvale.settings-appearance"), "light");
        choose(child<QComboBox>("brinvale.settings-storage-mode"), "portable");
        QCOMPARE(SettingsStore::value("appAppearance").toString(), "light");
        QCOMPARE(SettingsStore::value("analysisStorageMode").toString(), "portable");
        QCOMPARE(child<QLabel>("brinvale.settings-storage-detail")->text(),
                 AnalysisStorageModes::detail(AnalysisStorageMode::portable));
        // Two real changes give two counted writes and two stored keys.
        QCOMPARE(m_writes, 2);
        QCOMPARE(storedKeys().size(), 2);
    }

    void sharingSwitchesStoreAndSwitchTheInstalledClients()
    {
        SwitchLog log;
        ObservabilityCenter &center = ObservabilityCenter::shared();
        center.setAnalytics(std::make_shared<FakeAnalytics>(log));
        center.setCrashReporter(std::make_shared<FakeCrashReporter>(log));
        // No keys are stored, so consent follows the checked defaults and both clients switch on,
        // analytics first.
        center.refreshConsent();
        QCOMPARE(log.entries, (QStringList{"analytics on", "crash on"}));
        log.entries.clear();

        // The switch starts checked, so this click unchecks it, stores false and turns only the
        // crash client off.
        child<QCheckBox>("brinvale.settings-share-crash-reports")->click();
        QCOMPARE(SettingsStore::value("shareCrashReports").toBool(), false);
        QCOMPARE(log.entries, QStringList{"crash off"});
        child<QCheckBox>("brinvale.settings-share-analytics")->click();
        child<QCheckBox>("brinvale.settings-share-crash-reports")->click();
        // The log keeps the order of the clicks: crash off, then analytics off, then crash on
        // again.
        QCOMPARE(log.entries, (QStringList{"crash off", "analytics off", "crash on"}));
        QCOMPARE(SettingsStore::value("shareAnonymousAnalytics").toBool(), false);
        // Three clicks give three writes.
        QCOMPARE(m_writes, 3);
    }

    // Without installed clients a switch only stores its setting.
    void sharingSwitchesWithoutClientsOnlyStore()
    {
        // The analytics switch starts checked, so one click unchecks it and stores only its own
        // key.
        child<QCheckBox>("brinvale.settings-share-analytics")->click();
        QCOMPARE(storedKeys(), QStringList{"shareAnonymousAnalytics"});
        QVERIFY(!child<QCheckBox>("brinvale.settings-share-analytics")->isChecked());
    }

    void aLanguageChangeRebuildsTheForm()
    {
        choose(child<QComboBox>("brinvale.settings-language"), "simplifiedChinese");
        // The application's settings monitor answers the write by asking for new texts.
        window()->retranslate();
        // Lets any events queued by the rebuild run before the form is checked.
        QCoreApplication::processEvents();
        QCOMPARE(window()->windowTitle(), "设置");
        QCOMPARE(child<QComboBox>("brinvale.settings-language")->currentData().toString(),
                 "simplifiedChinese");
        QCOMPARE(child<QComboBox>("brinvale.settings-appearance")->currentText(), "深色");
        // The preset's label is the same in both languages.
        QCOMPARE(child<QComboBox>("brinvale.settings-shortcut-preset")->currentText(), "Brinvale");
        // The form is rebuilt, not added to: exactly one language picker exists afterwards.
        QCOMPARE(window()->findChildren<QComboBox *>("brinvale.settings-language").size(), 1);
    }

    // The window opens tall enough for its last row, in either language, where
    // its screen has room; on a shorter screen it fits the screen and its last
    // row scrolls into view.
    void everyRowShowsAtTheOpeningSize_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "english";
        QTest::newRow("Chinese") << "simplifiedChinese";
    }

    void everyRowShowsAtTheOpeningSize()
    {
        QFETCH(QString, language);
        // Written before window() builds the window, so it opens in this language.
        SettingsStore::open()->setValue("appLanguage", language);
        SettingsWindow *settings = window();
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        QCoreApplication::processEvents();
        auto *scroll = settings->findChild<QScrollArea *>();
        const QRect available = settings->screen()->availableGeometry();
        // The whole frame, title bar included, lies within the screen's available area.
        QVERIFY(available.contains(settings->frameGeometry()));
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QWidget *lastRow = child<QWidget>("brinvale.settings-shortcut-rows");
        // The last row's rectangle in viewport coordinates, taken after scrolling to the bottom.
        const QRect shown(lastRow->mapTo(scroll->viewport(), QPoint()), lastRow->size());
        QVERIFY(scroll->viewport()->rect().contains(shown));
    }

    // A window placed where it would run off the screen is moved onto it,
    // and made shorter only where the screen is shorter than the window.
    void fittedToTheScreen_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("fitted");
        // Already inside the available area, so the frame is returned unchanged.
        QTest::newRow("fits where it is")
            << QRect(100, 100, 520, 720) << QRect(0, 0, 1920, 1080) << QRect(100, 100, 520, 720);
        // Bottom is 333 + 686 = 1019, which is 19 past 1000, so the frame moves up 19 to 314 and
        // keeps its height.
        QTest::newRow("19 px off a 1000-px screen")
            << QRect(540, 333, 520, 686) << QRect(0, 0, 1600, 1000) << QRect(540, 314, 520, 686);
        // Top 10 is above the available top of 28, so the frame moves down to 28. Its height of
        // 720 fits within 972.
        QTest::newRow("below a panel at the top")
            << QRect(540, 10, 520, 720) << QRect(0, 28, 1600, 972) << QRect(540, 28, 520, 720);
        // Right edge is 1500 + 520 = 2020, which is 100 past 1920, so x becomes 1400.
        QTest::newRow("off the right edge")
            << QRect(1500, 100, 520, 720) << QRect(0, 0, 1920, 1080) << QRect(1400, 100, 520, 720);
        // 720 is more than the available 600, so the frame moves to the top and is cut to 600
        // high.
        QTest::newRow("taller than the screen")
            << QRect(200, 50, 520, 720) << QRect(0, 0, 1280, 600) << QRect(200, 0, 520, 600);
        // Bottom is 400 + 720 = 1120 against 1000, so the frame moves up 120 to 280. x is already
        // within 1920 to 3200 and stays.
        QTest::newRow("on a second screen to the right")
            << QRect(2500, 400, 520, 720) << QRect(1920, 0, 1280, 1000)
            << QRect(2500, 280, 520, 720);
        // The frame moves to the left edge at x = 0, and its width stays 520 though the screen is
        // only 480 wide.
        QTest::newRow("wider than the screen")
            << QRect(40, 40, 520, 400) << QRect(0, 0, 480, 800) << QRect(0, 40, 520, 400);
    }
    void fittedToTheScreen()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, available);
        QFETCH(QRect, fitted);
        QCOMPARE(SettingsWindow::fittedFrame(frame, available), fitted);
    }

    // Turning the wheel over a drop-down that the user has not focused scrolls the form and
    // changes no setting; once focused, the wheel steps through its options.
    void theWheelChangesAPickerOnlyOnceFocused_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QString>("stored");
        // Gives six rows, each picker both unfocused and focused. For unfocused rows the stored
        // text is empty, matching a key that was never written.
        for (const bool focused : {false, true}) {
            const char *how = focused ? "focused" : "not focused";
            QTest::addRow("preset, %s", how)
                << "brinvale.settings-shortcut-preset"
                << "reviewShortcutProfile" << focused << (focused ? "lightroomClassic" : "");
            QTest::addRow("appearance, %s", how)
                << "brinvale.settings-appearance"
                << "appAppearance" << focused << (focused ? "light" : "");
            QTest::addRow("storage, %s", how)
                << "brinvale.settings-storage-mode"
                << "analysisStorageMode" << focused << (focused ? "portable" : "");
        }
    }

    void theWheelChangesAPickerOnlyOnceFocused()
    {
        QFETCH(QString, picker);
        QFETCH(QString, key);
        QFETCH(bool, focused);
        QFETCH(QString, stored);
        SettingsWindow *settings = window();
        QVERIFY(QTest::qWaitForWindowActive(settings));
        auto *box = child<QComboBox>(qPrintable(picker));
        const int before = box->currentIndex();
        if (focused) {
            // A tab-focus reason counts as the user focusing the picker.
            box->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(box->hasFocus());
        } else {
            QVERIFY(!box->hasFocus());
        }
        const QPointF inside = QRectF(box->rect()).center();
        // angleDelta (0, -120) is one notch of the wheel turned towards the user, which steps a
        // focused picker to its next option, for example from the default dark appearance to
        // light.
        QWheelEvent wheel(inside, box->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        // Unfocused, the index stays put and nothing is written.
        QCOMPARE(box->currentIndex(), focused ? before + 1 : before);
        QCOMPARE(SettingsStore::value(key).toString(), stored);
    }

    // The settings command brings a minimized settings window back.
    // Every picker's list opens wide enough to show each of its options whole, in
    // either language ("Follow System" was cut to "Follo…ystem").
    void everyOptionShowsWholeInTheOpenList_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "english";
        QTest::newRow("Chinese") << "simplifiedChinese";
    }

    void everyOptionShowsWholeInTheOpenList()
    {
        QFETCH(QString, language);
        SettingsStore::open()->setValue("appLanguage", language);
        SettingsWindow *settings = window();
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        // Every QComboBox in the window is checked, so a new picker is covered without changing
        // this test.
        for (QComboBox *picker : settings->findChildren<QComboBox *>()) {
            picker->showPopup();
            QAbstractItemView *list = picker->view();
            QTRY_VERIFY(list->isVisible());
            // The list's window, which clips the list to its own width.
            const int shown = list->window()->width() - 2 * list->frameWidth();
            // The list's usable width must be at least the width of its widest option, or some
            // option would be cut short.
            QVERIFY2(shown >= list->sizeHintForColumn(0),
                     qPrintable(QStringLiteral("%1: %2 px for options of %3 px")
                                    .arg(picker->objectName())
                                    .arg(shown)
                                    .arg(list->sizeHintForColumn(0))));
            picker->hidePopup();
        }
        // Only the language written at the start is stored; opening and closing the lists selected
        // nothing.
        QCOMPARE(storedKeys(), QStringList{"appLanguage"});
    }

    // Escape closes the window, with the focus on the form or on one of its pickers.
    void escapeClosesTheWindow_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::newRow("the window") << QString();
        QTest::newRow("a picker") << "brinvale.settings-appearance";
    }

    void escapeClosesTheWindow()
    {
        QFETCH(QString, focused);
        // QPointer becomes null if closing deletes the window, so the check below holds whether
        // the window is deleted or only hidden.
        QPointer<SettingsWindow> settings = window();
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        QWidget *target = settings;
        if (!focused.isEmpty()) {
            target = child<QWidget>(qPrintable(focused));
            target->setFocus();
        }
        QTest::keyClick(target, Qt::Key_Escape);
        QTRY_VERIFY(!settings || !settings->isVisible());
        // Closing with Escape stores nothing.
        QCOMPARE(storedKeys(), QStringList());
    }

    void aMinimizedWindowComesBack()
    {
        SettingsWindow *settings = window();
        settings->showMinimized();
        QVERIFY(settings->isMinimized());
        // showShared returns the same instance and restores it, rather than building a second
        // window.
        QCOMPARE(SettingsWindow::showShared(), settings);
        QVERIFY(!settings->isMinimized());
        QVERIFY(settings->isVisible());
    }

    void theSheetsOpenAndCloseWithoutTouchingSettings()
    {
        // Written before the window exists and directly to the store, so it is not counted in
        // m_writes.
        SettingsStore::open()->setValue("appAppearance", "light");
        child<QPushButton>("brinvale.settings-manage-storage")->click();
        auto *storage = window()->findChild<AnalysisStorageManagementView *>();
        QVERIFY(storage && storage->isVisible());
        storage->findChild<QPushButton *>("brinvale.storage-done")->click();
        QVERIFY(!storage->isVisible());

        child<QPushButton>("brinvale.settings-privacy-policy")->click();
        auto *policy = window()->findChild<PrivacyPolicyView *>();
        QVERIFY(policy && policy->isVisible());
        policy->findChild<QToolButton *>("brinvale.privacy-policy-close")->click();
        QVERIFY(!policy->isVisible());
        // The only key is the one written at the start; opening and closing both sheets wrote
        // nothing and counted nothing.
        QCOMPARE(storedKeys(), QStringList{"appAppearance"});
        QCOMPARE(m_writes, 0);
    }
};

// QTEST_MAIN creates the QApplication that the settings window and its popups need.
QTEST_MAIN(SettingsWindowTest)
#include "tst_settingswindow.moc"
