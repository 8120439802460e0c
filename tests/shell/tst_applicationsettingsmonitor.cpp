/*
 * Checks that ApplicationSettingsMonitor reports a change to a watched setting with exactly one
 * matching signal, whether this process writes through SettingsStore or another process replaces
 * the file. Each test points SettingsStore at a file in a temporary folder through ScopedOverride
 * before it builds the monitor, so the monitor reads and watches that file. Spies on the monitor's
 * signals, waited on for up to five seconds, show which change was noticed and what value it
 * carried.
 */
#include "platform/SettingsStore.h"
#include "shell/ApplicationSettingsMonitor.h"

#include <QDir>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Replaces the settings file the way another process's save does: a new file renamed over it.
void writeAsAnotherProcess(const QString &path, const QByteArray &contents)
{
    // The folder may not exist yet, as for a fresh user's first save; QSaveFile does not create
    // missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and renames it over the path on commit, so the watched
    // file is replaced by a new one rather than edited in place.
    QSaveFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    // A failed commit leaves the old file in place; QVERIFY here only leaves this helper, not the
    // calling test.
    QVERIFY(file.commit());
}

} // namespace

class ApplicationSettingsMonitorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noticesChangesWhoeverWritesThem_data();
    void noticesChangesWhoeverWritesThem();
    void otherKeysChangeNothing();
    void noticesSharingTurnedOffElsewhere_data();
    void noticesSharingTurnedOffElsewhere();
};

// The rows cover a file that exists or not, written by this process or another, across the four
// keys the monitor signals for, so each key is seen to reach its own signal.
void ApplicationSettingsMonitorTest::noticesChangesWhoeverWritesThem_data()
{
    QTest::addColumn<bool>("fileExistsFirst");
    QTest::addColumn<bool>("inProcess");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("secondValue");

    QTest::newRow("first settings file of a fresh user")
        << false << false << QStringLiteral("appLanguage") << QStringLiteral("simplifiedChinese")
        << QStringLiteral("english");
    QTest::newRow("another process replaces the file")
        << true << false << QStringLiteral("appAppearance") << QStringLiteral("light")
        << QStringLiteral("dark");
    QTest::newRow("a window of this process writes")
        << true << true << QStringLiteral("appLanguage") << QStringLiteral("english")
        << QStringLiteral("system");
    QTest::newRow("a window of this process writes the first setting")
        << false << true << QStringLiteral("appAppearance") << QStringLiteral("system")
        << QStringLiteral("light");
    QTest::newRow("the settings window picks another key preset")
        << true << true << QStringLiteral("reviewShortcutProfile")
        << QStringLiteral("photoMechanic") << QStringLiteral("tessaro");
    QTest::newRow("the disclosure is accepted")
        << true << true << QStringLiteral("observabilityDisclosureCompleted")
        << QStringLiteral("true") << QStringLiteral("false");
}

void ApplicationSettingsMonitorTest::noticesChangesWhoeverWritesThem()
{
    QFETCH(bool, fileExistsFirst);
    QFETCH(bool, inProcess);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, secondValue);

    QTemporaryDir dir;
    // The folder of the file does not exist either before the first save.
    const QString path = dir.filePath(QStringLiteral("config/Brinvale/Brinvale.conf"));
    // The earlier file holds only an unrelated key, so the monitor starts from the same defaults
    // as with no file.
    if (fileExistsFirst)
        writeAsAnotherProcess(path, "[General]\nphotoExportRule=picks\n");
    SettingsStore::ScopedOverride settings(path);

    // With neither key written, the monitor reads language as "system" and appearance as "dark".
    ApplicationSettingsMonitor monitor;
    QCOMPARE(monitor.languageRawValue(), QStringLiteral("system"));
    QCOMPARE(monitor.appearanceRawValue(), QStringLiteral("dark"));
    QSignalSpy language(&monitor, &ApplicationSettingsMonitor::languageChanged);
    QSignalSpy appearance(&monitor, &ApplicationSettingsMonitor::appearanceChanged);
    QSignalSpy profile(&monitor, &ApplicationSettingsMonitor::shortcutProfileChanged);
    QSignalSpy disclosure(&monitor, &ApplicationSettingsMonitor::disclosureCompletedChanged);
    // Any key not listed earlier falls to the disclosure spy, so the rows' keys must stay among
    // these four.
    QSignalSpy &expected = key == QStringLiteral("appLanguage")             ? language
                           : key == QStringLiteral("appAppearance")         ? appearance
                           : key == QStringLiteral("reviewShortcutProfile") ? profile
                                                                            : disclosure;

    if (inProcess) {
        SettingsStore::open()->setValue(key, value); // saved when the handle goes
    } else {
        // This write replaces the whole file, dropping the unrelated key written before it.
        writeAsAnotherProcess(path, QStringLiteral("[General]\n%1=%2\n").arg(key, value).toUtf8());
    }
    QVERIFY(expected.wait(5000));
    QCOMPARE(expected.count(), 1);
    QCOMPARE(expected.first().first().toString(), value);
    // A total of one across all four spies shows the change fired no other key's signal.
    QCOMPARE(language.count() + appearance.count() + profile.count() + disclosure.count(), 1);

    // Still watching after the file was replaced: a second change arrives too.
    SettingsStore::open()->setValue(key, secondValue);
    // After the rename the monitor must watch the new file, or this second change would never
    // arrive.
    QVERIFY(expected.wait(5000));
    QCOMPARE(expected.last().first().toString(), secondValue);
}

// Neither an unrelated key nor rewriting a watched key with the value it already reads as may emit
// a signal.
void ApplicationSettingsMonitorTest::otherKeysChangeNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Brinvale.conf"));
    SettingsStore::ScopedOverride settings(path);
    ApplicationSettingsMonitor monitor;
    QSignalSpy language(&monitor, &ApplicationSettingsMonitor::languageChanged);
    QSignalSpy appearance(&monitor, &ApplicationSettingsMonitor::appearanceChanged);

    SettingsStore::open()->setValue(QStringLiteral("lastSourceDirectory"), QStringLiteral("/x"));
    // Writing the same values again changes nothing either.
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), QStringLiteral("system"));
    // A real change afterwards: when it arrives, the writes before it have been seen too.
    SettingsStore::open()->setValue(QStringLiteral("appAppearance"), QStringLiteral("light"));
    // Writes from this process reach the monitor in order, so once the appearance change arrives
    // the two earlier writes have been seen and are known to have emitted nothing.
    QVERIFY(appearance.wait(5000));
    QCOMPARE(appearance.count(), 1);
    QCOMPARE(language.count(), 0);
}

// Each row turns one of the two sharing keys off; the other key is left unwritten and must still
// read as on.
void ApplicationSettingsMonitorTest::noticesSharingTurnedOffElsewhere_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("crashReports");
    QTest::addColumn<bool>("analytics");
    QTest::newRow("crash reports") << "shareCrashReports" << false << true;
    QTest::newRow("anonymous analytics") << "shareAnonymousAnalytics" << true << false;
}

void ApplicationSettingsMonitorTest::noticesSharingTurnedOffElsewhere()
{
    QFETCH(QString, key);
    QFETCH(bool, crashReports);
    QFETCH(bool, analytics);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Brinvale.conf"));
    // With the disclosure completed and no sharing key written, both kinds of sharing read as on.
    writeAsAnotherProcess(path, "[General]\nobservabilityDisclosureCompleted=true\n");
    SettingsStore::ScopedOverride settings(path);
    ApplicationSettingsMonitor monitor;
    QVERIFY(monitor.sharesCrashReports());
    QVERIFY(monitor.sharesAnonymousAnalytics());
    QSignalSpy sharing(&monitor, &ApplicationSettingsMonitor::sharingChanged);

    // Another Brinvale, or an editor of the file.
    writeAsAnotherProcess(path, QStringLiteral("[General]\nobservabilityDisclosureCompleted=true\n"
                                               "%1=false\n")
                                    .arg(key)
                                    .toUtf8());
    QVERIFY(sharing.wait(5000));
    // One sharingChanged signal covers either key; the two getters then tell which one changed.
    QCOMPARE(sharing.size(), 1);
    QCOMPARE(monitor.sharesCrashReports(), crashReports);
    QCOMPARE(monitor.sharesAnonymousAnalytics(), analytics);
}

// No GUI is needed; QSignalSpy::wait runs the event loop that delivers the file watcher's notices.
QTEST_GUILESS_MAIN(ApplicationSettingsMonitorTest)
#include "tst_applicationsettingsmonitor.moc"
