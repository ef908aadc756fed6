// Start-up of the window's controller, its size caps and the small helpers that start-up
// and the set-up share.

#include "app/GLVideoController.h"

#include "playback/PlaybackEngine.h"
#include "playback/PlayerSetup.h"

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
#include "platform/image/RenderContext.h"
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

const char *kAcceptsMouseInputEvents = "acceptsMouseInputEvents";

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
    default:
        return QStringLiteral("Select the object/subject you want to track.");
    }
}

void setToolTipOf(QWidget *view, const QString &text)
{
    if (view)
        view->setToolTip(text);
}

void setControlSizeSmall(QSlider *slider)
{
    if (!slider)
        return;
    slider->setAttribute(Qt::WA_MacSmallSize);
    slider->setProperty("controlSize", QStringLiteral("small"));
}

} // namespace

// ---- Sizes ------------------------------------------------------------------------------

void GLVideoController::updatePreviewMaxSizeForIndex(unsigned index)
{
    static const Size caps[] = {{1920, 1080}, {3840, 2160}, {7680, 4320}};
    if (index > 2)
        return;
    playback().setMaxPreviewSize(caps[index]);
    projectSettings().previewMaxSizeIndex = index;
}

Size GLVideoController::resizeVideoToSize(const Size &target, const Size &source)
{
    return PlayerSetup::resizeVideoToSize(target, source);
}

Size GLVideoController::trackSize() const
{
    return m_playback->trackSize();
}

void GLVideoController::setTrackSize(const Size &size)
{
    m_playback->setTrackSize(size);
}

Size GLVideoController::renderSize() const
{
    return m_playback->renderSize();
}

void GLVideoController::setRenderSize(const Size &size)
{
    m_playback->setRenderSize(size);
}

TimeRange GLVideoController::documentTrimTimeRange() const
{
    std::lock_guard lock(m_valueLock);
    return m_documentTrimTimeRange;
}

void GLVideoController::setDocumentTrimTimeRange(const TimeRange &range)
{
    std::lock_guard lock(m_valueLock);
    m_documentTrimTimeRange = range;
}

TimeRange GLVideoController::savingTimeRange() const
{
    std::lock_guard lock(m_valueLock);
    return m_savingTimeRange;
}

void GLVideoController::setSavingTimeRange(const TimeRange &range)
{
    std::lock_guard lock(m_valueLock);
    m_savingTimeRange = range;
}

MediaTime GLVideoController::recordStartTime() const
{
    std::lock_guard lock(m_valueLock);
    return m_recordStartTime;
}

void GLVideoController::setRecordStartTime(const MediaTime &time)
{
    std::lock_guard lock(m_valueLock);
    m_recordStartTime = time;
}

// ---- Sliders ----------------------------------------------------------------------------

double GLVideoController::sliderDoubleValue(const QSlider *slider) { return ::sliderDoubleValue(slider); }

void GLVideoController::setSliderDoubleValue(QSlider *slider, double value) { ::setSliderDoubleValue(slider, value); }

void GLVideoController::setSliderDoubleRange(QSlider *slider, double minimum, double maximum)
{
    ::setSliderDoubleRange(slider, minimum, maximum);
}

// ---- Start-up ---------------------------------------------------------------------------

void GLVideoController::awakeFromNib()
{
    registerEffectClassesAndPresetsGroup();
    resetDisclosuresAndAddEffectMenus();
    bindEditingControlsToViewControlsEnabled();
    resetRecordAndIconButtons();
    observeNotificationsBetweenWindows();
    resetPreviewPipeline();
    setupGoToTimePopover();
    clearChainRecordsAndTimelineControls();
    linkTimelineScrolling();
    resetPlaybackAndProjectDefaults();
}

void GLVideoController::registerEffectClassesAndPresetsGroup()
{
    // 2, 3: the effect classes and the group the presets and the project reader join on.
    registerFilterClasses();
    presetsGroup() = DispatchGroup::create();
}

void GLVideoController::resetDisclosuresAndAddEffectMenus()
{
    // 5, 6, 7: disclosure states, the bottom area's scroll view, the first item of each
    // add-effect menu.
    if (animateRightViewsButton())
        animateRightViewsButton()->setButtonState(3);
    if (animateBottomViewsButton())
        animateBottomViewsButton()->setButtonState(1);
    if (animateLibraryButton())
        animateLibraryButton()->setButtonState(1);
    setPlayerBookmarkData({});
    if (videoFramesScrollView())
        setScrollViewInWindow(videoFramesScrollView());
    const QList<QComboBox *> popUps{adjustmentsPopUp(), colorsAndFiltersPopUp(), postProductionPopUp()};
    for (QComboBox *popUp : popUps) {
        if (popUp && popUp->count() > 0)
            popUp->setCurrentIndex(0);
    }
}

void GLVideoController::bindEditingControlsToViewControlsEnabled()
{
    // 8, 9: idle, and the editing controls follow viewControlsEnabled.
    const QList<QComboBox *> popUps{adjustmentsPopUp(), colorsAndFiltersPopUp(), postProductionPopUp()};
    setControllerIsWorking(false);
    setViewControlsEnabled(false);
    if (videoView())
        Binding::bind(videoView(), kAcceptsMouseInputEvents, this, "viewControlsEnabled");
    if (filterTimesView())
        Binding::bind(filterTimesView(), "filterViewAcceptsMouseEvents", this, "viewControlsEnabled");
    for (QComboBox *popUp : popUps) {
        if (popUp)
            Binding::bind(popUp, "enabled", this, "viewControlsEnabled");
    }
    if (videoCompositionController()) {
        if (QWidget *clipStrip = videoCompositionController()->imageBrowserView())
            Binding::bind(clipStrip, "videoViewAcceptsMouseEvents", this, "viewControlsEnabled");
        Binding::bind(videoCompositionController(), "videoControllerAcceptsMouseEvents", this, "viewControlsEnabled");
    }
    if (videoRateSlider())
        Binding::bind(videoRateSlider(), "enabled", this, "viewControlsEnabled");
}

void GLVideoController::resetRecordAndIconButtons()
{
    // 10, 11, 12: record buttons, icon buttons, tool tips cleared until a medium loads.
    if (recordView())
        recordView()->setProperty("recordViewAcceptsMouseDown", true);
    if (pathRecordView()) {
        pathRecordView()->setProperty("recordViewAcceptsMouseDown", true);
        pathRecordView()->setProperty("sessionIsRunning", false);
    }
    if (cutIconButton())
        cutIconButton()->setEnabled(false);
    if (splitIconButton())
        splitIconButton()->setEnabled(false);
    hideIconButtons(true);
    setToolTipOf(videoFramesScrollView(), QString());
    setToolTipOf(libraryView(), QString());
    if (videoCompositionController())
        setToolTipOf(videoCompositionController()->cutButton(), QString());
    setToolTipOf(recordView(), QString());
    setToolTipOf(pathRecordView(), QString());
    setToolTipOf(filterTimesScrollView(), QString());
    if (recordLabel())
        recordLabel()->hide();
}

void GLVideoController::observeNotificationsBetweenWindows()
{
    // 13: notifications between windows.
    NotificationCenter &center = NotificationCenter::defaultCenter();
    QPointer<GLVideoController> self(this);
    center.addObserver(this, QStringLiteral("synchronizeDocumentPresets"), nullptr, [self](const Notification &n) {
        if (self)
            self->synchronizeDocumentPresets(n.object);
    });
    center.addObserver(this, QStringLiteral("synchronizePasteboardVideo"), nullptr, [self](const Notification &n) {
        if (self)
            self->synchronizePasteboardVideo(n.object);
    });
    center.addObserver(this, QStringLiteral("synchronizePasteboardFilter"), nullptr, [self](const Notification &n) {
        if (self)
            self->synchronizePasteboardFilter(n.object);
    });
    center.addObserver(this, QStringLiteral("timelineViewShouldNeedsDisplay"), nullptr, [self](const Notification &) {
        if (self)
            self->timelineViewShouldNeedsDisplay();
    });
    // A look previewed from its menu tells the chain: each look-pack panel observes its own
    // effect.
}

void GLVideoController::resetPreviewPipeline()
{
    // 14, 15, 16: the preview's surface and its pipeline objects, all empty.
    playback().resetPreviewPipeline();
    setupVideoLayer();
}

void GLVideoController::setupGoToTimePopover()
{
    // 17: the go-to-time popover closes when the user acts elsewhere; its field is one of
    // the composition's edit fields.
    if (gotoTimePopover() && gotoTimePopover()->isWindow())
        gotoTimePopover()->setWindowFlag(Qt::Popup, true);
    if (videoCompositionController() && gotoTimeTextField())
        videoCompositionController()->textFieldSetup(gotoTimeTextField());
}

void GLVideoController::clearChainRecordsAndTimelineControls()
{
    // 18, 19, 20.
    playback().setContextTimeRanges({});
    playback().setContextMuteTracks({});
    pathsArray().clear();
    chain().clearKeyFrames();
    masksArray().clear();
    trackingArray().clear();
    mixReferences().clear();
    if (reorderButton() && filterTimesView())
        Binding::bind(reorderButton(), "enabled", filterTimesView(), "filterTimesViewHasFilter");
    playback().setFaceDetectorTracking(true);
    if (filterTimesView() && filterTimesView()->expandCollapseButton)
        filterTimesView()->expandCollapseButton->setButtonState(1);
    if (timelineView())
        timelineView()->setZoomValue(1.0);
    if (timelineButton())
        timelineButton()->setEnabled(false);
}

void GLVideoController::linkTimelineScrolling()
{
    // 21, 22, 23: the timeline and its ruler scroll together.
    if (timelineScrollView()) {
        connect(timelineScrollView()->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                [this] { timelineScrollViewDidChangeBounds(); });
    }
    if (timelineTimesScrollView()) {
        connect(timelineTimesScrollView()->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                [this] { timelineTimesScrollViewDidChangeBounds(); });
    }
}

void GLVideoController::resetPlaybackAndProjectDefaults()
{
    // 24 to 29.
    playback().setRgbParadeFilter(std::shared_ptr<Filter>(FilterRegistry::createFilter(QStringLiteral("RGBParade"))));
    setIsRecordingFrameTracking(false);
    trackingRequests().clear();
    playback().setPixelFormatType({kCVPixelFormatType_32BGRA});
    playback().setAudioTrackIDs({});
    playback().resetPlaybackPhaseForNewWindow();
    if (rgbParadePanel())
        modifySliderSizeOfView(rgbParadePanel());
    setControlSizeSmall(timelineVerticalZoomSlider());
    setControlSizeSmall(globalVolumeTimelineSlider());
    playback().setNotifyAudioMetering(false);
    playback().setNeedsConversionFromHDRTo8Bit(false);
    playback().setNeedsProResCompositor(false);
    projectSettings().preferencesWantsCustomSettings = false;
    projectSettings().preferencesTimelineMouseMoved = false;
    projectSettings().preferencesFPS.reset();
    projectSettings().preferencesWidth.reset();
    projectSettings().preferencesHeight.reset();
    projectSettings().preferencesColor = QColor();
    projectSettings().preferencesColorSpace.reset();
    projectSettings().previewMaxSizeIndex.reset();
    setIgnoreTimelineMouseMoved(false);
}

void GLVideoController::setupTooltips()
{
    setToolTipOf(videoFramesScrollView(), toolTipText(0));
    setToolTipOf(libraryView(), toolTipText(1));
    if (videoCompositionController())
        setToolTipOf(videoCompositionController()->cutButton(), toolTipText(2));
    setToolTipOf(recordView(), toolTipText(3));
    setToolTipOf(filterTimesScrollView(), toolTipText(4));
    setToolTipOf(pathRecordView(), toolTipText(5));
    setToolTipOf(maskRecordView(), toolTipText(6));
    setToolTipOf(trackingRecordView(), toolTipText(7));
}

void GLVideoController::hideIconButtons(bool hide)
{
    for (QAbstractButton *button : {duplicateIconButton(), duplicateTimeIconButton(), trimIconButton(),
                                    speedIconButton(), cutIconButton(), splitIconButton()}) {
        if (button)
            button->setHidden(hide);
    }
}

void GLVideoController::modifySliderSizeOfView(QWidget *view)
{
    if (!view)
        return;
    if (auto *slider = qobject_cast<QSlider *>(view)) {
        const QString size = slider->property("controlSize").toString();
        if (size.isEmpty() || size == QLatin1String("regular"))
            setControlSizeSmall(slider);
        return;
    }
    // A dial is the circular slider: it keeps its size.
    if (qobject_cast<QDial *>(view))
        return;
    for (QObject *child : view->children()) {
        if (auto *widget = qobject_cast<QWidget *>(child))
            modifySliderSizeOfView(widget);
    }
}
