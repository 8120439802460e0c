#include "shell/SidebarAnalysisProgressView.h"

#include "common/TessaroLocalization.h"
#include "common/TessaroTheme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int barSteps = 1000;

QFont scaled(const QFont &base, qreal factor)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    return font;
}

QIcon crossIcon(const QColor &color)
{
    QPixmap pixmap(36, 36);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 3.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(11, 11), QPointF(25, 25));
    painter.drawLine(QPointF(25, 11), QPointF(11, 25));
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

} // namespace

SidebarAnalysisProgressView::SidebarAnalysisProgressView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("brinvale.analysis-progress"));
    setAutoFillBackground(true);

    // The stage name and the helper's message are shown as they are, never as markup.
    m_stage = new QLabel(this);
    m_stage->setTextFormat(Qt::PlainText);
    QFont stageFont = scaled(font(), 0.85);
    stageFont.setWeight(QFont::DemiBold);
    m_stage->setFont(stageFont);
    m_percentage = new QLabel(this);
    QFont digits = scaled(font(), 0.85);
    digits.setStyleHint(QFont::Monospace);
    m_percentage->setFont(digits);
    m_percentage->setForegroundRole(QPalette::PlaceholderText);
    m_cancel = new QToolButton(this);
    m_cancel->setAutoRaise(true);
    m_cancel->setFixedSize(18, 18);
    connect(m_cancel, &QToolButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setMaximumHeight(6);
    // The helper's message, shown as it is, on at most two lines.
    m_message = new ElidedLabel(Qt::ElideRight, 2, this);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_message->setFont(scaled(font(), 0.78));
    m_message->setForegroundRole(QPalette::PlaceholderText);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(m_stage);
    top->addSpacing(6);
    top->addStretch(1);
    top->addWidget(m_percentage);
    top->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(7);
    layout->addLayout(top);
    layout->addWidget(m_bar);
    layout->addWidget(m_message);

    applyBackground();
    refresh();
}

void SidebarAnalysisProgressView::setProgress(const AnalysisProgress &progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    refresh();
}

void SidebarAnalysisProgressView::retranslate()
{
    refresh();
}

void SidebarAnalysisProgressView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyBackground();
    QWidget::changeEvent(event);
}

void SidebarAnalysisProgressView::applyBackground()
{
    // The panel colour of the scheme the application is drawn in. Read from the
    // application's palette: this widget's own window colour is the panel colour
    // set here, which would keep the first scheme for ever.
    const ColorScheme scheme = QApplication::palette().color(QPalette::Window).lightness() < 128
                                   ? ColorScheme::dark
                                   : ColorScheme::light;
    const QColor panel = TessaroTheme::panelBackground(scheme);
    const QColor symbol = QApplication::palette().color(QPalette::PlaceholderText);
    if (m_scheme == scheme && m_cancelSymbol == symbol)
        return;
    m_scheme = scheme;
    m_cancelSymbol = symbol;
    // Only the background is set: the texts take every other colour from the
    // application's palette and so follow a new appearance (a copy of this
    // widget's palette would hold on to the old appearance's text colours).
    QPalette colours;
    colours.setColor(backgroundRole(), panel);
    setPalette(colours);
    m_cancel->setIcon(crossIcon(symbol));
}

void SidebarAnalysisProgressView::refresh()
{
    using TessaroLocalization::string;
    m_stage->setText(AnalysisStages::displayName(m_progress.stage));
    m_cancel->setToolTip(string(QStringLiteral("Cancel Analysis")));
    m_cancel->setAccessibleName(string(QStringLiteral("Cancel Analysis")));

    if (m_progress.isDeterminate) {
        const int percentage = m_progress.percentage();
        m_percentage->setText(QStringLiteral("%1%").arg(percentage));
        m_percentage->show();
        const double fraction = m_progress.total > 0
                                    ? std::clamp(m_progress.completed / m_progress.total, 0.0, 1.0)
                                    : 0.0;
        m_bar->setRange(0, barSteps);
        m_bar->setValue(int(fraction * barSteps + 0.5));
        m_bar->setAccessibleDescription(TessaroLocalization::format(
            QStringLiteral("%lld percent"), {QVariant::fromValue(qint64(percentage))}));
    } else {
        m_percentage->hide();
        m_bar->setRange(0, 0); // indeterminate
        m_bar->setAccessibleDescription(string(QStringLiteral("In progress")));
    }
    m_message->setFullText(m_progress.message);
}
