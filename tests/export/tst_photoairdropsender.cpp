/*
 * Tests the sender that shares photos by running a device client program once per file. A shell
 * script written into a temporary folder takes the client's place: it appends each run's arguments
 * to a log, prints a device list from a file, and exits with an error for a file whose base name
 * is listed in a refusal file. Each data row sets whether the script exists, the devices and
 * refusals, whether a photo is missing, and what the device chooser returns. The test then
 * compares the reported outcome and the exact sequence of runs. Separate tests cover an empty
 * photo list and device-list parsing.
 */
#include "export/PhotoAirDropSender.h"
#include "support/ReviewBuilders.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A stand-in for kdeconnect-cli: lists the devices written in `devices`,
// records each run's arguments in `runs`, and refuses to share a file whose
// name is a line of `refused`.
QString writeFakeClient(const QString &folder)
{
    // A share run passes "--device ID --share PATH", so $4 is the photo's path. grep -qxF matches
    // the base name against whole lines as a fixed string. A missing devices or refused file
    // prints nothing rather than an error.
    const QString path = folder + "/kdeconnect-cli";
    writeTestFile(path, QStringLiteral("#!/bin/sh\n"
                                       "echo \"$*\" >> '%1/runs'\n"
                                       "case \"$1\" in\n"
                                       "--list-available) cat '%1/devices' 2>/dev/null ;;\n"
                                       "--device) grep -qxF \"$(basename \"$4\")\" "
                                       "'%1/refused' 2>/dev/null && { echo refused; exit 1; } ;;\n"
                                       "esac\n"
                                       "exit 0\n")
                            .arg(folder)
                            .toUtf8());
    // Owner-only read, write and execute, so the sender can run the script directly.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

class TestPhotoAirDropSender : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sends_data();
    void sends();
    void noPhotos();
    void parsesOnlyDeviceLines();
};

void TestPhotoAirDropSender::sends_data()
{
    // An empty "chooses" means the chooser must never be asked. ROOT in expected strings is
    // replaced by the photo folder.
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("devices");   // the client's list
    QTest::addColumn<QString>("chooses");   // "-": the user cancels the choice
    QTest::addColumn<QString>("refused");   // a file the daemon refuses
    QTest::addColumn<bool>("missingPhoto"); // the second of two photos is gone
    QTest::addColumn<QString>("outcome");   // sent, cancelled, or the error's description
    QTest::addColumn<QStringList>("runs");

    // The same message covers a missing program, a list with no device, and a refusal of the first
    // file.
    const QString unavailable = "KDE Connect is not available on this computer right now.";
    QTest::newRow("not installed") << false << ""
                                   << ""
                                   << "" << false << unavailable << QStringList();
    // Even when no device answers, the list is queried once, and nothing is shared.
    QTest::newRow("no reachable device")
        << true << ""
        << ""
        << "" << false << unavailable << QStringList({"--list-available --id-name-only"});
    // With a single device no choice is offered, and each photo is shared in its own run, in
    // order.
    QTest::newRow("one device") << true << "abc123 Pixel 7\n"
                                << ""
                                << "" << false << "sent"
                                << QStringList({"--list-available --id-name-only",
                                                "--device abc123 --share ROOT/a.jpg",
                                                "--device abc123 --share ROOT/b.jpg"});
    QTest::newRow("two devices, the second chosen")
        << true << "abc123 Pixel 7\nf00_d Tablet\n"
        << "f00_d"
        << "" << false << "sent"
        << QStringList({"--list-available --id-name-only", "--device f00_d --share ROOT/a.jpg",
                        "--device f00_d --share ROOT/b.jpg"});
    QTest::newRow("two devices, choice cancelled")
        << true << "abc123 Pixel 7\nf00_d Tablet\n"
        << "-"
        << "" << false << "cancelled" << QStringList({"--list-available --id-name-only"});
    // When the first file is refused, b.jpg is never tried, and the whole send is reported as
    // unavailable.
    QTest::newRow("the daemon refuses a file")
        << true << "abc123 Pixel 7\n"
        << ""
        << "a.jpg" << false << unavailable
        << QStringList({"--list-available --id-name-only", "--device abc123 --share ROOT/a.jpg"});
    // A missing source is found before the client runs at all, so the log stays empty.
    QTest::newRow("a missing photo sends nothing")
        << true << "abc123 Pixel 7\n"
        << ""
        << "" << true << "Source photo does not exist: ROOT/b.jpg" << QStringList();
    // When a later file is refused after earlier ones went through, the error counts the sent
    // files and names the refused ones.
    QTest::newRow("the daemon takes the first and refuses the second")
        << true << "abc123 Pixel 7\n"
        << ""
        << "b.jpg" << false << "KDE Connect sent 1 of 2 photos. Not sent: b.jpg"
        << QStringList({"--list-available --id-name-only", "--device abc123 --share ROOT/a.jpg",
                        "--device abc123 --share ROOT/b.jpg"});
}

void TestPhotoAirDropSender::sends()
{
    QFETCH(bool, installed);
    QFETCH(QString, devices);
    QFETCH(QString, chooses);
    QFETCH(QString, refused);
    QFETCH(bool, missingPhoto);
    QFETCH(QString, outcome);
    QFETCH(QStringList, runs);

    QTemporaryDir dir;
    // The photo folder is built on the canonical path so the ROOT substitutions compare against a
    // path without links.
    const QString root = QDir(dir.path()).canonicalPath() + "/Shoot";
    writeTestFile(root + "/a.jpg", "a");
    if (!missingPhoto)
        writeTestFile(root + "/b.jpg", "b");
    // When the client is not installed, the program path lies in a folder that does not exist.
    const QString program =
        installed ? writeFakeClient(dir.path()) : dir.filePath("missing/kdeconnect-cli");
    writeTestFile(dir.filePath("devices"), devices.toUtf8());
    if (!refused.isEmpty())
        writeTestFile(dir.filePath("refused"), refused.toUtf8() + "\n");

    QList<QList<KdeConnectDevice>> offered;
    PhotoAirDropSender sender(
        std::make_shared<KdeConnectClient>(program), [&](const QList<KdeConnectDevice> &list) {
            offered.append(list);
            return chooses == "-" ? std::nullopt : std::optional<QString>(chooses);
        });
    std::optional<QString> result;
    sender.send({photo(root + "/a.jpg"), photo(root + "/b.jpg")}, root,
                [&](const Result<PhotoAirDropSending::Outcome> &answer) {
                    if (!answer.ok())
                        result = answer.error()->localizedDescription();
                    else
                        result = answer.value() == PhotoAirDropSending::Outcome::sent ? "sent"
                                                                                      : "cancelled";
                });
    // The answer arrives through the event loop, so QTRY_VERIFY keeps processing events until it
    // is set or the wait times out.
    QTRY_VERIFY(result.has_value());
    QCOMPARE(*result, QString(outcome).replace("ROOT", root));

    QFile log(dir.filePath("runs"));
    QStringList ran;
    // Rows with no run leave no log file, so ran stays empty and matches an empty runs list.
    if (log.open(QIODevice::ReadOnly))
        ran = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(ran, runs.replaceInStrings("ROOT", root));
    // The choice is asked only between several devices.
    QCOMPARE(offered.size(), chooses.isEmpty() ? 0 : 1);
}

void TestPhotoAirDropSender::noPhotos()
{
    // Neither the program nor the folder exists; the empty list is refused before either matters.
    PhotoAirDropSender sender(std::make_shared<KdeConnectClient>("/nowhere/kdeconnect-cli"));
    std::optional<QString> result;
    sender.send({}, "/p", [&](const auto &answer) {
        result = answer.ok() ? "ok" : answer.error()->localizedDescription();
    });
    QCOMPARE(result, "No photos are available to send with KDE Connect.");
}

void TestPhotoAirDropSender::parsesOnlyDeviceLines()
{
    // A line needs an id and a name: the blank line, the single word and the id containing ';' are
    // dropped, and the trailing space after "Tablet" is trimmed.
    QCOMPARE(KdeConnectClient::parseDeviceList("abc Pixel 7\n"
                                               "\n"
                                               "garbage\n"
                                               "x;rm -rf Phone\n"
                                               "d_2 Tablet \n"),
             (QList<KdeConnectDevice>{{"abc", "Pixel 7"}, {"d_2", "Tablet"}}));
}

QTEST_GUILESS_MAIN(TestPhotoAirDropSender)
#include "tst_photoairdropsender.moc"
