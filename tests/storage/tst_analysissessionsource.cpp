/*
 * Checks how AnalysisSessionSource::of combines where an analysis file lies, the root it declares
 * and the folder the user chose into either a photo folder it may export from or a declared root
 * it refuses. Each row creates real folders and a symbolic link under one temporary directory,
 * places analysis.json inside Shoot, under the resolver's managed output for Shoot, or in an
 * unrelated folder, and compares both optional results. Paths in the rows are relative, and "-"
 * stands for no value.
 */
#include "storage/AnalysisSessionSource.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The folder an analysis may export from follows from where the analysis lies
// and what the user chose, never from the document alone.
class TestAnalysisSessionSource : public QObject
{
    Q_OBJECT

private:
    // Shared by all rows; folders made by earlier rows are still there, and mkpath accepts
    // existing folders.
    QTemporaryDir m_dir;

private Q_SLOTS:
    void folderFollowsWhereTheAnalysisLies_data();
    void folderFollowsWhereTheAnalysisLies();
};

void TestAnalysisSessionSource::folderFollowsWhereTheAnalysisLies_data()
{
    // Paths relative to the test folder; "-" is none.
    QTest::addColumn<QString>("mode"); // "portable", "managed" or "elsewhere"
    QTest::addColumn<QString>("declared");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("folder");
    // The declared root that the source reports as refused, if any.
    QTest::addColumn<QString>("refused");

    QTest::newRow("photo folder, its own root") << "portable"
                                                << "Shoot"
                                                << "-"
                                                << "Shoot"
                                                << "-";
    QTest::newRow("photo folder, the same root through a link") << "portable"
                                                                << "LinkToShoot"
                                                                << "-"
                                                                << "Shoot"
                                                                << "-";
    // "." cleans to the base itself, which contains Shoot but is wider than it, so it is refused.
    QTest::newRow("photo folder, a wider root") << "portable"
                                                << "."
                                                << "-"
                                                << "-"
                                                << ".";
    // A sibling whose name merely begins with "Shoot" is refused, so a plain string-prefix check
    // would fail this row.
    QTest::newRow("photo folder, a sibling root") << "portable"
                                                  << "Shoot-private"
                                                  << "-"
                                                  << "-"
                                                  << "Shoot-private";
    QTest::newRow("photo folder, no root") << "portable"
                                           << "-"
                                           << "-"
                                           << "Shoot"
                                           << "-";
    QTest::newRow("photo folder, no root, another folder chosen") << "portable"
                                                                  << "-"
                                                                  << "Other"
                                                                  << "Shoot"
                                                                  << "-";
    QTest::newRow("kept on this computer, its own root") << "managed"
                                                         << "Shoot"
                                                         << "-"
                                                         << "Shoot"
                                                         << "-";
    QTest::newRow("kept on this computer, another folder's root") << "managed"
                                                                  << "Other"
                                                                  << "-"
                                                                  << "-"
                                                                  << "Other";
    // With no declared root, a managed analysis accepts a chosen folder only when it is the folder
    // the analysis was made for; another choice gives neither a folder nor a refusal.
    QTest::newRow("kept on this computer, no root, its folder chosen") << "managed"
                                                                       << "-"
                                                                       << "Shoot"
                                                                       << "Shoot"
                                                                       << "-";
    QTest::newRow("kept on this computer, no root, another folder chosen") << "managed"
                                                                           << "-"
                                                                           << "Other"
                                                                           << "-"
                                                                           << "-";
    QTest::newRow("kept on this computer, no root, nothing chosen") << "managed"
                                                                    << "-"
                                                                    << "-"
                                                                    << "-"
                                                                    << "-";
    QTest::newRow("anywhere else, with a root") << "elsewhere"
                                                << "Shoot"
                                                << "-"
                                                << "-"
                                                << "Shoot";
}

void TestAnalysisSessionSource::folderFollowsWhereTheAnalysisLies()
{
    QFETCH(QString, mode);
    QFETCH(QString, declared);
    QFETCH(QString, chosen);
    QFETCH(QString, folder);
    QFETCH(QString, refused);
    // Canonical, so expected paths compare equal with resolved ones even when the temporary
    // directory sits behind a link.
    const QString base = QDir(m_dir.path()).canonicalPath();
    const auto path = [&](const QString &relative) -> std::optional<QString> {
        if (relative == "-")
            return std::nullopt;
        // cleanPath turns "base/." into base and drops any trailing separator.
        return QDir::cleanPath(base + "/" + relative);
    };
    for (const char *name : {"Shoot", "Shoot-private", "Other"})
        QDir().mkpath(base + "/" + name);
    // The first row creates the link; later rows find it already in place.
    QFile::link(base + "/Shoot", base + "/LinkToShoot");
    // The resolver's data and cache roots lie inside the temporary directory, so managed locations
    // stay there too.
    const AnalysisStorageResolver resolver(base + "/data", base + "/cache");
    QString analysis = base + "/Shoot/.tessaro/analysis.json";
    if (mode == "managed")
        analysis =
            resolver.locations(base + "/Shoot", AnalysisStorageMode::managed).outputDirectory +
            "/analysis.json";
    else if (mode == "elsewhere")
        analysis = base + "/Downloads/analysis.json";

    const AnalysisSessionSource source =
        AnalysisSessionSource::of(resolver, analysis, path(declared), path(chosen));
    // Both results are optionals, so a row expecting "-" requires nullopt, not an empty string.
    QCOMPARE(source.photoFolder, path(folder));
    QCOMPARE(source.refusedSourceRoot, path(refused));
}

QTEST_GUILESS_MAIN(TestAnalysisSessionSource)
#include "tst_analysissessionsource.moc"
