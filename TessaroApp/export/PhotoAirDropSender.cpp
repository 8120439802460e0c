/*
 * Checks every photo's file against the canonical photo folder, then asks the KDE Connect client
 * which paired devices are reachable, picks one, and shares the checked paths. When several
 * devices are reachable, the device chooser decides. The share's callback turns the number of
 * files handed over into sent, unavailable or partly sent.
 */
#include "export/PhotoAirDropSender.h"

#include "export/PhotoCopyExporter.h"

#include <QFileInfo>

#include <unistd.h>

PhotoAirDropSender::PhotoAirDropSender(std::shared_ptr<KdeConnectClient> client,
                                       DeviceChooser chooser)
    : m_client(std::move(client)), m_chooser(std::move(chooser))
{}

void PhotoAirDropSender::send(const QList<AnalysisPhoto> &photos, const QString &sourceRoot,
                              Completion completion)
{
    if (photos.isEmpty()) {
        completion(PhotoAirDropSenderError::noPhotos());
        return;
    }
    // Every file is checked before anything is handed over, and the files
    // handed over are the ones checked, not whatever a path may name later.
    const QString root = PhotoCopyExporter::canonicalRoot(sourceRoot);
    QStringList files;
    for (const AnalysisPhoto &photo : photos) {
        QString resolved;
        // Gives -1 for a link at the last step, a non-regular file or a file outside the root. The
        // descriptor is closed at once; only the resolved path is kept.
        const int fd = PhotoCopyExporter::openConfinedSource(photo.path, root, &resolved);
        if (fd < 0) {
            completion(PhotoAirDropSenderError::missingSource(photo.path));
            return;
        }
        ::close(fd);
        files.append(resolved);
    }
    // Checked after the files, so a bad photo is reported as a missing source even when KDE
    // Connect is absent.
    if (!m_client || !m_client->isInstalled()) {
        completion(PhotoAirDropSenderError::unavailable());
        return;
    }
    // Local copies are captured so the callbacks do not reach back into this sender; the shared
    // pointer keeps the client alive until they run.
    const std::shared_ptr<KdeConnectClient> client = m_client;
    const DeviceChooser chooser = m_chooser;
    client->listReachableDevices([client, chooser, files, completion](
                                     const std::optional<QList<KdeConnectDevice>> &devices) {
        if (!devices || devices->isEmpty()) {
            completion(PhotoAirDropSenderError::unavailable());
            return;
        }
        QString device = devices->constFirst().id;
        if (devices->size() > 1) {
            // Without a chooser, several devices count as a cancelled send.
            const std::optional<QString> chosen = chooser ? chooser(*devices) : std::nullopt;
            if (!chosen) {
                completion(Outcome::cancelled);
                return;
            }
            device = *chosen;
        }
        client->share(device, files, [completion, files](qsizetype handedOver) {
            if (handedOver == files.size())
                completion(Outcome::sent);
            else if (handedOver == 0)
                completion(PhotoAirDropSenderError::unavailable());
            else {
                // The user learns what went and what did not.
                QStringList notSent;
                // Files are handed over in list order, so those from index `handedOver` on did not
                // go. For example, 3 of 5 reports the names of the fourth and fifth files.
                for (qsizetype i = handedOver; i < files.size(); ++i)
                    notSent.append(QFileInfo(files.at(i)).fileName());
                completion(PhotoAirDropSenderError::partlySent(handedOver, files.size(), notSent));
            }
        });
    });
}
