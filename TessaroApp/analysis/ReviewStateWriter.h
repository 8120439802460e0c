#pragma once

#include "analysis/AnalysisModels.h"
#include "analysis/ReviewStateReader.h"
#include "platform/DurableFileWriter.h"
#include "platform/TessaroError.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class UntrustedFolder;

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
// else in the file as found: keys this application does not know, at every
// level down to the decision object (a note, another tool's label), the
// entries of other photos, and the text of every value a save leaves as it
// was (a number keeps its spelling: -0, 1e-400, a 30-digit integer). Of a key
// given twice the last counts, as for the reader.
//
// The file a rating goes to can hold tens of thousands of entries, and a rating
// happens on every key press, so the writer keeps what it last wrote in memory
// (each entry already serialized) and reads the file again only when its
// identity on disk (inode, size, modification time) is no longer the one its
// last write left, i.e. when someone else has written it. What it reads in
// that form already (all it wrote itself) it keeps as the text read, without
// serializing it again. The bytes written are those of serializing the whole
// document in SortedJsonWriter's form, but for a list or object of 64 KiB or
// more under a key this writer does not write itself (at the top level or in
// a photo entry): such a value is kept as it came, less its spacing, since in
// the indented form a long list of numbers takes three and a half times its
// size and a file under the size limit would no longer fit in it. Every save
// is durable (see DurableFileWriter).
//
// Every save opens the session folder once, never through a link, and works
// relative to it from the lock to the flush of the folder: whoever can write
// in the photo folder may rename the session folder or swap it for a link
// while a save runs, and the save must not follow it into another folder. A
// folder that belongs to another user and that anyone can write in is not
// written in at all (the save fails, saying why).
//
// Every save holds an exclusive lock (flock on a hidden ".<name>.lock" beside
// the file) from reading the file to replacing it, so two windows, two
// instances or anyone else who takes the lock never overwrite each other: each
// save re-reads what another wrote meanwhile and applies only its own change,
// down to the one field of the decision the user changed.
//
// The file never grows beyond what the reader reads back: a save that would
// make it larger than the size limit is refused and the file left as it was.
//
// One writer serves one window; it is used by one thread at a time.
class ReviewStateWriter
{
public:
    using Clock = std::function<QDateTime()>;
    // Every photo whose decision the window shows, with that decision.
    using HeldDecisions = std::function<QList<AnalysisPhoto>()>;
    // No real session comes near this; a file larger is refused, not read, and
    // never written: the reader's limit, so every file written can be read back.
    static constexpr qint64 maximumFileSize = ReviewStateReader::maximumFileSize;
    // The members, other than photo entries, held at once while a file is read:
    // the reader's limit, so every file opened can be written.
    static constexpr qsizetype maximumMembers = ReviewStateReader::maximumMembers;
    // What of the decision a save changes: the whole of it, or only the rating
    // or the pick, keeping the other fields as the file holds them now.
    enum class Field
    {
        whole,
        rating,
        pick
    };

    explicit ReviewStateWriter(Clock clock = &QDateTime::currentDateTimeUtc,
                               std::shared_ptr<FileSystemCalls> calls = FileSystemCalls::system(),
                               qint64 sizeLimit = maximumFileSize,
                               qsizetype memberLimit = maximumMembers);
    ~ReviewStateWriter();
    ReviewStateWriter(const ReviewStateWriter &) = delete;
    ReviewStateWriter &operator=(const ReviewStateWriter &) = delete;

    // Writes `decision` as the decision of `photo` into the file at
    // `reviewStateURL`, creating the file and its folders when missing, and
    // gives the decision the file now holds for the photo. With `field` rating
    // or pick, only that field is taken from `decision` when the file already
    // holds a decision for the photo (another window's change of the other
    // fields stands). On failure the file on disk is left as it was (the error
    // is the file system's or JSON parser's, ReviewStateWriterError, or a
    // PlatformError with EFBIG when the file would outgrow the size limit).
    //
    // When the file has vanished, or comes back without decisions this writer
    // wrote, since the session was opened or last written, the save also
    // writes every decision of `held` that the file lacks: what the window
    // shows is what the user decided. A session folder that existed then and
    // has vanished since is not made again: the save fails.
    Result<ReviewDecision> updateDecision(const QString &reviewStateURL, const AnalysisPhoto &photo,
                                          const std::optional<QString> &sourceRoot,
                                          const ReviewDecision &decision,
                                          const HeldDecisions &held = {},
                                          Field field = Field::whole);

    // One photo's decision of a save of several.
    struct Change
    {
        AnalysisPhoto photo;
        ReviewDecision decision;
        Field field = Field::whole;
    };
    // Writes every change, in order, in one replacement of the file (one
    // write of a file of hundreds of megabytes rather than one each), as
    // updateDecision() would one after the other; gives the decision the file
    // now holds for each. On failure none is written.
    Result<std::vector<ReviewDecision>> updateDecisions(const QString &reviewStateURL,
                                                        const std::optional<QString> &sourceRoot,
                                                        const std::vector<Change> &changes,
                                                        const HeldDecisions &held = {});

    // A session's review-state file is about to be used: notes whether its
    // folder and the file exist now, and removes, under the file's lock, the
    // temporary files that saves interrupted by a crash left beside it.
    void openSession(const QString &reviewStateURL);
    // Reads the session's file now, so that its first save does not wait for
    // tens of megabytes to be parsed (run it where waiting does no harm). A
    // save uses what was read only while the file on disk is still the one
    // read; otherwise it reads the file again itself. Gives why a file that
    // is there cannot be read or would not be written (as the saves would
    // say, beginning "No decision can be saved in this session"), so that the
    // user learns it before any decision; none when it was read, or there was
    // nothing to read.
    ErrorPtr readSession();

    // The decision object of an entry that had none: the flags, the rating or
    // null, an empty note and the moment of writing in UTC
    // ("2024-05-01T09:30:00Z"). An object already there keeps its other
    // members, its note among them.
    static QJsonObject decisionPayload(const ReviewDecision &decision, const QDateTime &now);

private:
    struct Document;

    // `path` is the file `name` of `folder`.
    Result<Document *> documentFor(const UntrustedFolder &folder, const QString &name,
                                   const QString &path);
    // Reads and parses the file `name` of `folder`, known as `path`.
    // `opening`: read by readSession(), whose refusals say so.
    Result<std::shared_ptr<Document>> readDocument(const UntrustedFolder &folder,
                                                   const QString &name, const QString &path,
                                                   bool present, bool opening) const;

    // What openSession() and the saves since found on disk.
    struct Session
    {
        QString path;
        bool folderExisted = false;
        bool fileExisted = false;
    };
    std::optional<Session> m_session;

    Clock m_clock;
    std::shared_ptr<FileSystemCalls> m_calls;
    DurableFileWriter m_fileWriter;
    qint64 m_sizeLimit;
    qsizetype m_memberLimit;
    std::shared_ptr<Document> m_document;
    std::vector<QByteArrayView> m_pieces; // views into m_document, rebuilt per write
};
