#pragma once

#include "analysis/AnalysisModels.h"
#include "platform/TessaroError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Why the photos could not be handed to the desktop's sending service.
class PhotoAirDropSenderError final : public TessaroError
{
public:
    enum class Kind
    {
        missingSource,
        noPhotos,
        unavailable,
        // Some photos were handed over, then the service refused one.
        partlySent
    };

    static ErrorPtr missingSource(const QString &path);
    static ErrorPtr noPhotos();
    static ErrorPtr unavailable();
    static ErrorPtr partlySent(qsizetype sentCount, qsizetype total, const QStringList &notSent);

    PhotoAirDropSenderError(Kind kind, QString sourcePath)
        : m_kind(kind), m_sourcePath(std::move(sourcePath))
    {}

    Kind kind() const { return m_kind; }
    const QString &sourcePath() const { return m_sourcePath; }
    // partlySent: how many went, of how many, and the names of those that did not.
    qsizetype sentCount() const { return m_sentCount; }
    const QStringList &notSent() const { return m_notSent; }
    QString localizedDescription() const override;

private:
    Kind m_kind;
    QString m_sourcePath;
    qsizetype m_sentCount = 0;
    qsizetype m_total = 0;
    QStringList m_notSent;
};

// Hands the photos' own files to the desktop's service for sending to a nearby
// device. Main thread only; the answer comes back on the main thread once the
// service has taken the files (or the user declined to pick a device).
class PhotoAirDropSending
{
public:
    enum class Outcome
    {
        sent,
        cancelled // the user closed the device choice; nothing was sent
    };
    using Completion = std::function<void(const Result<Outcome> &)>;

    virtual ~PhotoAirDropSending() = default;
    // Only photos whose files lie inside `sourceRoot` are sent; a missing or
    // refused one stops the send before anything is handed over.
    virtual void send(const QList<AnalysisPhoto> &photos, const QString &sourceRoot,
                      Completion completion) = 0;
};
