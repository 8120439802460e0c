#include "export/PhotoExportStore.h"

#include "platform/SettingsStore.h"

#include <QDir>

const QString PhotoExportStore::ruleSettingKey = QStringLiteral("photoExportRule");

namespace {

// Stores the value and notifies only when it really changes.
template <typename T>
void assign(PhotoExportStore *store, T &field, const T &value, void (PhotoExportStore::*changed)())
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(store->*changed)();
}

QString absoluteCleanPath(const QString &path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path
                                                      : QDir::current().absoluteFilePath(path));
}

} // namespace

PhotoExportStore::PhotoExportStore(QObject *parent) : QObject(parent)
{
    const QVariant stored = SettingsStore::open()->value(ruleSettingKey);
    if (stored.typeId() == QMetaType::QString)
        m_selectedRule =
            PhotoExportRules::fromRawValue(stored.toString()).value_or(PhotoExportRule::picks);
}

std::optional<QString>
PhotoExportStore::defaultDestinationURL(const std::optional<QString> &sourceRoot,
                                        const std::optional<QString> &reviewStateURL)
{
    QString root;
    if (sourceRoot && !sourceRoot->isEmpty())
        root = absoluteCleanPath(*sourceRoot);
    else if (reviewStateURL && !reviewStateURL->isEmpty())
        root = QFileInfo(absoluteCleanPath(*reviewStateURL)).path();
    else
        return std::nullopt;

    // The file system root has no name of its own.
    const QFileInfo rootInfo(root);
    QString name = rootInfo.fileName();
    const QString parent = root == QLatin1String("/") ? root : rootInfo.path();
    if (name.isEmpty())
        name = QStringLiteral("Photos");
    return QDir(parent).filePath(name + QStringLiteral("_bv_selected"));
}

void PhotoExportStore::setSelectedRule(PhotoExportRule rule)
{
    SettingsStore::open()->setValue(ruleSettingKey, PhotoExportRules::rawValue(rule));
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

void PhotoExportStore::configure(const std::optional<QString> &sourceRoot,
                                 const std::optional<QString> &reviewStateURL,
                                 bool preserveActiveExport)
{
    if (preserveActiveExport && (m_isPresented || m_isExporting || m_completion)) {
        if (!m_destinationURL)
            setDestinationURL(defaultDestinationURL(sourceRoot, reviewStateURL));
        return;
    }
    setDestinationURL(defaultDestinationURL(sourceRoot, reviewStateURL));
    setProgress(std::nullopt);
    setCompletion(std::nullopt);
    setLastExportURL(std::nullopt);
    setExporting(false);
    setPresented(false);
    setAirDropErrorMessage(std::nullopt);
}

void PhotoExportStore::reset()
{
    setDestinationURL(std::nullopt);
    setProgress(std::nullopt);
    setCompletion(std::nullopt);
    setLastExportURL(std::nullopt);
    setExporting(false);
    setPresented(false);
    setAirDropErrorMessage(std::nullopt);
}

void PhotoExportStore::copy(const QList<AnalysisPhoto> &photos,
                            const std::function<void(ErrorPtr)> &onFailure)
{
    Q_UNUSED(onFailure);
    if (!m_destinationURL || photos.isEmpty() || m_isExporting)
        return;
    setProgress(std::nullopt);
    setCompletion(PhotoCopyExportResult{*m_destinationURL, 0, 0, 0});
    setPresented(false);
}
