#pragma once

#include "platform/SettingsStore.h"
#include "shell/MainWindow.h"
#include "support/AnalysisFixtureGenerator.h"

#include <QPointer>
#include <QTemporaryDir>

class ReviewWorkspaceStore;

// A review state as after a first pass over the whole shoot: every photo has a
// decision, so every save writes the entries of all the photos.
bool writeReviewState(const QString &path, const AnalysisFixtureOptions &options);

// A shown main window over its real workspace store, with a 10,000-photo
// analysis (1,000 groups of 10) kept with its photo folder and opened as "Open
// Existing" opens it; the current photo is in the middle of the session. The
// settings and the session live in a temporary folder. `rawShare` is the share
// of photos with a camera RAW name, which have nothing to draw.
//
// The photo files do not exist unless asked for: with PhotoFiles::real every
// photo is a real file (see writePhotoFiles: the current group's photos and
// the first photos of the two groups either side are files of their own, the
// rest hard links), so that the window draws photos, not failure placeholders.
class ReviewWindow
{
public:
    enum class PhotoFiles
    {
        missing,
        real
    };

    explicit ReviewWindow(double rawShare = AnalysisFixtureOptions().rawShare);
    // The same with an analysis of `photoCount` photos in groups of 10.
    ReviewWindow(int photoCount, double rawShare, PhotoFiles files = PhotoFiles::missing);
    ~ReviewWindow();

    // The window `name` of `photoCount` photos that every benchmark of the
    // process asking for it shares (a session of 100,000 photos takes seconds
    // to make): made on first use, closed by runWindowBenchmarks before the
    // application ends.
    static ReviewWindow &shared(const QString &name, int photoCount,
                                PhotoFiles files = PhotoFiles::missing);

    // Whether the session is open with a photo that can be rated.
    bool isReady() const { return m_ready; }
    const ReviewWorkspaceStore &store() const { return *m_store; }
    ReviewWorkspaceStore &store() { return *m_store; }

    void press(Qt::Key key);
    MainWindow *window() const { return m_window; }
    // The folder that holds the session's photos.
    QString photoFolder() const;

private:
    QTemporaryDir m_root;
    SettingsStore::ScopedOverride m_settings;
    QPointer<MainWindow> m_window;
    ReviewWorkspaceStore *m_store = nullptr;
    bool m_ready = false;
};

// The main() of the window benchmarks: the offscreen platform unless another is
// asked for, the session folders of the real workspace store under a temporary
// home, never the user's own, and the image loader's per-file lines silenced.
int runWindowBenchmarks(int argc, char **argv);
