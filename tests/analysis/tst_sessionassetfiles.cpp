/*
 * Stress-tests SessionAssetFiles from several threads at once. Four writer threads each remember a
 * thousand keyed entries, each pointing at the empty asset.jpg in that writer's own opened folder,
 * while four reader threads open the same keys at the same time. A reader may find an entry that
 * is not remembered yet, but any entry it does get must carry its own key as original and an open
 * file. After every thread has joined, every remembered key must still open.
 */
#include "analysis/SessionAssetFiles.h"
#include "platform/UntrustedFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

class TestSessionAssetFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Sessions are loaded on background threads while every reading thread
    // opens their files: many of each at once lose no asset, open each in the
    // folder it was remembered with, and never tear one.
    void manyThreadsRememberAndOpenAtOnce()
    {
        constexpr int writers = 4;
        constexpr int readers = 4;
        constexpr int rounds = 1000;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        std::vector<std::shared_ptr<const UntrustedFolder>> folders;
        for (int w = 0; w < writers; ++w) {
            const QString path = dir.filePath(QString::number(w));
            QVERIFY(QDir().mkpath(path));
            QFile file(path + QStringLiteral("/asset.jpg"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            auto opened = UntrustedFolder::open(path);
            QVERIFY(opened);
            // The folders are only read once the threads start, and all thousand entries of one
            // writer share the same folder object.
            folders.push_back(std::make_shared<const UntrustedFolder>(std::move(opened.value())));
        }
        const auto key = [](int w, int i) {
            return QStringLiteral("/stress/%1/%2.jpg").arg(w).arg(i);
        };
        std::atomic<bool> torn{false};
        std::vector<std::unique_ptr<QThread>> threads;
        for (int w = 0; w < writers; ++w) {
            threads.emplace_back(QThread::create([&, w] {
                for (int i = 0; i < rounds; ++i)
                    SessionAssetFiles::remember(
                        {{key(w, i),
                          {folders[size_t(w)], QStringLiteral("asset.jpg"), key(w, i)}}});
            }));
        }
        for (int r = 0; r < readers; ++r) {
            threads.emplace_back(QThread::create([&, r] {
                for (int i = 0; i < rounds; ++i) {
                    // Reader r walks the keys that writer r is adding, so lookups race each
                    // insertion; an empty result only means the entry is not there yet.
                    const auto opened = SessionAssetFiles::open(key(r, i));
                    if (opened && (opened->original != key(r, i) || !opened->file.isOpen()))
                        torn = true;
                }
            }));
        }
        for (const auto &thread : threads)
            thread->start();
        for (const auto &thread : threads)
            QVERIFY(thread->wait(60000));
        QVERIFY(!torn);
        // Checks all 4000 keys (4 writers × 1000 rounds) after the race, so an entry lost to
        // concurrent remembering would show here.
        for (int w = 0; w < writers; ++w) {
            for (int i = 0; i < rounds; ++i) {
                const auto opened = SessionAssetFiles::open(key(w, i));
                QVERIFY(opened && opened->file.isOpen());
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestSessionAssetFiles)
#include "tst_sessionassetfiles.moc"
