#pragma once

#include "analysis/AnalysisModels.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <list>
#include <optional>

class AsyncPhotoImageLoader;
class ImageCache;

// What the filmstrip shows: the current group's photos in group order, the
// path of its recommended photo, and the read side of the window's
// photo-selection binding (the selected photo's path).
struct FilmstripValues
{
    QList<AnalysisPhoto> photos;
    std::optional<QString> recommendedPhotoPath;
    std::optional<QString> selectedPhotoID;

    // The strip of a group: its photos and representative, or nothing without a group.
    static FilmstripValues forGroup(const std::optional<AnalysisGroup> &group,
                                    const std::optional<QString> &selectedPhotoID);
};

// How the strip should bring the selected photo to its centre.
enum class FilmstripCentring
{
    none,
    immediate,
    animated
};

// The filmstrip's rows: one per photo, with its markers, its accessibility
// label and a thumbnail loaded only once the view draws the row. It keeps no
// store; every selection leaves through the write side of the binding, and the
// strip follows the values it is handed next.
class FilmstripModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        // Qt::DisplayRole: the file name. Qt::DecorationRole: the thumbnail, a null
        // QImage while there is none. Qt::AccessibleTextRole: the accessibility label.
        PhotoIDRole = Qt::UserRole + 1, // QString
        SelectedRole,                   // bool
        RecommendedRole,                // bool
        PickedRole,                     // bool
        RatingRole,                     // qint64, 0 for none
    };

    // What changed between two sets of values, for the centring rules.
    enum class Change
    {
        appeared,  // the strip came on screen
        selection, // the selected id changed
        sequence,  // the sequence of photo ids changed
        selectionAndSequence
    };

    // A null cache is the application's shared one.
    explicit FilmstripModel(ImageCache *cache = nullptr, QObject *parent = nullptr);
    ~FilmstripModel() override;

    // Rows whose photo is unchanged keep their thumbnails; a new sequence of ids
    // rebuilds the rows. Asks for the centring its changes call for.
    void setValues(const FilmstripValues &values);
    const FilmstripValues &values() const { return m_values; }

    // The write side of the selection binding.
    void setOnSelectPhoto(std::function<void(const QString &photoID)> onSelectPhoto)
    {
        m_onSelectPhoto = std::move(onSelectPhoto);
    }
    // A click on the row: writes its id into the binding and centres it, animated,
    // even when it was selected already.
    void activate(int row);
    // The strip came on screen: centres the selected photo at once.
    void appeared();

    // The row of the photo with that id, or none.
    std::optional<int> rowOf(const QString &photoID) const;
    std::optional<int> selectedRow() const;

    // The centring rule: what a change asks for, given whether a photo is selected.
    static FilmstripCentring centring(Change change, bool hasSelection);

    // "a.jpg, Recommended, Picked photo, 3 stars" in the language in force.
    static QString accessibilityLabel(const AnalysisPhoto &photo, bool isRecommended);
    bool isRecommended(const AnalysisPhoto &photo) const;

    // The file a cell's thumbnail is read from: the helper's thumbnail when it
    // made one, read in a few milliseconds where a camera's 24 MP file takes a
    // hundred or more, else the photo's render file; none when the photo has
    // nothing to draw.
    static std::optional<QString> thumbnailSource(const AnalysisPhoto &photo);
    // The size a cell's image is asked at: the filmstrip's own for the helper's
    // thumbnail, else the first picture's of a JPEG (ReviewImageSizes::firstPaint),
    // which the preview and the read-ahead read anyway, so that the cell shows as
    // soon as they have it, without a read of its own.
    static QSize thumbnailSize(const AnalysisPhoto &photo);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // How many rows keep a thumbnail loader at most: a few stripfuls.
    static constexpr int retainedLoaders = 64;
    int loaderCount() const { return int(m_loaders.size()); }

Q_SIGNALS:
    // The strip should bring `row` to its centre.
    void centreRequested(int row, bool animated);

private:
    AsyncPhotoImageLoader *loaderFor(int row) const;
    void requestCentring(Change change);

    ImageCache *m_cache;
    FilmstripValues m_values;
    QHash<QString, int> m_rows; // photo id -> row
    std::function<void(const QString &)> m_onSelectPhoto;
    // Keyed by photo id; most recently drawn first.
    mutable QHash<QString, AsyncPhotoImageLoader *> m_loaders;
    mutable std::list<QString> m_recent;
};
