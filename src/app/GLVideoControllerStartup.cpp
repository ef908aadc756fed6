// Start-up of the window's controller, its size caps and the small helpers that start-up
// and the set-up share.

#include "app/GLVideoController.h"
#include "model/WindowActivity.h"

#include "playback/PreviewDisplay.h"
#include "playback/PlaybackEngine.h"
#include "playback/PlayerSetup.h"
#include "chain/ProjectState.h"

#include "controls/ColoredButton.h"
#include "controls/ExpandCollapseButton.h"
#include "controls/SliderDoubleValue.h"
#include "timeline/FilterTimesView.h"
#include "timeline/TimelineView.h"
#include "composition/VideoCompositionController.h"
#include "platform/foundation/Binding.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/Image.h"
#include "platform/image/PixelBufferPool.h"
#include "platform/media/FormatDescription.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDial>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include <cmath>

namespace {

// Property name handed to Binding::bind for the video view. It is plain text, so renaming the
// property means changing it here too.
const char *kAcceptsMouseInputEvents = "acceptsMouseInputEvents";

// The numbers are a private agreement with setupTooltips(), which passes 0 to 7. A new text needs
// its own case there and here, because a number without a case falls through to the tracking text.
QString toolTipText(int which)
{
    switch (which) {
    case 0:
        return QStringLiteral("Move the cursor and select the desired time range. You can select \"Save Trimmed "
                              "Video...\" from the Menu to save only the selected part of the video. Right click to "
                              "add a marker.");
    case 1:
        return QStringLiteral("Drag and drop videos, music files, images and use them with filters and compositions.");
    case 2:
        return QStringLiteral("Click Cut/Split and select the desired part of the video or use \"Precision "
                              "Editor...\" from Video Menu for an accurate selection. Click Arrange to move and "
                              "reorder videos.");
    case 3:
        return QStringLiteral("Record Audio: create a new audio track that will be added to Composition and Library.");
    case 4:
        return QStringLiteral("Add filters from Filter Menu. Set start and end time by moving the desired filter, or "
                              "right click to edit time with maximum precision.");
    case 5:
        return QStringLiteral("Record a new path: draw on the screen and path points and times will be recorded. Then "
                              "if you want to assign the path to a filter you can right click on the filter bar and "
                              "select Assign path to filter.");
    case 6:
        return QStringLiteral("Draw the mask and use it with Mask Filter.");
    // Reached with 7, for the tracking view.
    default:
        return QStringLiteral("Select the object/subject you want to track.");
    }
}

// Outlets may be null, so callers pass them unchecked. An empty text removes the tip.
void setToolTipOf(QWidget *view, const QString &text)
{
    if (view)
        view->setToolTip(text);
}

// The attribute asks the macOS style for the small variant. The property records the choice, and
// modifySliderSizeOfView() reads it to leave a slider alone that already has a size.
void setControlSizeSmall(QSlider *slider)
{
    if (!slider)
        return;
    slider->setAttribute(Qt::WA_MacSmallSize);
    slider->setProperty("controlSize", QStringLiteral("small"));
}

} // namespace

// ---- Start-up ---------------------------------------------------------------------------

void GLVideoController::awakeFromNib()
{
    // The order matters in places. The editing controls are bound before a medium can enable them,
    // and the preview pipeline is reset before the last two steps, which write
    // faceDetectorTracking and rgbParadeFilter into it; resetting it afterwards could lose both.
    registerEffectClassesAndPresetsGroup();
    resetDisclosuresAndAddEffectMenus();
    bindEditingControlsToViewControlsEnabled();
    resetRecordAndIconButtons();
    observeNotificationsBetweenWindows();
    resetPreviewPipeline();
    setupGoToTimePopover();
    clearChainRecordsAndTimelineControls();
    resetPlaybackAndProjectDefaults();
}

void GLVideoController::registerEffectClassesAndPresetsGroup()
{
    // 2, 3: the effect classes and the group the presets and the project reader join on.
    registerFilterClasses();
    // Puts a fresh group in the chain's slot through the returned reference, so work that is to be
    // waited for must join after this step.
    chain().presetsGroup() = DispatchGroup::create();
}

void GLVideoController::resetDisclosuresAndAddEffectMenus()
{
    // 5, 6, 7: disclosure states, the bottom area's scroll view, the first item of each
    // add-effect menu.
    if (outlets().animateRightViewsButton)
        outlets().animateRightViewsButton->setButtonState(3);
    if (outlets().animateBottomViewsButton)
        outlets().animateBottomViewsButton->setButtonState(1);
    if (outlets().animateLibraryButton)
        outlets().animateLibraryButton->setButtonState(1);
    // Start-up begins with an empty player bookmark, so none is carried into the project state.
    projectState().setPlayerBookmarkData({});
    if (outlets().videoFramesScrollView)
        outlets().scrollViewInWindow = outlets().videoFramesScrollView;
    const QList<QComboBox *> popUps{outlets().adjustmentsPopUp, outlets().colorsAndFiltersPopUp, outlets().postProductionPopUp};
    for (QComboBox *popUp : popUps) {
        // An empty combo box has no item 0 to show, so it is left as it is.
        if (popUp && popUp->count() > 0)
            popUp->setCurrentIndex(0);
    }
}

void GLVideoController::bindEditingControlsToViewControlsEnabled()
{
    // 8, 9: idle, and the editing controls follow viewControlsEnabled.
    const QList<QComboBox *> popUps{outlets().adjustmentsPopUp, outlets().colorsAndFiltersPopUp, outlets().postProductionPopUp};
    m_assembly->activity().setControllerIsWorking(false);
    // Set to false before the bindings below are made, so no control is bound while another value
    // is in force. Later eventHandlerPlayerState() moves it: false while playing, true when not.
    setViewControlsEnabled(false);
    if (outlets().videoView)
        Binding::bind(outlets().videoView, kAcceptsMouseInputEvents, this, "viewControlsEnabled");
    if (outlets().filterTimesView)
        Binding::bind(outlets().filterTimesView, "filterViewAcceptsMouseEvents", this, "viewControlsEnabled");
    // The menus listed above may be missing one by one, so a null entry is skipped instead of
    // ending the loop.
    for (QComboBox *popUp : popUps) {
        if (popUp)
            Binding::bind(popUp, "enabled", this, "viewControlsEnabled");
    }
    if (outlets().videoCompositionController) {
        // The controller can exist without its clip strip, so the strip is checked separately and
        // the controller's own binding is still made.
        if (QWidget *clipStrip = outlets().videoCompositionController->imageBrowserView())
            Binding::bind(clipStrip, "videoViewAcceptsMouseEvents", this, "viewControlsEnabled");
        Binding::bind(outlets().videoCompositionController, "videoControllerAcceptsMouseEvents", this, "viewControlsEnabled");
    }
    if (outlets().videoRateSlider)
        Binding::bind(outlets().videoRateSlider, "enabled", this, "viewControlsEnabled");
}

void GLVideoController::resetRecordAndIconButtons()
{
    // 10, 11, 12: record buttons, icon buttons, tool tips cleared until a medium loads.
    if (outlets().recordView)
        outlets().recordView->setProperty("recordViewAcceptsMouseDown", true);
    // The path view also tracks a running session, which has to start as false; the audio record
    // view has no such property set here.
    if (outlets().pathRecordView) {
        outlets().pathRecordView->setProperty("recordViewAcceptsMouseDown", true);
        outlets().pathRecordView->setProperty("sessionIsRunning", false);
    }
    // Cut and split are disabled as well as hidden. hideIconButtons() changes visibility alone, so
    // showing the row again does not make these two clickable.
    if (outlets().cutIconButton)
        outlets().cutIconButton->setEnabled(false);
    if (outlets().splitIconButton)
        outlets().splitIconButton->setEnabled(false);
    hideIconButtons(true);
    // An empty text clears the tip; setupTooltips() writes the real texts to these same views.
    setToolTipOf(outlets().videoFramesScrollView, QString());
    setToolTipOf(outlets().libraryView, QString());
    if (outlets().videoCompositionController)
        setToolTipOf(outlets().videoCompositionController->cutButton(), QString());
    setToolTipOf(outlets().recordView, QString());
    setToolTipOf(outlets().pathRecordView, QString());
    setToolTipOf(outlets().filterTimesScrollView, QString());
    if (outlets().recordLabel)
        outlets().recordLabel->hide();
}

void GLVideoController::observeNotificationsBetweenWindows()
{
    // 13: notifications between windows.
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Weak, because the notification centre is shared by the windows and a post may come when this
    // controller is already destroyed.
    QPointer<GLVideoController> self(this);
    // The null object means posts from any sender are received, this window's own included. The
    // sender travels on as n.object, and takeClipboardOf() uses it to drop the window's own posts
    // and to find the clipboard to copy.
    center.addObserver(this, QStringLiteral("synchronizePasteboardVideo"), nullptr, [self](const Notification &n) {
        if (self)
            self->synchronizePasteboardVideo(n.object);
    });
    center.addObserver(this, QStringLiteral("synchronizePasteboardFilter"), nullptr, [self](const Notification &n) {
        if (self)
            self->synchronizePasteboardFilter(n.object);
    });
    // A look previewed from its menu tells the chain: each look-pack panel observes its own
    // effect.
}

void GLVideoController::resetPreviewPipeline()
{
    // 14, 15, 16: the preview's surface and its pipeline objects, all empty.
    playback().resetPreviewPipeline();
    // The layer made ready here is the one updatePlaceholderImageForUntitledDocument() asks for;
    // that method does nothing while the layer is null.
    m_assembly->display().setupVideoLayer();
}

// A Qt::Popup window closes on a click outside it. The flag is set just for a popover that is
// already a window, since it would turn an embedded child into a top-level one. Changing window
// flags hides the widget, so it must be shown again afterwards.
void GLVideoController::setupGoToTimePopover()
{
    // 17: the go-to-time popover closes when the user acts elsewhere; its field is one of
    // the composition's edit fields.
    if (outlets().gotoTimePopover && outlets().gotoTimePopover->isWindow())
        outlets().gotoTimePopover->setWindowFlag(Qt::Popup, true);
    if (outlets().videoCompositionController && outlets().gotoTimeTextField)
        CompositionPopovers::textFieldSetup(outlets().gotoTimeTextField);
}

void GLVideoController::clearChainRecordsAndTimelineControls()
{
    // 18, 19, 20.
    {
        // Works on a copy and hands it back whole, so the fields not cleared here keep their
        // values and the engine takes both changes in one step.
        PlayedComposition played = playback().played();
        played.contextTimeRanges.clear();
        played.contextMuteTracks.clear();
        playback().adoptPlayedComposition(std::move(played));
    }
    chain().pathsArray().clear();
    chain().clearKeyFrames();
    chain().masksArray().clear();
    chain().trackingArray().clear();
    chain().mixReferences().clear();
    // Unlike the editing controls, this button follows the timeline view's own property, so it is
    // enabled by the presence of an effect and not by viewControlsEnabled.
    if (outlets().reorderButton && outlets().filterTimesView)
        Binding::bind(outlets().reorderButton, "enabled", outlets().filterTimesView, "filterTimesViewHasFilter");
    playback().previewPipeline().faceDetectorTracking = true;
    if (outlets().filterTimesView && outlets().filterTimesView->expandCollapseButton)
        outlets().filterTimesView->expandCollapseButton->setButtonState(1);
    if (outlets().timelineView)
        outlets().timelineView->setZoomValue(1.0);
    // While the button is disabled, timelineIsShown() answers false even if the button is checked.
    if (outlets().timelineButton)
        outlets().timelineButton->setEnabled(false);
}

void GLVideoController::resetPlaybackAndProjectDefaults()
{
    // 24 to 29.
    playback().previewPipeline().rgbParadeFilter = std::shared_ptr<Filter>(FilterRegistry::createFilter(QStringLiteral("RGBParade")));
    setIsRecordingFrameTracking(false);
    trackingRequests().clear();
    // A default-constructed result replaces the colour set-up, so nothing from an earlier medium
    // stays in force.
    playback().adoptColourSetup(PlayerColourSetupResult());
    {
        // The same copy, change and adopt as for the time ranges: the rest of the played
        // composition is kept.
        PlayedComposition played = playback().played();
        played.audioTrackIDs.clear();
        playback().adoptPlayedComposition(std::move(played));
    }
    // A new window's playback: nothing parked, no clip range to hand over, no rectangle to
    // follow while playing.
    for (const PlaybackJob job : {PlaybackJob::UpdateCompositingRectWhilePlaying, PlaybackJob::MixVideoWithCurrentTimeRange,
                                  PlaybackJob::AddPlayerItemOutput, PlaybackJob::StartVideoTimer})
        playback().setPending(job, false);
    // The panel is walked recursively, so sliders nested in its sub-views are made small too.
    if (outlets().rgbParadePanel)
        modifySliderSizeOfView(outlets().rgbParadePanel);
    setControlSizeSmall(outlets().timelineVerticalZoomSlider);
    setControlSizeSmall(outlets().globalVolumeTimelineSlider);
    playback().audioTapSwitches().notifyAudioMetering = false;
    projectSettings().preferencesWantsCustomSettings = false;
    projectSettings().preferencesTimelineMouseMoved = false;
    // reset() leaves the rate, the sizes and the colour space without a value, which is different
    // from storing zero.
    projectSettings().preferencesFPS.reset();
    projectSettings().preferencesWidth.reset();
    projectSettings().preferencesHeight.reset();
    // A default QColor is invalid, which marks that no colour has been chosen; black would be a
    // valid colour.
    projectSettings().preferencesColor = QColor();
    projectSettings().preferencesColorSpace.reset();
    projectSettings().previewMaxSizeIndex.reset();
    setIgnoreTimelineMouseMoved(false);
}

// Fills in the tips that resetRecordAndIconButtons() cleared, and adds those of the mask and
// tracking views. Calling it again just writes the same texts.
void GLVideoController::setupTooltips()
{
    setToolTipOf(outlets().videoFramesScrollView, toolTipText(0));
    setToolTipOf(outlets().libraryView, toolTipText(1));
    if (outlets().videoCompositionController)
        setToolTipOf(outlets().videoCompositionController->cutButton(), toolTipText(2));
    setToolTipOf(outlets().recordView, toolTipText(3));
    setToolTipOf(outlets().filterTimesScrollView, toolTipText(4));
    setToolTipOf(outlets().pathRecordView, toolTipText(5));
    setToolTipOf(outlets().maskRecordView, toolTipText(6));
    setToolTipOf(outlets().trackingRecordView, toolTipText(7));
}

// Missing buttons are skipped, and the enabled state is not touched.
void GLVideoController::hideIconButtons(bool hide)
{
    for (QAbstractButton *button : {outlets().duplicateIconButton, outlets().duplicateTimeIconButton, outlets().trimIconButton,
                                    outlets().speedIconButton, outlets().cutIconButton, outlets().splitIconButton}) {
        if (button)
            button->setHidden(hide);
    }
}

// Walks the widget tree depth first and makes the plain sliders small. Null is accepted and ends
// that branch.
void GLVideoController::modifySliderSizeOfView(QWidget *view)
{
    if (!view)
        return;
    if (auto *slider = qobject_cast<QSlider *>(view)) {
        // A slider that never had the property yields an empty string and counts as regular. One
        // marked "small", or with any other size, is left unchanged, so a second pass does
        // nothing.
        const QString size = slider->property("controlSize").toString();
        if (size.isEmpty() || size == QLatin1String("regular"))
            setControlSizeSmall(slider);
        // A slider ends its branch: its own children are not searched.
        return;
    }
    // A dial is the circular slider: it keeps its size.
    if (qobject_cast<QDial *>(view))
        return;
    // children() also lists layouts and other objects that are not widgets; the cast gives null
    // for them and they are passed over.
    for (QObject *child : view->children()) {
        if (auto *widget = qobject_cast<QWidget *>(child))
            modifySliderSizeOfView(widget);
    }
}
