// Judging the result: the split preview and the show-original toggle, and the RGB parade
// scope in its floating panel.
#include "app/GLVideoController.h"

#include "effects/preview/RGBParade.h"
#include "controls/RGBParadeView.h"
#include "platform/foundation/SinglePrecision.h"
#include "playback/PlaybackEngine.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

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

constexpr double kLightnessMinimum = 0.25;
constexpr double kLightnessMaximum = 4.0;

} // namespace

void GLVideoController::splitPreviewFrom(QAbstractButton *button)
{
    const bool on = buttonIsOn(button);
    playback().splitPreviewAndOriginalImage = on;
    // The drawing overlay draws for the halved picture while the preview is split.
    if (videoView())
        videoView()->setProperty("viewIsSplit", on);
    for (QAbstractButton *options : {maskOptionsButton(), pathOptionsButton(), trackingOptionsButton()}) {
        if (options)
            options->setEnabled(!on);
    }
    updateStaticPixelBuffer();
}

void GLVideoController::forceOriginalImageFrom(QAbstractButton *button)
{
    playback().forceOriginalImage = buttonIsOn(button);
    updateStaticPixelBuffer();
}

bool GLVideoController::rgbParadeIsShown() const
{
    return rgbParadePanel() && rgbParadePanel()->isVisible();
}

void GLVideoController::updateRGBParadeWithPixelBuffer(const PixelBufferRef &buffer)
{
    auto *parade = dynamic_cast<RGBParade *>(playback().rgbParadeFilter.get());
    if (!parade)
        return;
    parade->setCIContext(playback()._coreImageContext);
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
    updateStaticPixelBuffer();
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
    auto *parade = dynamic_cast<RGBParade *>(playback().rgbParadeFilter.get());
    if (!parade)
        return;
    parade->lightness = roundedToSingle(sliderDoubleValue(slider));
    if (!isPlaying())
        refreshParadeView(parade, rgbParadeView());
}

void GLVideoController::resetRGBParadeLightnessFrom(QObject *)
{
    auto *parade = dynamic_cast<RGBParade *>(playback().rgbParadeFilter.get());
    if (!parade)
        return;
    parade->lightness = RGBParade::kNeutralLightness;
    setSliderDoubleValue(rgbParadeLightnessSlider(), RGBParade::kNeutralLightness);
    if (!isPlaying())
        refreshParadeView(parade, rgbParadeView());
}

void GLVideoController::setupPreviewComparisonControls()
{
    QWidget *controls = videoControlsView();
    if (controls && !originalPreviewButton()) {
        auto *button = new QPushButton(tr("Original"), controls);
        button->setObjectName(QStringLiteral("originalPreviewButton"));
        button->setCheckable(true);
        button->setGeometry(712, 8, 62, 28);
        setOriginalPreviewButton(button);
    }
    if (controls && !splitPreviewCheck()) {
        auto *box = new QCheckBox(tr("Split"), controls);
        box->setObjectName(QStringLiteral("splitPreviewCheck"));
        box->setGeometry(776, 8, 56, 28);
        setSplitPreviewCheck(box);
    }
    if (controls && !rgbParadeButton()) {
        auto *button = new QPushButton(tr("Parade"), controls);
        button->setObjectName(QStringLiteral("rgbParadeButton"));
        button->setGeometry(834, 8, 62, 28);
        setRGBParadeButton(button);
    }
    if (!rgbParadePanel()) {
        // A floating panel of the document window.
        QWidget *owner = videoView() ? videoView()->window() : nullptr;
        auto *panel = new QWidget(owner, Qt::Tool);
        panel->setObjectName(QStringLiteral("rgbParadePanel"));
        panel->setWindowTitle(tr("RGB Parade"));
        panel->resize(640, 220);
        auto *layout = new QVBoxLayout(panel);
        auto *view = new RGBParadeView(panel);
        view->setObjectName(QStringLiteral("rgbParadeView"));
        view->setMinimumSize(320, 120);
        view->setAutoFillBackground(true);
        QPalette palette = view->palette();
        palette.setColor(QPalette::Window, Qt::black);
        view->setPalette(palette);
        layout->addWidget(view, 1);
        auto *row = new QHBoxLayout;
        auto *slider = new QSlider(Qt::Horizontal, panel);
        slider->setObjectName(QStringLiteral("rgbParadeLightnessSlider"));
        setSliderDoubleRange(slider, kLightnessMinimum, kLightnessMaximum);
        setSliderDoubleValue(slider, RGBParade::kNeutralLightness);
        row->addWidget(slider, 1);
        auto *reset = new QPushButton(tr("Reset"), panel);
        reset->setObjectName(QStringLiteral("rgbParadeResetButton"));
        row->addWidget(reset);
        layout->addLayout(row);
        setRGBParadePanel(panel);
        if (!rgbParadeView())
            setRGBParadeView(view);
        if (!rgbParadeLightnessSlider())
            setRGBParadeLightnessSlider(slider);
        connect(reset, &QAbstractButton::clicked, this, [this, reset] { resetRGBParadeLightnessFrom(reset); });
    }

    if (QAbstractButton *button = originalPreviewButton())
        connect(button, &QAbstractButton::toggled, this, [this, button] { forceOriginalImageFrom(button); });
    if (QAbstractButton *box = splitPreviewCheck())
        connect(box, &QAbstractButton::toggled, this, [this, box] { splitPreviewFrom(box); });
    if (QAbstractButton *button = rgbParadeButton())
        connect(button, &QAbstractButton::clicked, this, [this, button] { showRGBParadePanelFrom(button); });
    if (QSlider *slider = rgbParadeLightnessSlider()) {
        connect(slider, &QSlider::valueChanged, this, [this, slider](int value) {
            // The user moved it: the exact value follows the slider's thousandths.
            slider->setProperty("doubleValue", value / 1000.0);
            updateRGBParadeLightnessFrom(slider);
        });
    }
}
