#include "panels/EffectPlayerWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QWindow>

#include <cmath>

#include "model/capabilities/PlayerPanelEffect.h"
#include "panels/FilterLayerView.h"

namespace effectplayerwindow {
namespace {

// The slider counts milliseconds.
constexpr double kUnitsPerSecond = 1000;

} // namespace
} // namespace effectplayerwindow

using effectplayerwindow::kUnitsPerSecond;

// A tool window over the document window it is shown for (MediaViews makes that window its
// transient parent), not above every window.
EffectPlayerWindow::EffectPlayerWindow(const Setup &setup) : QWidget(nullptr, Qt::Tool)
{
    setObjectName(QStringLiteral("effectPlayerPanel"));
    setWindowTitle(setup.title);
    setMinimumSize(250, 250);
    resize(480, 270);
    setStyleSheet(QStringLiteral("EffectPlayerWindow { background-color: #1e1d1e; }"));
    setAttribute(Qt::WA_StyledBackground);

    m_layerView = new FilterLayerView(this);
    m_layerView->setCurrentFilter(dynamic_cast<QObject *>(setup.effect));

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("playerSlider"));
    m_slider->setRange(0, int(std::lround(std::max(setup.duration, 0.0) * kUnitsPerSecond)));
    m_slider->setValue(0);
    m_slider->setTracking(true);
    // Amber, as the button.
    m_slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 4px; background: #6b5a2c; border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: #ffc530; border-radius: 2px; }"
        "QSlider::handle:horizontal { width: 12px; margin: -5px 0; border-radius: 6px; background: #ffc530; }"));
    const auto moved = setup.sliderMoved;
    connect(m_slider, &QSlider::valueChanged, this, [moved](int value) {
        if (moved)
            moved(value / kUnitsPerSecond);
    });
    m_slider->raise();
}

EffectPlayerWindow::~EffectPlayerWindow() = default;

void EffectPlayerWindow::installFactory()
{
    EffectPlayerPanel::setFactory(
        [](const Setup &setup) -> std::unique_ptr<EffectPlayerPanel> { return std::make_unique<EffectPlayerWindow>(setup); });
}

QRect EffectPlayerWindow::sliderFrame(const QSize &size)
{
    return QRect((size.width() - 200) / 2, size.height() - 5 - 21, 200, 21);
}

double EffectPlayerWindow::sliderValue() const
{
    return m_slider->value() / kUnitsPerSecond;
}

void EffectPlayerWindow::setSliderValue(double seconds)
{
    // Following the player is no move of the user's.
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(int(std::lround(seconds * kUnitsPerSecond)));
}

void EffectPlayerWindow::showPlaying(bool playing)
{
    if (PlayPauseShape *shape = m_layerView->triangleLayer())
        shape->setShowsPause(playing);
}

void EffectPlayerWindow::orderOut()
{
    if (isVisible())
        hide();
}

void EffectPlayerWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_layerView->setGeometry(rect());
    m_slider->setGeometry(sliderFrame(size()));
}

void EffectPlayerWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown without being given its document window (the cut editor shows it too): it floats
    // over the window the user is working in, before it is mapped.
    QWindow *window = windowHandle();
    QWidget *active = QApplication::activeWindow();
    if (window && !window->transientParent() && active && active != this)
        window->setTransientParent(active->windowHandle());
    if (m_centred)
        return;
    m_centred = true;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
