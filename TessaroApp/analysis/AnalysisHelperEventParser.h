#pragma once

#include "analysis/AnalysisHelperEvent.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMutex>
#include <QString>

#include <optional>

// Turns the helper's output into events, one JSON object per line. Lines that
// are not events (plain text, a malformed object, an unknown "type", a missing
// required key, a key of the wrong JSON type) are dropped without a trace.
// Shared by the reading thread and the run: every operation takes the lock.
class AnalysisHelperEventParser
{
public:
    // Which events parsedEvents() keeps: all of them, or only the result and
    // error events, for a reader that hands the others on at once and must
    // not keep a flood of progress lines in memory.
    enum class Retention
    {
        all,
        outcomes
    };

    explicit AnalysisHelperEventParser(Retention retention = Retention::all)
        : m_retention(retention)
    {}
    AnalysisHelperEventParser(const AnalysisHelperEventParser &) = delete;
    AnalysisHelperEventParser &operator=(const AnalysisHelperEventParser &) = delete;

    // Any number of complete lines and possibly the start of an unfinished one;
    // returns the events of the lines this text completed, in order.
    QList<AnalysisHelperEvent> append(const QString &text);
    // The same for text already in UTF-8 (the reader's path: no conversion).
    QList<AnalysisHelperEvent> appendUtf8(QByteArrayView text);

    // Decodes the unfinished rest as a last line (when it is not blank) and
    // empties the buffer.
    std::optional<AnalysisHelperEvent> finish();

    // Every event decoded so far (that the retention keeps), in line order.
    QList<AnalysisHelperEvent> parsedEvents() const;

    // One line's text (without its line feed) to an event, or none.
    static std::optional<AnalysisHelperEvent> parseLine(QByteArrayView line);

    // The longest line read: the helper's longest, an inventory line of 100
    // photos with paths of PATH_MAX bytes, is about half a megabyte. A longer
    // line is no event and is dropped as it arrives, never held whole.
    static constexpr qsizetype maximumLineBytes = qsizetype(4) << 20;

private:
    void decodeLines(QByteArrayView completeLines, QList<AnalysisHelperEvent> &events);
    void keep(const AnalysisHelperEvent &event);
    // Drops the unfinished line once it is longer than any event.
    void dropOverlongRest();

    mutable QMutex m_lock;
    QByteArray m_buffer;
    // The rest of a line too long to be an event is dropped until its end.
    bool m_droppingLine = false;
    Retention m_retention;
    QList<AnalysisHelperEvent> m_parsedEvents;
};
