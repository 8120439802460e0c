/*
 * Makes real photo files on disk for the benchmarks, named with
 * AnalysisFixtureGenerator::photoPath so they match the photos of a generated analysis. A large
 * detailed JPEG is drawn once per process. writePhotoFiles gives the photos around one group
 * distinct bytes and points every other photo at shared sources through LinkSource, which moves to
 * a fresh copy when a file system's hard-link cap is reached. copiesOf and folderOfPhotoFiles make
 * simpler sets, the latter cached per count, and spinUntil drives the Qt event loop until a
 * condition holds.
 */
#include "support/PhotoFiles.h"

#include "support/AnalysisFixtureGenerator.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <unistd.h>
#include <vector>

const QString &largeJpeg()
{
    // Both statics live until the process exits, so the file stays on disk and the drawing lambda
    // runs once. The fixed seed of 24 makes the picture the same in every process.
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("large.jpg"));
        QImage image(6000, 4000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient light(0, 0, 6000, 4000);
        light.setColorAt(0, QColor(40, 70, 120));
        light.setColorAt(1, QColor(220, 180, 120));
        painter.fillRect(image.rect(), light);
        QRandomGenerator random(24);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 60'000; ++i) {
            painter.setBrush(QColor::fromRgb(random.generate()));
            painter.drawEllipse(QPointF(random.bounded(6000), random.bounded(4000)),
                                random.bounded(3, 40), random.bounded(3, 40));
        }
        painter.end();
        image.save(file, "JPEG", 92);
        return file;
    }();
    return path;
}

QStringList copiesOf(const QString &source, const QStringList &targets)
{
    for (const QString &target : targets) {
        // The old target is removed because link() fails on an existing name. Where linking fails,
        // for example across file systems, a plain copy is made instead.
        QDir().mkpath(QFileInfo(target).path());
        QFile::remove(target);
        if (::link(source.toLocal8Bit().constData(), target.toLocal8Bit().constData()) != 0)
            QFile::copy(source, target);
    }
    return targets;
}

namespace {

// `jpeg` with a comment segment holding `text` right after its start-of-image marker.
QByteArray withComment(const QByteArray &jpeg, const QByteArray &text)
{
    // A COM segment's length counts its two length bytes but not the FF FE marker. For text of 10
    // bytes this gives 12, written big-endian as 00 0C. left(2) keeps the FF D8 start-of-image
    // marker ahead of it.
    const qsizetype length = text.size() + 2;
    QByteArray marked = jpeg.left(2);
    marked += char(0xFF);
    marked += char(0xFE);
    marked += char((length >> 8) & 0xFF);
    marked += char(length & 0xFF);
    marked += text;
    marked += jpeg.mid(2);
    return marked;
}

// Hard links to one file; a file system caps the links of one file (ext4 at 65,000), so past
// the cap the links go to a fresh copy of it, made in `folder`.
class LinkSource
{
public:
    // Links start out against the original and switch to a copy only once the cap is reached.
    LinkSource(QString original, QString folder)
        : m_original(std::move(original)), m_current(m_original), m_folder(std::move(folder))
    {}

    bool link(const QString &target)
    {
        QFile::remove(target);
        if (::link(QFile::encodeName(m_current).constData(),
                   QFile::encodeName(target).constData()) == 0)
            return true;
        // Errors other than the link cap are reported as failure, with no copy made.
        if (errno != EMLINK)
            return false;
        // Copies are numbered in order, so the first is ".link-source-1.jpg" for the JPEG source.
        // Later links go to the copy until it reaches the cap in turn.
        m_current = m_folder + QStringLiteral("/.link-source-%1.%2")
                                   .arg(++m_copies)
                                   .arg(QFileInfo(m_original).suffix());
        return QFile::copy(m_original, m_current) &&
               ::link(QFile::encodeName(m_current).constData(),
                      QFile::encodeName(target).constData()) == 0;
    }

private:
    QString m_original;
    QString m_current;
    QString m_folder;
    int m_copies = 0;
};

} // namespace

QStringList writePhotoFiles(const AnalysisFixtureOptions &options, int groupSize, int group,
                            int reach)
{
    QFile base(largeJpeg());
    if (!base.open(QIODevice::ReadOnly))
        return {};
    const QByteArray jpeg = base.readAll();
    // A RAW file of a real camera, copied once beside the photos: a hard link needs it there.
    const QString raw = options.sourceRoot + QStringLiteral("/.camera-raw.CR3");
    // The RAW is copied once per folder and reused on later calls if it already exists.
    if (!QFile::exists(raw) &&
        !QFile::copy(QStringLiteral(BRINVALE_TESTDATA_DIR "/raw/Canon-R6-pruned.CR3"), raw))
        return {};

    LinkSource jpegLinks(largeJpeg(), options.sourceRoot);
    LinkSource rawLinks(raw, options.sourceRoot);
    std::vector<bool> own(size_t(options.photoCount), false);
    auto markOwn = [&](int index) {
        if (index >= 0 && index < options.photoCount)
            own[size_t(index)] = true;
    };
    // Example: groupSize 10, group 500 and reach 2 mark photos 5000–5009 plus 4980, 4990, 5010 and
    // 5020. markOwn drops indexes outside the photo range, such as -20 for group 0.
    for (int p = 0; p < groupSize; ++p)
        markOwn(group * groupSize + p);
    for (int g = group - reach; g <= group + reach; ++g)
        markOwn(g * groupSize);

    QStringList distinct;
    for (int index = 0; index < options.photoCount; ++index) {
        const QString path = AnalysisFixtureGenerator::photoPath(options, index);
        // Only a ".NEF" suffix marks a RAW name. Such a photo links to, or copies, the RAW file.
        const bool isRaw = path.endsWith(QStringLiteral(".NEF"));
        if (own[size_t(index)] && isRaw) {
            QFile::remove(path);
            if (!QFile::copy(raw, path))
                return {};
            distinct << path;
        } else if (own[size_t(index)]) {
            QFile file(path);
            // The comment holds the photo's encoded path, so each own file's bytes differ from
            // every other's.
            const QByteArray bytes = withComment(jpeg, QFile::encodeName(path));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                file.write(bytes) != bytes.size())
                return {};
            distinct << path;
        } else if (!(isRaw ? rawLinks : jpegLinks).link(path)) {
            return {};
        }
    }
    // Only the files of their own are listed. Any failure above returns an empty list instead.
    return distinct;
}

bool spinUntil(const std::function<bool()> &done, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    // done is checked before the deadline, so a condition that already holds returns true even
    // with 0 ms.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Waiting up to 5 ms for events blocks rather than busy-looping, while still rechecking
        // done often.
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

const QString &folderOfPhotoFiles(int count)
{
    static QTemporaryDir root;
    static std::map<int, QString> made;
    // std::map nodes do not move, so the returned reference stays valid across later calls with
    // other counts.
    QString &folder = made[count];
    if (folder.isEmpty()) {
        AnalysisFixtureOptions options;
        options.photoCount = count;
        options.sourceRoot = root.filePath(QStringLiteral("card_%1").arg(count));
        QDir().mkpath(options.sourceRoot);
        for (int index = 0; index < count; ++index) {
            // O_CREAT without O_TRUNC leaves an empty new file. A failed open is skipped.
            const int fd = ::open(
                QFile::encodeName(AnalysisFixtureGenerator::photoPath(options, index)).constData(),
                O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
        AnalysisFixtureGenerator::writeKeptAnalysis(options);
        // The folder is recorded only after the files and the analysis are written, so later calls
        // with this count reuse them.
        folder = options.sourceRoot;
    }
    return folder;
}
