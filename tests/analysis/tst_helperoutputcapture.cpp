/*
 * Tests HelperOutputCapture, which collects a helper process's output within a bound; here the two
 * bounds passed add up to 12288 bytes. Output above the bound keeps a start and an end, each cut
 * at line feeds. A note between them counts the left-out bytes exactly. lastLines() reduces output
 * to its last few lines that say something.
 */
#include "analysis/HelperOutputCapture.h"

#include <QtTest>

class TestHelperOutputCapture : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keepsStartAndEndWithinItsBound_data();
    void keepsStartAndEndWithinItsBound();
    void lastLines_data();
    void lastLines();
};

// Rows vary the total size and how many lines go into one append, so cuts both inside and across
// appends are tried. 20 lines of 30 bytes total 600 bytes and stay whole; 200000 lines of 60 bytes
// total 12,000,000.
void TestHelperOutputCapture::keepsStartAndEndWithinItsBound_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("lineLength");
    QTest::addColumn<int>("piecesPerAppend");
    QTest::newRow("a few lines stay whole") << 20 << 30 << 1;
    QTest::newRow("a flood of progress lines") << 200000 << 60 << 1;
    QTest::newRow("a flood read in large pieces") << 200000 << 60 << 4000;
    // Each 3,000,000-byte line is longer than the whole bound, so no line feed falls inside the
    // kept parts.
    QTest::newRow("lines longer than the whole bound") << 4 << 3000000 << 1;
}

void TestHelperOutputCapture::keepsStartAndEndWithinItsBound()
{
    QFETCH(int, lines);
    QFETCH(int, lineLength);
    QFETCH(int, piecesPerAppend);
    // Every line says its number and is padded with a two-byte character, so a
    // cut inside a character would show as U+FFFD.
    const auto lineText = [lineLength](int i) {
        QByteArray text = "line " + QByteArray::number(i) + ' ';
        while (text.size() + 2 < lineLength)
            text += "\xC3\xA9";
        text += '\n';
        return text;
    };
    HelperOutputCapture capture(4096, 8192);
    // Only about the first million bytes are kept. That is enough, because the whole comparison
    // happens only when everything fit.
    QByteArray whole;
    QByteArray piece;
    for (int i = 0; i < lines; ++i) {
        piece += lineText(i);
        // Appends after every piecesPerAppend lines, and once more for any remainder at the end.
        if ((i + 1) % piecesPerAppend == 0 || i + 1 == lines) {
            capture.append(piece);
            if (whole.size() < 1000000)
                whole += piece;
            piece.clear();
        }
    }
    const QString text = capture.text();
    QVERIFY(!text.contains(QChar::ReplacementCharacter));
    if (capture.totalBytes() <= 4096 + 8192) {
        QCOMPARE(text, QString::fromUtf8(whole));
        return;
    }
    // The 200 extra bytes leave room for the note.
    QVERIFY2(text.toUtf8().size() < 4096 + 8192 + 200, qPrintable(QString::number(text.size())));
    QVERIFY(text.contains(QStringLiteral(" bytes of output left out …]\n")));
    // Lines longer than the start bound leave no whole line to check, so only the bound and the
    // note are tested.
    if (lineLength >= 4096)
        return;
    QVERIFY(text.startsWith(QStringLiteral("line 0 ")));
    QVERIFY(text.endsWith(QString::fromUtf8(lineText(lines - 1))));
    // Cut at line feeds, and what was left out is counted exactly.
    const qsizetype noteStart = text.indexOf(QStringLiteral("[… "));
    QVERIFY(text.sliced(0, noteStart).endsWith(QLatin1Char('\n')));
    // The note opens with "[", "…" and a space, three QChars, so the count starts right after
    // them.
    const qint64 omitted = text.sliced(noteStart + 3).section(QLatin1Char(' '), 0, 0).toLongLong();
    const QString note = QStringLiteral("[… %1 bytes of output left out …]\n").arg(omitted);
    // The kept bytes without the note, plus the omitted count, must equal every byte appended.
    QCOMPARE(text.toUtf8().size() - note.toUtf8().size() + omitted, capture.totalBytes());
}

void TestHelperOutputCapture::lastLines_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("expected");
    // Output with nothing to drop comes back as it is, trailing line feed included.
    QTest::newRow("short output as it is") << "Traceback\nboom\n"
                                           << "Traceback\nboom\n";
    QTest::newRow("empty") << QString() << QString();
    // Blank and space-only lines are skipped. The last three other lines are joined by line feeds,
    // with "…" in front because earlier lines were dropped.
    QTest::newRow("the last three lines that say something") << "a\nb\nc\nd\n\n  \ne\n"
                                                             << "…c\nd\ne";
    // A last line over the limit keeps its final 300 characters (297 x's and "END") behind "…".
    QTest::newRow("a long last line keeps its end")
        << QString(QStringLiteral("x").repeated(1000) + QStringLiteral("END\n"))
        << QString(QStringLiteral("…") + QStringLiteral("x").repeated(297) + QStringLiteral("END"));
}

void TestHelperOutputCapture::lastLines()
{
    QFETCH(QString, output);
    QFETCH(QString, expected);
    QCOMPARE(HelperOutputCapture::lastLines(output), expected);
}

QTEST_GUILESS_MAIN(TestHelperOutputCapture)
#include "tst_helperoutputcapture.moc"
