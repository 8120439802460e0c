#pragma once

#include "analysis/AnalysisModels.h"
#include "platform/TessaroError.h"
#include "export/PhotoCopyExportModels.h"
#include "export/PhotoExportRule.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The export state of one main window: the chosen rule (remembered across
// launches under "photoExportRule"), the destination folder, the sheet's flags,
// the progress of a running copy and the result the completion banner shows.
// The workspace store configures it whenever an analysis is opened or started.
// Main thread only; every setter notifies only on a real change.
class PhotoExportStore final : public QObject
{
    Q_OBJECT
public:
    static const QString ruleSettingKey; // "photoExportRule"

    // Reads the remembered rule once; absent or unknown text gives picks.
    explicit PhotoExportStore(QObject *parent = nullptr);

    // The default destination: beside the photo folder (or, without one, beside
    // the folder holding the review-state file), named after it with
    // "_bv_selected" ("Photos_bv_selected" for a nameless root). None when
    // neither is known. Touches no file.
    static std::optional<QString>
    defaultDestinationURL(const std::optional<QString> &sourceRoot,
                          const std::optional<QString> &reviewStateURL);

    bool isExporting() const { return m_isExporting; }
    const std::optional<QString> &lastExportURL() const { return m_lastExportURL; }
    const std::optional<QString> &destinationURL() const { return m_destinationURL; }
    const std::optional<PhotoCopyExportProgress> &progress() const { return m_progress; }
    const std::optional<PhotoCopyExportResult> &completion() const { return m_completion; }
    const std::optional<QString> &airDropErrorMessage() const { return m_airDropErrorMessage; }
    PhotoExportRule selectedRule() const { return m_selectedRule; }
    bool isPresented() const { return m_isPresented; }

    // Every write also stores the rule, even when it is unchanged.
    void setSelectedRule(PhotoExportRule rule);
    void setPresented(bool presented);
    // None hides the completion banner.
    void setCompletion(const std::optional<PhotoCopyExportResult> &completion);
    void setAirDropErrorMessage(const std::optional<QString> &message);

    // For a newly opened or started analysis. With `preserveActiveExport` while
    // the sheet is shown, a copy runs or a result is shown, only a missing
    // destination is filled in; otherwise the destination becomes the default
    // and everything else but the rule is cleared.
    void configure(const std::optional<QString> &sourceRoot,
                   const std::optional<QString> &reviewStateURL, bool preserveActiveExport);
    // Clears everything but the rule, the destination included.
    void reset();

    // Does nothing without a destination, without photos or while a copy runs.
    // Copying files is not available in this build: a valid request copies
    // nothing and reports a result of zero copied photos. onFailure is never
    // called.
    void copy(const QList<AnalysisPhoto> &photos, const std::function<void(ErrorPtr)> &onFailure);

Q_SIGNALS:
    void isExportingChanged();
    void lastExportURLChanged();
    void destinationURLChanged();
    void progressChanged();
    void completionChanged();
    void airDropErrorMessageChanged();
    void selectedRuleChanged();
    void isPresentedChanged();

private:
    void setExporting(bool exporting);
    void setLastExportURL(const std::optional<QString> &url);
    void setDestinationURL(const std::optional<QString> &url);
    void setProgress(const std::optional<PhotoCopyExportProgress> &progress);

    bool m_isExporting = false;
    std::optional<QString> m_lastExportURL;
    std::optional<QString> m_destinationURL;
    std::optional<PhotoCopyExportProgress> m_progress;
    std::optional<PhotoCopyExportResult> m_completion;
    std::optional<QString> m_airDropErrorMessage;
    PhotoExportRule m_selectedRule = PhotoExportRule::picks;
    bool m_isPresented = false;
};
