/*
 * Drives FeedUpdater through whole update checks without a network. FakeTransport stores each
 * fetch with its callback, and the test answers it by calling that callback. FakeDriver records
 * what the user would be shown, and keeps the download action it is offered. Archives are signed
 * with a key pair made for the run. A check goes from start() to checkForUpdates(), one feed fetch
 * and an offer. Accepting the offer fetches the archive, which is verified, saved into the
 * Downloads folder and shown in the file manager.
 */
#include "platform/updates/FeedTransport.h"
#include "platform/updates/FeedUpdater.h"
#include "platform/updates/UpdateSignatureVerifier.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>

namespace {

// An Ed25519 key pair made for the test run.
class TestSigningKey
{
public:
    // Each instance makes a fresh Ed25519 key with OpenSSL, so two instances never share a key.
    TestSigningKey() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {}

    QByteArray publicKey() const
    {
        // A raw Ed25519 public key is 32 bytes; size goes in as the buffer length and comes back
        // as the length written.
        QByteArray raw(32, '\0');
        size_t size = raw.size();
        EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char *>(raw.data()),
                                    &size);
        return raw;
    }

    QString sign(const QByteArray &message) const
    {
        // An Ed25519 signature is 64 bytes.
        QByteArray signature(64, '\0');
        size_t size = signature.size();
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                              &EVP_MD_CTX_free);
        // Ed25519 takes no separate digest, so the type is null and the message is signed in one
        // DigestSign call.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get());
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                       reinterpret_cast<const unsigned char *>(message.constData()),
                       message.size());
        // Base64, the form the feed's signature attribute carries.
        return QString::fromLatin1(signature.toBase64());
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};

struct Request
{
    QUrl url;
    // Recorded so a test can check the size cap the updater asked for.
    qint64 maxBytes;
    std::function<void(const FeedTransportResult &)> done;
};

// Holds every fetch until the test answers it.
class FakeTransport final : public FeedTransport
{
public:
    explicit FakeTransport(QList<Request> *requests) : m_requests(requests) {}
    void get(const QUrl &url, qint64 maxBytes,
             std::function<void(const FeedTransportResult &)> done) override
    {
        // Never answered here; the test later calls done, which fixes the order in which results
        // arrive.
        m_requests->append(Request{url, maxBytes, std::move(done)});
    }

private:
    QList<Request> *m_requests;
};

struct DriverLog
{
    QStringList calls;
    std::optional<AppcastItem> offered;
    std::function<void()> download;
};

class FakeDriver final : public FeedUpdateUserDriver
{
public:
    explicit FakeDriver(DriverLog *log) : m_log(log) {}
    void showUpToDate(const QString &currentVersion) override
    {
        m_log->calls << "up to date " + currentVersion;
    }
    void showUpdateFound(const AppcastItem &item, const QString &,
                         std::function<void()> download) override
    {
        m_log->calls << "found " + item.version;
        m_log->offered = item;
        m_log->download = std::move(download);
    }
    void showFailure(FeedUpdateFailure failure, const QString &detail) override
    {
        // Indexed by the failure's int value, so this list must follow the order of
        // FeedUpdateFailure.
        static const QStringList names{"feedUnreachable", "feedUnreadable", "insecureAddress",
                                       "downloadFailed",  "saveFailed",     "signatureFailure"};
        // A detail is appended after a space, so a network failure with "Host not found" logs
        // "feedUnreachable Host not found".
        m_log->calls << (names.at(int(failure)) + (detail.isEmpty() ? QString() : u' ' + detail));
    }

private:
    DriverLog *m_log;
};

class FixedChannels final : public FeedUpdaterDelegate
{
public:
    explicit FixedChannels(QSet<QString> channels) : m_channels(std::move(channels)) {}
    QSet<QString> allowedChannels(const FeedUpdater &) const override { return m_channels; }

private:
    QSet<QString> m_channels;
};

// Two items: 2.0 with the given download URL and signature attribute, and 2.1b1 on the "beta"
// channel. With no channels allowed, 2.0 is offered; with "beta" allowed, 2.1b1 is.
QByteArray feedOffering(const QString &downloadURL, const QString &signatureAttribute)
{
    return ("<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
            "<item><sparkle:version>2.0</sparkle:version>"
            "<enclosure url=\"" +
            downloadURL + "\" " + signatureAttribute +
            "/></item>"
            "<item><sparkle:version>2.1b1</sparkle:version><sparkle:channel>beta</sparkle:channel>"
            "<enclosure url=\"https://example.com/b.tar.gz\"/></item>"
            "</channel></rss>")
        .toUtf8();
}

FeedTransportResult body(const QByteArray &bytes)
{
    // A successful fetch: the bytes, no failure, no detail.
    return FeedTransportResult{bytes, std::nullopt, {}};
}

} // namespace

// Lets FeedTransportResult serve as a test data column.
Q_DECLARE_METATYPE(FeedTransportResult)

class TestFeedUpdater : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void startChecksNothing();
    void checkFetchesTheFeedOnceAndReports_data();
    void checkFetchesTheFeedOnceAndReports();
    void downloadIsVerifiedBeforeItIsShown_data();
    void downloadIsVerifiedBeforeItIsShown();
    void downloadNeverReplacesAnExistingFile();
    void downloadIsHiddenUntilItsSignatureIsChecked();
    void leftoverOfAKilledDownloadIsRemovedByTheNextCheck();
    void verifierRefusesMalformedInput_data();
    void verifierRefusesMalformedInput();

private:
    std::unique_ptr<FeedUpdater> makeUpdater(QSet<QString> channels = {});

    QTemporaryDir m_downloads;
    TestSigningKey m_key;
    QList<Request> m_requests;
    DriverLog m_log;
    QStringList m_shown;
    // The updater gets only a raw pointer, so the fixture owns the delegate and keeps it alive for
    // as long as the updater made in the same test function.
    std::unique_ptr<FixedChannels> m_delegate;
};

void TestFeedUpdater::init()
{
    QVERIFY(m_downloads.isValid());
    // Runs before each test function and removes whatever the previous one left in the download
    // area.
    QDir(m_downloads.path()).removeRecursively();
    m_requests.clear();
    m_log = DriverLog{};
    m_shown.clear();
}

std::unique_ptr<FeedUpdater> TestFeedUpdater::makeUpdater(QSet<QString> channels)
{
    FeedUpdaterSettings settings;
    settings.feedURL = QUrl("https://updates.example.com/appcast.xml");
    settings.publicKey = m_key.publicKey();
    settings.currentVersion = "1.0";
    settings.downloadFolder = m_downloads.filePath("Downloads");
    settings.showInFileManager = [this](const QString &path) {
        m_shown << path;
    };
    // Checked against the cap the transport is asked for.
    settings.maxFeedBytes = 1000;
    m_delegate = std::make_unique<FixedChannels>(std::move(channels));
    return std::make_unique<FeedUpdater>(settings, std::make_unique<FakeTransport>(&m_requests),
                                         std::make_unique<FakeDriver>(&m_log), m_delegate.get());
}

void TestFeedUpdater::startChecksNothing()
{
    const std::unique_ptr<FeedUpdater> updater = makeUpdater();
    QSignalSpy flags(updater.get(), &FeedUpdater::canCheckForUpdatesChanged);
    // Not started yet: no check can run.
    updater->checkForUpdates();
    QVERIFY(!updater->canCheckForUpdates());
    updater->start();
    QVERIFY(updater->canCheckForUpdates());
    // start() flips the flag exactly once and fetches nothing.
    QCOMPARE(flags.size(), 1);
    QVERIFY(m_requests.isEmpty());
    QVERIFY(m_log.calls.isEmpty());
}

void TestFeedUpdater::checkFetchesTheFeedOnceAndReports_data()
{
    QTest::addColumn<FeedTransportResult>("response");
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QString>("shown");

    // Signatures are not looked at until a download, so an empty attribute is enough for these
    // rows.
    const QByteArray feed = feedOffering("https://example.com/a.tar.gz", {});
    QTest::newRow("stable release") << body(feed) << QStringList{} << "found 2.0";
    QTest::newRow("beta allowed") << body(feed) << QStringList{"beta"} << "found 2.1b1";
    // The enclosure's version 1.0 equals the current version, so nothing is offered.
    QTest::newRow("up to date")
        << body("<rss><channel><item><title>1.0</title><enclosure "
                "xmlns:s=\"http://www.andymatuschak.org/xml-namespaces/sparkle\" s:version=\"1.0\" "
                "url=\"https://example.com/a\"/></item></channel></rss>")
        << QStringList{} << "up to date 1.0";
    QTest::newRow("malformed") << body("<rss><channel><item>") << QStringList{} << "feedUnreadable";
    // An oversized feed is reported as unreadable, not unreachable.
    QTest::newRow("huge") << FeedTransportResult{{}, FeedTransportFailure::tooLarge, {}}
                          << QStringList{} << "feedUnreadable";
    QTest::newRow("redirect to http")
        << FeedTransportResult{{}, FeedTransportFailure::insecureAddress, {}} << QStringList{}
        << "insecureAddress";
    QTest::newRow("network") << FeedTransportResult{{},
                                                    FeedTransportFailure::network,
                                                    "Host not found"}
                             << QStringList{} << "feedUnreachable Host not found";
}

void TestFeedUpdater::checkFetchesTheFeedOnceAndReports()
{
    QFETCH(FeedTransportResult, response);
    QFETCH(QStringList, channels);
    QFETCH(QString, shown);

    const std::unique_ptr<FeedUpdater> updater =
        makeUpdater(QSet<QString>(channels.begin(), channels.end()));
    updater->start();
    updater->checkForUpdates();
    // The flag is false while the fetch is pending.
    QVERIFY(!updater->canCheckForUpdates());
    // A second request while the first runs is not a second fetch.
    updater->checkForUpdates();
    QCOMPARE(m_requests.size(), 1);
    QCOMPARE(m_requests[0].url, QUrl("https://updates.example.com/appcast.xml"));
    QCOMPARE(m_requests[0].maxBytes, 1000);

    // Answering through the stored callback finishes the check; exactly one driver call must
    // follow.
    m_requests[0].done(response);
    QVERIFY(updater->canCheckForUpdates());
    QCOMPARE(m_log.calls, QStringList{shown});
}

void TestFeedUpdater::downloadIsVerifiedBeforeItIsShown_data()
{
    QTest::addColumn<QString>("downloadURL");
    QTest::addColumn<QString>("signatureAttribute"); // "GOOD" is replaced by a valid signature
    QTest::addColumn<QByteArray>("served");
    QTest::addColumn<QString>("savedName"); // empty: nothing may be left in the folder
    QTest::addColumn<QStringList>("shown");

    const QByteArray archive = "Brinvale 2.0 archive bytes";
    const QString url = "https://example.com/dl/Brinvale-2.0.tar.gz";
    // A valid signature, but from a key the updater was not given.
    TestSigningKey other;
    QTest::newRow("good signature") << url << "sparkle:edSignature=\"GOOD\"" << archive
                                    << "Brinvale-2.0.tar.gz" << QStringList{"found 2.0"};
    QTest::newRow("wrong key") << url
                               << QString("sparkle:edSignature=\"" + other.sign(archive) + "\"")
                               << archive << "" << QStringList{"found 2.0", "signatureFailure"};
    QTest::newRow("tampered archive")
        << url << "sparkle:edSignature=\"GOOD\"" << QByteArray(archive + "!") << ""
        << QStringList{"found 2.0", "signatureFailure"};
    QTest::newRow("missing signature")
        << url << "" << archive << "" << QStringList{"found 2.0", "signatureFailure"};
    QTest::newRow("signature not Base64") << url << "sparkle:edSignature=\"@@@\"" << archive << ""
                                          << QStringList{"found 2.0", "signatureFailure"};
    const QString longStem(300, u'b');
    // 248 characters plus ".tar.gz" make 255, so the saved name is cut to that length.
    QTest::newRow("name longer than a file name may be")
        << "https://example.com/dl/" + longStem + ".tar.gz"
        << "sparkle:edSignature=\"GOOD\"" << archive << QString(248, u'b') + ".tar.gz"
        << QStringList{"found 2.0"};
    QTest::newRow("name that climbs out of the folder")
        << "https://example.com/dl/..%2F..%2F.evil.sh"
        << "sparkle:edSignature=\"GOOD\"" << archive << "evil.sh" << QStringList{"found 2.0"};
}

void TestFeedUpdater::downloadIsVerifiedBeforeItIsShown()
{
    QFETCH(QString, downloadURL);
    QFETCH(QString, signatureAttribute);
    QFETCH(QByteArray, served);
    QFETCH(QString, savedName);
    QFETCH(QStringList, shown);

    const QByteArray archive = "Brinvale 2.0 archive bytes";
    // The data rows cannot reach the fixture's key, so the placeholder is signed here over the
    // same archive text.
    signatureAttribute.replace("GOOD", m_key.sign(archive));
    const std::unique_ptr<FeedUpdater> updater = makeUpdater();
    updater->start();
    updater->checkForUpdates();
    m_requests.takeFirst().done(body(feedOffering(downloadURL, signatureAttribute)));
    QVERIFY(m_log.download);
    // Nothing is downloaded until the offered action is taken.
    QVERIFY(m_requests.isEmpty());

    m_log.download();
    QCOMPARE(m_requests.size(), 1);
    QCOMPARE(m_requests[0].url, QUrl(downloadURL));
    m_requests.takeFirst().done(body(served));
    // Checking and saving finish later in the event loop; QTRY_VERIFY spins the loop until the
    // updater is free again.
    QVERIFY(!updater->canCheckForUpdates());
    QTRY_VERIFY(updater->canCheckForUpdates());

    QCOMPARE(m_log.calls, shown);
    const QDir folder(m_downloads.filePath("Downloads"));
    const QStringList left = folder.entryList(QDir::Files | QDir::Hidden);
    // On refusal nothing is shown, and no file, hidden or not, may remain.
    if (savedName.isEmpty()) {
        QVERIFY(m_shown.isEmpty());
        QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
        return;
    }
    QCOMPARE(left, QStringList{savedName});
    QCOMPARE(m_shown, QStringList{folder.filePath(savedName)});
    QFile saved(folder.filePath(savedName));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), archive);
}

void TestFeedUpdater::downloadNeverReplacesAnExistingFile()
{
    const QByteArray archive = "new release";
    const QString folder = m_downloads.filePath("Downloads");
    QVERIFY(QDir().mkpath(folder));
    QFile existing(folder + "/Brinvale-2.0.tar.gz");
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("the user's own file");
    existing.close();

    const std::unique_ptr<FeedUpdater> updater = makeUpdater();
    updater->start();
    updater->checkForUpdates();
    m_requests.takeFirst().done(
        body(feedOffering("https://example.com/Brinvale-2.0.tar.gz",
                          "sparkle:edSignature=\"" + m_key.sign(archive) + "\"")));
    m_log.download();
    m_requests.takeFirst().done(body(archive));
    // The name is taken, so a "-2" suffix is expected and the user's file keeps its bytes.
    QTRY_COMPARE(m_shown, QStringList{folder + "/Brinvale-2.0-2.tar.gz"});
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("the user's own file"));
}

void TestFeedUpdater::downloadIsHiddenUntilItsSignatureIsChecked()
{
    const QByteArray archive = "new release";
    const QString folder = m_downloads.filePath("Downloads");
    // What a user looking at the folder would see while the check runs.
    QStringList seenDuringCheck;
    FeedUpdaterSettings settings;
    settings.feedURL = QUrl("https://updates.example.com/appcast.xml");
    settings.publicKey = m_key.publicKey();
    settings.currentVersion = "1.0";
    settings.downloadFolder = folder;
    settings.showInFileManager = [this](const QString &path) {
        m_shown << path;
    };
    // The hook lists the folder while the signature is being checked, then verifies as usual.
    settings.verifySignature = [&seenDuringCheck, folder](const QByteArray &key,
                                                          const QString &signature,
                                                          const QByteArray &message) {
        seenDuringCheck = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        return UpdateSignatureVerifier::verify(key, signature, message);
    };
    const auto updater =
        std::make_unique<FeedUpdater>(settings, std::make_unique<FakeTransport>(&m_requests),
                                      std::make_unique<FakeDriver>(&m_log), nullptr);
    updater->start();
    updater->checkForUpdates();
    m_requests.takeFirst().done(
        body(feedOffering("https://example.com/Brinvale-2.0.tar.gz",
                          "sparkle:edSignature=\"" + m_key.sign(archive) + "\"")));
    m_log.download();
    m_requests.takeFirst().done(body(archive));
    QTRY_COMPARE(m_shown, QStringList{folder + "/Brinvale-2.0.tar.gz"});
    QCOMPARE(seenDuringCheck.size(), 1);
    // During the check, the only file present is a hidden one with a leading dot.
    QVERIFY2(seenDuringCheck.first().startsWith(u'.'), qPrintable(seenDuringCheck.first()));
    // After a good check, only the final, visible name is left.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
             QStringList{"Brinvale-2.0.tar.gz"});
}

void TestFeedUpdater::leftoverOfAKilledDownloadIsRemovedByTheNextCheck()
{
    const QString folder = m_downloads.filePath("Downloads");
    QVERIFY(QDir().mkpath(folder));
    const auto create = [&folder](const QString &name) {
        QFile file(folder + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("unverified bytes");
    };
    // The hidden file a download is written to, left behind by a run killed during its check.
    create(".brinvale-download-Ab12Cd");
    // One another Brinvale is still writing and checking: it holds the lock.
    create(".brinvale-download-Ef34Gh");
    const int held = ::open(QFile::encodeName(folder + "/.brinvale-download-Ef34Gh").constData(),
                            O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0);
    // flock locks belong to an open file description, so this lock blocks the updater even though
    // it runs in the same process.
    QCOMPARE(::flock(held, LOCK_EX), 0);
    create("Brinvale-1.9.tar.gz");

    const std::unique_ptr<FeedUpdater> updater = makeUpdater();
    updater->start();
    updater->checkForUpdates();
    // The unlocked leftover is removed; the locked one and the ordinary archive are kept.
    QTRY_COMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 QStringList({".brinvale-download-Ef34Gh", "Brinvale-1.9.tar.gz"}));
    ::close(held);
}

void TestFeedUpdater::verifierRefusesMalformedInput_data()
{
    QTest::addColumn<int>("keyBytes");
    QTest::addColumn<QString>("signature");
    // A valid signature over a key cut to 31 bytes.
    QTest::newRow("short key") << 31 << "GOOD";
    // "AAAA" decodes to 3 bytes, well short of the 64 a signature needs.
    QTest::newRow("short signature") << 32 << "AAAA";
    QTest::newRow("empty signature") << 32 << "";
}

void TestFeedUpdater::verifierRefusesMalformedInput()
{
    QFETCH(int, keyBytes);
    QFETCH(QString, signature);
    const QByteArray message = "message";
    if (signature == u"GOOD")
        signature = m_key.sign(message);
    // The whole key and a good signature pass, so each refusal below comes from the malformed
    // input alone.
    QVERIFY(UpdateSignatureVerifier::verify(m_key.publicKey(), m_key.sign(message), message));
    QVERIFY(!UpdateSignatureVerifier::verify(m_key.publicKey().left(keyBytes), signature, message));
}

QTEST_GUILESS_MAIN(TestFeedUpdater)
#include "tst_feedupdater.moc"
