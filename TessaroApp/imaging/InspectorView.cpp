/*
 * Builds the inspector panel's widgets around an InspectorPanelModel and keeps them showing the
 * model's texts. The header and the four collapsible sections are made in the constructor, and
 * each section is given a builder (buildShooting, buildHistogram, buildFile, buildLocation) that
 * makes its contents. The QPointer members for rows, metrics, histogram area and path stay null
 * until their builder has run, so refresh writes only to groups that exist. Refresh runs on every
 * changed signal from the model and after every section toggle. A toggle also tells the model
 * whether the histogram section is open and reports the four states through the actions. Histogram
 * contents are made one per area state, on first need, and swapped in a stacked layout.
 */
#include "imaging/InspectorView.h"

#include "common/TessaroLocalization.h"
#include "common/TessaroTheme.h"
#include "imaging/InspectorBlocks.h"
#include "imaging/InspectorPanelModel.h"
#include "imaging/LayoutBoundary.h"
#include "imaging/RGBHistogramView.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Every label goes through the app's localization, keyed by its English UTF-8 text.
QString text(const char *english)
{
    return TessaroLocalization::string(QString::fromUtf8(english));
}

QWidget *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// The button has no visible text, so the help string serves as both its tooltip and its accessible
// name; the icon takes the palette's text colour.
QToolButton *symbolButton(const QString &objectName, const QString &symbol, const QString &help,
                          QSize size, int symbolSize, const QPalette &palette)
{
    auto *button = new QToolButton;
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFixedSize(size);
    button->setIcon(inspectorSymbol(symbol, palette.color(QPalette::WindowText), symbolSize));
    button->setIconSize(QSize(symbolSize, symbolSize));
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

// A value outside the listed cases falls out of the switch and also reads as Off.
QString exposureWarningTitle(ExposureWarningMode mode)
{
    switch (mode) {
    case ExposureWarningMode::highlights:
        return text("Highlights");
    case ExposureWarningMode::shadows:
        return text("Shadows");
    case ExposureWarningMode::off:
        break;
    }
    return text("Off");
}

QVBoxLayout *sectionStack(QWidget *content, int spacing)
{
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    return stack;
}

// A labelled value row, shown as "-" until the photo's metadata arrives.
void addValueRow(QVBoxLayout *stack, QPointer<InspectorValueRow> &slot, const char *label,
                 const char *name)
{
    // `slot` is a reference to one of the view's QPointer members, so refresh can reach the row
    // later; the pointer goes null if the row is destroyed.
    slot = new InspectorValueRow(text(label), QStringLiteral("-"));
    slot->setObjectName(QStringLiteral("brinvale.inspector-") + QString::fromLatin1(name));
    stack->addWidget(slot);
}

} // namespace

// A null model means the view makes its own. In either case the view becomes its parent and so
// deletes it with itself.
InspectorView::InspectorView(Actions actions, const InspectorSectionState &sections,
                             InspectorPanelModel *model, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions)), m_sections(sections),
      m_model(model ? model : new InspectorPanelModel)
{
    m_model->setParent(this);
    // Set before the first refresh, so the model loads a histogram only when the stored state has
    // that section open.
    m_model->setHistogramExpanded(m_sections.histogram);
    setObjectName(QStringLiteral("brinvale.inspector-panel"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 10, 14, 10);
    headerRow->setSpacing(8);
    auto *symbol = new QLabel;
    symbol->setPixmap(
        inspectorSymbol(QStringLiteral("info.circle"), palette().color(QPalette::WindowText), 16)
            .pixmap(16, 16));
    headerRow->addWidget(symbol);
    auto *title = new QLabel(text("Photo Details"));
    QFont headline = title->font();
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    QToolButton *collapse =
        symbolButton(QStringLiteral("brinvale.inspector-collapse"), QStringLiteral("sidebar.right"),
                     text("Hide photo details"), QSize(28, 28), 17, palette());
    connect(collapse, &QToolButton::clicked, this, [this] {
        if (m_actions.collapse)
            m_actions.collapse();
    });
    headerRow->addWidget(collapse);
    stack->addWidget(header);
    stack->addWidget(divider());

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("brinvale.inspector-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *sectionsWidget = new QWidget;
    auto *sectionStack = new QVBoxLayout(sectionsWidget);
    sectionStack->setContentsMargins(0, 0, 0, 0);
    sectionStack->setSpacing(0);
    m_shootingSection =
        new InspectorSection(text("Shooting Info"), QStringLiteral("camera.aperture"),
                             m_sections.shooting, [this] { return buildShooting(); });
    m_histogramSection =
        new InspectorSection(text("Histogram"), QStringLiteral("waveform.path.ecg.rectangle"),
                             m_sections.histogram, [this] { return buildHistogram(); });
    m_fileSection = new InspectorSection(text("File"), QStringLiteral("doc"), m_sections.file,
                                         [this] { return buildFile(); });
    m_locationSection =
        new InspectorSection(text("Location"), QStringLiteral("folder"), m_sections.location,
                             [this] { return buildLocation(); });
    // The names give each section and its header a stable object name.
    const QList<QPair<InspectorSection *, QString>> named{
        {m_shootingSection, QStringLiteral("shooting")},
        {m_histogramSection, QStringLiteral("histogram")},
        {m_fileSection, QStringLiteral("file")},
        {m_locationSection, QStringLiteral("location")}};
    for (const auto &[section, name] : named) {
        section->setObjectName(QStringLiteral("brinvale.inspector-section-") + name);
        section->header()->setObjectName(QStringLiteral("brinvale.inspector-section-header-") +
                                         name);
        // Dividers go between sections, so none is placed above the first.
        if (section != m_shootingSection)
            sectionStack->addWidget(divider());
        sectionStack->addWidget(section);
        connect(section, &InspectorSection::expandedChanged, this, &InspectorView::sectionToggled);
    }
    sectionStack->addStretch(1);
    scroll->setWidget(sectionsWidget);
    scroll->viewport()->setAutoFillBackground(false);
    sectionsWidget->setAutoFillBackground(false);
    // New values and the histogram's states change the sections' insides on every photo,
    // seldom the panel's size: their layouts stop at the scroll area.
    stack->addWidget(new LayoutBoundary(scroll), 1);

    // Every change the model signals is written into whatever section contents exist.
    connect(m_model, &InspectorPanelModel::changed, this, &InspectorView::refresh);
    // Fills any contents already built with the model's current state instead of the "-"
    // placeholders.
    refresh();
}

void InspectorView::setPhoto(const std::optional<AnalysisPhoto> &photo)
{
    m_model->setPhoto(photo);
}

void InspectorView::setExposureWarningMode(ExposureWarningMode mode)
{
    m_mode = mode;
    // The button group exists only once the histogram section has been built; until then the mode
    // is just stored, and buildHistogram checks its button.
    if (m_modes) {
        // Button ids are the enum's integer values, as assigned in buildHistogram.
        if (QAbstractButton *button = m_modes->button(int(mode)))
            button->setChecked(true);
    }
}

void InspectorView::sectionToggled()
{
    // All four states are read back from the widgets, not just the one that changed, so the stored
    // state matches what is on screen.
    m_sections =
        InspectorSectionState{m_shootingSection->isExpanded(), m_histogramSection->isExpanded(),
                              m_fileSection->isExpanded(), m_locationSection->isExpanded()};
    // Closing the histogram section stops histogram loading in the model, and opening it lets the
    // model load again.
    m_model->setHistogramExpanded(m_sections.histogram);
    if (m_actions.sectionsChanged)
        m_actions.sectionsChanged(m_sections);
    // A section just opened may have built new rows that still show "-"; refresh fills them.
    refresh();
}

QWidget *InspectorView::buildShooting()
{
    auto *content = new QWidget;
    auto *stack = sectionStack(content, 14);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(12);
    // Metrics fill a three-column grid row by row: index 4 (Exposure Bias) goes to row 4/3 = 1,
    // column 4%3 = 1.
    const auto metric = [&](QPointer<InspectorMetric> &slot, const char *label, const char *name,
                            int index) {
        slot = new InspectorMetric(QStringLiteral("-"), text(label));
        slot->setObjectName(QStringLiteral("brinvale.inspector-") + QString::fromLatin1(name));
        // Lets a metric shrink below its text's width, so a narrow panel does not widen to fit the
        // longest value.
        slot->setMinimumWidth(10);
        grid->addWidget(slot, index / 3, index % 3);
    };
    metric(m_shutter, "Shutter", "shutter", 0);
    metric(m_aperture, "Aperture", "aperture", 1);
    metric(m_iso, "ISO", "iso", 2);
    metric(m_focalLength, "Focal Length", "focal-length", 3);
    metric(m_exposureBias, "Exposure Bias", "exposure-bias", 4);
    // Equal stretch gives the three columns equal shares of any extra width.
    for (int column = 0; column < 3; ++column)
        grid->setColumnStretch(column, 1);
    stack->addLayout(grid);
    const auto row = [&](QPointer<InspectorValueRow> &slot, const char *label, const char *name) {
        addValueRow(stack, slot, label, name);
    };
    row(m_captured, "Captured", "captured");
    row(m_camera, "Camera", "camera");
    row(m_lens, "Lens", "lens");
    return content;
}

QWidget *InspectorView::buildHistogram()
{
    auto *content = new QWidget;
    auto *stack = sectionStack(content, 10);
    m_histogramArea = new QWidget;
    m_histogramArea->setObjectName(QStringLiteral("brinvale.inspector-histogram"));
    m_histogramArea->setFixedHeight(96);
    m_histogramStack = new QStackedLayout(m_histogramArea);
    m_histogramStack->setContentsMargins(0, 0, 0, 0);
    // Drops contents kept for an earlier histogram area, so refreshHistogramArea makes new ones
    // inside this new stacked layout.
    m_histogramContents = {};
    stack->addWidget(m_histogramArea);

    auto *picker = new QWidget;
    picker->setObjectName(QStringLiteral("brinvale.inspector-exposure-check"));
    picker->setAccessibleName(text("Exposure Check"));
    auto *segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_modes = new QButtonGroup(picker);
    // Exactly one mode stays checked, because clicking a segment unchecks the others.
    m_modes->setExclusive(true);
    for (ExposureWarningMode mode : ExposureWarningModes::all) {
        auto *segment = new QPushButton(exposureWarningTitle(mode));
        segment->setObjectName(QStringLiteral("brinvale.inspector-exposure-") +
                               ExposureWarningModes::rawValue(mode));
        segment->setCheckable(true);
        segment->setChecked(mode == m_mode);
        // The mode's integer value is the button id, which idClicked and setExposureWarningMode
        // turn back into a mode.
        m_modes->addButton(segment, int(mode));
        segments->addWidget(segment, 1);
    }
    // The end segments carry a "segment" property of first or last that the style sheet can select
    // on.
    const QList<QAbstractButton *> all = m_modes->buttons();
    all.first()->setProperty("segment", QStringLiteral("first"));
    all.last()->setProperty("segment", QStringLiteral("last"));
    m_picker = picker;
    // The style sheet is built from the current palette, so changeEvent builds it again when the
    // palette changes.
    m_picker->setStyleSheet(TessaroTheme::segmentedControlStyleSheet(palette()));
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) {
        // Stored here as well, so a picker rebuilt later checks the mode picked last.
        m_mode = ExposureWarningMode(id);
        if (m_actions.setExposureWarningMode)
            m_actions.setExposureWarningMode(m_mode);
    });
    stack->addWidget(picker);
    return content;
}

void InspectorView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The picker's colours are set from the palette, so they follow a change of appearance.
    if (event->type() == QEvent::PaletteChange && m_picker)
        m_picker->setStyleSheet(TessaroTheme::segmentedControlStyleSheet(palette()));
}

QWidget *InspectorView::buildFile()
{
    auto *content = new QWidget;
    auto *stack = sectionStack(content, 10);
    const auto row = [&](QPointer<InspectorValueRow> &slot, const char *label, const char *name) {
        addValueRow(stack, slot, label, name);
    };
    row(m_filename, "Filename", "filename");
    row(m_format, "Format", "format");
    row(m_dimensions, "Dimensions", "dimensions");
    row(m_fileSize, "File Size", "file-size");
    row(m_colorProfile, "Color Profile", "color-profile");
    return content;
}

QWidget *InspectorView::buildLocation()
{
    auto *content = new QWidget;
    auto *stack = sectionStack(content, 10);
    m_path = new SelectableTextLabel;
    m_path->setObjectName(QStringLiteral("brinvale.inspector-path"));
    // Ignoring the text's width keeps a long path from widening the panel; refitPath fits the text
    // to the width the layout gives.
    m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont caption = m_path->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.88);
    m_path->setFont(caption);
    QPalette secondary = m_path->palette();
    QColor colour = secondary.color(QPalette::WindowText);
    colour.setAlphaF(0.55f);
    secondary.setColor(QPalette::WindowText, colour);
    m_path->setPalette(secondary);
    // A reopened section builds the label before the layout gives it its width:
    // the path is fitted again once it has that width, and at every later one.
    m_path->installEventFilter(this);
    // Zero makes the first resize to a real width count as a new width.
    m_pathFittedWidth = 0;
    stack->addWidget(m_path);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    // Both buttons start enabled; refresh disables them when there is no photo.
    m_reveal = symbolButton(QStringLiteral("brinvale.inspector-reveal"), QStringLiteral("folder"),
                            text("Show photo in File Manager"), QSize(24, 22), 15, palette());
    connect(m_reveal, &QToolButton::clicked, this, [this] {
        if (m_actions.revealPhoto)
            m_actions.revealPhoto();
    });
    m_copyPath =
        symbolButton(QStringLiteral("brinvale.inspector-copy-path"), QStringLiteral("doc.on.doc"),
                     text("Copy photo path"), QSize(24, 22), 15, palette());
    connect(m_copyPath, &QToolButton::clicked, this, [this] {
        if (m_actions.copyPhotoPath)
            m_actions.copyPhotoPath();
    });
    buttons->addWidget(m_reveal);
    buttons->addWidget(m_copyPath);
    stack->addLayout(buttons);
    return content;
}

// Each group is built as a whole, so checking its first member stands for the rest; groups whose
// section was never built are skipped.
void InspectorView::refresh()
{
    const InspectorPanelModel &model = *m_model;
    if (m_shutter) {
        m_shutter->setValue(model.shutterText());
        m_aperture->setValue(model.apertureText());
        m_iso->setValue(model.isoText());
        m_focalLength->setValue(model.focalLengthText());
        m_exposureBias->setValue(model.exposureBiasText());
        m_captured->setValue(model.capturedText());
        m_camera->setValue(model.cameraText());
        m_lens->setValue(model.lensText());
    }
    // Returns at once when the histogram section has not been built.
    refreshHistogramArea();
    if (m_filename) {
        m_filename->setValue(model.filenameText());
        m_format->setValue(model.formatText());
        m_dimensions->setValue(model.dimensionsText());
        m_fileSize->setValue(model.fileSizeText());
        m_colorProfile->setValue(model.colorProfileText());
    }
    if (m_path) {
        refitPath();
        // Revealing and copying need a photo, so both buttons are disabled without one.
        m_reveal->setEnabled(model.photo().has_value());
        m_copyPath->setEnabled(model.photo().has_value());
    }
}

// Until the label has been laid out wider than 20 points, the path is fitted to 230 instead; e.g.
// a new label 0 wide is fitted to 230.
void InspectorView::refitPath()
{
    const QString path = m_model->pathText();
    const int width = m_path->width() > 20 ? m_path->width() : 230;
    // The label's real width is stored, not the 230 used, so the resize that gives it its width
    // differs from it and triggers a refit.
    m_pathFittedWidth = m_path->width();
    m_path->setFittedText(InspectorValueRow::fit(path, m_path->fontMetrics(), width, 5));
    // The tooltip keeps the whole path, since the fitted text can be shortened.
    m_path->setToolTip(path);
}

bool InspectorView::eventFilter(QObject *watched, QEvent *event)
{
    // Only a new width refits: the height the fitted lines need comes back as a resize too.
    if (watched == m_path && event->type() == QEvent::Resize &&
        m_path->width() != m_pathFittedWidth)
        refitPath();
    // The event is never swallowed; the label still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// Keeps one widget for each area state in m_histogramContents, indexed by the enum's value, and
// shows the one for the model's current state.
void InspectorView::refreshHistogramArea()
{
    if (!m_histogramArea || !m_histogramStack)
        return;
    using Area = InspectorPanelModel::HistogramArea;
    const Area area = m_model->histogramArea();
    QPointer<QWidget> &content = m_histogramContents[size_t(area)];
    if (!content) {
        // A new widget is made from the model's current data, so it needs no update until the
        // state is shown again.
        content = makeHistogramContent(area);
        m_histogramStack->addWidget(content);
    } else if (area == Area::histogram) {
        // In the histogram state the load state is expected to hold a histogram; it is
        // dereferenced without a check and pushed into the existing view.
        static_cast<RGBHistogramView *>(content.data())
            ->setHistogram(*m_model->histogramLoadState().histogram);
    }
    if (m_histogramStack->currentWidget() != content)
        m_histogramStack->setCurrentWidget(content);
}

// Makes the widget for one area state; refreshHistogramArea keeps it and reuses it each time that
// state returns.
QWidget *InspectorView::makeHistogramContent(InspectorPanelModel::HistogramArea area)
{
    using Area = InspectorPanelModel::HistogramArea;
    QWidget *content = nullptr;
    switch (area) {
    case Area::noPhoto:
        content =
            new InspectorUnavailableContent(QStringLiteral("photo"), text("No Photo Selected"));
        content->setObjectName(QStringLiteral("brinvale.inspector-histogram-no-photo"));
        break;
    case Area::histogram:
        content = new RGBHistogramView(*m_model->histogramLoadState().histogram);
        content->setObjectName(QStringLiteral("brinvale.inspector-histogram-view"));
        break;
    case Area::unavailable:
        content = new InspectorUnavailableContent(QStringLiteral("waveform.path.ecg.rectangle"),
                                                  text("Histogram unavailable"));
        content->setObjectName(QStringLiteral("brinvale.inspector-histogram-unavailable"));
        break;
    case Area::loading: {
        auto *holder = new QWidget;
        auto *centre = new QVBoxLayout(holder);
        auto *spinner = new QProgressBar;
        // A range of 0 to 0 makes QProgressBar show a busy indicator instead of a percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(60, 6);
        spinner->setAccessibleName(text("Loading histogram"));
        // The bar is centred in its holder, which fills the fixed-height histogram area.
        centre->addWidget(spinner, 0, Qt::AlignCenter);
        content = holder;
        content->setObjectName(QStringLiteral("brinvale.inspector-histogram-loading"));
        break;
    }
    }
    return content;
}
