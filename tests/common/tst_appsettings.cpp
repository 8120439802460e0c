/*
 * Tests AppSettings, which reads and writes application preferences through SettingsStore: the
 * analysis path taken from the environment, the last session selection stored as JSON, the photo
 * export rule, sharing consent and the analysis storage mode. Each test runs against a fresh
 * settings file in a temporary directory. init deletes any earlier file and installs a scoped
 * override before each test, and cleanup drops the override afterwards, so values do not carry
 * over between rows.
 */
#include "common/AppSettings.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestAppSettings : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore::ScopedOverride> m_store;

private Q_SLOTS:
    void init()
    {
        // Removing the file first matters because the directory lives as long as the test object,
        // so later rows would otherwise see earlier values.
        QFile::remove(m_dir.filePath("settings.ini"));
        m_store = std::make_unique<SettingsStore::ScopedOverride>(m_dir.filePath("settings.ini"));
    }
    void cleanup() { m_store.reset(); }

    void launchAnalysisURL_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // An unset or empty variable gives no path, and a relative path is made absolute against
        // the current directory without checking that it exists.
        QTest::newRow("unset") << false << ""
                               << "";
        QTest::newRow("empty") << true << ""
                               << "";
        QTest::newRow("absolute") << true << "/data/run/analysis.json"
                                  << "/data/run/analysis.json";
        QTest::newRow("relative, need not exist")
            << true << "run/analysis.json" << QDir::currentPath() + "/run/analysis.json";
    }

    void launchAnalysisURL()
    {
        QFETCH(bool, set);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        // A fresh QProcessEnvironment is empty, so only the variables inserted here are visible to
        // launchAnalysisURL.
        QProcessEnvironment environment;
        environment.insert("HOME", "/home/someone");
        if (set)
            environment.insert("TESSARO_ANALYSIS_JSON", value);
        const std::optional<QString> url = AppSettings::launchAnalysisURL(environment);
        QCOMPARE(url.value_or(QString()), expected);
        QCOMPARE(url.has_value(), !expected.isEmpty());
    }

    void selectionIsFoundThroughAStandardizedPath()
    {
        const QString analysis = m_dir.filePath("session/analysis.json");
        const QString roundabout = m_dir.filePath("session/../session/./analysis.json");
        // The selection is stored under a standardized path, so the roundabout form with ".." and
        // "." is found again through its plain equivalent.
        AppSettings::rememberSessionSelection(roundabout, QString("group_3"), QString("/p/a.jpg"));

        const std::optional<RecentSessionSelection> restored =
            AppSettings::restoreSessionSelection(analysis);
        QVERIFY(restored);
        QCOMPARE(*restored,
                 (RecentSessionSelection{analysis, QString("group_3"), QString("/p/a.jpg")}));
        QVERIFY(!AppSettings::restoreSessionSelection(m_dir.filePath("other/analysis.json")));

        // Remembering a selection for another analysis replaces the earlier one, since only a
        // single selection is stored.
        AppSettings::rememberSessionSelection(m_dir.filePath("other/analysis.json"), {}, {});
        QVERIFY2(!AppSettings::restoreSessionSelection(analysis), "only one selection is kept");
    }

    void absentIdsAreLeftOut()
    {
        const QString analysis = m_dir.filePath("analysis.json");
        // Absent ids are left out of the stored JSON instead of being written as null, and the
        // value is kept as a byte array.
        AppSettings::rememberSessionSelection(analysis, std::nullopt, std::nullopt);
        const QVariant stored = SettingsStore::open()->value("lastSessionSelection");
        QCOMPARE(stored.typeId(), int(QMetaType::QByteArray));
        const QJsonObject object = QJsonDocument::fromJson(stored.toByteArray()).object();
        QCOMPARE(object.keys(), QStringList{"analysisPath"});
        QCOMPARE(AppSettings::restoreSessionSelection(analysis),
                 (RecentSessionSelection{analysis, std::nullopt, std::nullopt}));
    }

    void storedSelectionForms_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("groupID");
        // Null ids and unknown keys still read. A missing path, a non-text id, malformed JSON or a
        // QString instead of byte data make the value unreadable.
        QTest::newRow("ids null")
            << QVariant(QByteArray(
                   R"({"analysisPath":"/a/analysis.json","selectedGroupID":null,"selectedPhotoID":null})"))
            << true << "";
        QTest::newRow("unknown key ignored")
            << QVariant(QByteArray(R"({"analysisPath":"/a/analysis.json","selectedGroupID":"g",)"
                                   R"("extra":[1]})"))
            << true << "g";
        QTest::newRow("path missing")
            << QVariant(QByteArray(R"({"selectedGroupID":"g"})")) << false << "";
        QTest::newRow("group id a number")
            << QVariant(QByteArray(R"({"analysisPath":"/a/analysis.json","selectedGroupID":7})"))
            << false << "";
        QTest::newRow("not JSON") << QVariant(QByteArray("{analysisPath")) << false << "";
        QTest::newRow("a text, not data")
            << QVariant(QString(R"({"analysisPath":"/a/analysis.json"})")) << false << "";
    }

    void storedSelectionForms()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, readable);
        QFETCH(QString, groupID);
        SettingsStore::open()->setValue("lastSessionSelection", stored);
        const std::optional<RecentSessionSelection> restored =
            AppSettings::restoreSessionSelection("/a/analysis.json");
        QCOMPARE(restored.has_value(), readable);
        if (restored)
            QCOMPARE(restored->selectedGroupID.value_or(QString()), groupID);
        // Restoring does not delete a stored value it cannot read.
        QVERIFY2(SettingsStore::open()->contains("lastSessionSelection"),
                 "an unreadable value is left in place");
    }

    void exportRuleIsStoredByRawValue()
    {
        // The rule is stored under its raw name as a string.
        AppSettings::rememberPhotoExportRule(PhotoExportRule::picksAndRatingFourPlus);
        QCOMPARE(SettingsStore::open()->value("photoExportRule").toString(),
                 QStringLiteral("picksAndRatingFourPlus"));
        AppSettings::rememberPhotoExportRule(PhotoExportRule::picks);
        QCOMPARE(SettingsStore::open()->value("photoExportRule").toString(),
                 QStringLiteral("picks"));
    }

    void sharingSettings_data()
    {
        QTest::addColumn<QVariant>("crashReports"); // invalid: absent
        QTest::addColumn<QVariant>("analytics");
        QTest::addColumn<ObservabilityConsent>("expected");
        // Missing sharing keys count as consent, and each key turns off only its own option.
        QTest::newRow("absent is on")
            << QVariant() << QVariant() << ObservabilityConsent{true, true};
        QTest::newRow("crash reports off")
            << QVariant(false) << QVariant() << ObservabilityConsent{false, true};
        QTest::newRow("analytics off")
            << QVariant(true) << QVariant(false) << ObservabilityConsent{true, false};
    }

    void sharingSettings()
    {
        QFETCH(QVariant, crashReports);
        QFETCH(QVariant, analytics);
        QFETCH(ObservabilityConsent, expected);
        if (crashReports.isValid())
            SettingsStore::open()->setValue("shareCrashReports", crashReports);
        if (analytics.isValid())
            SettingsStore::open()->setValue("shareAnonymousAnalytics", analytics);
        QCOMPARE(AppSettings::observabilityConsent(), expected);
    }

    void storageMode_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<AnalysisStorageMode>("expected");
        // Only the exact string "portable" selects portable mode. Anything else gives managed,
        // including an absent value, another case, a trailing blank or a number.
        QTest::newRow("absent") << QVariant() << AnalysisStorageMode::managed;
        QTest::newRow("portable") << QVariant("portable") << AnalysisStorageMode::portable;
        QTest::newRow("managed") << QVariant("managed") << AnalysisStorageMode::managed;
        QTest::newRow("capital letter") << QVariant("Portable") << AnalysisStorageMode::managed;
        QTest::newRow("trailing blank") << QVariant("portable ") << AnalysisStorageMode::managed;
        QTest::newRow("a number") << QVariant(1) << AnalysisStorageMode::managed;
    }

    void storageMode()
    {
        QFETCH(QVariant, stored);
        QFETCH(AnalysisStorageMode, expected);
        if (stored.isValid())
            SettingsStore::open()->setValue("analysisStorageMode", stored);
        QCOMPARE(AppSettings::restoreAnalysisStorageMode(), expected);
    }
};

QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
