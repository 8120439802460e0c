/*
 * Tests ReviewStateLocation. confined() resolves the review state path declared in an analysis
 * document against the document's folder, which is the session folder. After cleaning, the path is
 * returned only if it lies strictly inside that folder and passes through no symbolic link from
 * the session folder down. Otherwise the result is review-state.json beside the document.
 * openFolder() later opens the returned file's folder and reports failure through ok() and a
 * PlatformError. The last test runs both calls from several threads at once.
 */
#include "analysis/ReviewStateLocation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

class TestReviewStateLocation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void confined_data();
    void confined();
    void relativeDocumentPathUsesCurrentFolder();
    void symbolicLinkOutOfSessionIsRefused();
    void symbolicLinkWithinSessionIsRefused();
    void sessionFolderThatIsALinkConfinesNothing();
    void folderOfTheFileIsOpenedFromItsSessionFolder_data();
    void folderOfTheFileIsOpenedFromItsSessionFolder();
    void sessionFoldersHoldUnderManyThreads();
};

void TestReviewStateLocation::confined_data()
{
    QTest::addColumn<QString>("declared");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("expected");

    // beside is the fallback that every refused row expects.
    const QString doc = QStringLiteral("/photos/.tessaro/analysis.json");
    const QString beside = QStringLiteral("/photos/.tessaro/review-state.json");

    QTest::newRow("absolute inside") << "/photos/.tessaro/review-state.json" << doc << beside;
    QTest::newRow("absolute inside, other name") << "/photos/.tessaro/state/decisions.json" << doc
                                                 << "/photos/.tessaro/state/decisions.json";
    QTest::newRow("relative inside")
        << "state/decisions.json" << doc << "/photos/.tessaro/state/decisions.json";
    // Cleaning resolves ".", ".." and doubled slashes before the inside check, giving
    // b/decisions.json.
    QTest::newRow("relative with dot segments that stay inside")
        << "./a/../b//decisions.json" << doc << "/photos/.tessaro/b/decisions.json";
    QTest::newRow("absolute outside") << "/home/user/.bashrc" << doc << beside;
    QTest::newRow("parent folder of the session") << "/photos/review-state.json" << doc << beside;
    QTest::newRow("relative escape") << "../../home/user/.profile" << doc << beside;
    // After cleaning, this names /photos/secret.json, above the session.
    QTest::newRow("escape hidden behind inside segments")
        << "/photos/.tessaro/a/../../secret.json" << doc << beside;
    // Paths are compared by component, so a sibling whose name merely starts with the session
    // folder's name is outside.
    QTest::newRow("sibling folder sharing the prefix")
        << "/photos/.tessaro-evil/review-state.json" << doc << beside;
    // The folder itself is not inside itself; "." and the empty path both resolve to it.
    QTest::newRow("the session folder itself") << "/photos/.tessaro/" << doc << beside;
    QTest::newRow("dot") << "." << doc << beside;
    QTest::newRow("empty") << "" << doc << beside;
    // A session folder moved (with its photo folder, or by the merge of older
    // storage roots) still names its old absolute location.
    QTest::newRow("moved session keeps the file beside the document")
        << "/old/place/.tessaro/review-state.json"
        << "/new/place/.tessaro/analysis.json"
        << "/new/place/.tessaro/review-state.json";
    // The document path is cleaned too, so its folder is the same session folder as doc's.
    QTest::newRow("document path with dot segments")
        << "/photos/.tessaro/review-state.json"
        << "/photos/x/../.tessaro/./analysis.json" << beside;
}

void TestReviewStateLocation::confined()
{
    QFETCH(QString, declared);
    QFETCH(QString, document);
    QFETCH(QString, expected);
    QCOMPARE(ReviewStateLocation::confined(declared, document), expected);
}

void TestReviewStateLocation::relativeDocumentPathUsesCurrentFolder()
{
    // A relative document path is taken from the current folder, so the expected paths are built
    // on that folder.
    const QString current = QDir::cleanPath(QDir::currentPath());
    // Resolved from the session folder, "../x.json" leaves the session and falls back.
    QCOMPARE(ReviewStateLocation::confined(QStringLiteral("../x.json"),
                                           QStringLiteral("session/analysis.json")),
             current + QStringLiteral("/session/review-state.json"));
    QCOMPARE(ReviewStateLocation::confined(QStringLiteral("x.json"),
                                           QStringLiteral("session/analysis.json")),
             current + QStringLiteral("/session/x.json"));
}

void TestReviewStateLocation::symbolicLinkOutOfSessionIsRefused()
{
    // A session folder that arrived from elsewhere may hold a link to any
    // folder; writing "through" it would land outside the session.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString session = root.filePath(QStringLiteral("photos/.tessaro"));
    const QString outside = root.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(session));
    QVERIFY(QDir().mkpath(outside));
    // The link inside the session points at a real folder outside it.
    QVERIFY(QFile::link(outside, session + QStringLiteral("/link")));

    const QString document = session + QStringLiteral("/analysis.json");
    QCOMPARE(ReviewStateLocation::confined(QStringLiteral("link/.bashrc"), document),
             session + QStringLiteral("/review-state.json"));
    // Refused even when the folders below the link do not exist yet.
    QCOMPARE(ReviewStateLocation::confined(QStringLiteral("link/new/deeper/file.json"), document),
             session + QStringLiteral("/review-state.json"));
}

void TestReviewStateLocation::symbolicLinkWithinSessionIsRefused()
{
    // A link inside a received session may point back inside today and
    // elsewhere tomorrow: only the folders above the session, the user's
    // own (a linked home folder), may be links.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString session = root.filePath(QStringLiteral("photos/.tessaro"));
    QVERIFY(QDir().mkpath(session + QStringLiteral("/state")));
    QVERIFY(QFile::link(session + QStringLiteral("/state"), session + QStringLiteral("/alias")));
    // linked-photos is a link above the session, which is allowed; alias is a link inside it.
    QVERIFY(QFile::link(root.filePath(QStringLiteral("photos")),
                        root.filePath(QStringLiteral("linked-photos"))));

    const QString linked = root.filePath(QStringLiteral("linked-photos/.tessaro"));
    // alias points inside the session, yet it is a link and so is refused.
    QCOMPARE(ReviewStateLocation::confined(QStringLiteral("alias/r.json"),
                                           linked + QStringLiteral("/analysis.json")),
             linked + QStringLiteral("/review-state.json"));
    // The same file reached through the real folder is kept, and the link above the session stays
    // in the returned path.
    QCOMPARE(ReviewStateLocation::confined(QStringLiteral("state/r.json"),
                                           linked + QStringLiteral("/analysis.json")),
             linked + QStringLiteral("/state/r.json"));
}

void TestReviewStateLocation::sessionFolderThatIsALinkConfinesNothing()
{
    // "Shoot/.tessaro -> ../../Documents/project": every path inside it
    // resolves inside it, so comparing resolved folders lets it pass.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString target = root.filePath(QStringLiteral("Documents/project"));
    QVERIFY(QDir().mkpath(target + QStringLiteral("/sub")));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("Shoot"))));
    // The relative target is resolved from Shoot, so the link leads to root/Documents/project.
    QVERIFY(QFile::link(QStringLiteral("../Documents/project"),
                        root.filePath(QStringLiteral("Shoot/.tessaro"))));
    const QString session = root.filePath(QStringLiteral("Shoot/.tessaro"));
    // The session folder itself is a link, so nothing declared inside it is accepted.
    QCOMPARE(ReviewStateLocation::confined(QStringLiteral("sub/r.json"),
                                           session + QStringLiteral("/analysis.json")),
             session + QStringLiteral("/review-state.json"));
}

void TestReviewStateLocation::folderOfTheFileIsOpenedFromItsSessionFolder_data()
{
    QTest::addColumn<QString>("declared");
    QTest::addColumn<QString>("linked"); // below the photo folder, swapped for a link once located
    QTest::addColumn<bool>("opened");
    QTest::newRow("beside the document") << "review-state.json" << QString() << true;
    QTest::newRow("in a folder of the session") << "sub/review-state.json" << QString() << true;
    QTest::newRow("two folders down") << "a/b/review-state.json" << QString() << true;
    QTest::newRow("the session folder a link, file beside the document") << "review-state.json"
                                                                         << ".tessaro" << false;
    QTest::newRow("the session folder a link, file in a folder of it") << "sub/review-state.json"
                                                                       << ".tessaro" << false;
    QTest::newRow("a folder of the session a link") << "a/b/review-state.json"
                                                    << ".tessaro/a" << false;
}

void TestReviewStateLocation::folderOfTheFileIsOpenedFromItsSessionFolder()
{
    // What confined() found free of links is opened from the session folder
    // down, so a folder on the way swapped for a link since is refused (with
    // ELOOP), whichever it is.
    QFETCH(QString, declared);
    QFETCH(QString, linked);
    QFETCH(bool, opened);
    QTemporaryDir root;
    const QString photos = root.filePath(QStringLiteral("Shoot"));
    const QString session = photos + QStringLiteral("/.tessaro");
    QVERIFY(QDir().mkpath(session + QStringLiteral("/sub")));
    QVERIFY(QDir().mkpath(session + QStringLiteral("/a/b")));
    // Other mirrors the session's subfolders, so each path still resolves after the swap; only the
    // link itself can make openFolder fail.
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("Other/sub"))));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("Other/a/b"))));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("Other/b"))));
    const QString path =
        ReviewStateLocation::confined(declared, session + QStringLiteral("/analysis.json"));
    // Every row is accepted by confined() while the folders are still real.
    QCOMPARE(path, session + u'/' + declared);
    if (!linked.isEmpty()) {
        const QString aside = photos + u'/' + linked + QStringLiteral(".aside");
        // The real folder is moved aside and a link takes its name.
        QVERIFY(QDir().rename(photos + u'/' + linked, aside));
        // A link in place of the session folder resolves "../Other" from Shoot and reaches
        // root/Other. A link in place of its folder a resolves "../../Other" from the session
        // folder and also reaches root/Other, so a/b leads to Other/b.
        const QString target = linked == QLatin1String(".tessaro") ? QStringLiteral("../Other")
                                                                   : QStringLiteral("../../Other");
        QVERIFY(QFile::link(target, photos + u'/' + linked));
    }

    const auto folder = ReviewStateLocation::openFolder(path);
    QCOMPARE(folder.ok(), opened);
    if (opened) {
        // On success, the opened folder reports the file's own folder as its path.
        QCOMPARE(folder.value().path(), QFileInfo(path).path());
    } else {
        const auto *platform = errorAs<PlatformError>(folder.error());
        QVERIFY(platform);
        QCOMPARE(platform->code(), ELOOP);
    }
}

void TestReviewStateLocation::sessionFoldersHoldUnderManyThreads()
{
    // Documents are located on some threads while saves open their files on
    // others: each file is reached from its own session folder all along.
    QTemporaryDir root;
    const QString session = root.filePath(QStringLiteral("Shoot/.tessaro"));
    const QString swapped = root.filePath(QStringLiteral("Swapped/.tessaro"));
    QVERIFY(QDir().mkpath(session + QStringLiteral("/sub")));
    QVERIFY(QDir().mkpath(swapped + QStringLiteral("/sub")));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("Other/sub"))));
    const QString declared = QStringLiteral("sub/review-state.json");
    // Both paths are worked out while both session folders are still real.
    const QString inUse =
        ReviewStateLocation::confined(declared, session + QStringLiteral("/analysis.json"));
    const QString redirected =
        ReviewStateLocation::confined(declared, swapped + QStringLiteral("/analysis.json"));
    // Swapped's session folder becomes a link to root/Other, which holds sub. redirected would
    // therefore still resolve, yet it must be refused.
    QVERIFY(QDir().rename(swapped, swapped + QStringLiteral(".aside")));
    QVERIFY(QFile::link(QStringLiteral("../Other"), swapped));

    constexpr int threadCount = 6;
    constexpr int rounds = 2000;
    std::atomic_int wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                // Located again, as each load and each batch of a run does,
                // among other files of the session.
                const QString other = QStringLiteral("t%1/%2.json").arg(t).arg(i % 50);
                // Each thread cycles through 50 file names of its own and checks that they stay
                // inside the session and that the declared file keeps its place.
                if (ReviewStateLocation::confined(other,
                                                  session + QStringLiteral("/analysis.json")) !=
                        session + u'/' + other ||
                    ReviewStateLocation::confined(
                        declared, session + QStringLiteral("/analysis.json")) != inUse)
                    ++wrong;
                // Every round, inUse must open and redirected must be refused; any other outcome
                // counts as wrong.
                if (!ReviewStateLocation::openFolder(inUse).ok() ||
                    ReviewStateLocation::openFolder(redirected).ok())
                    ++wrong;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(wrong.load(), 0);
}

QTEST_GUILESS_MAIN(TestReviewStateLocation)
#include "tst_reviewstatelocation.moc"
