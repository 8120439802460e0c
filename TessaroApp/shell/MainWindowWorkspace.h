#pragma once

#include "shell/MainWindowAnalysis.h"
#include "shell/MainWindowExport.h"
#include "shell/MainWindowReview.h"
#include "shell/MainWindowStorage.h"

#include <QObject>

// What the main window reads from and asks of its review workspace and export store, one
// part per view it drives. The window's controller works only through these, so that its
// guards and reactions are driven in tests by a fake; the real one reads the workspace store
// the window owns. `changed` fires after any value changes.
class MainWindowWorkspace : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual MainWindowReview &review() = 0;
    virtual MainWindowAnalysis &analysis() = 0;
    virtual MainWindowExport &exports() = 0;
    virtual MainWindowStorage &storage() = 0;

    // Decisions the window accepted are still being written to the review-state file.
    virtual bool isSavingDecisions() const { return false; }
    // Blocks until every decision the window accepted is written (or refused).
    virtual void finishSavingDecisions() {}

Q_SIGNALS:
    void changed();
    // The workspace state changed (after `changed`).
    void stateChanged();
    // Only what the open export sheet shows changed (progress, rule, folder,
    // send error): the rest of the window stays as it is.
    void exportChanged();
    // isSavingDecisions() changed.
    void savingDecisionsChanged();
};
