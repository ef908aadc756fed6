// The controller's split preview, show-original toggle and parade panel on the preview step.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include <functional>

#include "PreviewTestSupport.h"
#include "app/GLVideoController.h"
#include "app/WindowAssembly.h"
#include "playback/PreviewDisplay.h"
#include "panels/PreviewComparisonControls.h"
#include "effects/FilterClassRegistry.h"
#include "effects/preview/RGBParade.h"
#include "controls/RGBParadeView.h"
#include "support/TestEnvironment.h"

#include "platform/image/PixelBufferPool.h"
#include "platform/image/RenderContext.h"
#include "platform/media/Player.h"
#include "playback/PlaybackEngine.h"
#include "controls/SliderDoubleValue.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace splitandparadetest {

namespace {

// Counts the analyses.
class CountingParade : public RGBParade
{
public:
    // Mutable because outputImage() is const in the base class, yet has to record each call.
    mutable int analyses = 0;
    // Holds a reference to the buffer last analysed, so a test can compare it by identity with the
    // frame it fed, the drawing buffer or the split buffer.
    mutable PixelBufferRef lastFrame;
    Image outputImage() const override
    {
        ++analyses;
        lastFrame = cvPixelBuffer();
        return RGBParade::outputImage();
    }
};

// An opaque BGRA frame of one grey level.
PixelBufferRef greyFrame(int width, int height, uint8_t level)
{
    PixelBufferRef frame = PixelBuffer::create(width, height, kCVPixelFormatType_32BGRA);
    auto *base = static_cast<uint8_t *>(frame->baseAddress());
    for (int y = 0; y < height; ++y) {
        // Rows are reached through bytesPerRow(), since a buffer may pad its rows beyond 4 * width
        // bytes.
        uint8_t *row = base + size_t(y) * frame->bytesPerRow();
        for (int x = 0; x < width; ++x) {
            // Blue, green and red get the same value, so a red reading that differs from level
            // shows that the effect was applied. Byte 3 is alpha.
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = level;
            row[4 * x + 3] = 255;
        }
    }
    return frame;
}

// Records the frames it is given; the parade is the window's display's.
class ParadeSurface : public RecordingPreviewSurface
{
public:
    // Asked again at every use, so outlets a test sets after init() still count. While it is empty
    // the parade counts as hidden and its images are dropped.
    std::function<PreviewSurface *()> display;
    bool rgbParadeIsShown() const override { return display && display()->rgbParadeIsShown(); }
    void showRGBParadeImage(const Image &scope) override
    {
        if (display)
            display()->showRGBParadeImage(scope);
    }
};

// Reads one red byte of a 32-bit BGRA buffer: pixel x = 10 starts at byte 40 of its row, and red
// lies at byte 42. The position is not checked, so callers must stay inside the buffer.
int redAt(const PixelBuffer &buffer, int x, int y)
{
    return static_cast<const uint8_t *>(buffer.baseAddress())[size_t(y) * buffer.bytesPerRow() + 4 * size_t(x) + 2];
}

// Drives the controller without opening a movie: step() feeds a frame in, and shown() gives back
// the buffer that reached the surface. Each test calls init() first, because the source, surface,
// pool and parade are wired up there.
class SplitAndParadeTest : public ::testing::Test
{
protected:
    void init(int width, int height)
    {
        FilterClassRegistry::registerFilterClasses();
        // The window's playback pulls from the test's source and shows on its surface.
        c.playback().collaborators().source = &source;
        // The window's display, on the views the outlets hold when it is asked.
        surface.display = [this]() -> PreviewSurface * {
            c.assembly().handOutViews();
            return &c.assembly().display();
        };
        c.playback().collaborators().surface = &surface;
        {
            // The medium is copied, changed and adopted as a whole, so its other values stay as
            // they were. The scale of 600 matches the times step() makes.
            PlayedMedium medium = c.playback().medium();
            medium.videoTimeScale = 600;
            c.playback().adoptMedium(std::move(medium));
        }
        c.playback().previewPipeline().coreImageContext =
            std::make_shared<RenderContext>(QVariantMap{{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}});
        // The pool hands out buffers of the size given to init(), so a test feeds frames of that
        // same size.
        c.playback().previewPipeline().pixelBufferPool = PixelBufferPool::create(kCVPixelFormatType_32BGRA, width, height);
        c.playback().previewPipeline().drawingPixelBuffer = c.playback().previewPipeline().pixelBufferPool->createPixelBuffer();
        c.chain().setEntries({}, ChainChange::EntriesChange::Added);
        // The pipeline shares this object with the fixture, which is how the tests can read the
        // number of analyses.
        c.playback().previewPipeline().rgbParadeFilter = parade;
        c.outlets().videoView = &videoView;
        c.outlets().maskOptionsButton = &mask;
        c.outlets().pathOptionsButton = &path;
        c.outlets().trackingOptionsButton = &tracking;
    }

    // A red effect active over the first ten seconds.
    std::shared_ptr<RecordingEffect> addRedEffect()
    {
        auto effect = std::make_shared<RecordingEffect>(QStringLiteral("HSVFilter"), Color(1, 0, 0, 1), true);
        c.chain().appendEntry(makeEntry(effect, 0, 10));
        return effect;
    }

    // Sends one frame through the preview at t seconds; t = 1.0 becomes 600/600. The times used in
    // the tests stay below ten seconds, so the red effect is active wherever it has been added.
    void step(const PixelBufferRef &frame, double t = 1.0)
    {
        c.playback().copyAndDisplayPixelBuffer(frame, MediaTime::makeWithSeconds(t, 600), true, false);
    }

    // Null until something has been enqueued. The buffer itself is returned, not a copy, so
    // comparing pointers tells whether the original, the drawing buffer or the split buffer was
    // shown.
    PixelBufferRef shown() const
    {
        return surface.enqueued.isEmpty() ? nullptr : surface.enqueued.last()->imageBuffer();
    }

    // The parade panel with its view, shown.
    void showParade()
    {
        // Needs init() before it but no frame yet. The panel has to be visible as well as set,
        // since a hidden one gets no analysis.
        c.outlets().rgbParadePanel = &paradePanel;
        c.outlets().rgbParadeView = &paradeView;
        paradePanel.show();
    }

    // Plays or is paused as the test says: the preview's source and the window's player agree.
    void setPlaying(bool playing)
    {
        source.playing = playing;
        // The player is made on the first call and kept, so later calls change only its rate.
        if (!c.playback().playerState().player)
            c.playback().playerState().player = std::make_shared<Player>();
        c.playback().playerState().player->setRate(playing ? 1.0 : 0.0);
    }

    // The source and surface are declared before the controller, so they are destroyed after it:
    // its playback holds plain pointers to both.
    ScriptedPreviewSource source;
    ParadeSurface surface;
    GLVideoController c;
    // The window's split preview, show-original and parade, on the window's views as they
    // stand when it acts.
    PreviewComparisonControls m_comparison{c.playback()};
    PreviewComparisonControls &comparison()
    {
        // The views are read from the outlets at every call, which lets a test swap the panel,
        // slider or video view after init().
        m_comparison.setViews(WindowAssembly::previewComparisonViews(c.outlets()));
        return m_comparison;
    }
    std::shared_ptr<CountingParade> parade = std::make_shared<CountingParade>();
    QWidget videoView;
    QWidget paradePanel;
    RGBParadeView paradeView;
    QPushButton mask, path, tracking;
};

TEST_F(SplitAndParadeTest, SplitPreviewShowsOriginalLeftAndFilteredRightInADoubleWidthBuffer)
{
    init(1920, 1080);
    addRedEffect();
    QCheckBox split;
    split.setChecked(true);
    // The control is passed in as the sender and its checked state picks the mode, so it must be
    // set before this call.
    comparison().splitPreviewFrom(&split);
    EXPECT_TRUE(c.playback().previewPipeline().splitPreviewAndOriginalImage);
    EXPECT_TRUE(videoView.property("viewIsSplit").toBool());
    EXPECT_FALSE(mask.isEnabled() || path.isEnabled() || tracking.isEnabled());

    step(greyFrame(1920, 1080, 64));
    const PixelBufferRef picture = shown();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture, c.playback().previewPipeline().splitPixelBuffer);
    EXPECT_EQ(picture->width(), 3840);
    EXPECT_EQ(picture->height(), 1080);
    // The samples sit on both sides of the seam: columns 0 to 1919 hold the original at 64, and
    // columns 1920 to 3839 the filtered picture at 255.
    EXPECT_EQ(redAt(*picture, 0, 540), 64);
    EXPECT_EQ(redAt(*picture, 1919, 540), 64);
    EXPECT_EQ(redAt(*picture, 1920, 540), 255);
    EXPECT_EQ(redAt(*picture, 3839, 0), 255);

    split.setChecked(false);
    comparison().splitPreviewFrom(&split);
    EXPECT_FALSE(c.playback().previewPipeline().splitPreviewAndOriginalImage);
    EXPECT_FALSE(videoView.property("viewIsSplit").toBool());
    EXPECT_TRUE(mask.isEnabled() && path.isEnabled() && tracking.isEnabled());
    // The toggle re-rendered the held frame: the filtered picture, full width.
    EXPECT_EQ(shown(), c.playback().drawingPixelBuffer());
}

TEST_F(SplitAndParadeTest, OriginalFullWidthWithoutAnActiveEffectOrWithShowOriginal)
{
    init(64, 32);
    QCheckBox split;
    split.setChecked(true);
    comparison().splitPreviewFrom(&split);
    const PixelBufferRef frame = greyFrame(64, 32, 64);
    step(frame);
    // With no active effect the very buffer that was fed in is shown, not a copy, and the split is
    // left out although it is switched on.
    EXPECT_EQ(shown(), frame);

    // Both on: the original, full width.
    const auto effect = addRedEffect();
    // A checkable push button here and a check box in the next test: the handler takes its state
    // from either.
    QPushButton original;
    original.setCheckable(true);
    original.setChecked(true);
    comparison().forceOriginalImageFrom(&original);
    EXPECT_TRUE(c.playback().forceOriginalImage());
    step(frame, 2.0);
    EXPECT_EQ(shown(), frame);
    // The chain still ran.
    EXPECT_GE(effect->outputReads, 2);
}

TEST_F(SplitAndParadeTest, ShowOriginalKeepsTheChainRunningAndFeedsTheOriginalToTheParade)
{
    init(64, 32);
    showParade();
    QWidget &panel = paradePanel;
    RGBParadeView &view = paradeView;
    const auto effect = addRedEffect();
    const PixelBufferRef frame = greyFrame(64, 32, 64);

    // While effects run the parade reads the drawing buffer, once per frame.
    step(frame);
    EXPECT_EQ(parade->analyses, 1);
    EXPECT_EQ(parade->lastFrame, c.playback().drawingPixelBuffer());
    EXPECT_FALSE(view.lumaImage().isNull());

    QCheckBox original;
    original.setChecked(true);
    comparison().forceOriginalImageFrom(&original);
    // The toggle itself renders the held frame again, which brings the second analysis without a
    // new step.
    EXPECT_EQ(parade->analyses, 2);
    // Taken after the toggle, so that its own read of the effect is not counted against the next
    // step.
    const int reads = effect->outputReads;
    step(frame, 2.0);
    EXPECT_EQ(effect->outputReads, reads + 1);
    EXPECT_EQ(shown(), frame);
    EXPECT_EQ(parade->analyses, 3);
    // With the original forced, the parade reads the frame that was fed in, although the effect's
    // output was still read once.
    EXPECT_EQ(parade->lastFrame, frame);

    // A hidden panel: no analysis.
    panel.hide();
    step(frame, 3.0);
    EXPECT_EQ(parade->analyses, 3);
}

TEST_F(SplitAndParadeTest, InSplitPreviewTheParadeReadsTheFrameBeingShown)
{
    init(64, 32);
    showParade();
    addRedEffect();
    QCheckBox split;
    split.setChecked(true);
    comparison().splitPreviewFrom(&split);

    // Each frame's own picture, not the drawing buffer's (not drawn in split mode).
    for (uint8_t level : {64, 200}) {
        SCOPED_TRACE(int(level));
        // The time follows the level, giving 1.64 s for 64 and 3.0 s for 200, so the two frames
        // have different times within the effect's ten seconds.
        step(greyFrame(64, 32, level), 1.0 + level / 100.0);
        ASSERT_TRUE(parade->lastFrame);
        EXPECT_EQ(parade->lastFrame, shown());
        EXPECT_EQ(parade->lastFrame, c.playback().previewPipeline().splitPixelBuffer);
        EXPECT_EQ(redAt(*parade->lastFrame, 10, 10), level); // the unfiltered half
        // The filtered half starts at x = 64, the width of one picture, so x = 74 is the same spot
        // as x = 10 in the original half.
        EXPECT_EQ(redAt(*parade->lastFrame, 64 + 10, 10), 255); // the filtered half
    }
}

TEST_F(SplitAndParadeTest, LightnessWhilePausedReadjustsWithoutAnalysingAndResetRestores)
{
    init(64, 32);
    QWidget panel;
    RGBParadeView view;
    QSlider slider;
    setSliderDoubleRange(&slider, 0.25, 4.0);
    c.outlets().rgbParadePanel = &panel;
    c.outlets().rgbParadeView = &view;
    c.outlets().rgbParadeLightnessSlider = &slider;
    panel.show();
    step(greyFrame(64, 32, 64));
    ASSERT_EQ(parade->analyses, 1);
    // Kept to show below that the view's picture changes although the count of analyses stays at
    // 1.
    const Image analysed = view.lumaImage();

    setSliderDoubleValue(&slider, 2.0);
    comparison().updateRGBParadeLightnessFrom(&slider);
    EXPECT_DOUBLE_EQ(parade->lightness, 2.0);
    // The new lightness is applied to the analysis already made, so a paused preview needs no new
    // frame.
    EXPECT_EQ(parade->analyses, 1);
    EXPECT_FALSE(view.lumaImage() == analysed);

    // Playing: the next frame shows it; the view is left alone.
    setPlaying(true);
    const Image before = view.lumaImage();
    setSliderDoubleValue(&slider, 3.0);
    comparison().updateRGBParadeLightnessFrom(&slider);
    EXPECT_DOUBLE_EQ(parade->lightness, 3.0);
    // While playing, the lightness is stored at once but the view keeps its picture.
    EXPECT_EQ(view.lumaImage(), before);

    setPlaying(false);
    comparison().resetRGBParadeLightnessFrom();
    EXPECT_DOUBLE_EQ(parade->lightness, 1.0);
    EXPECT_DOUBLE_EQ(sliderDoubleValue(&slider), 1.0);
    // After the reset the view again matches the parade's own image at lightness 1.0, still from
    // the single analysis made at the start.
    EXPECT_EQ(view.lumaImage(), parade->rgbParadeImage());
    EXPECT_EQ(parade->analyses, 1);
}

TEST_F(SplitAndParadeTest, ThePanelMeetsTheWindowsRightEdgeUnlessItIsWider)
{
    init(64, 32);
    QWidget window;
    // The video view is a child of the window, which links the outlets to the window the panel is
    // placed against.
    QWidget *video = new QWidget(&window);
    c.outlets().videoView = video;
    QWidget panel(nullptr, Qt::Tool);
    c.outlets().rgbParadePanel = &panel;
    // Right edges meet for the narrow panel; the wide one starts at the window's left edge.
    const struct
    {
        // Leaving frame borders aside, the window spans x = 100 to 1300. A 500 wide panel goes to
        // x = 800 so that the right edges meet; a 1500 wide one starts at 100 and runs past the
        // right edge.
        int panelWidth;
        bool rightEdgesMeet;
    } cases[] = {{500, true}, {1500, false}};
    for (const auto &row : cases) {
        window.setGeometry(100, 50, 1200, 700);
        window.show();
        panel.resize(row.panelWidth, 200);
        // Read anew in each round, because the count carries over from one case to the next.
        const int analyses = parade->analyses;
        comparison().showRGBParadePanelFrom();
        EXPECT_TRUE(panel.isVisible());
        const QRect frame = window.frameGeometry(), placed = panel.frameGeometry();
        if (row.rightEdgesMeet)
            EXPECT_EQ(placed.right(), frame.right()) << row.panelWidth;
        else
            EXPECT_EQ(placed.x(), frame.x()) << row.panelWidth;
        EXPECT_EQ(panel.frameGeometry().bottom(), window.frameGeometry().bottom());
        // The held frame was re-rendered for the scope.
        EXPECT_EQ(parade->analyses, analyses + 1);
        // Hidden again so that the next round's visibility check depends on its own call.
        panel.hide();
    }
}

TEST_F(SplitAndParadeTest, TheWindowGetsItsComparisonControlsConnected)
{
    init(64, 32);
    QWidget window;
    QWidget *controls = new QWidget(&window);
    QWidget *video = new QWidget(&window);
    c.outlets().videoControlsView = controls;
    c.outlets().videoView = video;
    // Cleared so that the view found after the set-up must be one the set-up made.
    c.outlets().rgbParadeView = nullptr;
    c.assembly().setUpPreviewComparisonControls();
    ASSERT_TRUE(c.outlets().originalPreviewButton && c.outlets().splitPreviewCheck && c.outlets().rgbParadeButton && c.outlets().rgbParadePanel);
    ASSERT_TRUE(qobject_cast<RGBParadeView *>(c.outlets().rgbParadeView));
    ASSERT_TRUE(c.outlets().rgbParadeLightnessSlider);
    EXPECT_DOUBLE_EQ(sliderDoubleValue(c.outlets().rgbParadeLightnessSlider), 1.0);

    // From here the test clicks the real controls instead of calling the handlers, so a missing
    // connection makes it fail.
    c.outlets().splitPreviewCheck->click();
    EXPECT_TRUE(c.playback().previewPipeline().splitPreviewAndOriginalImage);
    c.outlets().originalPreviewButton->click();
    EXPECT_TRUE(c.playback().forceOriginalImage());
    c.outlets().rgbParadeButton->click();
    EXPECT_TRUE(c.outlets().rgbParadePanel->isVisible());
    // QSlider holds whole numbers, and this one counts in thousandths: 2500 stands for a lightness
    // of 2.5.
    c.outlets().rgbParadeLightnessSlider->setValue(2500);
    EXPECT_DOUBLE_EQ(parade->lightness, 2.5);
    // The reset button has no outlet, so it is found by its object name, which must stay the same
    // for this lookup to work.
    c.outlets().rgbParadePanel->findChild<QPushButton *>(QStringLiteral("rgbParadeResetButton"))->click();
    EXPECT_DOUBLE_EQ(parade->lightness, 1.0);
    c.outlets().rgbParadePanel->hide();
}

} // namespace

} // namespace splitandparadetest
