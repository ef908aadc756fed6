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
    if (videoView())
        videoView()->setProperty("viewIsSplit", on);
    for (QAbstractButton *options : {maskOptionsButton(), pathOptionsButton(), trackingOptionsButton()}) {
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

bool GLVideoController::rgbParadeIsShown() const
{
    return rgbParadePanel() && rgbParadePanel()->isVisible();
}

void GLVideoController::updateRGBParadeWithPixelBuffer(const PixelBufferRef &buffer)
{
    auto *parade = dynamic_cast<RGBParade *>(playback().rgbParadeFilter().get());
    if (!parade)
        return;
    parade->setCIContext(playback().coreImageContext());
    parade->setCVPixelBuffer(buffer);
    const Image scope = parade->outputImage();
    parade->setCVPixelBuffer(nullptr);
    if (auto *view = qobject_cast<RGBParadeView *>(rgbParadeView())) {
        view->setLumaImage(scope);
        view->update();
    }
}

void GLVideoController::showRGBParadePanelFrom(QObject *)
{
    if (!rgbParadePanel())
        return;
    // Shown first: a window's frame (its decoration) is only known once it is on screen.
    rgbParadePanel()->show();
    if (QWidget *window = videoView() ? videoView()->window() : nullptr) {
        // Right edges together unless the panel is wider than the window; bottoms together.
        const QRect frame = window->frameGeometry();
        const QRect panel = rgbParadePanel()->frameGeometry();
        const int x = std::max(frame.x(), frame.x() + frame.width() - panel.width());
        const int y = frame.y() + frame.height() - panel.height();
        rgbParadePanel()->move(x, y);
    }
    rgbParadePanel()->raise();
    rgbParadePanel()->activateWindow();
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
        refreshParadeView(parade, rgbParadeView());
}

void GLVideoController::resetRGBParadeLightnessFrom(QObject *)
{
    auto *parade = dynamic_cast<RGBParade *>(playback().rgbParadeFilter().get());
    if (!parade)
        return;
    parade->lightness = RGBParade::kNeutralLightness;
    setSliderDoubleValue(rgbParadeLightnessSlider(), RGBParade::kNeutralLightness);
    if (!isPlaying())
        refreshParadeView(parade, rgbParadeView());
}

// ---- The comparison controls (panels/PreviewComparisonControls) ---------------------------

struct GLVideoController::ComparisonControls
{
    // What the controls ask of the window, answered by the window's controller.
    class Host final : public PreviewComparisonHost
    {
    public:
        explicit Host(GLVideoController &controller) : m_controller(controller) {}
        QWidget *videoControlsView() const override { return m_controller.videoControlsView(); }
        QWidget *videoView() const override { return m_controller.videoView(); }
        QAbstractButton *originalPreviewButton() const override { return m_controller.originalPreviewButton(); }
        void setOriginalPreviewButton(QAbstractButton *button) override { m_controller.setOriginalPreviewButton(button); }
        QAbstractButton *splitPreviewCheck() const override { return m_controller.splitPreviewCheck(); }
        void setSplitPreviewCheck(QAbstractButton *button) override { m_controller.setSplitPreviewCheck(button); }
        QAbstractButton *rgbParadeButton() const override { return m_controller.rgbParadeButton(); }
        void setRGBParadeButton(QAbstractButton *button) override { m_controller.setRGBParadeButton(button); }
        QWidget *rgbParadePanel() const override { return m_controller.rgbParadePanel(); }
        void setRGBParadePanel(QWidget *view) override { m_controller.setRGBParadePanel(view); }
        QWidget *rgbParadeView() const override { return m_controller.rgbParadeView(); }
        void setRGBParadeView(QWidget *view) override { m_controller.setRGBParadeView(view); }
        QSlider *rgbParadeLightnessSlider() const override { return m_controller.rgbParadeLightnessSlider(); }
        void setRGBParadeLightnessSlider(QSlider *slider) override { m_controller.setRGBParadeLightnessSlider(slider); }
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
