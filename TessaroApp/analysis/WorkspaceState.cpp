/*
 * Maps analysis stages to and from their raw names, and maps helper step names and free progress
 * messages onto the five stages. User-facing failures are built from an error's localized
 * description; reviewUpdate() lifts the session path out of the message, and shownMessage() trims
 * the message for display. The WorkspaceState factories each set only a kind and its one payload.
 * The diagnostics summary is built from the decoded helper file.
 */
#include "analysis/WorkspaceState.h"

#include "common/TessaroLocalization.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace AnalysisStages {

const QList<AnalysisStage> &all()
{
    // Listed in the enum's own order; fromRawValue() searches this list, so a stage missing here
    // would never decode.
    static const QList<AnalysisStage> stages{AnalysisStage::scanning, AnalysisStage::thumbnails,
                                             AnalysisStage::embedding, AnalysisStage::clustering,
                                             AnalysisStage::writing};
    return stages;
}

QString rawValue(AnalysisStage stage)
{
    switch (stage) {
    case AnalysisStage::scanning:
        return QStringLiteral("scanning");
    case AnalysisStage::thumbnails:
        return QStringLiteral("thumbnails");
    case AnalysisStage::embedding:
        return QStringLiteral("embedding");
    case AnalysisStage::clustering:
        return QStringLiteral("clustering");
    case AnalysisStage::writing:
        // writing leaves the switch to share the final return, which also answers any value
        // outside the listed cases.
        break;
    }
    return QStringLiteral("writing");
}

std::optional<AnalysisStage> fromRawValue(const QString &raw)
{
    for (AnalysisStage stage : all()) {
        if (rawValue(stage) == raw)
            return stage;
    }
    return std::nullopt;
}

QString displayName(AnalysisStage stage)
{
    switch (stage) {
    case AnalysisStage::scanning:
        return TessaroLocalization::string(QStringLiteral("Scanning photos"));
    case AnalysisStage::thumbnails:
        return TessaroLocalization::string(QStringLiteral("Building thumbnails"));
    case AnalysisStage::embedding:
        return TessaroLocalization::string(QStringLiteral("Analyzing visual similarity"));
    case AnalysisStage::clustering:
        return TessaroLocalization::string(QStringLiteral("Grouping similar photos"));
    case AnalysisStage::writing:
        break;
    }
    return TessaroLocalization::string(QStringLiteral("Writing results"));
}

std::optional<AnalysisStage> pipelineStage(const QString &name)
{
    // Several helper step names fold into one stage: "scan", "convert" and "manifest" all show as
    // scanning; a name not listed yields none.
    static const QList<std::pair<QString, AnalysisStage>> table{
        {QStringLiteral("scan"), AnalysisStage::scanning},
        {QStringLiteral("convert"), AnalysisStage::scanning},
        {QStringLiteral("manifest"), AnalysisStage::scanning},
        {QStringLiteral("assets"), AnalysisStage::thumbnails},
        {QStringLiteral("embed"), AnalysisStage::embedding},
        {QStringLiteral("neighbors"), AnalysisStage::clustering},
        {QStringLiteral("cluster"), AnalysisStage::clustering},
        {QStringLiteral("score"), AnalysisStage::writing},
        {QStringLiteral("symlinks"), AnalysisStage::writing},
        {QStringLiteral("report"), AnalysisStage::writing},
        {QStringLiteral("done"), AnalysisStage::writing},
    };
    for (const auto &[helperName, stage] : table) {
        if (helperName == name)
            return stage;
    }
    return std::nullopt;
}

AnalysisStage inferred(const QString &message)
{
    const QString text = message.toLower();
    const auto has = [&text](const char *word) {
        return text.contains(QLatin1String(word));
    };
    // The first match wins, and words are matched as substrings of the lowercased message, so
    // "Found 12 clusters" reads as scanning and "Grouping photos" as clustering.
    if (has("scan") || has("found"))
        return AnalysisStage::scanning;
    if (has("thumbnail"))
        return AnalysisStage::thumbnails;
    // "embedding" contains "embed"; both stay listed as the words the helper uses.
    if (has("embedding") || has("embed") || has("model"))
        return AnalysisStage::embedding;
    if (has("cluster") || has("group"))
        return AnalysisStage::clustering;
    return AnalysisStage::writing;
}

} // namespace AnalysisStages

int AnalysisProgress::percentage() const
{
    // NaN fails every comparison, so a NaN total or amount lands on 0 here.
    if (!(total > 0))
        return 0;
    // Example: 1 of 200 gives 0.005, which is 0.5 after scaling and rounds to 1; 250 of 100 is
    // capped at 100; a zero or negative amount or total gives 0.
    const double fraction = completed / total;
    if (!(fraction > 0))
        return 0;
    return static_cast<int>(std::round(std::min(fraction, 1.0) * 100.0));
}

namespace {

QString describe(const ErrorPtr &error)
{
    return error ? error->localizedDescription() : QString();
}

} // namespace

AnalysisFailure AnalysisFailure::cancelled()
{
    // The diagnostics line stays plain English and is not looked up; of the failures built here,
    // only this one offers retry.
    return {TessaroLocalization::string(QStringLiteral("Analysis Canceled")),
            TessaroLocalization::string(
                QStringLiteral("Manual review remains available. Retry AI grouping when ready.")),
            QStringLiteral("Brinvale analysis canceled by user"), true};
}

namespace {

// The message without the path inside the session folder that it names, and that path. An
// error names the path where it begins ("<path>: <reason>", "<path> is ...") or inside a
// sentence ("... saved: <path> would grow ..."); what is said of the path stays, said of "it".
std::pair<QString, QString> reasonAndPath(const QString &message, const QString &folder)
{
    // The folder is cleaned and given native separators so it matches how error text writes it; an
    // empty folder, or one the message does not contain, leaves the message whole and gives no
    // path.
    const QString native = QDir::toNativeSeparators(QDir::cleanPath(folder));
    const qsizetype start = native.isEmpty() ? -1 : message.indexOf(native);
    if (start < 0)
        return {message, QString()};
    // The session's own files have no spaces in their names; the path ends at the first
    // space, or at a colon that a space follows.
    qsizetype end = start + native.size();
    // Example with folder "/s": in "/s/review.json: Permission denied" the path stops at the colon
    // and the reason is "Permission denied"; in "/s/x is locked" it stops at the space, the path
    // is replaced by "it", and the reason becomes "It is locked".
    while (end < message.size() && message.at(end) != u' ' &&
           !(message.at(end) == u':' && (end + 1 == message.size() || message.at(end + 1) == u' ')))
        ++end;
    const QString path = message.mid(start, end - start);
    const QString before = message.left(start);
    QString after = message.mid(end);
    QString reason;
    if (before.trimmed().isEmpty() && after.startsWith(QLatin1String(": ")))
        reason = after.mid(2);
    else
        reason = before + TessaroLocalization::string(QStringLiteral("it")) + after;
    reason = reason.trimmed();
    if (!reason.isEmpty())
        reason[0] = reason.at(0).toUpper();
    return {reason, path};
}

} // namespace

AnalysisFailure AnalysisFailure::reviewUpdate(const ErrorPtr &error, const QString &sessionFolder)
{
    const QString description = describe(error);
    const auto [reason, path] = reasonAndPath(description, sessionFolder);
    // The diagnostics keep the whole description, path included, while the message carries only
    // the reason.
    return {TessaroLocalization::string(QStringLiteral("Review Update Failed")), reason,
            QStringLiteral("Brinvale review update failed\nError: ") + description, false, path};
}

QString AnalysisFailure::shownMessage() const
{
    // A failed helper's whole output can stand in the message; a view lays out
    // a few lines of it at most, and nothing that could reorder or hide text.
    constexpr int maximumLines = 4;
    constexpr qsizetype maximumCharacters = 400;
    QString shown;
    shown.reserve(std::min(message.size(), maximumCharacters) + 1);
    int lines = 1;
    bool cut = false;
    // Limits are checked before each character is added, so the text stops at 400 kept characters
    // or at its fourth line, whichever comes first; a message exactly 400 characters long is not
    // cut.
    for (qsizetype i = 0; i < message.size(); ++i) {
        if (shown.size() >= maximumCharacters) {
            cut = true;
            break;
        }
        QChar c = message.at(i);
        // Newline and tab are control characters, so they are handled before the control check
        // that would otherwise drop them; dropped characters do not count toward the limit.
        if (c == QLatin1Char('\n')) {
            if (lines == maximumLines) {
                cut = true;
                break;
            }
            ++lines;
        } else if (c == QLatin1Char('\t')) {
            c = QLatin1Char(' ');
        } else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            continue;
        }
        shown.append(c);
    }
    // A cut between the halves of a surrogate pair would leave a lone high surrogate, so it is
    // removed.
    if (!shown.isEmpty() && shown.back().isHighSurrogate())
        shown.chop(1);
    if (cut)
        shown = shown.trimmed() + QChar(0x2026);
    return shown;
}

AnalysisFailure AnalysisFailure::exportFailure(const ErrorPtr &error)
{
    const QString description = describe(error);
    // No retry and no path here: the export error's description itself is the message.
    return {TessaroLocalization::string(QStringLiteral("Export Failed")), description,
            QStringLiteral("Brinvale export failed\nError: ") + description, false};
}

WorkspaceState WorkspaceState::analyzing(AnalysisProgress progress)
{
    // Each factory starts from the default, which has neither progress nor failure, and sets only
    // its kind and payload, so equal states compare equal through the defaulted operator==.
    WorkspaceState state;
    state.m_kind = Kind::analyzing;
    state.m_progress = std::move(progress);
    return state;
}

WorkspaceState WorkspaceState::interrupted(AnalysisFailure failure)
{
    WorkspaceState state;
    state.m_kind = Kind::interrupted;
    state.m_failure = std::move(failure);
    return state;
}

WorkspaceState WorkspaceState::failed(AnalysisFailure failure)
{
    WorkspaceState state;
    state.m_kind = Kind::failed;
    state.m_failure = std::move(failure);
    return state;
}

WorkspaceState WorkspaceState::empty()
{
    return {};
}

WorkspaceState WorkspaceState::ready()
{
    WorkspaceState state;
    state.m_kind = Kind::ready;
    return state;
}

ReviewNavigationNotice ReviewNavigationNotice::endOfReview()
{
    return {TessaroLocalization::string(QStringLiteral("End of Review")),
            TessaroLocalization::string(
                QStringLiteral("You are at the last photo in the last group."))};
}

namespace {

// "a/b/c.jpg" -> "c.jpg"; trailing separators are not a component of their own.
QString lastPathComponent(const QString &path)
{
    // Examples: "a/b/" gives "b"; "///" shrinks to "/" and is returned as is; "c.jpg" has no
    // separator and is returned whole, since lastIndexOf gives -1. Only '/' counts as a separator.
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

Result<AnalysisFailureDiagnostics> AnalysisFailureDiagnostics::decode(QByteArrayView json)
{
    return AnalysisDecoding::decodeFailureDiagnostics(json);
}

QString AnalysisFailureDiagnostics::diagnosticsText() const
{
    const ScanDiagnostics &scan = scanDiagnostics;
    const auto count = [](const char *label, qint64 value) -> QString {
        return QLatin1String(label) + QString::number(value);
    };
    QStringList lines{QStringLiteral("Brinvale could not analyze this folder"),
                      QStringLiteral("Kind: ") + kind, QStringLiteral("Message: ") + message};
    // Source and output lines appear only when the file had them; every count line is always
    // written, zero included.
    if (sourceRoot)
        lines.append(QStringLiteral("Source: ") + *sourceRoot);
    if (outputDirectory)
        lines.append(QStringLiteral("Output: ") + *outputDirectory);
    lines << count("Supported images: ", scan.supportedCount)
          << count("RAW analyzed: ", scan.convertedRawCount)
          << count("HEIC analyzed: ", scan.convertedHeicCount)
          << count("Skipped files: ", scan.skippedTotalCount)
          << count("RAW skipped: ", scan.skippedRawCount)
          << count("HEIC skipped: ", scan.skippedHeicCount)
          << count("Unsupported skipped: ", scan.skippedUnsupportedCount)
          << count("Corrupt skipped: ", scan.skippedCorruptCount);
    // A blank line sets the samples apart; each sample shows just its file name, not its full
    // path.
    if (!scan.skippedSamples.isEmpty()) {
        lines << QString() << QStringLiteral("Sample skipped files:");
        for (const SkippedImageSample &sample : scan.skippedSamples)
            lines.append(QStringLiteral("- ") + lastPathComponent(sample.path) +
                         QStringLiteral(" (") + sample.reason + QLatin1Char(')'));
    }
    return lines.join(QLatin1Char('\n'));
}
