#pragma once

#include "analysis/AnalysisModels.h"
#include "common/PhotoExportRule.h"
#include "export/PhotoCopyExportModels.h"
#include "platform/TessaroError.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ObservabilityReporting;
class PhotoAirDropSending;
class PhotoExportDestinationChoosing;

// The export state of one main window: the chosen rule (remembered across
// launches under "photoExportRule"), the destination folder, the sheet's flags,
// the progress of a running copy and the result the completion banner shows.
// The workspace store configures it whenever an analysis is opened or started.
// Main thread only; every setter notifies only on a real change.
class PhotoExportStore final : public QObject
{
    Q_OBJECT
public:
    // Reads the remembered rule once (AppSettings::restorePhotoExportRule); absent or unknown text
    // gives picks. Without a chooser, choosing a folder does nothing; without a sender, sending
    // reports the service as unavailable; without `observability` the events go to the
    // application's observability center.
    explicit PhotoExportStore(std::shared_ptr<PhotoExportDestinationChoosing> chooser = nullptr,
                              std::shared_ptr<PhotoAirDropSending> sender = nullptr,
                              ObservabilityReporting *observability = nullptr,
                              QObject *parent = nullptr);
    ~PhotoExportStore() override;

    bool isExporting() const { return m_isExporting; }
    const std::optional<QString> &lastExportURL() const { return m_lastExportURL; }
    const std::optional<QString> &destinationURL() const { return m_destinationURL; }
    const std::optional<PhotoCopyExportProgress> &progress() const { return m_progress; }
    const std::optional<PhotoCopyExportResult> &completion() const { return m_completion; }
    const std::optional<QString> &airDropErrorMessage() const { return m_airDropErrorMessage; }
    // Why the last copy failed, for the sheet's alert while the sheet is open.
    const std::optional<QString> &copyErrorMessage() const { return m_copyErrorMessage; }
    PhotoExportRule selectedRule() const { return m_selectedRule; }
    bool isPresented() const { return m_isPresented; }
    // A copy's thread is still at work. Unlike isExporting, a reset does not
    // clear this: no second copy may start beside a copy of an earlier session.
    bool isCopyRunning() const { return m_isCopyRunning; }

    // Every write also stores the rule, even when it is unchanged.
    void setSelectedRule(PhotoExportRule rule);
    void setPresented(bool presented);
    // None hides the completion banner.
    void setCompletion(const std::optional<PhotoCopyExportResult> &completion);
    void setAirDropErrorMessage(const std::optional<QString> &message);
    void setCopyErrorMessage(const std::optional<QString> &message);

    // For a newly opened or started analysis. `sourceRoot` is the photo folder
    // the session belongs to, the only folder whose files may be exported (none
    // when it cannot be told); `refusedSourceRoot` the folder the analysis
    // named instead, when it named another: nothing is exported then, and
    // copying or sending says why. With `preserveActiveExport` while the sheet
    // is shown, a copy runs or a result is shown, only a missing destination
    // and folder are filled in; otherwise the destination becomes the default
    // and everything else but the rule is cleared. A copy still running ends
    // as it would have, with its result or its failure.
    void configure(const std::optional<QString> &sourceRoot,
                   const std::optional<QString> &reviewStateURL, bool preserveActiveExport,
                   const std::optional<QString> &refusedSourceRoot = std::nullopt);
    // Clears everything but the rule, the destination included.
    void reset();

    // Opens the sheet when there is at least one photo, filling in the default
    // destination when none is known; a result on show stays. `sourceRoot`
    // only names the default destination: which files may be exported is
    // configure's alone.
    void present(const QList<AnalysisPhoto> &photos, const std::optional<QString> &sourceRoot,
                 const std::optional<QString> &reviewStateURL);
    // Closes the sheet unless a copy runs.
    void dismiss();
    // Asks for a folder, starting at the current destination.
    void chooseDestination();

    // Starts copying into the destination and returns at once. Does nothing
    // without a destination, without photos or while a copy runs. A success
    // closes the sheet and shows the result; an error leaves the sheet open,
    // shows there while it is open and goes to `onFailure` on the main thread
    // (the window's bar). A copy that outlived its session still ends with its
    // result or its failure, but leaves the sheet alone.
    void copy(const QList<AnalysisPhoto> &photos, const std::function<void(ErrorPtr)> &onFailure);
    // Hands the photos to the sending service; a success closes the sheet, an
    // error shows its description in the sheet.
    void sendViaAirDrop(const QList<AnalysisPhoto> &photos);

    // The folder of the shown result, else of the last copy: opened in the
    // file manager, or its path put on the clipboard. Nothing when neither is
    // known.
    void revealExportDestination();
    void copyExportDestinationPath();
    // How a folder is opened; tests replace the desktop's file manager.
    void setFolderOpener(std::function<void(const QString &)> opener);

Q_SIGNALS:
    void isExportingChanged();
    void lastExportURLChanged();
    void destinationURLChanged();
    void progressChanged();
    void completionChanged();
    void airDropErrorMessageChanged();
    void selectedRuleChanged();
    void isPresentedChanged();
    void isCopyRunningChanged();
    void copyErrorMessageChanged();

private:
    void setExporting(bool exporting);
    void setLastExportURL(const std::optional<QString> &url);
    void setDestinationURL(const std::optional<QString> &url);
    void setProgress(const std::optional<PhotoCopyExportProgress> &progress);
    void setCopyRunning(bool running);
    void clearExport(const std::optional<QString> &destination);
    std::optional<QString> exportDestination() const;
    // Why nothing may be exported from this session, or null.
    ErrorPtr sourceError() const;
    ObservabilityReporting &observability() const;

    std::shared_ptr<PhotoExportDestinationChoosing> m_chooser;
    std::shared_ptr<PhotoAirDropSending> m_sender;
    ObservabilityReporting *m_observability;
    std::function<void(const QString &)> m_openFolder;
    // The photo folder of the session: only files inside it are exported.
    std::optional<QString> m_sourceRoot;
    // The folder the analysis named when it is not the one it belongs to.
    std::optional<QString> m_refusedSourceRoot;
    // Changes whenever the session's export starts afresh, so that a copy or
    // a send begun before lands nowhere.
    quint64 m_generation = 0;
    bool m_isSending = false;

    bool m_isExporting = false;
    std::optional<QString> m_lastExportURL;
    std::optional<QString> m_destinationURL;
    std::optional<PhotoCopyExportProgress> m_progress;
    std::optional<PhotoCopyExportResult> m_completion;
    std::optional<QString> m_airDropErrorMessage;
    std::optional<QString> m_copyErrorMessage;
    PhotoExportRule m_selectedRule = PhotoExportRule::picks;
    bool m_isPresented = false;
    bool m_isCopyRunning = false;
};
