#include "support/TestFiles.h"

#include "analysis/AnalysisStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

bool writeTestFile(const QString &path, const QByteArray &contents)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

QString pathOfDescriptor(int fd)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
}

QString writeKeptAnalysis(const QString &photoFolder, int groupCount, bool damaged)
{
    const auto record = [&photoFolder](int index) {
        const QString name = QStringLiteral("IMG_%1.JPG").arg(index);
        return QJsonObject{{"path", QString(photoFolder + u'/' + name)}, {"filename", name}};
    };
    QJsonArray groups;
    for (int g = 0; g < groupCount; ++g)
        groups.append(QJsonObject{{"id", QStringLiteral("group_%1").arg(g + 1)},
                                  {"photos", QJsonArray{record(g)}}});
    const QJsonObject summary{
        {"total_photos", groupCount + 1}, {"grouped_count", groupCount}, {"ungrouped_count", 1}};
    const QByteArray contents =
        damaged ? QByteArray("{\"groups\": [")
                : QJsonDocument(QJsonObject{{"summary", summary},
                                            {"groups", groups},
                                            {"ungrouped", QJsonArray{record(9)}},
                                            {"sourceRoot", photoFolder}})
                      .toJson();
    const QString path = AnalysisStorageResolver()
                             .locations(photoFolder, AnalysisStorageMode::portable)
                             .outputDirectory +
                         QStringLiteral("/analysis.json");
    return writeTestFile(path, contents) ? path : QString();
}
