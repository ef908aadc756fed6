// The preview's comparison controls: the window's show-original, split and parade buttons
// and the parade's floating panel, made where the window lacks them and connected, and the
// split preview, show-original and parade they run.
#include "panels/PreviewComparisonControls.h"

#include "controls/RGBParadeView.h"
#include "controls/SliderDoubleValue.h"
#include "effects/preview/RGBParade.h"
#include "platform/foundation/SinglePrecision.h"
#include "playback/PlaybackEngine.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPalette>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Applied to the slider made here; one the window supplies keeps its own range.
constexpr double kLightnessMinimum = 0.25;
constexpr double kLightnessMaximum = 4.0;

} // namespace

namespace previewcomparisoncontrols {

// A check box's mixed state counts as on, as any state but off does.
bool buttonIsOn(const QAbstractButton *button)
{
    // A missing button reads as off, so an action called with null switches its mode off.
    if (!button)
        return false;
    if (const auto *box = qobject_cast<const QCheckBox *>(button))
        return box->checkState() != Qt::Unchecked;
    return button->isChecked();
}

// The parade view shows the last analysed picture at the current lightness (while paused).
void refreshParadeView(RGBParade *parade, QWidget *view)
{
    auto *paradeView = qobject_cast<RGBParadeView *>(view);
    // Does nothing without a parade or when the widget is of another class, so callers needn't
    // check the view.
    if (!parade || !paradeView)
        return;
    paradeView->setLumaImage(parade->applyLightnessToRGBParadeImage());
    paradeView->update();
}

} // namespace previewcomparisoncontrols

// The engine is held by reference and has to outlive this object.
PreviewComparisonControls::PreviewComparisonControls(PlaybackEngine &playback) : m_playback(playback)
{
}

PreviewComparisonControls::~PreviewComparisonControls() = default;

// Fills the gaps in the views first and connects afterwards, so controls from the window and those
// made here get the same connections. A second call would connect them again, and one click would
// then run its action twice.
const PreviewComparisonViews &PreviewComparisonControls::setupPreviewComparisonControls()
{
    QWidget *controls = m_views.videoControlsView;
    // Without a controls bar no button is made, though the parade panel below still is. The fixed
    // frames run from 712 to 896 with 2-point gaps, so the bar must be at least 896 wide to show
    // the three.
    if (controls && !m_views.originalPreviewButton) {
        auto *button = new QPushButton(tr("Original"), controls);
        button->setObjectName(QStringLiteral("originalPreviewButton"));
        button->setCheckable(true);
        button->setGeometry(712, 8, 62, 28);
        m_views.originalPreviewButton = button;
    }
    if (controls && !m_views.splitPreviewCheck) {
        auto *box = new QCheckBox(tr("Split"), controls);
        box->setObjectName(QStringLiteral("splitPreviewCheck"));
        box->setGeometry(776, 8, 56, 28);
        m_views.splitPreviewCheck = box;
    }
    if (controls && !m_views.rgbParadeButton) {
        auto *button = new QPushButton(tr("Parade"), controls);
        button->setObjectName(QStringLiteral("rgbParadeButton"));
        button->setGeometry(834, 8, 62, 28);
        m_views.rgbParadeButton = button;
    }
    if (!m_views.rgbParadePanel) {
        // A floating panel of the document window.
        QWidget *owner = m_views.videoView ? m_views.videoView->window() : nullptr;
        // Qt::Tool makes it a window of its own although it has a parent; the parent still deletes
        // it when the document window goes.
        auto *panel = new QWidget(owner, Qt::Tool);
        panel->setObjectName(QStringLiteral("rgbParadePanel"));
        panel->setWindowTitle(tr("RGB Parade"));
        panel->resize(640, 220);
        auto *layout = new QVBoxLayout(panel);
        auto *view = new RGBParadeView(panel);
        view->setObjectName(QStringLiteral("rgbParadeView"));
        view->setMinimumSize(320, 120);
        // A plain widget doesn't paint its palette's Window colour unless this is on, and the
        // black set below would not show.
        view->setAutoFillBackground(true);
        QPalette palette = view->palette();
        palette.setColor(QPalette::Window, Qt::black);
        view->setPalette(palette);
        layout->addWidget(view, 1);
        auto *row = new QHBoxLayout;
        auto *slider = new QSlider(Qt::Horizontal, panel);
        slider->setObjectName(QStringLiteral("rgbParadeLightnessSlider"));
        // The range goes before the value, because a QSlider clamps to the range it has and starts
        // with 0 to 99. Both precede the valueChanged connection, so this setup doesn't run the
        // lightness action.
        setSliderDoubleRange(slider, kLightnessMinimum, kLightnessMaximum);
        setSliderDoubleValue(slider, RGBParade::kNeutralLightness);
        row->addWidget(slider, 1);
        auto *reset = new QPushButton(tr("Reset"), panel);
        reset->setObjectName(QStringLiteral("rgbParadeResetButton"));
        row->addWidget(reset);
        layout->addLayout(row);
        m_views.rgbParadePanel = panel;
        if (!m_views.rgbParadeView)
            m_views.rgbParadeView = view;
        if (!m_views.rgbParadeLightnessSlider)
            m_views.rgbParadeLightnessSlider = slider;
        // Connected here and not with the others below, as PreviewComparisonViews has no field for
        // the reset button.
        connect(reset, &QAbstractButton::clicked, this, [this, reset] { resetRGBParadeLightnessFrom(reset); });
    }

    // toggled also reports a state set from code, which keeps the engine in step with the button;
    // the parade button is a plain push button and uses clicked. With this object as context, the
    // connections end with it.
    if (QAbstractButton *button = m_views.originalPreviewButton)
        connect(button, &QAbstractButton::toggled, this, [this, button] { forceOriginalImageFrom(button); });
    if (QAbstractButton *box = m_views.splitPreviewCheck)
        connect(box, &QAbstractButton::toggled, this, [this, box] { splitPreviewFrom(box); });
    if (QAbstractButton *button = m_views.rgbParadeButton)
        connect(button, &QAbstractButton::clicked, this, [this, button] { showRGBParadePanelFrom(button); });
    if (QSlider *slider = m_views.rgbParadeLightnessSlider) {
        // A slider value of 1250 becomes 1.25. The property is written before the action runs,
        // since the action reads the slider's double value.
        connect(slider, &QSlider::valueChanged, this, [this, slider](int value) {
            // The user moved it: the exact value follows the slider's thousandths.
            slider->setProperty("doubleValue", value / 1000.0);
            updateRGBParadeLightnessFrom(slider);
        });
    }
    return m_views;
}

// ---- The actions ----------------------------------------------------------------------------

void PreviewComparisonControls::splitPreviewFrom(QAbstractButton *button)
{
    // The flag, the overlay's property and the option buttons are set before the frame is rendered
    // again, so the new picture is made in the new state. Show-original is left as it was; the two
    // modes are switched independently.
    const bool on = previewcomparisoncontrols::buttonIsOn(button);
    const PreviewComparisonViews &o = m_views;
    m_playback.previewPipeline().splitPreviewAndOriginalImage = on;
    // The drawing overlay draws for the halved picture while the preview is split.
    if (o.videoView)
        o.videoView->setProperty("viewIsSplit", on);
    for (QAbstractButton *options : {o.maskOptionsButton, o.pathOptionsButton, o.trackingOptionsButton}) {
        if (options)
            options->setEnabled(!on);
    }
    m_playback.updateStaticPixelBuffer();
}

void PreviewComparisonControls::forceOriginalImageFrom(QAbstractButton *button)
{
    // The choice must reach the engine before the held frame is rendered again, or the picture
    // would still follow the old one.
    m_playback.setForceOriginalImage(previewcomparisoncontrols::buttonIsOn(button));
    m_playback.updateStaticPixelBuffer();
}

void PreviewComparisonControls::showRGBParadePanelFrom(QObject *)
{
    const PreviewComparisonViews &o = m_views;
    if (!o.rgbParadePanel)
        return;
    // Shown first: a window's frame (its decoration) is only known once it is on screen.
    o.rgbParadePanel->show();
    if (QWidget *window = o.videoView ? o.videoView->window() : nullptr) {
        // Right edges together unless the panel is wider than the window; bottoms together.
        const QRect frame = window->frameGeometry();
        const QRect panel = o.rgbParadePanel->frameGeometry();
        // For a window at x 100 and a panel 640 wide, a width of 1400 gives 860, while a width of
        // 500 gives -40, which is raised to 100 so that the left edges meet.
        const int x = std::max(frame.x(), frame.x() + frame.width() - panel.width());
        const int y = frame.y() + frame.height() - panel.height();
        o.rgbParadePanel->move(x, y);
    }
    o.rgbParadePanel->raise();
    o.rgbParadePanel->activateWindow();
    // Comes last, so the held frame is rendered with the panel already on screen.
    m_playback.updateStaticPixelBuffer();
}

void PreviewComparisonControls::updateRGBParadeLightnessFrom(QSlider *slider)
{
    // The filter pointer may be empty or of another class; the slider then keeps its position and
    // no lightness is stored.
    auto *parade = dynamic_cast<RGBParade *>(m_playback.previewPipeline().rgbParadeFilter.get());
    if (!parade)
        return;
    parade->lightness = roundedToSingle(sliderDoubleValue(slider));
    // While playing, the new value is just stored. When paused no new frame arrives to show it, so
    // the last analysed picture is redrawn.
    if (!m_playback.isPlaying())
        previewcomparisoncontrols::refreshParadeView(parade, m_views.rgbParadeView);
}

void PreviewComparisonControls::resetRGBParadeLightnessFrom(QObject *)
{
    auto *parade = dynamic_cast<RGBParade *>(m_playback.previewPipeline().rgbParadeFilter.get());
    if (!parade)
        return;
    // Written directly and not left to the slider, because valueChanged isn't emitted when the
    // slider's value stays the same.
    parade->lightness = RGBParade::kNeutralLightness;
    setSliderDoubleValue(m_views.rgbParadeLightnessSlider, RGBParade::kNeutralLightness);
    if (!m_playback.isPlaying())
        previewcomparisoncontrols::refreshParadeView(parade, m_views.rgbParadeView);
}
