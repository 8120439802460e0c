#include "export/PhotoAirDropSending.h"

#include "common/TessaroLocalization.h"

ErrorPtr PhotoAirDropSenderError::missingSource(const QString &path)
{
    return makeError<PhotoAirDropSenderError>(Kind::missingSource, path);
}

ErrorPtr PhotoAirDropSenderError::noPhotos()
{
    return makeError<PhotoAirDropSenderError>(Kind::noPhotos, QString());
}

ErrorPtr PhotoAirDropSenderError::unavailable()
{
    return makeError<PhotoAirDropSenderError>(Kind::unavailable, QString());
}

QString PhotoAirDropSenderError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::missingSource:
        return TessaroLocalization::format(QStringLiteral("Source photo does not exist: %@"),
                                           {m_sourcePath});
    case Kind::noPhotos:
        return TessaroLocalization::string(
            QStringLiteral("No photos are available to send with KDE Connect."));
    case Kind::unavailable:
        break;
    }
    return TessaroLocalization::string(
        QStringLiteral("KDE Connect is not available on this computer right now."));
}
