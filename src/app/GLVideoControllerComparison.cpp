// Judging the result: the split preview and the show-original toggle, and the RGB parade
// scope in its floating panel.
#include "app/GLVideoController.h"

#include "effects/preview/RGBParade.h"
#include "controls/RGBParadeView.h"
#include "panels/PreviewComparisonControls.h"
#include "panels/PreviewComparisonHost.h"
#include "platform/foundation/SinglePrecision.h"
#include "playback/PlaybackEngine.h"

#include <QCheckBox>
#include <QSlider>

#include <algorithm>

namespace {

// A check box's mixed state counts as on, as any state but off does.
bool buttonIsOn(const QAbstractButton *button)
{
    if (!button)
        return false;
    if (const auto *box = qobject_cast<const QCheckBox *>(button))
        return box->checkState() != Qt::Unchecked;
    return button->isChecked();
}

} // namespace

void GLVideoController::splitPreviewFrom(QAbstractButton *button)
{
    const bool on = buttonIsOn(button);
    playback().setSplitPreviewAndOriginalImage(on);
    // The drawing overlay draws for the halved picture while the preview is split.
    if (outlets().videoView)
        outlets().videoView->setProperty("viewIsSplit", on);
    for (QAbstractButton *options : {outlets().maskOptionsButton, outlets().pathOptionsButton, outlets().trackingOptionsButton}) {
        if (options)
            options->setEnabled(!on);
    }
    playback().updateStaticPixelBuffer();
}

void GLVideoController::forceOriginalImageFrom(QAbstractButton *button)
{
    playback().setForceOriginalImage(buttonIsOn(button));
    playback().updateStaticPixelBuffer();
}

void GLVideoController::showRGBParadePanelFrom(QObject *)
{
    if (!outlets().rgbParadePanel)
        return;
    // Shown first: a window's frame (its decoration) is only known once it is on screen.
    outlets().rgbParadePanel->show();
    if (QWidget *window = outlets().videoView ? outlets().videoView->window() : nullptr) {
        // Right edges together unless the panel is wider than the window; bottoms together.
        const QRect frame = window->frameGeometry();
        const QRect panel = outlets().rgbParadePanel->frameGeometry();
        const int x = std::max(frame.x(), frame.x() + frame.width() - panel.width());
        const int y = frame.y() + frame.height() - panel.height();
        outlets().rgbParadePanel->move(x, y);
    }
    outlets().rgbParadePanel->raise();
    outlets().rgbParadePanel->activateWindow();
    playback().updateStaticPixelBuffer();
}

namespace {

// The parade view shows the last analysed picture at the current lightness (while paused).
void refreshParadeView(RGBParade *parade, QWidget *view)
{
    auto *paradeView = qobject_cast<RGBParadeView *>(view);
    if (!parade || !paradeView)
        return;
    paradeView->setLumaImage(parade->applyLightnessToRGBParadeImage());
    paradeView->update();
}

} // namespace

void GLVideoController::updateRGBParadeLightnessFrom(QSlider *slider)
{
    auto *parade = dynamic_cast<RGBParade *>(playback().rgbParadeFilter().get());
    if (!parade)
        return;
    parade->lightness = roundedToSingle(sliderDoubleValue(slider));
    if (!isPlaying())
        refreshParadeView(parade, outlets().rgbParadeView);
}

void GLVideoController::resetRGBParadeLightnessFrom(QObject *)
{
    auto *parade = dynamic_cast<RGBParade *>(playback().rgbParadeFilter().get());
    if (!parade)
        return;
    parade->lightness = RGBParade::kNeutralLightness;
    setSliderDoubleValue(outlets().rgbParadeLightnessSlider, RGBParade::kNeutralLightness);
    if (!isPlaying())
        refreshParadeView(parade, outlets().rgbParadeView);
}

// ---- The comparison controls (panels/PreviewComparisonControls) ---------------------------

struct GLVideoController::ComparisonControls
{
    // What the controls ask of the window, answered by the window's controller.
    class Host final : public PreviewComparisonHost
    {
    public:
        explicit Host(GLVideoController &controller) : m_controller(controller) {}
        QWidget *videoControlsView() const override { return m_controller.outlets().videoControlsView; }
        QWidget *videoView() const override { return m_controller.outlets().videoView; }
        QAbstractButton *originalPreviewButton() const override { return m_controller.outlets().originalPreviewButton; }
        void setOriginalPreviewButton(QAbstractButton *button) override { m_controller.outlets().originalPreviewButton = button; }
        QAbstractButton *splitPreviewCheck() const override { return m_controller.outlets().splitPreviewCheck; }
        void setSplitPreviewCheck(QAbstractButton *button) override { m_controller.outlets().splitPreviewCheck = button; }
        QAbstractButton *rgbParadeButton() const override { return m_controller.outlets().rgbParadeButton; }
        void setRGBParadeButton(QAbstractButton *button) override { m_controller.outlets().rgbParadeButton = button; }
        QWidget *rgbParadePanel() const override { return m_controller.outlets().rgbParadePanel; }
        void setRGBParadePanel(QWidget *view) override { m_controller.outlets().rgbParadePanel = view; }
        QWidget *rgbParadeView() const override { return m_controller.outlets().rgbParadeView; }
        void setRGBParadeView(QWidget *view) override { m_controller.outlets().rgbParadeView = view; }
        QSlider *rgbParadeLightnessSlider() const override { return m_controller.outlets().rgbParadeLightnessSlider; }
        void setRGBParadeLightnessSlider(QSlider *slider) override { m_controller.outlets().rgbParadeLightnessSlider = slider; }
        void forceOriginalImageFrom(QAbstractButton *button) override { m_controller.forceOriginalImageFrom(button); }
        void splitPreviewFrom(QAbstractButton *button) override { m_controller.splitPreviewFrom(button); }
        void showRGBParadePanelFrom(QObject *sender) override { m_controller.showRGBParadePanelFrom(sender); }
        void updateRGBParadeLightnessFrom(QSlider *slider) override { m_controller.updateRGBParadeLightnessFrom(slider); }
        void resetRGBParadeLightnessFrom(QObject *sender) override { m_controller.resetRGBParadeLightnessFrom(sender); }

    private:
        GLVideoController &m_controller;
    };

    explicit ComparisonControls(GLVideoController &controller) : host(controller), controls(host) {}
    Host host;
    PreviewComparisonControls controls;
};

void GLVideoController::ComparisonControlsDeleter::operator()(ComparisonControls *controls) const
{
    delete controls;
}

void GLVideoController::setupPreviewComparisonControls()
{
    if (!m_comparisonControls)
        m_comparisonControls.reset(new ComparisonControls(*this));
    m_comparisonControls->controls.setupPreviewComparisonControls();
}
