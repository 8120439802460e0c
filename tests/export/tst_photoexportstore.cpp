#include "export/PhotoExportStore.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QList<AnalysisPhoto> onePhoto()
{
    AnalysisPhoto photo;
    photo.path = QStringLiteral("/p/Shoot/a.jpg");
    photo.filename = QStringLiteral("a.jpg");
    return {photo};
}

std::optional<QString> optionalText(const QString &text)
{
    return text == QLatin1String("-") ? std::nullopt : std::optional<QString>(text);
}

} // namespace

class TestPhotoExportStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore::ScopedOverride> m_store;

private Q_SLOTS:
    void init()
    {
        QFile::remove(m_dir.filePath("settings.ini"));
        m_store = std::make_unique<SettingsStore::ScopedOverride>(m_dir.filePath("settings.ini"));
    }
    void cleanup() { m_store.reset(); }

    void rememberedRule_data();
    void rememberedRule();
    void settingTheRuleAlwaysStoresIt();
    void defaultDestination_data();
    void defaultDestination();
    void configureStartsAFreshExport();
    void configurePreservesAnActiveExport_data();
    void configurePreservesAnActiveExport();
    void resetKeepsOnlyTheRule();
    void copyValidatesItsArguments();
};

void TestPhotoExportStore::rememberedRule_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<PhotoExportRule>("rule");
    QTest::newRow("absent") << QVariant() << PhotoExportRule::picks;
    QTest::newRow("empty") << QVariant(QString()) << PhotoExportRule::picks;
    QTest::newRow("unknown word") << QVariant(QStringLiteral("best")) << PhotoExportRule::picks;
    QTest::newRow("other letter case")
        << QVariant(QStringLiteral("RatingFourPlus")) << PhotoExportRule::picks;
    QTest::newRow("picks + 4 stars") << QVariant(QStringLiteral("picksAndRatingFourPlus"))
                                     << PhotoExportRule::picksAndRatingFourPlus;
    QTest::newRow("3 stars") << QVariant(QStringLiteral("ratingThreePlus"))
                             << PhotoExportRule::ratingThreePlus;
}

void TestPhotoExportStore::rememberedRule()
{
    QFETCH(QVariant, stored);
    QFETCH(PhotoExportRule, rule);
    if (stored.isValid())
        SettingsStore::open()->setValue(PhotoExportStore::ruleSettingKey, stored);

    PhotoExportStore store;
    QCOMPARE(store.selectedRule(), rule);
    // Reading the setting never writes it.
    QCOMPARE(SettingsStore::open()->value(PhotoExportStore::ruleSettingKey), stored);
}

void TestPhotoExportStore::settingTheRuleAlwaysStoresIt()
{
    PhotoExportStore store;
    QSignalSpy changed(&store, &PhotoExportStore::selectedRuleChanged);

    store.setSelectedRule(PhotoExportRule::picks);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(SettingsStore::open()->value(PhotoExportStore::ruleSettingKey).toString(),
             QStringLiteral("picks"));

    store.setSelectedRule(PhotoExportRule::ratingFourPlus);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(PhotoExportStore().selectedRule(), PhotoExportRule::ratingFourPlus);
}

void TestPhotoExportStore::defaultDestination_data()
{
    QTest::addColumn<QString>("sourceRoot"); // "-" for none
    QTest::addColumn<QString>("reviewState");
    QTest::addColumn<QString>("expected");

    QTest::newRow("beside the photo folder") << "/p/Shoot"
                                             << "/x/out/review-state.json"
                                             << "/p/Shoot_bv_selected";
    QTest::newRow("trailing separator") << "/p/Shoot/"
                                        << "-"
                                        << "/p/Shoot_bv_selected";
    QTest::newRow("beside the output folder") << "-"
                                              << "/x/out/review-state.json"
                                              << "/x/out_bv_selected";
    QTest::newRow("empty photo folder path") << ""
                                             << "/x/out/review-state.json"
                                             << "/x/out_bv_selected";
    QTest::newRow("neither") << "-"
                             << "-"
                             << "-";
    QTest::newRow("empty photo folder only") << ""
                                             << "-"
                                             << "-";
    QTest::newRow("file system root") << "/"
                                      << "-"
                                      << "/Photos_bv_selected";
    QTest::newRow("relative") << "Shoot"
                              << "-" << QDir::current().absoluteFilePath("Shoot_bv_selected");
}

void TestPhotoExportStore::defaultDestination()
{
    QFETCH(QString, sourceRoot);
    QFETCH(QString, reviewState);
    QFETCH(QString, expected);
    QCOMPARE(PhotoExportStore::defaultDestinationURL(optionalText(sourceRoot),
                                                     optionalText(reviewState)),
             optionalText(expected));
}

void TestPhotoExportStore::configureStartsAFreshExport()
{
    PhotoExportStore store;
    store.setSelectedRule(PhotoExportRule::ratingThreePlus);
    store.configure(QStringLiteral("/p/Old"), std::nullopt, false);
    store.setPresented(true);
    store.setAirDropErrorMessage(QStringLiteral("No device"));
    store.setCompletion(PhotoCopyExportResult{QStringLiteral("/p/Old_bv_selected"), 3, 1, 0});

    QSignalSpy destination(&store, &PhotoExportStore::destinationURLChanged);
    QSignalSpy presented(&store, &PhotoExportStore::isPresentedChanged);
    QSignalSpy completion(&store, &PhotoExportStore::completionChanged);
    QSignalSpy exporting(&store, &PhotoExportStore::isExportingChanged);
    QSignalSpy rule(&store, &PhotoExportStore::selectedRuleChanged);

    store.configure(QStringLiteral("/p/New"), QStringLiteral("/s/out/review-state.json"), false);
    QCOMPARE(store.destinationURL(), QStringLiteral("/p/New_bv_selected"));
    QVERIFY(!store.isPresented());
    QCOMPARE(store.completion(), std::nullopt);
    QCOMPARE(store.airDropErrorMessage(), std::nullopt);
    QCOMPARE(store.progress(), std::nullopt);
    QCOMPARE(store.lastExportURL(), std::nullopt);
    QCOMPARE(store.selectedRule(), PhotoExportRule::ratingThreePlus);
    QCOMPARE(destination.count(), 1);
    QCOMPARE(presented.count(), 1);
    QCOMPARE(completion.count(), 1);
    // Unchanged values notify nobody.
    QCOMPARE(exporting.count(), 0);
    QCOMPARE(rule.count(), 0);

    store.configure(QStringLiteral("/p/New"), std::nullopt, false);
    QCOMPARE(destination.count(), 1);
}

void TestPhotoExportStore::configurePreservesAnActiveExport_data()
{
    QTest::addColumn<bool>("presented");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<bool>("hadDestination");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("preserved");

    QTest::newRow("sheet open keeps its folder")
        << true << false << true << "/p/Old_bv_selected" << true;
    QTest::newRow("sheet open fills a missing folder")
        << true << false << false << "/p/Run_bv_selected" << true;
    QTest::newRow("banner shown") << false << true << true << "/p/Old_bv_selected" << true;
    QTest::newRow("nothing active: fresh export")
        << false << false << true << "/p/Run_bv_selected" << false;
}

void TestPhotoExportStore::configurePreservesAnActiveExport()
{
    QFETCH(bool, presented);
    QFETCH(bool, completed);
    QFETCH(bool, hadDestination);
    QFETCH(QString, destination);
    QFETCH(bool, preserved);

    PhotoExportStore store;
    if (hadDestination)
        store.configure(QStringLiteral("/p/Old"), std::nullopt, false);
    store.setPresented(presented);
    const PhotoCopyExportResult result{QStringLiteral("/done"), 2, 0, 0};
    if (completed)
        store.setCompletion(result);
    store.setSelectedRule(PhotoExportRule::ratingFourPlus);

    store.configure(QStringLiteral("/p/Run"), QStringLiteral("/s/review-state.json"), true);
    QCOMPARE(store.destinationURL(), destination);
    QCOMPARE(store.isPresented(), preserved && presented);
    QCOMPARE(store.completion(), preserved && completed ? std::optional(result) : std::nullopt);
    QCOMPARE(store.selectedRule(), PhotoExportRule::ratingFourPlus);
}

void TestPhotoExportStore::resetKeepsOnlyTheRule()
{
    PhotoExportStore store;
    store.setSelectedRule(PhotoExportRule::picksAndRatingThreePlus);
    store.configure(QStringLiteral("/p/Shoot"), std::nullopt, false);
    store.setPresented(true);
    store.setCompletion(PhotoCopyExportResult{QStringLiteral("/done"), 1, 0, 0});

    store.reset();
    QCOMPARE(store.destinationURL(), std::nullopt);
    QVERIFY(!store.isPresented());
    QVERIFY(!store.isExporting());
    QCOMPARE(store.completion(), std::nullopt);
    QCOMPARE(store.selectedRule(), PhotoExportRule::picksAndRatingThreePlus);
}

void TestPhotoExportStore::copyValidatesItsArguments()
{
    PhotoExportStore store;
    int failures = 0;
    const auto onFailure = [&](ErrorPtr) {
        ++failures;
    };
    QSignalSpy completion(&store, &PhotoExportStore::completionChanged);

    // No destination yet.
    store.copy(onePhoto(), onFailure);
    QCOMPARE(completion.count(), 0);

    store.configure(QStringLiteral("/p/Shoot"), std::nullopt, false);
    store.setPresented(true);
    // No photos.
    store.copy({}, onFailure);
    QCOMPARE(completion.count(), 0);
    QVERIFY(store.isPresented());

    // Nothing is copied, and the result says so.
    store.copy(onePhoto(), onFailure);
    QCOMPARE(store.completion(),
             (PhotoCopyExportResult{QStringLiteral("/p/Shoot_bv_selected"), 0, 0, 0}));
    QVERIFY(!store.isPresented());
    QVERIFY(!store.isExporting());
    QCOMPARE(failures, 0);
    QVERIFY(!QFileInfo::exists(QStringLiteral("/p/Shoot_bv_selected")));
}

QTEST_GUILESS_MAIN(TestPhotoExportStore)
#include "tst_photoexportstore.moc"
