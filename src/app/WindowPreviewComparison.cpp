/*
 * Carries out the preview comparison actions of a document window. The controls object is built
 * over this host, stores the widgets it makes through the setters into the window's outlets, and
 * sends button and slider actions back to the methods ending in From. Those change the playback
 * engine or the RGB parade filter, then have the held frame rendered again or the parade view
 * repainted, so that the change also shows while paused.
 */
#include "app/WindowPreviewComparison.h"

#include "app/GLVideoController.h"
#include "controls/RGBParadeView.h"
#include "effects/preview/RGBParade.h"
#include "platform/foundation/SinglePrecision.h"
#include "playback/PlaybackEngine.h"
#include "controls/SliderDoubleValue.h"

#include <QCheckBox>
#include <QSlider>

#include <algorithm>

namespace windowpreviewcomparison {

// A check box's mixed state counts as on, as any state but off does.
bool buttonIsOn(const QAbstractButton *button)
{
    // No button reads as off, so an action sent without one turns its mode off.
    if (!button)
        return false;
    if (const auto *box = qobject_cast<const QCheckBox *>(button))
        return box->checkState() != Qt::Unchecked;
    return button->isChecked();
}

// The parade view shows the last analysed picture at the current lightness (while paused).
void refreshParadeView(RGBParade *parade, QWidget *view)
{
    // The outlet is a plain QWidget; an empty one or a view of another class gives null and
    // nothing is drawn.
    auto *paradeView = qobject_cast<RGBParadeView *>(view);
    if (!parade || !paradeView)
        return;
    paradeView->setLumaImage(parade->applyLightnessToRGBParadeImage());
    paradeView->update();
}

} // namespace windowpreviewcomparison

// m_window is declared before m_controls, so it is already bound if the controls call back into
// this host while they are being made. Keep that order.
WindowPreviewComparison::WindowPreviewComparison(GLVideoController &window) : m_window(window), m_controls(*this) {}

QWidget *WindowPreviewComparison::videoControlsView() const { return m_window.outlets().videoControlsView; }

QWidget *WindowPreviewComparison::videoView() const { return m_window.outlets().videoView; }

QAbstractButton *WindowPreviewComparison::originalPreviewButton() const { return m_window.outlets().originalPreviewButton; }

void WindowPreviewComparison::setOriginalPreviewButton(QAbstractButton *button)
{
    m_window.outlets().originalPreviewButton = button;
}

QAbstractButton *WindowPreviewComparison::splitPreviewCheck() const { return m_window.outlets().splitPreviewCheck; }

void WindowPreviewComparison::setSplitPreviewCheck(QAbstractButton *button) { m_window.outlets().splitPreviewCheck = button; }

QAbstractButton *WindowPreviewComparison::rgbParadeButton() const { return m_window.outlets().rgbParadeButton; }

void WindowPreviewComparison::setRGBParadeButton(QAbstractButton *button) { m_window.outlets().rgbParadeButton = button; }

QWidget *WindowPreviewComparison::rgbParadePanel() const { return m_window.outlets().rgbParadePanel; }

void WindowPreviewComparison::setRGBParadePanel(QWidget *view) { m_window.outlets().rgbParadePanel = view; }

QWidget *WindowPreviewComparison::rgbParadeView() const { return m_window.outlets().rgbParadeView; }

void WindowPreviewComparison::setRGBParadeView(QWidget *view) { m_window.outlets().rgbParadeView = view; }

QSlider *WindowPreviewComparison::rgbParadeLightnessSlider() const { return m_window.outlets().rgbParadeLightnessSlider; }

void WindowPreviewComparison::setRGBParadeLightnessSlider(QSlider *slider)
{
    m_window.outlets().rgbParadeLightnessSlider = slider;
}

void WindowPreviewComparison::splitPreviewFrom(QAbstractButton *button)
{
    const bool on = windowpreviewcomparison::buttonIsOn(button);
    WindowOutlets &o = m_window.outlets();
    m_window.playback().setSplitPreviewAndOriginalImage(on);
    // The drawing overlay draws for the halved picture while the preview is split.
    if (o.videoView)
        o.videoView->setProperty("viewIsSplit", on);
    // Mask, path and tracking options are unavailable while the preview is split and come back
    // when it is not.
    for (QAbstractButton *options : {o.maskOptionsButton, o.pathOptionsButton, o.trackingOptionsButton}) {
        if (options)
            options->setEnabled(!on);
    }
    // The engine's flag alone does not change a picture already rendered, so the held frame is
    // rendered again.
    m_window.playback().updateStaticPixelBuffer();
}

void WindowPreviewComparison::forceOriginalImageFrom(QAbstractButton *button)
{
    m_window.playback().setForceOriginalImage(windowpreviewcomparison::buttonIsOn(button));
    m_window.playback().updateStaticPixelBuffer();
}

void WindowPreviewComparison::showRGBParadePanelFrom(QObject *)
{
    WindowOutlets &o = m_window.outlets();
    if (!o.rgbParadePanel)
        return;
    // Shown first: a window's frame (its decoration) is only known once it is on screen.
    o.rgbParadePanel->show();
    if (QWidget *window = o.videoView ? o.videoView->window() : nullptr) {
        // Right edges together unless the panel is wider than the window; bottoms together.
        const QRect frame = window->frameGeometry();
        const QRect panel = o.rgbParadePanel->frameGeometry();
        // A window at x 100, 800 wide, with a panel 300 wide gives max(100, 600) = 600, so the
        // right edges meet. A panel 1000 wide gives max(100, -100) = 100, so it starts at the
        // window's left edge.
        const int x = std::max(frame.x(), frame.x() + frame.width() - panel.width());
        // A window at y 50, 600 high, with a panel 200 high gives 450. Both sizes include the
        // decoration, as move() places a top-level widget by its frame.
        const int y = frame.y() + frame.height() - panel.height();
        o.rgbParadePanel->move(x, y);
    }
    o.rgbParadePanel->raise();
    o.rgbParadePanel->activateWindow();
    // Rendered again once the panel is on screen, so a paused picture is processed with the panel
    // visible.
    m_window.playback().updateStaticPixelBuffer();
}

void WindowPreviewComparison::updateRGBParadeLightnessFrom(QSlider *slider)
{
    // Null both when the engine has no parade filter and when the filter is of another type; the
    // slider then has no effect.
    auto *parade = dynamic_cast<RGBParade *>(m_window.playback().rgbParadeFilter().get());
    if (!parade)
        return;
    // Kept at single precision, so the stored lightness can differ slightly from the slider's
    // double.
    parade->lightness = roundedToSingle(sliderDoubleValue(slider));
    // Only a paused window is repainted from here; during playback the new lightness is just
    // stored in the filter.
    if (!m_window.playback().isPlaying())
        windowpreviewcomparison::refreshParadeView(parade, m_window.outlets().rgbParadeView);
}

void WindowPreviewComparison::resetRGBParadeLightnessFrom(QObject *)
{
    auto *parade = dynamic_cast<RGBParade *>(m_window.playback().rgbParadeFilter().get());
    if (!parade)
        return;
    parade->lightness = RGBParade::kNeutralLightness;
    // The slider is moved as well, so that its position agrees with the filter's neutral
    // lightness.
    setSliderDoubleValue(m_window.outlets().rgbParadeLightnessSlider, RGBParade::kNeutralLightness);
    if (!m_window.playback().isPlaying())
        windowpreviewcomparison::refreshParadeView(parade, m_window.outlets().rgbParadeView);
}
