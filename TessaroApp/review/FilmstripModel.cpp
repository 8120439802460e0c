/*
 * Feeds the filmstrip view from values handed in by the window. setValues compares the new photo
 * list with the last one and does one of three things: it resets the model, it inserts rows at the
 * end, or it signals only the rows whose photo, recommended marker or selection changed. It then
 * asks for centring by the centring rule. A row's thumbnail loader is made only when data() asks
 * for its decoration; the loaders are kept in m_loaders, m_recent orders them most recently drawn
 * first, and the oldest past retainedLoaders are deleted. A click leaves through activate to the
 * selection callback, and the selection comes back only with the next setValues.
 */
#include "review/FilmstripModel.h"

#include "analysis/HelperThumbnails.h"
#include "common/TessaroLocalization.h"
#include "imaging/AsyncPhotoImageLoader.h"
#include "review/ReviewImageSizes.h"

#include <QStringList>

#include <utility>

FilmstripValues FilmstripValues::forGroup(const std::optional<AnalysisGroup> &group,
                                          const std::optional<QString> &selectedPhotoID)
{
    // Without a group the strip is empty but keeps the selected id; that id then matches no row,
    // so no centring signal follows.
    FilmstripValues values;
    if (group) {
        values.photos = group->photos;
        values.recommendedPhotoPath = group->recommendedPhotoPath();
    }
    values.selectedPhotoID = selectedPhotoID;
    return values;
}

FilmstripModel::FilmstripModel(ImageCache *cache, QObject *parent)
    : QAbstractListModel(parent), m_cache(cache)
{}

FilmstripModel::~FilmstripModel() = default;

namespace {

bool sameSequence(const QList<AnalysisPhoto> &a, const QList<AnalysisPhoto> &b)
{
    // Only paths are compared, so a photo whose decision changed keeps the sequence. Lists that
    // share storage are equal without the loop.
    if (a.size() != b.size())
        return false;
    if (a.constData() == b.constData())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).path != b.at(i).path)
            return false;
    }
    return true;
}

// `longer` is `shorter` with photos added behind it, as a run lists more of its photos.
bool extendsSequence(const QList<AnalysisPhoto> &longer, const QList<AnalysisPhoto> &shorter)
{
    // An empty old strip never counts as extended, so the first fill resets the model. For
    // example, [a,b] to [a,b,c] extends, but [a,b] to [a,c,d] does not.
    if (shorter.isEmpty() || longer.size() <= shorter.size())
        return false;
    for (qsizetype i = 0; i < shorter.size(); ++i) {
        if (longer.at(i).path != shorter.at(i).path)
            return false;
    }
    return true;
}

} // namespace

void FilmstripModel::setValues(const FilmstripValues &values)
{
    const bool sequenceChanged = !sameSequence(values.photos, m_values.photos);
    // Rows are only added behind the others: those stay with their thumbnails, and the new
    // ones cost their own number, not a rebuild of the whole strip.
    const bool appended = sequenceChanged && extendsSequence(values.photos, m_values.photos);
    const bool selectionChanged = values.selectedPhotoID != m_values.selectedPhotoID;
    // Read before m_values and m_rows change, since selectedRow looks the selection up in them;
    // the old row needs its SelectedRole repaint below.
    const std::optional<int> oldSelected = selectedRow();

    if (sequenceChanged && !appended) {
        beginResetModel();
        m_values = values;
        m_rows.clear();
        m_rows.reserve(m_values.photos.size());
        // Each path maps to its row; a path listed twice keeps the later row.
        for (qsizetype row = 0; row < m_values.photos.size(); ++row)
            m_rows.insert(m_values.photos.at(row).path, int(row));
        // Loaders of photos that left the strip go; the others keep their images.
        for (auto it = m_recent.begin(); it != m_recent.end();) {
            if (m_rows.contains(*it)) {
                ++it;
                continue;
            }
            delete m_loaders.take(*it);
            it = m_recent.erase(it);
        }
        endResetModel();
    } else {
        // Same rows: only those whose photo or markers changed are redrawn.
        const std::optional<QString> oldRepresentative =
            std::exchange(m_values.recommendedPhotoPath, values.recommendedPhotoPath);
        const bool representativeChanged = oldRepresentative != values.recommendedPhotoPath;
        // Kept so that each row can be compared with its old photo after the new list is stored.
        const QList<AnalysisPhoto> old = m_values.photos;
        if (appended) {
            // With 3 old photos and 5 new ones, rows 3 to 4 are inserted. Only the new paths enter
            // m_rows, since the old ones keep their rows.
            beginInsertRows(QModelIndex(), int(old.size()), int(values.photos.size() - 1));
            m_values.photos = values.photos;
            for (qsizetype row = old.size(); row < m_values.photos.size(); ++row)
                m_rows.insert(m_values.photos.at(row).path, int(row));
            endInsertRows();
        } else {
            m_values.photos = values.photos;
        }
        m_values.selectedPhotoID = values.selectedPhotoID;
        // Skipped when the lists share storage and the representative stayed. The loop stops at
        // old.size(), since appended rows were just announced by the insert.
        if (old.constData() != m_values.photos.constData() || representativeChanged) {
            for (qsizetype row = 0; row < old.size(); ++row) {
                const AnalysisPhoto &photo = m_values.photos.at(row);
                const bool markerChanged =
                    representativeChanged &&
                    (photo.path == oldRepresentative || photo.path == values.recommendedPhotoPath);
                if (!markerChanged && photo == old.at(row))
                    continue;
                // Only a row that already has a loader is pointed at the photo's current source
                // and size; other rows get a loader when they are drawn.
                if (AsyncPhotoImageLoader *loader = m_loaders.value(photo.path))
                    loader->setRequest(thumbnailSource(photo), thumbnailSize(photo));
                const QModelIndex changed = index(int(row));
                Q_EMIT dataChanged(changed, changed);
            }
        }
        if (selectionChanged) {
            // The old and new selected rows repaint only SelectedRole; a selection with no row is
            // skipped.
            for (const std::optional<int> &row : {oldSelected, selectedRow()}) {
                if (row) {
                    const QModelIndex changed = index(*row);
                    Q_EMIT dataChanged(changed, changed, {SelectedRole});
                }
            }
        }
    }

    // Runs after the model update, so the signalled row refers to the new rows.
    if (sequenceChanged && selectionChanged)
        requestCentring(Change::selectionAndSequence);
    else if (sequenceChanged)
        requestCentring(Change::sequence);
    else if (selectionChanged)
        requestCentring(Change::selection);
}

void FilmstripModel::activate(int row)
{
    // Rows outside the list are ignored.
    if (row < 0 || row >= m_values.photos.size())
        return;
    const QString id = m_values.photos.at(row).path;
    if (m_onSelectPhoto)
        m_onSelectPhoto(id);
    // The binding may already have handed back the new selection; the click
    // centres its own cell either way.
    if (const std::optional<int> clicked = rowOf(id))
        Q_EMIT centreRequested(*clicked, true);
}

void FilmstripModel::appeared()
{
    requestCentring(Change::appeared);
}

std::optional<int> FilmstripModel::rowOf(const QString &photoID) const
{
    const auto it = m_rows.constFind(photoID);
    if (it == m_rows.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<int> FilmstripModel::selectedRow() const
{
    if (!m_values.selectedPhotoID)
        return std::nullopt;
    return rowOf(*m_values.selectedPhotoID);
}

FilmstripCentring FilmstripModel::centring(Change change, bool hasSelection)
{
    // Without a selection nothing is centred, whatever changed.
    if (!hasSelection)
        return FilmstripCentring::none;
    switch (change) {
    case Change::selection:
        return FilmstripCentring::animated;
    case Change::appeared:
    case Change::sequence:
    // The rows are new, so the old scroll position says nothing about where the
    // selection was: it is placed at once, as the new sequence asks.
    case Change::selectionAndSequence:
        return FilmstripCentring::immediate;
    }
    // Reached only for a value outside the enum.
    return FilmstripCentring::none;
}

void FilmstripModel::requestCentring(Change change)
{
    const FilmstripCentring centring =
        FilmstripModel::centring(change, m_values.selectedPhotoID.has_value());
    if (centring == FilmstripCentring::none)
        return;
    // A selected id that is not in the strip asks for nothing.
    if (const std::optional<int> row = selectedRow())
        Q_EMIT centreRequested(*row, centring == FilmstripCentring::animated);
}

std::optional<QString> FilmstripModel::thumbnailSource(const AnalysisPhoto &photo)
{
    // The helper's thumbnail is preferred; without one the render file is used, and that too may
    // be none.
    if (std::optional<QString> thumbnail = HelperThumbnails::of(photo))
        return thumbnail;
    return photo.renderPath();
}

QSize FilmstripModel::thumbnailSize(const AnalysisPhoto &photo)
{
    // The first-paint size applies only to a render file that ReviewImageSizes reports as cheap to
    // paint first; the helper's thumbnail always uses the filmstrip size.
    if (!HelperThumbnails::of(photo)) {
        if (const std::optional<QString> path = photo.renderPath();
            path && ReviewImageSizes::hasCheapFirstPaint(*path))
            return ReviewImageSizes::firstPaint;
    }
    return ReviewImageSizes::filmstripThumbnail;
}

bool FilmstripModel::isRecommended(const AnalysisPhoto &photo) const
{
    return m_values.recommendedPhotoPath == photo.path;
}

QString FilmstripModel::accessibilityLabel(const AnalysisPhoto &photo, bool isRecommended)
{
    // The file name always comes first, then the recommended, picked and star parts in that order,
    // joined by the localized separator.
    QStringList parts{photo.filename};
    if (isRecommended)
        parts << TessaroLocalization::string(QStringLiteral("Recommended"));
    if (photo.decision && photo.decision->pick)
        parts << TessaroLocalization::string(QStringLiteral("Picked photo"));
    if (photo.decision && photo.decision->rating)
        parts << TessaroLocalization::plural(QStringLiteral("star.count"), *photo.decision->rating);
    return parts.join(TessaroLocalization::string(QStringLiteral(", ")));
}

int FilmstripModel::rowCount(const QModelIndex &parent) const
{
    // A flat list, so only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_values.photos.size());
}

AsyncPhotoImageLoader *FilmstripModel::loaderFor(int row) const
{
    const AnalysisPhoto &photo = m_values.photos.at(row);
    if (AsyncPhotoImageLoader *loader = m_loaders.value(photo.path)) {
        // On a hit the id moves to the front of m_recent. m_recent holds an entry whenever
        // m_loaders does, because both are filled and emptied together, so front() is valid.
        if (m_recent.front() != photo.path) {
            m_recent.remove(photo.path);
            m_recent.push_front(photo.path);
        }
        return loader;
    }
    // data() is const, so the loader caches are mutable and the model is taken non-const for the
    // new loader and its connection.
    auto *self = const_cast<FilmstripModel *>(this);
    auto *loader = new AsyncPhotoImageLoader(m_cache, self);
    // A thumbnail being replaced stays until the new one is there.
    loader->setPreservesPreviousImage(true);
    // Thumbnails wait for the photo on screen and the read-ahead's base images.
    loader->setUrgency(DecodeUrgency::Background);
    loader->setRequest(thumbnailSource(photo), thumbnailSize(photo));
    loader->setActive(true);
    const QString id = photo.path;
    // The lambda keeps the id rather than the row and looks the row up when the image arrives. A
    // reset or append in between therefore still repaints the right row.
    connect(loader, &AsyncPhotoImageLoader::contentChanged, self, [self, id] {
        if (const std::optional<int> changed = self->rowOf(id)) {
            const QModelIndex at = self->index(*changed);
            Q_EMIT self->dataChanged(at, at, {Qt::DecorationRole});
        }
    });
    m_loaders.insert(id, loader);
    m_recent.push_front(id);
    // The new loader sits at the front, so eviction deletes the least recently drawn loaders; a
    // row whose loader was dropped gets a new one when drawn again.
    while (m_recent.size() > size_t(retainedLoaders)) {
        delete m_loaders.take(m_recent.back());
        m_recent.pop_back();
    }
    return loader;
}

QVariant FilmstripModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_values.photos.size())
        return {};
    const AnalysisPhoto &photo = m_values.photos.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return photo.filename;
    case Qt::AccessibleTextRole:
        return accessibilityLabel(photo, isRecommended(photo));
    case Qt::DecorationRole: {
        // Asking for the decoration is what creates a row's loader. Until its content is an image,
        // the cell gets a null QImage.
        const AsyncPhotoImageLoader *loader = loaderFor(index.row());
        return loader->content() == AsyncPhotoImageLoader::Content::Image ? loader->image()
                                                                          : QImage();
    }
    case PhotoIDRole:
        return photo.path;
    case SelectedRole:
        return m_values.selectedPhotoID == photo.path;
    case RecommendedRole:
        return isRecommended(photo);
    case PickedRole:
        return photo.decision && photo.decision->pick;
    case RatingRole:
        // A photo without a decision gives 0 as a qint64.
        return photo.decision ? photo.decision->rating.value_or(0) : qint64(0);
    default:
        return {};
    }
}
