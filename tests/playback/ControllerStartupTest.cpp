// A fresh controller, the preview caps, the area rule, and start-up with and without the
// window's outlets.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDial>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>

#include "controls/ColoredButton.h"
#include "app/GLVideoController.h"
#include "composition/VideoCompositionController.h"
#include "platform/image/Filter.h"
#include "platform/media/Player.h"
#include "playback/PlaybackEngine.h"
#include "timeline/TimelineThumbnails.h"
#include "playback/PlayerSetup.h"

namespace {

TEST(ControllerStartup, AFreshControllerHasNoChainAndIdleControls)
{
    GLVideoController c;
    // No filter list at all, which is not the same as an empty one: the optional itself is unset.
    EXPECT_FALSE(c.chain().objectValues().allFilters.has_value());
    EXPECT_TRUE(c.chain().undoFilters().isEmpty());
    EXPECT_TRUE(c.chain().filterKeyFrames().isEmpty());
    EXPECT_TRUE(c.chain().pathsArray().isEmpty());
    EXPECT_TRUE(c.assembly().timelineThumbnails().table().imagesArray.isEmpty());
    EXPECT_FALSE(c.viewControlsEnabled());
    EXPECT_DOUBLE_EQ(c.playback().playerState().videoRate, 1.0);
    EXPECT_TRUE(c.playback().playerState().continueTimeObserver);
    // Two separate caps: the preview starts at the smallest choice, while saving may go up to 7680
    // x 4320.
    EXPECT_EQ(c.playback().sizes().maxPreviewSize, Size(1920, 1080));
    EXPECT_EQ(c.playback().sizes().maxSavingSize, Size(7680, 4320));
    EXPECT_EQ(c.playback().colourSetup().pixelFormatType, QList<OSType>{kCVPixelFormatType_32BGRA});
    EXPECT_FALSE(c.player());
    EXPECT_DOUBLE_EQ(c.playback().duration(), 0.0);
}

TEST(ControllerStartup, PreviewCapsByIndex)
{
    struct Case
    {
        unsigned index;
        Size cap;
        std::optional<unsigned> stored;
    };
    // Index 3 lies past the last choice. It is brought down to 2 before it is stored, so the
    // project never keeps an index without a size.
    const Case cases[] = {{0, {1920, 1080}, 0u}, {1, {3840, 2160}, 1u}, {2, {7680, 4320}, 2u}, {3, {7680, 4320}, 2u}};
    GLVideoController c;
    for (const Case &t : cases) {
        c.assembly().updatePreviewMaxSizeForIndex(t.index);
        EXPECT_EQ(c.playback().sizes().maxPreviewSize, t.cap) << t.index;
        EXPECT_EQ(c.projectSettings().previewMaxSizeIndex, t.stored) << t.index;
    }
}

TEST(ControllerStartup, TheAreaRuleKeepsTheAspect)
{
    struct Case
    {
        Size cap, source, result;
    };
    // The cap limits the area, not each side. For 2592 x 1080 the factor is sqrt(1920 * 1080 /
    // (2592 * 1080)), about 0.8607, which gives 2231 x 930 in whole pixels. 1080 x 1920 has
    // exactly the cap's area and stays as it is, although it is taller than 1080. An empty size
    // comes back empty, without a division by zero.
    const Case cases[] = {
        {{1920, 1080}, {2592, 1080}, {2231, 930}},
        {{1920, 1080}, {3840, 2160}, {1920, 1080}},
        {{7680, 4320}, {7680, 4320}, {7680, 4320}},
        {{1920, 1080}, {1080, 1920}, {1080, 1920}},
        {{1920, 1080}, {0, 0}, {0, 0}},
    };
    for (const Case &t : cases) {
        const Size r = PlayerSetup::resizeVideoToSize(t.cap, t.source);
        EXPECT_EQ(r, t.result) << t.source.width << "x" << t.source.height;
    }
}

TEST(ControllerStartup, WithoutOutletsStartUpStillCompletes)
{
    GLVideoController c;
    // Values left over from before, so that the checks below show start-up resetting them and not
    // just finding defaults.
    c.playback().audioTapSwitches().notifyAudioMetering = true;
    c.projectSettings().preferencesWantsCustomSettings = true;
    c.projectSettings().preferencesWidth = 10;
    // Every outlet is still null here. Start-up has to skip the missing controls and yet create
    // the presets group and the parade filter and reset the settings.
    c.awakeFromNib();
    EXPECT_TRUE(c.chain().presetsGroup());
    EXPECT_TRUE(c.playback().previewPipeline().rgbParadeFilter);
    EXPECT_FALSE(c.playback().audioTapSwitches().notifyAudioMetering.load());
    EXPECT_FALSE(c.projectSettings().preferencesWantsCustomSettings);
    EXPECT_FALSE(c.projectSettings().preferencesWidth.has_value());
    EXPECT_EQ(c.playback().colourSetup().pixelFormatType, QList<OSType>{kCVPixelFormatType_32BGRA});
    EXPECT_TRUE(c.playback().previewPipeline().shouldPropagatePixelBufferAttachments);
    EXPECT_TRUE(c.playback().previewPipeline().faceDetectorTracking);
    EXPECT_FALSE(c.viewControlsEnabled());
}

TEST(ControllerStartup, ControlsIdleBoundAndWithoutToolTips)
{
    GLVideoController c;
    // Declared before the widgets that have it as their parent, so they are destroyed first. The
    // other way round, the parent would try to delete objects that live on the stack.
    QWidget window;
    QComboBox adjustments(&window), colors(&window), post(&window);
    for (QComboBox *popUp : {&adjustments, &colors, &post}) {
        popUp->addItems({"Title", "First"});
        // Moved off the title row, so that the return to index 0 after start-up is a visible
        // change.
        popUp->setCurrentIndex(1);
    }
    QSlider rate(&window);
    QPushButton icons[6];
    QScrollArea frames, filterTimes;
    QWidget library, record, pathRecord, maskRecord, trackingRecord;
    QLabel recordLabel(&window);
    ColoredButton right(&window), bottom(&window), libraryButton(&window);
    // The one tool tip set here that start-up must leave alone. The views in the loop further down
    // get "old", which must be gone afterwards.
    maskRecord.setToolTip("from the window");
    c.outlets().adjustmentsPopUp = &adjustments;
    c.outlets().colorsAndFiltersPopUp = &colors;
    c.outlets().postProductionPopUp = &post;
    c.outlets().videoRateSlider = &rate;
    c.outlets().duplicateIconButton = &icons[0];
    c.outlets().duplicateTimeIconButton = &icons[1];
    c.outlets().trimIconButton = &icons[2];
    c.outlets().speedIconButton = &icons[3];
    c.outlets().cutIconButton = &icons[4];
    c.outlets().splitIconButton = &icons[5];
    c.outlets().videoFramesScrollView = &frames;
    c.outlets().filterTimesScrollView = &filterTimes;
    c.outlets().libraryView = &library;
    c.outlets().recordView = &record;
    c.outlets().pathRecordView = &pathRecord;
    c.outlets().maskRecordView = &maskRecord;
    c.outlets().trackingRecordView = &trackingRecord;
    c.outlets().recordLabel = &recordLabel;
    c.outlets().animateRightViewsButton = &right;
    c.outlets().animateBottomViewsButton = &bottom;
    c.outlets().animateLibraryButton = &libraryButton;
    // The casts give the list one common element type; without them the scroll views and the plain
    // widgets could not stand in the same braces.
    for (QWidget *view : {static_cast<QWidget *>(&frames), static_cast<QWidget *>(&filterTimes), &library, &record,
                          &pathRecord})
        view->setToolTip("old");
    // Shown before start-up on purpose: a label in a window that is not shown is never visible, so
    // the later check on the record label would prove nothing.
    window.show();

    c.awakeFromNib();
    EXPECT_EQ(adjustments.currentIndex(), 0);
    EXPECT_EQ(c.outlets().scrollViewInWindow, &frames);
    EXPECT_EQ(right.buttonState(), 3u);
    EXPECT_EQ(bottom.buttonState(), 1u);
    for (QComboBox *popUp : {&adjustments, &colors, &post})
        EXPECT_FALSE(popUp->isEnabled());
    EXPECT_FALSE(rate.isEnabled());
    for (const QPushButton &button : icons)
        EXPECT_TRUE(button.isHidden());
    // The cut button is disabled as well as hidden, so showing the icons again does not by itself
    // make it usable.
    EXPECT_FALSE(icons[4].isEnabled());
    EXPECT_FALSE(recordLabel.isVisible());
    for (QWidget *view : {static_cast<QWidget *>(&frames), static_cast<QWidget *>(&filterTimes), &library, &record,
                          &pathRecord})
        EXPECT_TRUE(view->toolTip().isEmpty());
    EXPECT_EQ(maskRecord.toolTip(), "from the window");

    // The bound controls follow the controller.
    c.setViewControlsEnabled(true);
    EXPECT_TRUE(adjustments.isEnabled());
    EXPECT_TRUE(rate.isEnabled());
    // The binding has to work both ways, so the controls are switched off again after they were
    // switched on.
    c.setViewControlsEnabled(false);
    EXPECT_FALSE(post.isEnabled());

    // Start-up only clears the tool tips; the texts come from this separate call, which also
    // replaces the one the mask view had kept.
    c.setupTooltips();
    EXPECT_EQ(frames.toolTip(),
              "Move the cursor and select the desired time range. You can select \"Save Trimmed Video...\" from the "
              "Menu to save only the selected part of the video. Right click to add a marker.");
    EXPECT_EQ(library.toolTip(),
              "Drag and drop videos, music files, images and use them with filters and compositions.");
    EXPECT_EQ(record.toolTip(), "Record Audio: create a new audio track that will be added to Composition and Library.");
    EXPECT_EQ(filterTimes.toolTip(), "Add filters from Filter Menu. Set start and end time by moving the desired "
                                     "filter, or right click to edit time with maximum precision.");
    EXPECT_EQ(maskRecord.toolTip(), "Draw the mask and use it with Mask Filter.");
    EXPECT_EQ(trackingRecord.toolTip(), "Select the object/subject you want to track.");
    EXPECT_TRUE(pathRecord.toolTip().startsWith("Record a new path: draw on the screen"));
    // The same call works in both directions: false takes back the hiding done at start-up.
    c.hideIconButtons(false);
    EXPECT_FALSE(icons[0].isHidden());
}

TEST(ControllerStartup, SlidersBecomeSmallExceptDialsAndSmallOnes)
{
    QWidget panel;
    QSlider regular(&panel);
    QWidget inner(&panel);
    QSlider nested(&inner), mini(&inner);
    QDial dial(&panel);
    // The size is an ordinary dynamic property. A slider that already carries "mini" keeps it,
    // while one without a value becomes "small".
    mini.setProperty("controlSize", "mini");
    // The parade panel's sliders, at start-up.
    GLVideoController c;
    // The panel is handed over as an outlet, which is how start-up finds the sliders. `nested`
    // sits one level deeper, so the search has to go through all descendants and not just the
    // direct children.
    c.outlets().rgbParadePanel = &panel;
    c.awakeFromNib();
    EXPECT_EQ(regular.property("controlSize").toString(), "small");
    EXPECT_EQ(nested.property("controlSize").toString(), "small");
    EXPECT_EQ(mini.property("controlSize").toString(), "mini");
    // A QDial shares QAbstractSlider with QSlider but is not one itself. Its property is never
    // set, so the variant stays invalid.
    EXPECT_FALSE(dial.property("controlSize").isValid());
}

} // namespace
