#include "helper/RunProgress.h"

#include <algorithm>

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
    return {RunProgress::scale, RunProgress::scale};
}

} // namespace

QString RunProgress::name(Stage stage)
{
    switch (stage) {
    case Stage::scan:
        return QStringLiteral("scan");
    case Stage::convert:
        return QStringLiteral("convert");
    case Stage::embed:
        return QStringLiteral("embed");
    case Stage::cluster:
        return QStringLiteral("cluster");
    case Stage::report:
        return QStringLiteral("report");
    case Stage::done:
        break;
    }
    return QStringLiteral("done");
}

QString RunProgress::message(Stage stage)
{
    switch (stage) {
    case Stage::scan:
        return QStringLiteral("Scanning photos");
    case Stage::convert:
        return QStringLiteral("Converting HEIC and RAW photos");
    case Stage::embed:
        return QStringLiteral("Analyzing photos");
    case Stage::cluster:
        return QStringLiteral("Grouping similar photos");
    case Stage::report:
        return QStringLiteral("Writing analysis");
    case Stage::done:
        break;
    }
    return QStringLiteral("Done");
}

qint64 RunProgress::advance(Stage stage, qint64 completed, qint64 total)
{
    const Span span = spanOf(stage);
    qint64 point = span.from;
    if (total > 0) {
        const double fraction = std::clamp(double(completed) / double(total), 0.0, 1.0);
        point = span.from + qint64(fraction * double(span.to - span.from));
    }
    m_last = std::max(m_last, point);
    return m_last;
}
