/*
 * Keeps one window's export state and drives both export paths: copying through PhotoCopyExporter
 * and sending through the injected sender. configure or reset starts a session by bumping a
 * generation counter. Each copy or send captures that counter, so late callbacks from an earlier
 * session change nothing on screen. Setters emit their signal only on a real change, and analytics
 * events record each export's start, end and duration.
 */
#include "export/PhotoExportStore.h"

#include "common/AppSettings.h"
#include "diagnostics/ObservabilityCenter.h"
#include "export/PhotoAirDropSending.h"
#include "export/PhotoCopyExporter.h"
#include "export/PhotoExportDestinationChoosing.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

namespace {

// Stores the value and notifies only when it really changes.
template <typename T>
void assign(PhotoExportStore *store, T &field, const T &value, void (PhotoExportStore::*changed)())
{
    // The equality test is what keeps signals from firing when a value is written again unchanged.
    if (field == value)
        return;
    field = value;
    Q_EMIT(store->*changed)();
}

using Method = TessaroAnalyticsEvent::ExportMethod;

double secondsSince(const QElapsedTimer &start)
{
    // nsecsElapsed counts nanoseconds, so 2.5e9 becomes 2.5 seconds.
    return double(start.nsecsElapsed()) / 1e9;
}

} // namespace

PhotoExportStore::PhotoExportStore(std::shared_ptr<PhotoExportDestinationChoosing> chooser,
                                   std::shared_ptr<PhotoAirDropSending> sender,
                                   ObservabilityReporting *observability, QObject *parent)
    : QObject(parent), m_chooser(std::move(chooser)), m_sender(std::move(sender)),
      m_observability(observability), m_openFolder([](const QString &folder) {
          // Only a folder is ever opened.
          if (QFileInfo(folder).isDir())
              QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
      })
{
    // The rule is read once here; later changes only write it back through setSelectedRule.
    m_selectedRule = AppSettings::restorePhotoExportRule();
}

PhotoExportStore::~PhotoExportStore() = default;

ObservabilityReporting &PhotoExportStore::observability() const
{
    // A null reporter passed to the constructor falls back to the shared center on every call.
    return m_observability ? *m_observability : ObservabilityCenter::shared();
}

void PhotoExportStore::setSelectedRule(PhotoExportRule rule)
{
    // The rule is stored before the equality check, so even an unchanged rule is written again.
    AppSettings::rememberPhotoExportRule(rule);
    assign(this, m_selectedRule, rule, &PhotoExportStore::selectedRuleChanged);
}

void PhotoExportStore::setPresented(bool presented)
{
    assign(this, m_isPresented, presented, &PhotoExportStore::isPresentedChanged);
}

void PhotoExportStore::setCompletion(const std::optional<PhotoCopyExportResult> &completion)
{
    assign(this, m_completion, completion, &PhotoExportStore::completionChanged);
}

void PhotoExportStore::setAirDropErrorMessage(const std::optional<QString> &message)
{
    assign(this, m_airDropErrorMessage, message, &PhotoExportStore::airDropErrorMessageChanged);
}

void PhotoExportStore::setCopyErrorMessage(const std::optional<QString> &message)
{
    assign(this, m_copyErrorMessage, message, &PhotoExportStore::copyErrorMessageChanged);
}

void PhotoExportStore::setExporting(bool exporting)
{
    assign(this, m_isExporting, exporting, &PhotoExportStore::isExportingChanged);
}

void PhotoExportStore::setLastExportURL(const std::optional<QString> &url)
{
    assign(this, m_lastExportURL, url, &PhotoExportStore::lastExportURLChanged);
}

void PhotoExportStore::setDestinationURL(const std::optional<QString> &url)
{
    assign(this, m_destinationURL, url, &PhotoExportStore::destinationURLChanged);
}

void PhotoExportStore::setProgress(const std::optional<PhotoCopyExportProgress> &progress)
{
    assign(this, m_progress, progress, &PhotoExportStore::progressChanged);
}

void PhotoExportStore::setCopyRunning(bool running)
{
    assign(this, m_isCopyRunning, running, &PhotoExportStore::isCopyRunningChanged);
}

void PhotoExportStore::setFolderOpener(std::function<void(const QString &)> opener)
{
    m_openFolder = std::move(opener);
}

void PhotoExportStore::clearExport(const std::optional<QString> &destination)
{
    // Bumping the generation makes the `current` checks of any copy or send still in flight fail.
    // m_isCopyRunning is deliberately left set so that no second copy can start beside it.
    ++m_generation;
    m_isSending = false;
    setDestinationURL(destination);
    setProgress(std::nullopt);
    setCompletion(std::nullopt);
    setLastExportURL(std::nullopt);
    setExporting(false);
    setPresented(false);
    setAirDropErrorMessage(std::nullopt);
    setCopyErrorMessage(std::nullopt);
}

void PhotoExportStore::configure(const std::optional<QString> &sourceRoot,
                                 const std::optional<QString> &reviewStateURL,
                                 bool preserveActiveExport,
                                 const std::optional<QString> &refusedSourceRoot)
{
    // While something export-related is on show, the session's folders are only filled in. A
    // refused root always replaces the source root, and a source root is taken only when neither
    // root is known yet.
    if (preserveActiveExport && (m_isPresented || m_isExporting || m_completion)) {
        if (!m_destinationURL)
            setDestinationURL(PhotoCopyExporter::defaultDestinationURL(sourceRoot, reviewStateURL));
        if (refusedSourceRoot) {
            m_sourceRoot.reset();
            m_refusedSourceRoot = refusedSourceRoot;
        } else if (!m_sourceRoot && !m_refusedSourceRoot) {
            m_sourceRoot = sourceRoot;
        }
        return;
    }
    // A refused root leaves no source root, so sourceError reports the foreign folder rather than
    // an unknown one.
    m_sourceRoot = refusedSourceRoot ? std::nullopt : sourceRoot;
    m_refusedSourceRoot = refusedSourceRoot;
    clearExport(PhotoCopyExporter::defaultDestinationURL(sourceRoot, reviewStateURL));
}

void PhotoExportStore::reset()
{
    m_sourceRoot.reset();
    m_refusedSourceRoot.reset();
    // Unlike configure, no default destination is computed, so the destination ends up empty.
    clearExport(std::nullopt);
}

ErrorPtr PhotoExportStore::sourceError() const
{
    // The refused root is checked first. An empty source path counts as unknown, like a missing
    // one.
    if (m_refusedSourceRoot)
        return PhotoCopyExporterError::foreignSourceRoot(*m_refusedSourceRoot);
    if (!m_sourceRoot || m_sourceRoot->isEmpty())
        return PhotoCopyExporterError::unknownSourceRoot();
    return nullptr;
}

void PhotoExportStore::present(const QList<AnalysisPhoto> &photos,
                               const std::optional<QString> &sourceRoot,
                               const std::optional<QString> &reviewStateURL)
{
    // An empty match never opens the sheet, and its destination and progress are left untouched.
    if (photos.isEmpty())
        return;
    if (!m_destinationURL)
        setDestinationURL(PhotoCopyExporter::defaultDestinationURL(sourceRoot, reviewStateURL));
    setProgress(std::nullopt);
    setAirDropErrorMessage(std::nullopt);
    setPresented(true);
}

void PhotoExportStore::dismiss()
{
    if (m_isExporting)
        return;
    setPresented(false);
    setProgress(std::nullopt);
    setAirDropErrorMessage(std::nullopt);
    setCopyErrorMessage(std::nullopt);
}

void PhotoExportStore::chooseDestination()
{
    if (!m_chooser)
        return;
    // A cancelled choice returns no value and keeps the current destination.
    if (const std::optional<QString> folder = m_chooser->chooseDestination(m_destinationURL))
        setDestinationURL(folder);
}

void PhotoExportStore::copy(const QList<AnalysisPhoto> &photos,
                            const std::function<void(ErrorPtr)> &onFailure)
{
    // m_isCopyRunning also blocks a copy while a copy from an earlier session is still running.
    if (!m_destinationURL || photos.isEmpty() || m_isExporting || m_isCopyRunning)
        return;
    // Any earlier error is cleared first, so a failed retry sets the message again and the alert
    // reappears.
    setCopyErrorMessage(std::nullopt);
    if (ErrorPtr error = sourceError()) {
        // Nothing was started: the analysis may not export from any folder.
        if (m_isPresented)
            setCopyErrorMessage(error->localizedDescription());
        if (onFailure)
            onFailure(error);
        return;
    }
    QElapsedTimer started;
    started.start();
    // Rule and count are captured now, so the completion events match the start event even if the
    // rule changes during the copy.
    const PhotoExportRule rule = m_selectedRule;
    const qint64 count = photos.size();
    observability().track(TessaroAnalyticsEvent::exportStarted(Method::folder, rule, count));

    setExporting(true);
    setCopyRunning(true);
    setCompletion(std::nullopt);
    // Progress starts at zero processed, with the total equal to the photo count, so the footer
    // shows "0 of N" at once.
    setProgress(PhotoCopyExportProgress{0, 0, 0, count, std::nullopt});

    const quint64 generation = m_generation;
    const QPointer<PhotoExportStore> self(this);
    // Whether the copy still belongs to the session on screen.
    const auto current = [self, generation] {
        return self && self->m_generation == generation;
    };
    // sourceError has already rejected a missing or empty root, so the value_or fallback is never
    // the path actually used.
    PhotoCopyExporter::copy(
        photos, m_sourceRoot.value_or(QString()), *m_destinationURL,
        [self, current](const PhotoCopyExportProgress &progress) {
            if (current())
                self->setProgress(progress);
        },
        [self, current, started, rule, count,
         onFailure](const Result<PhotoCopyExportResult> &result) {
            // If the store was destroyed, the result has nowhere to go.
            if (!self)
                return;
            // Cleared for any session, since it only guards against overlapping copies.
            self->setCopyRunning(false);
            const double duration = secondsSince(started);
            // Analytics are recorded even for a copy whose session has ended.
            if (result.ok()) {
                self->observability().track(
                    TessaroAnalyticsEvent::exportCompleted(Method::folder, rule, count, duration));
            } else {
                self->observability().track(
                    TessaroAnalyticsEvent::exportFailed(Method::folder, rule, count, duration));
            }
            // A copy begun for an earlier session leaves this session's sheet
            // alone, but still says how it ended.
            const bool ownSession = current();
            if (ownSession) {
                self->setExporting(false);
                self->setProgress(std::nullopt);
            }
            if (result.ok()) {
                // A stale copy still sets the result and the last folder, so the banner can show
                // it, but it only closes the sheet of its own session.
                self->setLastExportURL(result.value().destinationURL);
                self->setCompletion(result.value());
                if (ownSession)
                    self->setPresented(false);
                return;
            }
            // The sheet alert needs the same session and an open sheet, while onFailure is called
            // whatever the session.
            if (ownSession && self->m_isPresented)
                self->setCopyErrorMessage(result.error()->localizedDescription());
            if (onFailure)
                onFailure(result.error());
        });
}

void PhotoExportStore::sendViaAirDrop(const QList<AnalysisPhoto> &photos)
{
    if (photos.isEmpty() || m_isExporting || m_isSending)
        return;
    setAirDropErrorMessage(std::nullopt);
    if (ErrorPtr error = sourceError()) {
        setAirDropErrorMessage(error->localizedDescription());
        return;
    }
    QElapsedTimer started;
    started.start();
    const PhotoExportRule rule = m_selectedRule;
    const qint64 count = photos.size();

    const quint64 generation = m_generation;
    const QPointer<PhotoExportStore> self(this);
    const PhotoAirDropSending::Completion done =
        [self, generation, started, rule,
         count](const Result<PhotoAirDropSending::Outcome> &result) {
            // A send from an earlier session is dropped entirely, analytics included. clearExport
            // has already reset m_isSending.
            if (!self || self->m_generation != generation)
                return;
            self->m_isSending = false;
            // An export starts once the photos go to a device: a closed device
            // choice started none, and every one that started records its end.
            if (result.ok() && result.value() == PhotoAirDropSending::Outcome::cancelled)
                return;
            // Both the start and end events are sent here, with the duration measured from the
            // request and so including the device choice.
            self->observability().track(
                TessaroAnalyticsEvent::exportStarted(Method::airDrop, rule, count));
            const double duration = secondsSince(started);
            if (result.ok()) {
                self->setPresented(false);
                self->observability().track(
                    TessaroAnalyticsEvent::exportCompleted(Method::airDrop, rule, count, duration));
            } else {
                self->setAirDropErrorMessage(result.error()->localizedDescription());
                self->observability().track(
                    TessaroAnalyticsEvent::exportFailed(Method::airDrop, rule, count, duration));
            }
        };
    // The flag is set before sending because the completion may run synchronously. Setting it
    // afterward would leave it stuck true.
    m_isSending = true;
    if (m_sender)
        m_sender->send(photos, m_sourceRoot.value_or(QString()), done);
    else
        done(PhotoAirDropSenderError::unavailable());
}

std::optional<QString> PhotoExportStore::exportDestination() const
{
    // The result on show takes precedence over the last copy's folder.
    if (m_completion)
        return m_completion->destinationURL;
    return m_lastExportURL;
}

void PhotoExportStore::revealExportDestination()
{
    // The opener may have been replaced by an empty function through setFolderOpener, so it is
    // checked before calling.
    if (const std::optional<QString> folder = exportDestination(); folder && m_openFolder)
        m_openFolder(*folder);
}

void PhotoExportStore::copyExportDestinationPath()
{
    const std::optional<QString> folder = exportDestination();
    if (!folder)
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The clipboard is cleared before setting the text, so any earlier contents of other formats
    // are dropped.
    clipboard->clear();
    clipboard->setText(*folder);
}
