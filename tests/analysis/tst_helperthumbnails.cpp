/*
 * Tests HelperThumbnails, an index from photo path to the thumbnail the analysis helper wrote for
 * it. The index is filled by remember() or through AnalysisRenderSourceResolver, and it is queried
 * with of(). remember() and of() are called without an instance, so entries from one row or test
 * stay visible to later ones.
 */
#include "analysis/AnalysisRenderSourceResolver.h"
#include "analysis/HelperThumbnails.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// Creates the parent folders first. The result reports only whether the file opened and every byte
// was written.
bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Defaults to drawing the original file, as for a photo with no manifest entry.
AnalysisPhoto photoAt(const QString &path, PhotoRenderSource source = PhotoRenderSource::original())
{
    AnalysisPhoto photo;
    photo.path = path;
    photo.filename = QFileInfo(path).fileName();
    photo.renderSource = std::move(source);
    return photo;
}

} // namespace

class TestHelperThumbnails : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Reading the manifest tells the index the thumbnail of every photo the
    // helper wrote one for, JPEG originals included; a photo is given its
    // thumbnail only when it has something to draw and the thumbnail is not
    // the file drawn anyway.
    void theManifestsThumbnailsAreRemembered_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<bool>("unavailable");
        QTest::addColumn<bool>("expected");
        QTest::newRow("a JPEG drawn from its own file") << "/shoot/a.jpg" << false << true;
        QTest::newRow("a photo with nothing to draw") << "/shoot/a.jpg" << true << false;
        QTest::newRow("a RAW file drawn from its thumbnail") << "/shoot/b.nef" << false << false;
        QTest::newRow("a thumbnail that was never written") << "/shoot/c.jpg" << false << false;
        QTest::newRow("a photo the manifest does not name") << "/shoot/d.jpg" << false << false;
    }

    void theManifestsThumbnailsAreRemembered()
    {
        QFETCH(QString, photo);
        QFETCH(bool, unavailable);
        QFETCH(bool, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString output = dir.path();
        // Each thumbnail file is named by its manifest id padded to six digits, so id 1 maps to
        // 000001.jpg.
        QVERIFY(write(output + "/thumbnails/manifest.json",
                      R"([{"id":1,"path":"/shoot/a.jpg"},)"
                      // A RAW file whose conversion is missing falls back to its thumbnail.
                      R"({"id":2,"path":"/shoot/b.nef","analysis_path":"derivatives/2.jpg"},)"
                      R"({"id":3,"path":"/shoot/c.jpg"}])"));
        // Id 3 gets no file, so c.jpg has no thumbnail to remember.
        QVERIFY(write(output + "/thumbnails/000001.jpg", "thumbnail"));
        QVERIFY(write(output + "/thumbnails/000002.jpg", "thumbnail"));
        // The manifest is found in the thumbnails folder beside the given analysis path; the
        // analysis file itself need not exist.
        const QHash<QString, PhotoRenderSource> sources =
            AnalysisRenderSourceResolver().renderSources(output + "/analysis.json");

        // Photos the manifest does not name keep the original render source.
        AnalysisPhoto shown = photoAt(photo, sources.value(photo, PhotoRenderSource::original()));
        if (unavailable)
            shown.renderSource = PhotoRenderSource::unavailable();
        const std::optional<QString> thumbnail = HelperThumbnails::of(shown);
        QCOMPARE(thumbnail.has_value(), expected);
        if (expected)
            QCOMPARE(*thumbnail, QDir::cleanPath(output) + "/thumbnails/000001.jpg");
    }

    // The index is written by the threads that load analyses and read on the
    // main thread: many of each at once lose nothing and never tear a value.
    void manyThreadsRememberAndAskAtOnce()
    {
        constexpr int writers = 4;
        constexpr int readers = 4;
        constexpr int rounds = 2000;
        std::atomic<bool> torn{false};
        std::vector<std::unique_ptr<QThread>> threads;
        for (int w = 0; w < writers; ++w) {
            threads.emplace_back(QThread::create([w] {
                for (int i = 0; i < rounds; ++i) {
                    const QString path = QStringLiteral("/stress/%1/%2.jpg").arg(w).arg(i);
                    HelperThumbnails::remember({{path, QStringLiteral("/thumbs") + path}});
                }
            }));
        }
        for (int r = 0; r < readers; ++r) {
            // Reader r reads the paths of writer r % writers, so every writer's paths are read
            // while they are being written.
            threads.emplace_back(QThread::create([r, &torn] {
                for (int i = 0; i < rounds; ++i) {
                    const QString path =
                        QStringLiteral("/stress/%1/%2.jpg").arg(r % writers).arg(i);
                    const std::optional<QString> thumbnail = HelperThumbnails::of(photoAt(path));
                    // A missing entry is allowed, since its writer may not have reached it yet. A
                    // present entry must be exactly the value written.
                    if (thumbnail && *thumbnail != QStringLiteral("/thumbs") + path)
                        torn = true;
                }
            }));
        }
        for (const auto &thread : threads)
            thread->start();
        for (const auto &thread : threads)
            QVERIFY(thread->wait(60000));
        QVERIFY(!torn);
        // After all threads finish, each of the 4 × 2000 remembered paths must be found.
        for (int w = 0; w < writers; ++w) {
            for (int i = 0; i < rounds; ++i) {
                const QString path = QStringLiteral("/stress/%1/%2.jpg").arg(w).arg(i);
                QCOMPARE(HelperThumbnails::of(photoAt(path)),
                         std::optional<QString>(QStringLiteral("/thumbs") + path));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestHelperThumbnails)
#include "tst_helperthumbnails.moc"
