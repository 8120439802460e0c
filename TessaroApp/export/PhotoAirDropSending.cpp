/*
 * Builds the sender's errors from their kind and maps each kind to a localized message for the
 * user.
 */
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

ErrorPtr PhotoAirDropSenderError::partlySent(qsizetype sentCount, qsizetype total,
                                             const QStringList &notSent)
{
    // Built directly rather than through makeError so the three partlySent fields can be set after
    // construction.
    auto error = std::make_shared<PhotoAirDropSenderError>(Kind::partlySent, QString());
    error->m_sentCount = sentCount;
    error->m_total = total;
    error->m_notSent = notSent;
    return error;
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
    case Kind::partlySent:
        // The counts are widened to qint64 to match the %lld placeholders.
        return TessaroLocalization::format(
            QStringLiteral("KDE Connect sent %lld of %lld photos. Not sent: %@"),
            {qint64(m_sentCount), qint64(m_total),
             m_notSent.join(TessaroLocalization::string(QStringLiteral(", ")))});
    // Leaves the switch so it shares the fallback message below with any other value.
    case Kind::unavailable:
        break;
    }
    return TessaroLocalization::string(
        QStringLiteral("KDE Connect is not available on this computer right now."));
}
