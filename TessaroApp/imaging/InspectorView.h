#pragma once

#include "imaging/InspectorPanelModel.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class InspectorMetric;
class InspectorSection;
class InspectorValueRow;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class QStackedLayout;
class QToolButton;
class SelectableTextLabel;

// The photo-details column: the current photo's shooting information, its
// histogram with the choice of exposure check, the file's facts and its
// location, in four sections under a header that hides the column. It draws
// on its parent's background, which the window sets to the panel colour of
// the appearance in force. It holds
// no store: the window hands it the photo, the mode and the actions. The
// window builds a new one each time the column is shown or the language
// changes; the sections' open state outlives it in the window.
class InspectorView : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> collapse;
        std::function<void()> revealPhoto;
        std::function<void()> copyPhotoPath;
        std::function<void(ExposureWarningMode)> setExposureWarningMode;
        std::function<void(const InspectorSectionState &)> sectionsChanged;
    };

    // A null model is one on the shared repositories.
    InspectorView(Actions actions, const InspectorSectionState &sections,
                  InspectorPanelModel *model = nullptr, QWidget *parent = nullptr);

    void setPhoto(const std::optional<AnalysisPhoto> &photo);
    void setExposureWarningMode(ExposureWarningMode mode);

    InspectorPanelModel *model() const { return m_model; }
    const InspectorSectionState &sections() const { return m_sections; }

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildShooting();
    QWidget *buildHistogram();
    QWidget *buildFile();
    QWidget *buildLocation();
    void refresh();
    // Fits the path to the width its label has now.
    void refitPath();
    void refreshHistogramArea();
    QWidget *makeHistogramContent(InspectorPanelModel::HistogramArea area);
    void sectionToggled();

    Actions m_actions;
    InspectorSectionState m_sections;
    InspectorPanelModel *m_model;
    ExposureWarningMode m_mode = ExposureWarningMode::off;

    InspectorSection *m_shootingSection = nullptr;
    InspectorSection *m_histogramSection = nullptr;
    InspectorSection *m_fileSection = nullptr;
    InspectorSection *m_locationSection = nullptr;

    // The widgets of open sections; null while their section is closed.
    QPointer<InspectorMetric> m_shutter, m_aperture, m_iso, m_focalLength, m_exposureBias;
    QPointer<InspectorValueRow> m_captured, m_camera, m_lens;
    QPointer<QWidget> m_histogramArea;
    QPointer<QStackedLayout> m_histogramStack;
    // One content per kind of area, made the first time it shows and then kept:
    // stepping through photos switches between them and updates the drawing in
    // place instead of building widgets for every photo.
    std::array<QPointer<QWidget>, 4> m_histogramContents;
    QPointer<QButtonGroup> m_modes;
    QPointer<QWidget> m_picker;
    QPointer<InspectorValueRow> m_filename, m_format, m_dimensions, m_fileSize, m_colorProfile;
    QPointer<SelectableTextLabel> m_path;
    // The width the path was last fitted to.
    int m_pathFittedWidth = 0;
    QPointer<QToolButton> m_reveal, m_copyPath;
};
