// libFuzzer target of reading a session's decisions: the input is its
// "review-state.json". What the reader opens, the writer must take too (no
// session opens on a file its decisions could not be saved in), and what the
// writer then saves must open again; both under a lowered member limit, so that
// small inputs reach it.

#include "SessionFuzzFolder.h"
#include "analysis/ReviewStateReader.h"
#include "analysis/ReviewStateWriter.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr qsizetype memberLimit = 16;

// Replaces files without flushing them to the device: thousands of saves a second.
class UnflushedCalls final : public FileSystemCalls
{
public:
    int fsync(int) override { return 0; }
    int fsyncDirectory(int) override { return 0; }
};

[[noreturn]] void disagree(const char *what, const ErrorPtr &error)
{
    std::fprintf(stderr, "fuzz_reviewstate: %s: %s\n", what,
                 error ? qUtf8Printable(error->localizedDescription()) : "");
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    SessionFuzzFolder::prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SessionFuzzFolder::write(QStringLiteral("review-state.json"), data, size);
    const QString path = SessionFuzzFolder::path() + QStringLiteral("/review-state.json");
    const auto decisions = ReviewStateReader::loadDecisions(path);
    if (!decisions)
        (void)decisions.error()->localizedDescription();

    const auto read = [&] {
        return ReviewStateReader::loadDecisions(path, nullptr, ReviewStateReader::maximumFileSize,
                                                memberLimit);
    };
    if (!read())
        return 0;
    static const auto calls = std::make_shared<UnflushedCalls>();
    ReviewStateWriter writer(&QDateTime::currentDateTimeUtc, calls,
                             ReviewStateWriter::maximumFileSize, memberLimit);
    writer.openSession(path);
    if (ErrorPtr error = writer.readSession())
        disagree("the reader opened a file the writer refuses", error);
    AnalysisPhoto photo;
    photo.path = QStringLiteral("/p/a.jpg");
    ReviewDecision decision;
    decision.rating = 3;
    if (writer.updateDecision(path, photo, std::nullopt, decision).ok() && !read())
        disagree("a saved file does not open again", read().error());
    return 0;
}
