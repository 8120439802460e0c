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

#include <fcntl.h>
#include <map>
#include <unistd.h>

const QString &largeJpeg()
{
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
        QDir().mkpath(QFileInfo(target).path());
        QFile::remove(target);
        if (::link(source.toLocal8Bit().constData(), target.toLocal8Bit().constData()) != 0)
            QFile::copy(source, target);
    }
    return targets;
}

bool spinUntil(const std::function<bool()> &done, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

const QString &folderOfPhotoFiles(int count)
{
    static QTemporaryDir root;
    static std::map<int, QString> made;
    QString &folder = made[count];
    if (folder.isEmpty()) {
        AnalysisFixtureOptions options;
        options.photoCount = count;
        options.sourceRoot = root.filePath(QStringLiteral("card_%1").arg(count));
        QDir().mkpath(options.sourceRoot);
        for (int index = 0; index < count; ++index) {
            const int fd = ::open(
                QFile::encodeName(AnalysisFixtureGenerator::photoPath(options, index)).constData(),
                O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
        AnalysisFixtureGenerator::writeKeptAnalysis(options);
        folder = options.sourceRoot;
    }
    return folder;
}
