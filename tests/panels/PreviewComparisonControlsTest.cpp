// The preview's comparison controls on a window of plain views and a playback engine
// without a medium: what is made, what the window's own controls keep, and what each
// control does to the preview.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include <memory>

#include "BuilderTestSupport.h"
#include "controls/RGBParadeView.h"
#include "controls/SliderDoubleValue.h"
#include "effects/preview/RGBParade.h"
#include "model/EffectChain.h"
#include "panels/PreviewComparisonControls.h"
#include "playback/PlaybackEngine.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace previewcomparisoncontrolstest {

namespace {

// The window: a video view in a window of its own, its views, and an engine whose flags
// and parade show what the actions did.
class ViewsWindow
{
public:
    ViewsWindow()
    {
        views.videoView = new QWidget(&window);
        playback.previewPipeline().rgbParadeFilter = parade;
    }

    QWidget window;
    PreviewComparisonViews views;
    EffectChain chain;
    buildertest::IdlePreview preview;
    PlaybackEngine playback{{.source = &preview, .surface = &preview}, &chain};
    std::shared_ptr<RGBParade> parade = std::make_shared<RGBParade>();
};

TEST(PreviewComparisonControls, MakesTheMissingControlsAndEachRunsItsAction)
{
    ViewsWindow w;
    PreviewComparisonViews &o = w.views;
    o.videoControlsView = new QWidget(&w.window);
    PreviewComparisonControls controls(w.playback);
    controls.setViews(o);
    o = controls.setupPreviewComparisonControls();
    ASSERT_TRUE(o.originalPreviewButton && o.splitPreviewCheck && o.rgbParadeButton && o.rgbParadePanel
                && o.rgbParadeLightnessSlider);
    ASSERT_TRUE(qobject_cast<RGBParadeView *>(o.rgbParadeView));
    for (QWidget *button : {static_cast<QWidget *>(o.originalPreviewButton), static_cast<QWidget *>(o.splitPreviewCheck),
                            static_cast<QWidget *>(o.rgbParadeButton)})
        EXPECT_EQ(button->parentWidget(), o.videoControlsView) << button->objectName().toStdString();
    // The parade panel floats over the video view's window and holds its own controls.
    EXPECT_EQ(o.rgbParadePanel->parentWidget(), &w.window);
    EXPECT_TRUE(o.rgbParadePanel->windowFlags() & Qt::Tool);
    EXPECT_EQ(o.rgbParadeView->parentWidget(), o.rgbParadePanel);
    EXPECT_EQ(o.rgbParadeLightnessSlider->parentWidget(), o.rgbParadePanel);
    EXPECT_DOUBLE_EQ(sliderDoubleValue(o.rgbParadeLightnessSlider), 1.0);
    EXPECT_EQ(o.rgbParadeLightnessSlider->minimum(), 250);
    EXPECT_EQ(o.rgbParadeLightnessSlider->maximum(), 4000);

    o.originalPreviewButton->click();
    EXPECT_TRUE(w.playback.forceOriginalImage());
    o.splitPreviewCheck->click();
    EXPECT_TRUE(w.playback.previewPipeline().splitPreviewAndOriginalImage);
    EXPECT_TRUE(o.videoView->property("viewIsSplit").toBool());
    o.rgbParadeButton->click();
    EXPECT_TRUE(o.rgbParadePanel->isVisible());
    o.rgbParadePanel->hide();
    o.rgbParadeLightnessSlider->setValue(2500);
    EXPECT_DOUBLE_EQ(w.parade->lightness, 2.5);
    o.rgbParadePanel->findChild<QPushButton *>(QStringLiteral("rgbParadeResetButton"))->click();
    EXPECT_DOUBLE_EQ(w.parade->lightness, RGBParade::kNeutralLightness);
    EXPECT_DOUBLE_EQ(sliderDoubleValue(o.rgbParadeLightnessSlider), RGBParade::kNeutralLightness);
}

TEST(PreviewComparisonControls, TheWindowsOwnControlsAreKeptAndConnected)
{
    ViewsWindow w;
    PreviewComparisonViews &o = w.views;
    o.videoControlsView = new QWidget(&w.window);
    auto *ownSplit = new QCheckBox(&w.window);
    auto *ownView = new QWidget(&w.window);
    o.splitPreviewCheck = ownSplit;
    o.rgbParadeView = ownView;
    PreviewComparisonControls controls(w.playback);
    controls.setViews(o);
    o = controls.setupPreviewComparisonControls();
    EXPECT_EQ(o.splitPreviewCheck, ownSplit);
    EXPECT_EQ(o.rgbParadeView, ownView); // the panel is made, its view is not taken
    EXPECT_TRUE(o.originalPreviewButton && o.rgbParadeButton && o.rgbParadePanel && o.rgbParadeLightnessSlider);
    ownSplit->click();
    EXPECT_TRUE(w.playback.previewPipeline().splitPreviewAndOriginalImage);

    // Without a controls bar only the parade panel is made; the connections end with the
    // controls object.
    ViewsWindow bare;
    {
        PreviewComparisonControls barely(bare.playback);
        barely.setViews(bare.views);
        bare.views = barely.setupPreviewComparisonControls();
        EXPECT_FALSE(bare.views.originalPreviewButton || bare.views.splitPreviewCheck
                     || bare.views.rgbParadeButton);
        ASSERT_TRUE(bare.views.rgbParadePanel && bare.views.rgbParadeLightnessSlider);
    }
    bare.views.rgbParadeLightnessSlider->setValue(2000);
    EXPECT_DOUBLE_EQ(bare.parade->lightness, RGBParade::kNeutralLightness);
}

} // namespace

} // namespace previewcomparisoncontrolstest
