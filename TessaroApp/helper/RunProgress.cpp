/*
 * Maps a stage's completed-of-total count onto one 0-to-1000 scale, and gives each stage's name
 * and message from a table indexed by the enum. Each stage owns a fixed span of the scale, with
 * convert and embed sharing one. advance keeps the largest point given so far, so a smaller count
 * or an earlier stage never moves the bar back.
 */
#include "helper/RunProgress.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

struct Span
{
    qint64 from;
    qint64 to;
};

// Reading the photos is nearly all of a run; grouping and writing are short.
Span spanOf(RunProgress::Stage stage)
{
    switch (stage) {
    case RunProgress::Stage::scan:
        return {0, 20};
    case RunProgress::Stage::convert:
    case RunProgress::Stage::embed:
        return {20, 900};
    case RunProgress::Stage::cluster:
        return {900, 950};
    case RunProgress::Stage::report:
        return {950, 999};
    case RunProgress::Stage::done:
        break;
    }
    // done, like any value not handled above, sits at the end of the scale, 1000.
    return {RunProgress::scale, RunProgress::scale};
}

// The helper's name of each stage and its message, in the order of the stages.
constexpr std::array<std::pair<const char *, const char *>, 6> stageTexts{{
    {"scan", "Scanning photos"},
    {"convert", "Converting HEIC and RAW photos"},
    {"embed", "Analyzing photos"},
    {"cluster", "Grouping similar photos"},
    {"report", "Writing analysis"},
    {"done", "Done"},
}};

} // namespace

QString RunProgress::name(Stage stage)
{
    // The enum's value is the index; std::array::at throws for anything past the six entries.
    return QString::fromLatin1(stageTexts.at(size_t(stage)).first);
}

QString RunProgress::message(Stage stage)
{
    return QString::fromLatin1(stageTexts.at(size_t(stage)).second);
}

qint64 RunProgress::advance(Stage stage, qint64 completed, qint64 total)
{
    const Span span = spanOf(stage);
    qint64 point = span.from;
    // With no total, the point is the start of the stage's span.
    if (total > 0) {
        // The fraction is clamped, so completed above total stops at the span's end; for example,
        // embed at 50 of 200 gives 20 + 0.25 × 880 = 240.
        const double fraction = std::clamp(double(completed) / double(total), 0.0, 1.0);
        point = span.from + qint64(fraction * double(span.to - span.from));
    }
    m_last = std::max(m_last, point);
    return m_last;
}
