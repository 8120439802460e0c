/*
 * Checks SortedJsonWriter, which turns a Qt JSON value into bytes with object keys sorted at every
 * level, two-space indentation, " : " between key and value and a closing newline. A data-driven
 * table pins the exact output for formatting cases. A seeded random generator checks that parsing
 * the output and writing it again reproduces it byte for byte. A piecewise test checks that the
 * low-level append helpers build the same text as the whole-document call.
 */
#include "analysis/SortedJsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

class TestSortedJsonWriter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void document_data();
    void document();
    void rewritingWhatWasWrittenChangesNothing();
    void memberPiecesAssembleToTheWholeDocument();
};

void TestSortedJsonWriter::document_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("keys sorted at every level, two-space indent")
        << QByteArray(R"({"b":{"z":1,"a":[true,null]},"a":"x"})")
        << QByteArray("{\n"
                      "  \"a\" : \"x\",\n"
                      "  \"b\" : {\n"
                      "    \"a\" : [\n"
                      "      true,\n"
                      "      null\n"
                      "    ],\n"
                      "    \"z\" : 1\n"
                      "  }\n"
                      "}\n");
    QTest::newRow("empty containers")
        << QByteArray(R"({"o":{},"a":[]})") << QByteArray("{\n  \"a\" : [],\n  \"o\" : {}\n}\n");
    // Keys sort by code point, so "Z" comes before "z", and the accented key comes last because
    // its code point is above that of z.
    QTest::newRow("sorted by code point, capitals first")
        << QByteArray(R"({"é":1,"z":2,"Z":3})")
        << QByteArray("{\n  \"Z\" : 3,\n  \"z\" : 2,\n  \"\xc3\xa9\" : 1\n}\n");
    // 9007199254740993 is odd and above 2^53, so a pass through a double would change its last
    // digit; the expected text keeps every digit.
    QTest::newRow("integers stay integers")
        << QByteArray(R"([1, -7, 9007199254740993, 0])")
        << QByteArray("[\n  1,\n  -7,\n  9007199254740993,\n  0\n]\n");
    // Fractions print in their shortest form, and very small or very large magnitudes use a signed
    // exponent of at least two digits (1e-07, 1.5e+300), while 1700000000.123456 stays in fixed
    // notation.
    QTest::newRow("fractions shortest, no exponent for times")
        << QByteArray(R"([1700000000.123456, 0.5, 1e-7, 1.5e300])")
        << QByteArray("[\n  1700000000.123456,\n  0.5,\n  1e-07,\n  1.5e+300\n]\n");
    QTest::newRow("escapes") << QByteArray(R"(["q\"b\\s/\n\t\u0001 ü"])")
                             << QByteArray("[\n  \"q\\\"b\\\\s/\\n\\t\\u0001 \xc3\xbc\"\n]\n");
}

void TestSortedJsonWriter::document()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, expected);
    const QJsonDocument parsed = QJsonDocument::fromJson(json);
    QVERIFY(!parsed.isNull());
    // fromJson gives either an object or an array at the root, so whichever one was parsed is
    // passed on.
    const QJsonValue root = parsed.isObject() ? QJsonValue(parsed.object()) : parsed.array();
    QCOMPARE(SortedJsonWriter::document(root), expected);
}

namespace {

QJsonValue randomValue(QRandomGenerator &random, int depth)
{
    // Past depth 3 only cases 0 to 4 are drawn, so no more arrays or objects are made and the
    // nesting stays bounded.
    switch (random.bounded(depth > 3 ? 5 : 7)) {
    case 0:
        return QJsonValue();
    case 1:
        return random.bounded(2) == 1;
    case 2:
        return qint64(random.generate64());
    case 3:
        // The power of ten is drawn from -12 to 24, which spreads the doubles across both fixed
        // and exponent notation.
        return random.generateDouble() * std::pow(10.0, random.bounded(-12, 25));
    case 4: {
        QString text;
        for (int i = random.bounded(6); i > 0; --i)
            text += QChar(char16_t(random.bounded(1, 0x3000)));
        return text;
    }
    case 5: {
        QJsonArray array;
        for (int i = random.bounded(4); i > 0; --i)
            array.append(randomValue(random, depth + 1));
        return array;
    }
    default: {
        QJsonObject object;
        for (int i = random.bounded(5); i > 0; --i)
            object.insert(QString::number(random.bounded(100), 36), randomValue(random, depth + 1));
        return object;
    }
    }
}

} // namespace

void TestSortedJsonWriter::rewritingWhatWasWrittenChangesNothing()
{
    // Reading the file and writing it again must give the same bytes, or every
    // save would reformat entries nobody touched.
    QRandomGenerator random(7);
    for (int round = 0; round < 300; ++round) {
        QJsonObject root;
        // Each random value is wrapped under "v", so the root is always an object even when the
        // value is a scalar.
        root.insert(QStringLiteral("v"), randomValue(random, 0));
        const QByteArray first = SortedJsonWriter::document(root);
        QJsonParseError error;
        const QJsonDocument reread = QJsonDocument::fromJson(first, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, first.constData());
        QCOMPARE(SortedJsonWriter::document(reread.object()), first);
    }
}

void TestSortedJsonWriter::memberPiecesAssembleToTheWholeDocument()
{
    const QJsonObject inner{{QStringLiteral("b"), QJsonArray{1, 2}}, {QStringLiteral("a"), 0.25}};
    QByteArray pieces("{\n");
    // The caller must append members in sorted order itself: k goes before m here, which matches
    // the order document() gives the map holding m and k. Level 1 is the members' indent, and the
    // close at level 0 plus the final newline complete the document.
    SortedJsonWriter::appendMember(pieces, "k", inner, 1);
    pieces.append(SortedJsonWriter::memberSeparator);
    SortedJsonWriter::appendMember(pieces, "m", QStringLiteral("x"), 1);
    SortedJsonWriter::appendObjectClose(pieces, 0);
    pieces.append('\n');
    QCOMPARE(pieces,
             SortedJsonWriter::document(QJsonObject{{QStringLiteral("m"), QStringLiteral("x")},
                                                    {QStringLiteral("k"), inner}}));
}

QTEST_GUILESS_MAIN(TestSortedJsonWriter)
#include "tst_sortedjsonwriter.moc"
