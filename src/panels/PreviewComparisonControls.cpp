// The preview's comparison controls: the window's show-original, split and parade buttons
// and the parade's floating panel, made where the window lacks them and connected.
#include "panels/PreviewComparisonControls.h"

#include "controls/RGBParadeView.h"
#include "controls/SliderDoubleValue.h"
#include "effects/preview/RGBParade.h"
#include "panels/PreviewComparisonHost.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPalette>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

constexpr double kLightnessMinimum = 0.25;
constexpr double kLightnessMaximum = 4.0;

} // namespace

PreviewComparisonControls::PreviewComparisonControls(PreviewComparisonHost &host) : m_host(host) {}

PreviewComparisonControls::~PreviewComparisonControls() = default;

void PreviewComparisonControls::setupPreviewComparisonControls()
{
    QWidget *controls = m_host.videoControlsView();
    if (controls && !m_host.originalPreviewButton()) {
        auto *button = new QPushButton(tr("Original"), controls);
        button->setObjectName(QStringLiteral("originalPreviewButton"));
        button->setCheckable(true);
        button->setGeometry(712, 8, 62, 28);
        m_host.setOriginalPreviewButton(button);
    }
    if (controls && !m_host.splitPreviewCheck()) {
        auto *box = new QCheckBox(tr("Split"), controls);
        box->setObjectName(QStringLiteral("splitPreviewCheck"));
        box->setGeometry(776, 8, 56, 28);
        m_host.setSplitPreviewCheck(box);
    }
    if (controls && !m_host.rgbParadeButton()) {
        auto *button = new QPushButton(tr("Parade"), controls);
        button->setObjectName(QStringLiteral("rgbParadeButton"));
        button->setGeometry(834, 8, 62, 28);
        m_host.setRGBParadeButton(button);
    }
    if (!m_host.rgbParadePanel()) {
        // A floating panel of the document window.
        QWidget *owner = m_host.videoView() ? m_host.videoView()->window() : nullptr;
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
        m_host.setRGBParadePanel(panel);
        if (!m_host.rgbParadeView())
            m_host.setRGBParadeView(view);
        if (!m_host.rgbParadeLightnessSlider())
            m_host.setRGBParadeLightnessSlider(slider);
        connect(reset, &QAbstractButton::clicked, this, [this, reset] { m_host.resetRGBParadeLightnessFrom(reset); });
    }

    if (QAbstractButton *button = m_host.originalPreviewButton())
        connect(button, &QAbstractButton::toggled, this, [this, button] { m_host.forceOriginalImageFrom(button); });
    if (QAbstractButton *box = m_host.splitPreviewCheck())
        connect(box, &QAbstractButton::toggled, this, [this, box] { m_host.splitPreviewFrom(box); });
    if (QAbstractButton *button = m_host.rgbParadeButton())
        connect(button, &QAbstractButton::clicked, this, [this, button] { m_host.showRGBParadePanelFrom(button); });
    if (QSlider *slider = m_host.rgbParadeLightnessSlider()) {
        connect(slider, &QSlider::valueChanged, this, [this, slider](int value) {
            // The user moved it: the exact value follows the slider's thousandths.
            slider->setProperty("doubleValue", value / 1000.0);
            m_host.updateRGBParadeLightnessFrom(slider);
        });
    }
}
