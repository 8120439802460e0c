#pragma once

#include "analysis/AnalysisModels.h"
#include "analysis/ReviewStateReader.h"
#include "platform/DurableFileWriter.h"
#include "platform/TessaroError.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The review-state file parses as JSON but holds something other than an object.
class ReviewStateWriterError final : public TessaroError
{
public:
    enum class Kind
    {
        invalidPayload
    };

    explicit ReviewStateWriterError(Kind kind = Kind::invalidPayload) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    QString localizedDescription() const override;

    bool operator==(const ReviewStateWriterError &other) const { return m_kind == other.m_kind; }
    friend size_t qHash(const ReviewStateWriterError &error, size_t seed = 0)
    {
        return qHash(int(error.m_kind), seed);
    }

private:
    Kind m_kind;
};

// Saves one photo's decision into the review-state file, keeping everything
// else in the file as found: keys this application does not know, at the top
// level and in every photo entry, and the entries of other photos.
//
// The file a rating goes to can hold tens of thousands of entries, and a rating
// happens on every key press, so the writer keeps what it last wrote in memory
// (each entry already serialized) and reads the file again only when its
// identity on disk (inode, size, modification time) is no longer the one its
// last write left, i.e. when someone else has written it. The bytes written
// are always those of serializing the whole document in SortedJsonWriter's
// form. Every save is durable (see DurableFileWriter).
//
// Every save holds an exclusive lock (flock on a hidden ".<name>.lock" beside
// the file) from reading the file to replacing it, so two windows, two
// instances or anyone else who takes the lock never overwrite each other: each
// save re-reads what another wrote meanwhile and applies only its own change.
//
// One writer serves one window; it is not shared between threads.
class ReviewStateWriter
{
public:
    using Clock = std::function<QDateTime()>;
    // Every photo whose decision the window shows, with that decision.
    using HeldDecisions = std::function<QList<AnalysisPhoto>()>;
    // No real session comes near this; a file larger is refused, not read.
    static constexpr qint64 maximumFileSize = ReviewStateReader::maximumFileSize;

    explicit ReviewStateWriter(Clock clock = &QDateTime::currentDateTimeUtc,
                               std::shared_ptr<FileSystemCalls> calls = FileSystemCalls::system());
    ~ReviewStateWriter();
    ReviewStateWriter(const ReviewStateWriter &) = delete;
    ReviewStateWriter &operator=(const ReviewStateWriter &) = delete;

    // Writes `decision` as the decision of `photo` into the file at
    // `reviewStateURL`, creating the file and its folders when missing. On
    // failure the file on disk is left as it was (the error is the file
    // system's or JSON parser's, or ReviewStateWriterError).
    //
    // When the file has vanished, or comes back without decisions this writer
    // wrote, since the session was opened or last written, the save also
    // writes every decision of `held` that the file lacks: what the window
    // shows is what the user decided. A session folder that existed then and
    // has vanished since is not made again: the save fails.
    VoidResult updateDecision(const QString &reviewStateURL, const AnalysisPhoto &photo,
                              const std::optional<QString> &sourceRoot,
                              const ReviewDecision &decision, const HeldDecisions &held = {});

    // A session's review-state file is about to be used: notes whether its
    // folder and the file exist now, and removes, under the file's lock, the
    // temporary files that saves interrupted by a crash left beside it.
    //
    // Given a `context`, a file of backgroundReadSize or more is then read on
    // a pool thread, so that the session's first save does not wait for tens
    // of megabytes to be parsed; `ready` runs on the context's thread once that
    // read is over, unless the context is gone or another session was opened.
    // A save uses what was read only while the file on disk is still the one
    // read; otherwise it reads the file again itself.
    void openSession(const QString &reviewStateURL, QObject *context = nullptr,
                     std::function<void()> ready = {});
    // The background read that openSession() started is still under way.
    bool isReadingSession() const { return m_readingSession; }
    static constexpr qint64 backgroundReadSize = qint64(1) << 20;

    // The decision object as written: the flags, the rating or null, an empty
    // note and the moment of writing in UTC ("2024-05-01T09:30:00Z").
    static QJsonObject decisionPayload(const ReviewDecision &decision, const QDateTime &now);

private:
    struct Document;

    Result<Document *> documentFor(const QString &path);
    // Reads and parses the file at `path`; any thread.
    static Result<std::shared_ptr<Document>> readDocument(const QString &path, bool present);

    // What openSession() and the saves since found on disk.
    struct Session
    {
        QString path;
        bool folderExisted = false;
        bool fileExisted = false;
    };
    std::optional<Session> m_session;

    Clock m_clock;
    DurableFileWriter m_fileWriter;
    std::shared_ptr<Document> m_document;
    std::shared_ptr<Document> m_sessionRead; // what the background read found
    bool m_readingSession = false;
    quint64 m_sessionGeneration = 0;
    std::vector<QByteArrayView> m_pieces; // views into m_document, rebuilt per write
};
