/*
 * Classifies a path by its file-name extension. lowercaseExtension() takes the text after the last
 * dot of the path's final component, and both predicates look that text up in static sets built on
 * first use. The candidate set is the camera-raw set plus common image formats, so every raw file
 * is also a candidate photo.
 */
#include "analysis/PhotoSourceFormat.h"

namespace PhotoSourceFormat {

const QSet<QString> &cameraRawExtensions()
{
    static const QSet<QString> extensions{
        QStringLiteral("arw"), QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("dng"),
        QStringLiteral("nef"), QStringLiteral("nrw"), QStringLiteral("orf"), QStringLiteral("pef"),
        QStringLiteral("raf"), QStringLiteral("rw2"), QStringLiteral("rwl"), QStringLiteral("srw"),
    };
    return extensions;
}

const QSet<QString> &candidateExtensions()
{
    static const QSet<QString> extensions = [] {
        QSet<QString> all = cameraRawExtensions();
        for (const char *ext : {"bmp", "heic", "heif", "jpeg", "jpg", "png", "tif", "tiff", "webp"})
            all.insert(QString::fromLatin1(ext));
        return all;
    }();
    return extensions;
}

QString lowercaseExtension(const QString &path)
{
    // With no slash, lastIndexOf gives -1 and mid(0) keeps the whole path, so a dot in a folder
    // name such as "a.b/photo" is never taken as an extension.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QStringView name = QStringView(path).mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    return name.mid(dot + 1).toString().toLower();
}

bool isCameraRaw(const QString &path)
{
    const QString ext = lowercaseExtension(path);
    // The empty check keeps "photo." and names with no dot from being looked up at all.
    return !ext.isEmpty() && cameraRawExtensions().contains(ext);
}

bool isCandidatePhoto(const QString &path)
{
    const QString ext = lowercaseExtension(path);
    return !ext.isEmpty() && candidateExtensions().contains(ext);
}

} // namespace PhotoSourceFormat
