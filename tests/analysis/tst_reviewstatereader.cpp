/*
 * Checks ReviewStateReader::loadDecisions against review-state files written into temporary
 * folders. The files cover the written form, loose variants the reader accepts, and damaged or
 * hostile ones it must refuse with a telling message. Each test writes its file, calls
 * loadDecisions, and checks either the decisions it returns or the text of its error. The helper
 * describe turns the decisions into sorted lines so that whole results compare as one list.
 */
#include "analysis/ReviewStateReader.h"

#include "support/HostileJson.h"
#include "support/OddFiles.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

namespace {

// "path: rating pick reject delete" per decision, sorted; "-" for no rating.
QStringList describe(const QHash<QString, ReviewDecision> &decisions)
{
    QStringList lines;
    for (auto it = decisions.cbegin(); it != decisions.cend(); ++it) {
        // The two-argument arg fills %1 and %2; each later arg fills the lowest placeholder left,
        // so pick, reject and markedDelete land in %3 to %5 as 0 or 1.
        lines << QStringLiteral("%1: %2 %3 %4 %5")
                     .arg(it.key(), it->rating ? QString::number(*it->rating) : QStringLiteral("-"))
                     .arg(int(it->pick))
                     .arg(int(it->reject))
                     .arg(int(it->markedDelete));
    }
    // QHash iterates in no fixed order, so the lines are sorted to compare equal to an expected
    // list.
    lines.sort();
    return lines;
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name without the suffix.
class TestReviewStateReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadDecisions_data();
    void loadDecisions();
    void missingFileHasNoDecisions();
    void oddFileIsUnreadable_data();
    void oddFileIsUnreadable();
    void fileLargerThanAnySessionSaysSo();
    void linkedSessionFolderIsNotRead();
    void entriesBeyondAnySessionAreRefused_data();
    void entriesBeyondAnySessionAreRefused();
    void specialCharactersAnywhereInAStringAreSeen();
    void fileUpToTheSizeLimitIsRead_data();
    void fileUpToTheSizeLimitIsRead();
};

void TestReviewStateReader::loadDecisions_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("expected");
    // The check is a substring match, so a row names only a telling part of the message.
    QTest::addColumn<QString>("error"); // part of the failure's text; empty on success

    QTest::newRow("written form") << QByteArray(R"({"photos": {"/a.jpg": {"decision":
        {"rating": 4, "picked": true, "rejected": false, "markedDelete": false, "note": "",
         "updatedAt": "2024-01-01T00:00:00Z"}}}})")
                                  << QStringList{"/a.jpg: 4 1 0 0"} << QString();
    // Here /a.jpg has a null decision and /b.jpg has no decision key, so both are dropped;
    // /c.jpg's empty decision object still counts, with every field at its default.
    QTest::newRow("entries without decision are left out")
        << QByteArray(R"({"photos": {"/a.jpg": {"decision": null}, "/b.jpg": {"path": "/b.jpg"},
                          "/c.jpg": {"decision": {}}}})")
        << QStringList{"/c.jpg: - 0 0 0"} << QString();
    // The expected row "- 0 1 1" shows pick false overriding picked true and reject true counting.
    // A null delete then leaves markedDelete true to decide.
    QTest::newRow("short flag names win over long ones")
        << QByteArray(R"({"photos": {"/a.jpg": {"decision": {"pick": false, "picked": true,
                          "reject": true, "delete": null, "markedDelete": true}}}})")
        << QStringList{"/a.jpg: - 0 1 1"} << QString();
    QTest::newRow("unknown keys everywhere are ignored")
        << QByteArray(R"({"schemaVersion": 9, "x": [1], "photos": {"/a.jpg": {"y": {},
                          "decision": {"rating": null, "z": "?"}}}})")
        << QStringList{"/a.jpg: - 0 0 0"} << QString();
    QTest::newRow("empty object lacks photos")
        << QByteArray("{}") << QStringList() << QStringLiteral("photos");
    QTest::newRow("array") << QByteArray("[]") << QStringList() << QStringLiteral("found an array");
    QTest::newRow("empty file") << QByteArray("") << QStringList()
                                << QStringLiteral("not valid JSON");
    QTest::newRow("truncated file") << QByteArray(R"({"photos": {"/a.jpg": {"deci)")
                                    << QStringList() << QStringLiteral("not valid JSON");
    // One bad entry fails the whole load, even after a good one, and the error names the dotted
    // path to the bad member.
    QTest::newRow("rating as text fails the whole file")
        << QByteArray(R"({"photos": {"/a.jpg": {"decision": {"rating": 2}},
                          "/b.jpg": {"decision": {"rating": "3"}}}})")
        << QStringList() << QStringLiteral("photos./b.jpg.decision.rating");
    QTest::newRow("flag as number fails")
        << QByteArray(R"({"photos": {"/a.jpg": {"decision": {"picked": 1}}}})") << QStringList()
        << QStringLiteral("Bool");
    QTest::newRow("photo entry that is not an object")
        << QByteArray(R"({"photos": {"/a.jpg": true}})") << QStringList()
        << QStringLiteral("photos./a.jpg");
    QTest::newRow("photos that is not an object")
        << QByteArray(R"({"photos": []})") << QStringList() << QStringLiteral("photos");
    // A member nobody reads is still checked, and fails as reading it would.
    const auto skipped = [](const char *member) -> QByteArray {
        // The member text starts at offset 20, just after the prefix {"photos": {}, "x": . In "[1,
        // 2 3]" the '3' therefore sits at 20 + 6 = 26, the offset the row expects.
        return QByteArray(R"({"photos": {}, "x": )") + member + "}";
    };
    QTest::newRow("skipped: missing comma") << skipped("[1, 2 3]") << QStringList()
                                            << QStringLiteral("Expected ',' or ']' at offset 26.");
    QTest::newRow("skipped: trailing comma in a list")
        << skipped(R"([[1], {"a": [true,]}])") << QStringList()
        << QStringLiteral("Unexpected character at offset 38.");
    QTest::newRow("skipped: trailing comma in a dictionary")
        << skipped(R"({"a": 1,})") << QStringList()
        << QStringLiteral("Expected a key at offset 28.");
    QTest::newRow("skipped: missing colon")
        << skipped(R"({"a" 1})") << QStringList()
        << QStringLiteral("Expected ':' after a key at offset 25.");
    QTest::newRow("skipped: unclosed list") << skipped(R"({"a": [1, {"b": null})") << QStringList()
                                            << QStringLiteral("Expected ',' or ']' at offset 41.");
    // "[-012]" puts '[' at 20, '-' at 21 and '0' at 22, so the refused digit '1' is at 23.
    QTest::newRow("skipped: leading zero")
        << skipped("[-012]") << QStringList()
        << QStringLiteral("Number with leading zero at offset 23.");
    QTest::newRow("skipped: number beyond a double")
        << skipped("[1e400]") << QStringList()
        << QStringLiteral(
               "Number is not representable as a 64-bit floating point value at offset 26.");
    QTest::newRow("skipped: bad escape") << skipped(R"(["\x"])") << QStringList()
                                         << QStringLiteral("Invalid escape sequence at offset 24.");
    // The 600 brackets start at offset 20, so the refusal at 531 falls on the 512th bracket.
    QTest::newRow("skipped: nested too deep")
        << skipped(QByteArray(600, '[').constData()) << QStringList()
        << QStringLiteral("Too many nested arrays or dictionaries at offset 531.");
    QTest::newRow("skipped: bad literal") << skipped("[nul]") << QStringList()
                                          << QStringLiteral("Unexpected character at offset 21.");
}

void TestReviewStateReader::loadDecisions()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, expected);
    QFETCH(QString, error);

    // The temporary folder and its file are removed when the test returns.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("review-state.json"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();

    const auto decisions = ReviewStateReader::loadDecisions(path);
    if (error.isEmpty()) {
        // The message is taken from the error only when the load failed.
        QVERIFY2(decisions.ok(),
                 decisions.ok() ? "" : qPrintable(decisions.error()->localizedDescription()));
        QCOMPARE(describe(decisions.value()), expected);
    } else {
        QVERIFY(!decisions.ok());
        QVERIFY2(decisions.error()->localizedDescription().contains(error),
                 qPrintable(decisions.error()->localizedDescription()));
    }
}

// A file whose folder does not exist counts as a session with no decisions yet, not as a failure.
void TestReviewStateReader::missingFileHasNoDecisions()
{
    QTemporaryDir folder;
    const auto decisions =
        ReviewStateReader::loadDecisions(folder.filePath(QStringLiteral("none/review-state.json")));
    QVERIFY(decisions.ok());
    QVERIFY(decisions.value().isEmpty());
}

void TestReviewStateReader::oddFileIsUnreadable_data()
{
    OddFiles::addRows();
}

void TestReviewStateReader::oddFileIsUnreadable()
{
    QFETCH(QString, kind);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("review-state.json"));
    // A non-empty return is the reason this kind of file cannot be made here, and the row is
    // skipped.
    const QString made = OddFiles::make(kind, path);
    if (!made.isEmpty())
        QSKIP(qPrintable(made));
    // The optional stays empty until the load returns inside the guarded call. The check after
    // finishesWithin reads it only once the call has finished.
    std::optional<Result<QHash<QString, ReviewDecision>>> loaded;
    QVERIFY2(
        OddFiles::finishesWithin(path, [&] { loaded = ReviewStateReader::loadDecisions(path); }),
        "the load hung on the file");
    // A link is refused too, also one that leads nowhere: the session's
    // decisions are never read through one.
    QVERIFY(!loaded->ok());
}

void TestReviewStateReader::linkedSessionFolderIsNotRead()
{
    // A session folder that is a link leads to someone else's folder: the
    // file there is not opened, and the reading says why.
    QTemporaryDir root;
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("project"))));
    QVERIFY(writeTestFile(root.filePath(QStringLiteral("project/review-state.json")),
                          R"({"photos": {"/other/secret.jpg": {"decision": {"rating": 5}}}})"));
    // The link target is relative, so .tessaro resolves to the project folder beside it.
    QVERIFY(QFile::link(QStringLiteral("project"), root.filePath(QStringLiteral(".tessaro"))));
    const QString path = root.filePath(QStringLiteral(".tessaro/review-state.json"));
    std::optional<Result<QHash<QString, ReviewDecision>>> loaded;
    // The recorded list of what was opened inside the project must stay empty, so the other
    // folder's file is never opened.
    QCOMPARE(entriesOpenedIn(root.filePath(QStringLiteral("project")),
                             [&] { loaded = ReviewStateReader::loadDecisions(path); }),
             QStringList());
    QVERIFY(!loaded->ok());
    const auto *platform = errorAs<PlatformError>(loaded->error());
    QVERIFY(platform);
    // ELOOP is the errno the system gives when an open that refuses links meets one.
    QCOMPARE(platform->code(), ELOOP);
    QVERIFY2(loaded->error()->localizedDescription().contains(QStringLiteral("symbolic link")),
             qPrintable(loaded->error()->localizedDescription()));
}

void TestReviewStateReader::fileLargerThanAnySessionSaysSo()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("review-state.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Resizing without writing keeps the test fast even though the file is one byte over
    // maximumFileSize.
    QVERIFY(file.resize(ReviewStateReader::maximumFileSize + 1)); // sparse: nothing is written
    file.close();
    QElapsedTimer clock;
    clock.start();
    const auto decisions = ReviewStateReader::loadDecisions(path);
    // 500 ms is far too short to parse 256 MB, so passing shows that the size check refuses the
    // file before any read.
    QVERIFY(clock.elapsed() < 500); // refused by its size, not read
    QVERIFY(!decisions.ok());
    QCOMPARE(decisions.error()->localizedDescription(),
             path + QStringLiteral(" is larger than 256 MB, far more than any session's decisions "
                                   "need, and was not read."));
}

void TestReviewStateReader::entriesBeyondAnySessionAreRefused_data()
{
    QTest::addColumn<qsizetype>("entries");
    QTest::addColumn<bool>("read");
    // The two rows put the entry count exactly at the limit and one above it.
    QTest::newRow("as many as a session can have") << AnalysisDecoding::maximumEntries << true;
    QTest::newRow("one more") << AnalysisDecoding::maximumEntries + 1 << false;
}

void TestReviewStateReader::entriesBeyondAnySessionAreRefused()
{
    // Millions of small entries fit the byte limit; each costs the reader far
    // more than its few bytes.
    QFETCH(qsizetype, entries);
    QFETCH(bool, read);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("review-state.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"photos\":");
    // Only entry 0 carries a decision; the others are {} and are left out of the result. On the
    // accepted row, describe therefore yields the single line checked below.
    file.write(HostileJson::joined(
        entries,
        [](qsizetype i) -> QByteArray {
            return i == 0 ? QByteArray(R"("/p/0.jpg":{"decision":{"rating":3}})")
                          : QByteArray("\"/p/") + QByteArray::number(i) + ".jpg\":{}";
        },
        '{', '}'));
    file.write("}");
    file.close();
    const auto decisions = ReviewStateReader::loadDecisions(path);
    QCOMPARE(decisions.ok(), read);
    if (read) {
        QCOMPARE(describe(decisions.value()), QStringList{"/p/0.jpg: 3 0 0 0"});
        return;
    }
    QVERIFY2(decisions.error()->localizedDescription().contains(
                 QStringLiteral("lists more than 250000 entries, far more than any session holds")),
             qPrintable(decisions.error()->localizedDescription()));
}

// Each special is placed after 0 to 19 plain bytes, so every offset of the reader's plain run
// meets it.
void TestReviewStateReader::specialCharactersAnywhereInAStringAreSeen()
{
    // A string's plain run ends at a quote, an escape, UTF-8 or a raw control
    // character, wherever it falls: in keys that are read and in strings that
    // are skipped.
    const std::pair<QByteArray, QString> specials[] = {{"\\\"", "\""},
                                                       {"\\\\", "\\"},
                                                       {"\\u0001", QString(QChar(1))},
                                                       {"\xC3\xA9", QString::fromUtf8("\xC3\xA9")}};
    QByteArray file = R"({"photos": {)";
    QStringList expected;
    // The 20 positions times the 4 specials give 80 entries and 80 expected lines.
    for (int at = 0; at < 20; ++at) {
        const QByteArray head(at, 'x');
        for (const auto &[raw, decoded] : specials) {
            // The comma goes before every entry but the first, and expected is still empty only at
            // that first entry.
            if (!expected.isEmpty())
                file += ",";
            // The same text is written into a key, which is read, and into a note, which is
            // skipped. Both paths must find the special character.
            file += "\"/" + head + raw + "y\": {\"note\": \"" + head + raw +
                    "y\", \"decision\": {\"rating\": 1}}";
            expected << QStringLiteral("/%1%2y: 1 0 0 0").arg(QString(head), decoded);
        }
    }
    file += "}}";
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("review-state.json"));
    QVERIFY(writeTestFile(path, file));
    const auto decisions = ReviewStateReader::loadDecisions(path);
    QVERIFY(decisions.ok());
    expected.sort();
    QCOMPARE(describe(decisions.value()), expected);

    for (int at = 0; at < 20; ++at) {
        // The string opens with its quote at offset 20. The raw 0x01 byte therefore follows the
        // x's at offset 21 + at.
        QVERIFY(writeTestFile(path, R"({"photos": {}, "x": ")" + QByteArray(at, 'x') + "\x01\"}"));
        const auto refused = ReviewStateReader::loadDecisions(path);
        QVERIFY(!refused.ok());
        QVERIFY(refused.error()->localizedDescription().contains(
            QStringLiteral("Unescaped control character in a string at offset %1").arg(21 + at)));
    }
}

void TestReviewStateReader::fileUpToTheSizeLimitIsRead_data()
{
    QTest::addColumn<qint64>("size"); // of the file, against a limit of 1 MiB
    QTest::addColumn<bool>("read");
    // 1 << 20 is 1048576 bytes; the refusal message words it as 1 MB.
    constexpr qint64 limit = qint64(1) << 20;
    QTest::newRow("exactly the limit") << limit << true;
    QTest::newRow("one byte over") << limit + 1 << false;
}

void TestReviewStateReader::fileUpToTheSizeLimitIsRead()
{
    // The writer writes files up to the limit itself: one of exactly that
    // size must open again.
    QFETCH(qint64, size);
    QFETCH(bool, read);
    constexpr qint64 limit = qint64(1) << 20;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("review-state.json"));
    QByteArray bytes(R"({"photos": {"/a.jpg": {"decision": {"rating": 4}}}})");
    // Spaces after the JSON pad the file to exactly size bytes. The parser skips them as trailing
    // white space.
    bytes.append(QByteArray(qsizetype(size) - bytes.size(), ' '));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), size);
    file.close();

    // The third argument lowers the size limit from the default to limit; nullptr fills the second
    // parameter.
    const auto decisions = ReviewStateReader::loadDecisions(path, nullptr, limit);
    QCOMPARE(decisions.ok(), read);
    if (read)
        QCOMPARE(describe(decisions.value()), QStringList{"/a.jpg: 4 0 0 0"});
    else
        QCOMPARE(decisions.error()->localizedDescription(),
                 path + QStringLiteral(" is larger than 1 MB, far more than any session's "
                                       "decisions need, and was not read."));
}

// QTEST_GUILESS_MAIN builds a main that runs the test object under a QCoreApplication, without a
// GUI.
QTEST_GUILESS_MAIN(TestReviewStateReader)
#include "tst_reviewstatereader.moc"
