#include "workspace/ReviewSelectionMemory.h"

#include "common/AppSettings.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QSettings>

namespace {

// The writing thread's state: one handle, opened again only when the store in force changes.
class SelectionWriter final : public QObject
{
public:
    void write(const QString &location, const RecentSessionSelection &selection)
    {
        if (!m_handle || location != m_location) {
            m_handle = SettingsStore::open(location);
            m_location = location;
        }
        AppSettings::storeSessionSelection(*m_handle, selection);
        // The sync holds the file's lock, which every handle on it waits for, until the disk
        // has the file; the interface's quick reads answer from memory meanwhile.
        const SettingsStore::BackgroundWrite writing;
        m_handle->sync();
    }

private:
    std::unique_ptr<QSettings> m_handle;
    QString m_location;
};

} // namespace

ReviewSelectionMemory::ReviewSelectionMemory(std::chrono::milliseconds delay, QObject *parent)
    : QObject(parent), m_writer(new SelectionWriter)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(delay);
    connect(&m_timer, &QTimer::timeout, this, &ReviewSelectionMemory::writeWaiting);
    m_thread.setObjectName(QStringLiteral("selection memory"));
    m_writer->moveToThread(&m_thread);
    m_thread.start();
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &ReviewSelectionMemory::flush);
}

ReviewSelectionMemory::~ReviewSelectionMemory()
{
    flush();
    m_thread.quit();
    m_thread.wait();
    delete m_writer;
}

std::shared_ptr<ReviewSelectionMemory> ReviewSelectionMemory::shared()
{
    static const std::shared_ptr<ReviewSelectionMemory> memory = [] {
        auto created = std::make_shared<ReviewSelectionMemory>(std::chrono::milliseconds(300));
        // Written before the application object goes, also when it never ran its event loop.
        qAddPostRoutine([] { ReviewSelectionMemory::shared()->flush(); });
        return created;
    }();
    return memory;
}

void ReviewSelectionMemory::remember(const QString &analysisURL,
                                     const std::optional<QString> &selectedGroupID,
                                     const std::optional<QString> &selectedPhotoID)
{
    m_latest =
        Remembered{SettingsStore::location(),
                   AppSettings::sessionSelection(analysisURL, selectedGroupID, selectedPhotoID)};
    m_waiting = true;
    // Not restarted by later moves, so a steady stream of moves is still written.
    if (!m_timer.isActive())
        m_timer.start();
}

std::optional<RecentSessionSelection>
ReviewSelectionMemory::restore(const QString &analysisURL) const
{
    // Only one selection is kept: the latest one, once remembered, answers for the store it
    // went to.
    if (m_latest && m_latest->location == SettingsStore::location()) {
        const RecentSessionSelection wanted = AppSettings::sessionSelection(analysisURL, {}, {});
        if (m_latest->selection.analysisPath != wanted.analysisPath)
            return std::nullopt;
        return m_latest->selection;
    }
    return AppSettings::restoreSessionSelection(analysisURL);
}

void ReviewSelectionMemory::writeWaiting()
{
    m_timer.stop();
    if (!m_waiting || !m_latest)
        return;
    m_waiting = false;
    auto *writer = static_cast<SelectionWriter *>(m_writer);
    QMetaObject::invokeMethod(writer, [writer, remembered = *m_latest] {
        writer->write(remembered.location, remembered.selection);
    });
}

void ReviewSelectionMemory::flush()
{
    writeWaiting();
    if (!m_thread.isRunning())
        return;
    // Queued after any write handed over, so it returns once they are done.
    QMetaObject::invokeMethod(
        m_writer, [] {}, Qt::BlockingQueuedConnection);
}
