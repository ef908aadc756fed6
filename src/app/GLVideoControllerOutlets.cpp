// The window's outlets: plain accessors over weak pointers, kept out of the header so that it
// needs no widget class in full.

#include "app/GLVideoController.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QWidget>

#include "app/Document.h"
#include "composition/CutCompositionController.h"
#include "composition/VideoCompositionController.h"
#include "controls/ColoredButton.h"
#include "controls/PlayPauseButton.h"
#include "platform/mediaview/SampleBufferDisplayLayer.h"
#include "store/LibraryBrowserController.h"
#include "timeline/FilterTimesView.h"
#include "timeline/ImageBrowserController.h"
#include "timeline/TimelineTimesView.h"
#include "timeline/TimelineView.h"

Document *GLVideoController::document() const
{
    return m_outlets.document;
}

void GLVideoController::setDocument(Document *document)
{
    m_outlets.document = document;
}

VideoCompositionController *GLVideoController::videoCompositionController() const
{
    return m_outlets.videoCompositionController;
}

void GLVideoController::setVideoCompositionController(VideoCompositionController *controller)
{
    m_outlets.videoCompositionController = controller;
}

CutCompositionController *GLVideoController::cutCompositionController() const
{
    return m_outlets.cutCompositionController;
}

void GLVideoController::setCutCompositionController(CutCompositionController *controller)
{
    m_outlets.cutCompositionController = controller;
}

LibraryBrowserController *GLVideoController::libraryController() const
{
    return m_outlets.libraryController;
}

void GLVideoController::setLibraryController(LibraryBrowserController *controller)
{
    m_outlets.libraryController = controller;
}

ImageBrowserController *GLVideoController::imagesBrowserController() const
{
    return m_outlets.imagesBrowserController;
}

void GLVideoController::setImagesBrowserController(ImageBrowserController *controller)
{
    m_outlets.imagesBrowserController = controller;
}

TimelineView *GLVideoController::timelineView() const
{
    return m_outlets.timelineView;
}

void GLVideoController::setTimelineView(TimelineView *view)
{
    m_outlets.timelineView = view;
}

FilterTimesView *GLVideoController::filterTimesView() const
{
    return m_outlets.filterTimesView;
}

void GLVideoController::setFilterTimesView(FilterTimesView *view)
{
    m_outlets.filterTimesView = view;
}

QWidget *GLVideoController::videoTitleView() const
{
    return m_outlets.videoTitleView;
}

void GLVideoController::setVideoTitleView(QWidget *view)
{
    m_outlets.videoTitleView = view;
}

QWidget *GLVideoController::videoView() const
{
    return m_outlets.videoView;
}

void GLVideoController::setVideoView(QWidget *view)
{
    m_outlets.videoView = view;
}

QWidget *GLVideoController::videoControlsView() const
{
    return m_outlets.videoControlsView;
}

void GLVideoController::setVideoControlsView(QWidget *view)
{
    m_outlets.videoControlsView = view;
}

SampleBufferDisplayLayer *GLVideoController::videoLayer() const
{
    return m_outlets.videoLayer;
}

void GLVideoController::setVideoLayer(SampleBufferDisplayLayer *layer)
{
    m_outlets.videoLayer = layer;
}

QWidget *GLVideoController::trackingLayer() const
{
    return m_outlets.trackingLayer;
}

void GLVideoController::setTrackingLayer(QWidget *view)
{
    m_outlets.trackingLayer = view;
}

QAbstractButton *GLVideoController::originalPreviewButton() const
{
    return m_outlets.originalPreviewButton;
}

void GLVideoController::setOriginalPreviewButton(QAbstractButton *button)
{
    m_outlets.originalPreviewButton = button;
}

QAbstractButton *GLVideoController::splitPreviewCheck() const
{
    return m_outlets.splitPreviewCheck;
}

void GLVideoController::setSplitPreviewCheck(QAbstractButton *button)
{
    m_outlets.splitPreviewCheck = button;
}

QAbstractButton *GLVideoController::rgbParadeButton() const
{
    return m_outlets.rgbParadeButton;
}

void GLVideoController::setRGBParadeButton(QAbstractButton *button)
{
    m_outlets.rgbParadeButton = button;
}

QWidget *GLVideoController::rgbParadePanel() const
{
    return m_outlets.rgbParadePanel;
}

void GLVideoController::setRGBParadePanel(QWidget *view)
{
    m_outlets.rgbParadePanel = view;
}

QWidget *GLVideoController::rgbParadeView() const
{
    return m_outlets.rgbParadeView;
}

void GLVideoController::setRGBParadeView(QWidget *view)
{
    m_outlets.rgbParadeView = view;
}

QSlider *GLVideoController::rgbParadeLightnessSlider() const
{
    return m_outlets.rgbParadeLightnessSlider;
}

void GLVideoController::setRGBParadeLightnessSlider(QSlider *slider)
{
    m_outlets.rgbParadeLightnessSlider = slider;
}

QSlider *GLVideoController::videoSlider() const
{
    return m_outlets.videoSlider;
}

void GLVideoController::setVideoSlider(QSlider *slider)
{
    m_outlets.videoSlider = slider;
}

QSlider *GLVideoController::audioSlider() const
{
    return m_outlets.audioSlider;
}

void GLVideoController::setAudioSlider(QSlider *slider)
{
    m_outlets.audioSlider = slider;
}

QSlider *GLVideoController::videoRateSlider() const
{
    return m_outlets.videoRateSlider;
}

void GLVideoController::setVideoRateSlider(QSlider *slider)
{
    m_outlets.videoRateSlider = slider;
}

QSlider *GLVideoController::globalVolumeTimelineSlider() const
{
    return m_outlets.globalVolumeTimelineSlider;
}

void GLVideoController::setGlobalVolumeTimelineSlider(QSlider *slider)
{
    m_outlets.globalVolumeTimelineSlider = slider;
}

QAbstractButton *GLVideoController::muteAudioCheck() const
{
    return m_outlets.muteAudioCheck;
}

void GLVideoController::setMuteAudioCheck(QAbstractButton *button)
{
    m_outlets.muteAudioCheck = button;
}

QAbstractButton *GLVideoController::timeMinutesCheck() const
{
    return m_outlets.timeMinutesCheck;
}

void GLVideoController::setTimeMinutesCheck(QAbstractButton *button)
{
    m_outlets.timeMinutesCheck = button;
    setGlobalTimeIsInMinutes(m_globalTimeIsInMinutes);
}

void GLVideoController::setGlobalTimeIsInMinutes(bool inMinutes)
{
    m_globalTimeIsInMinutes = inMinutes;
    // Only shown: whoever set the mode updates the labels, and the box's own action would
    // set it again.
    if (QAbstractButton *box = timeMinutesCheck()) {
        const QSignalBlocker quiet(box);
        box->setChecked(inMinutes);
    }
}

QLabel *GLVideoController::labelStart() const
{
    return m_outlets.labelStart;
}

void GLVideoController::setLabelStart(QLabel *label)
{
    m_outlets.labelStart = label;
}

QLabel *GLVideoController::labelEnd() const
{
    return m_outlets.labelEnd;
}

void GLVideoController::setLabelEnd(QLabel *label)
{
    m_outlets.labelEnd = label;
}

QLabel *GLVideoController::infoTimeTextField() const
{
    return m_outlets.infoTimeTextField;
}

void GLVideoController::setInfoTimeTextField(QLabel *label)
{
    m_outlets.infoTimeTextField = label;
}

PlayPauseButton *GLVideoController::playPauseButton() const
{
    return m_outlets.playPauseButton;
}

void GLVideoController::setPlayPauseButton(PlayPauseButton *button)
{
    m_outlets.playPauseButton = button;
}

PlayPauseButton *GLVideoController::fastForwardButton() const
{
    return m_outlets.fastForwardButton;
}

void GLVideoController::setFastForwardButton(PlayPauseButton *button)
{
    m_outlets.fastForwardButton = button;
}

PlayPauseButton *GLVideoController::rewindButton() const
{
    return m_outlets.rewindButton;
}

void GLVideoController::setRewindButton(PlayPauseButton *button)
{
    m_outlets.rewindButton = button;
}

QWidget *GLVideoController::gotoTimePopover() const
{
    return m_outlets.gotoTimePopover;
}

void GLVideoController::setGotoTimePopover(QWidget *view)
{
    m_outlets.gotoTimePopover = view;
}

QLabel *GLVideoController::gotoTimeLabel() const
{
    return m_outlets.gotoTimeLabel;
}

void GLVideoController::setGotoTimeLabel(QLabel *label)
{
    m_outlets.gotoTimeLabel = label;
}

QLineEdit *GLVideoController::gotoTimeTextField() const
{
    return m_outlets.gotoTimeTextField;
}

void GLVideoController::setGotoTimeTextField(QLineEdit *field)
{
    m_outlets.gotoTimeTextField = field;
}

QLabel *GLVideoController::videoInfoTextField() const
{
    return m_outlets.videoInfoTextField;
}

void GLVideoController::setVideoInfoTextField(QLabel *label)
{
    m_outlets.videoInfoTextField = label;
}

QLabel *GLVideoController::additionalVideoInfoTextField() const
{
    return m_outlets.additionalVideoInfoTextField;
}

void GLVideoController::setAdditionalVideoInfoTextField(QLabel *label)
{
    m_outlets.additionalVideoInfoTextField = label;
}

QLabel *GLVideoController::colorSpaceTextField() const
{
    return m_outlets.colorSpaceTextField;
}

void GLVideoController::setColorSpaceTextField(QLabel *label)
{
    m_outlets.colorSpaceTextField = label;
}

QWidget *GLVideoController::videoFrameRateView() const
{
    return m_outlets.videoFrameRateView;
}

void GLVideoController::setVideoFrameRateView(QWidget *view)
{
    m_outlets.videoFrameRateView = view;
}

QComboBox *GLVideoController::adjustmentsPopUp() const
{
    return m_outlets.adjustmentsPopUp;
}

void GLVideoController::setAdjustmentsPopUp(QComboBox *popUp)
{
    m_outlets.adjustmentsPopUp = popUp;
}

QComboBox *GLVideoController::colorsAndFiltersPopUp() const
{
    return m_outlets.colorsAndFiltersPopUp;
}

void GLVideoController::setColorsAndFiltersPopUp(QComboBox *popUp)
{
    m_outlets.colorsAndFiltersPopUp = popUp;
}

QComboBox *GLVideoController::postProductionPopUp() const
{
    return m_outlets.postProductionPopUp;
}

void GLVideoController::setPostProductionPopUp(QComboBox *popUp)
{
    m_outlets.postProductionPopUp = popUp;
}

QAbstractButton *GLVideoController::presetsButton() const
{
    return m_outlets.presetsButton;
}

void GLVideoController::setPresetsButton(QAbstractButton *button)
{
    m_outlets.presetsButton = button;
}

QAbstractButton *GLVideoController::resetButton() const
{
    return m_outlets.resetButton;
}

void GLVideoController::setResetButton(QAbstractButton *button)
{
    m_outlets.resetButton = button;
}

QAbstractButton *GLVideoController::reorderButton() const
{
    return m_outlets.reorderButton;
}

void GLVideoController::setReorderButton(QAbstractButton *button)
{
    m_outlets.reorderButton = button;
}

QWidget *GLVideoController::filtersTitleView() const
{
    return m_outlets.filtersTitleView;
}

void GLVideoController::setFiltersTitleView(QWidget *view)
{
    m_outlets.filtersTitleView = view;
}

QWidget *GLVideoController::filtersPopUpView() const
{
    return m_outlets.filtersPopUpView;
}

void GLVideoController::setFiltersPopUpView(QWidget *view)
{
    m_outlets.filtersPopUpView = view;
}

QWidget *GLVideoController::filtersArrayView() const
{
    return m_outlets.filtersArrayView;
}

void GLVideoController::setFiltersArrayView(QWidget *view)
{
    m_outlets.filtersArrayView = view;
}

QScrollArea *GLVideoController::filterTimesScrollView() const
{
    return m_outlets.filterTimesScrollView;
}

void GLVideoController::setFilterTimesScrollView(QScrollArea *scrollView)
{
    m_outlets.filterTimesScrollView = scrollView;
}

QScrollArea *GLVideoController::scrollView() const
{
    return m_outlets.scrollView;
}

void GLVideoController::setScrollView(QScrollArea *scrollView)
{
    m_outlets.scrollView = scrollView;
}

QScrollArea *GLVideoController::scrollViewInWindow() const
{
    return m_outlets.scrollViewInWindow;
}

void GLVideoController::setScrollViewInWindow(QScrollArea *scrollView)
{
    m_outlets.scrollViewInWindow = scrollView;
}

QWidget *GLVideoController::presetsWindow() const
{
    return m_outlets.presetsWindow;
}

void GLVideoController::setPresetsWindow(QWidget *view)
{
    m_outlets.presetsWindow = view;
}

QLineEdit *GLVideoController::presetsTextField() const
{
    return m_outlets.presetsTextField;
}

void GLVideoController::setPresetsTextField(QLineEdit *field)
{
    m_outlets.presetsTextField = field;
}

QAbstractButton *GLVideoController::presetAddToFilterChainCheck() const
{
    return m_outlets.presetAddToFilterChainCheck;
}

void GLVideoController::setPresetAddToFilterChainCheck(QAbstractButton *button)
{
    m_outlets.presetAddToFilterChainCheck = button;
}

QObject *GLVideoController::presetsViewController() const
{
    return m_outlets.presetsViewController;
}

void GLVideoController::setPresetsViewController(QObject *object)
{
    m_outlets.presetsViewController = object;
}

QAbstractButton *GLVideoController::maskOptionsButton() const
{
    return m_outlets.maskOptionsButton;
}

void GLVideoController::setMaskOptionsButton(QAbstractButton *button)
{
    m_outlets.maskOptionsButton = button;
}

QAbstractButton *GLVideoController::pathOptionsButton() const
{
    return m_outlets.pathOptionsButton;
}

void GLVideoController::setPathOptionsButton(QAbstractButton *button)
{
    m_outlets.pathOptionsButton = button;
}

QAbstractButton *GLVideoController::trackingOptionsButton() const
{
    return m_outlets.trackingOptionsButton;
}

void GLVideoController::setTrackingOptionsButton(QAbstractButton *button)
{
    m_outlets.trackingOptionsButton = button;
}

QAbstractButton *GLVideoController::trackingHowToUseButton() const
{
    return m_outlets.trackingHowToUseButton;
}

void GLVideoController::setTrackingHowToUseButton(QAbstractButton *button)
{
    m_outlets.trackingHowToUseButton = button;
}

QWidget *GLVideoController::recordView() const
{
    return m_outlets.recordView;
}

void GLVideoController::setRecordView(QWidget *view)
{
    m_outlets.recordView = view;
}

QWidget *GLVideoController::pathRecordView() const
{
    return m_outlets.pathRecordView;
}

void GLVideoController::setPathRecordView(QWidget *view)
{
    m_outlets.pathRecordView = view;
}

QWidget *GLVideoController::maskRecordView() const
{
    return m_outlets.maskRecordView;
}

void GLVideoController::setMaskRecordView(QWidget *view)
{
    m_outlets.maskRecordView = view;
}

QWidget *GLVideoController::trackingRecordView() const
{
    return m_outlets.trackingRecordView;
}

void GLVideoController::setTrackingRecordView(QWidget *view)
{
    m_outlets.trackingRecordView = view;
}

QLabel *GLVideoController::recordLabel() const
{
    return m_outlets.recordLabel;
}

void GLVideoController::setRecordLabel(QLabel *label)
{
    m_outlets.recordLabel = label;
}

QLineEdit *GLVideoController::recordTextField() const
{
    return m_outlets.recordTextField;
}

void GLVideoController::setRecordTextField(QLineEdit *field)
{
    m_outlets.recordTextField = field;
}

QWidget *GLVideoController::recordWindow() const
{
    return m_outlets.recordWindow;
}

void GLVideoController::setRecordWindow(QWidget *view)
{
    m_outlets.recordWindow = view;
}

QAbstractButton *GLVideoController::recordOkButton() const
{
    return m_outlets.recordOkButton;
}

void GLVideoController::setRecordOkButton(QAbstractButton *button)
{
    m_outlets.recordOkButton = button;
}

QAbstractButton *GLVideoController::recordCancelButton() const
{
    return m_outlets.recordCancelButton;
}

void GLVideoController::setRecordCancelButton(QAbstractButton *button)
{
    m_outlets.recordCancelButton = button;
}

ColoredButton *GLVideoController::animateLibraryButton() const
{
    return m_outlets.animateLibraryButton;
}

void GLVideoController::setAnimateLibraryButton(ColoredButton *button)
{
    m_outlets.animateLibraryButton = button;
}

ColoredButton *GLVideoController::animateRightViewsButton() const
{
    return m_outlets.animateRightViewsButton;
}

void GLVideoController::setAnimateRightViewsButton(ColoredButton *button)
{
    m_outlets.animateRightViewsButton = button;
}

ColoredButton *GLVideoController::animateBottomViewsButton() const
{
    return m_outlets.animateBottomViewsButton;
}

void GLVideoController::setAnimateBottomViewsButton(ColoredButton *button)
{
    m_outlets.animateBottomViewsButton = button;
}

QWidget *GLVideoController::libraryTitleView() const
{
    return m_outlets.libraryTitleView;
}

void GLVideoController::setLibraryTitleView(QWidget *view)
{
    m_outlets.libraryTitleView = view;
}

QWidget *GLVideoController::libraryView() const
{
    return m_outlets.libraryView;
}

void GLVideoController::setLibraryView(QWidget *view)
{
    m_outlets.libraryView = view;
}

QScrollArea *GLVideoController::libraryScrollView() const
{
    return m_outlets.libraryScrollView;
}

void GLVideoController::setLibraryScrollView(QScrollArea *scrollView)
{
    m_outlets.libraryScrollView = scrollView;
}

QWidget *GLVideoController::timelineBackgroundView() const
{
    return m_outlets.timelineBackgroundView;
}

void GLVideoController::setTimelineBackgroundView(QWidget *view)
{
    m_outlets.timelineBackgroundView = view;
}

QWidget *GLVideoController::timelineBackgroundLeftView() const
{
    return m_outlets.timelineBackgroundLeftView;
}

void GLVideoController::setTimelineBackgroundLeftView(QWidget *view)
{
    m_outlets.timelineBackgroundLeftView = view;
}

QScrollArea *GLVideoController::timelineScrollView() const
{
    return m_outlets.timelineScrollView;
}

void GLVideoController::setTimelineScrollView(QScrollArea *scrollView)
{
    m_outlets.timelineScrollView = scrollView;
}

QScrollArea *GLVideoController::timelineTimesScrollView() const
{
    return m_outlets.timelineTimesScrollView;
}

void GLVideoController::setTimelineTimesScrollView(QScrollArea *scrollView)
{
    m_outlets.timelineTimesScrollView = scrollView;
}

TimelineTimesView *GLVideoController::timelineTimesView() const
{
    return m_outlets.timelineTimesView;
}

void GLVideoController::setTimelineTimesView(TimelineTimesView *view)
{
    m_outlets.timelineTimesView = view;
}

QSlider *GLVideoController::timelineVerticalZoomSlider() const
{
    return m_outlets.timelineVerticalZoomSlider;
}

void GLVideoController::setTimelineVerticalZoomSlider(QSlider *slider)
{
    m_outlets.timelineVerticalZoomSlider = slider;
}

QAbstractButton *GLVideoController::timelineButton() const
{
    return m_outlets.timelineButton;
}

void GLVideoController::setTimelineButton(QAbstractButton *button)
{
    m_outlets.timelineButton = button;
}

QScrollArea *GLVideoController::videoFramesScrollView() const
{
    return m_outlets.videoFramesScrollView;
}

void GLVideoController::setVideoFramesScrollView(QScrollArea *scrollView)
{
    m_outlets.videoFramesScrollView = scrollView;
}

QScrollArea *GLVideoController::videoCompositionScrollView() const
{
    return m_outlets.videoCompositionScrollView;
}

void GLVideoController::setVideoCompositionScrollView(QScrollArea *scrollView)
{
    m_outlets.videoCompositionScrollView = scrollView;
}

QScrollArea *GLVideoController::videoCutScrollView() const
{
    return m_outlets.videoCutScrollView;
}

void GLVideoController::setVideoCutScrollView(QScrollArea *scrollView)
{
    m_outlets.videoCutScrollView = scrollView;
}

QWidget *GLVideoController::imagesView() const
{
    return m_outlets.imagesView;
}

void GLVideoController::setImagesView(QWidget *view)
{
    m_outlets.imagesView = view;
}

QAbstractButton *GLVideoController::editorCompositionButton() const
{
    return m_outlets.editorCompositionButton;
}

void GLVideoController::setEditorCompositionButton(QAbstractButton *button)
{
    m_outlets.editorCompositionButton = button;
}

QLineEdit *GLVideoController::editorTextField() const
{
    return m_outlets.editorTextField;
}

void GLVideoController::setEditorTextField(QLineEdit *field)
{
    m_outlets.editorTextField = field;
}

QAbstractButton *GLVideoController::duplicateIconButton() const
{
    return m_outlets.duplicateIconButton;
}

void GLVideoController::setDuplicateIconButton(QAbstractButton *button)
{
    m_outlets.duplicateIconButton = button;
}

QAbstractButton *GLVideoController::duplicateTimeIconButton() const
{
    return m_outlets.duplicateTimeIconButton;
}

void GLVideoController::setDuplicateTimeIconButton(QAbstractButton *button)
{
    m_outlets.duplicateTimeIconButton = button;
}

QAbstractButton *GLVideoController::trimIconButton() const
{
    return m_outlets.trimIconButton;
}

void GLVideoController::setTrimIconButton(QAbstractButton *button)
{
    m_outlets.trimIconButton = button;
}

QAbstractButton *GLVideoController::speedIconButton() const
{
    return m_outlets.speedIconButton;
}

void GLVideoController::setSpeedIconButton(QAbstractButton *button)
{
    m_outlets.speedIconButton = button;
}

QAbstractButton *GLVideoController::cutIconButton() const
{
    return m_outlets.cutIconButton;
}

void GLVideoController::setCutIconButton(QAbstractButton *button)
{
    m_outlets.cutIconButton = button;
}

QAbstractButton *GLVideoController::splitIconButton() const
{
    return m_outlets.splitIconButton;
}

void GLVideoController::setSplitIconButton(QAbstractButton *button)
{
    m_outlets.splitIconButton = button;
}

QWidget *GLVideoController::audioMeteringView() const
{
    return m_outlets.audioMeteringView;
}

void GLVideoController::setAudioMeteringView(QWidget *view)
{
    m_outlets.audioMeteringView = view;
}

QWidget *GLVideoController::audioMeteringBackgroundView() const
{
    return m_outlets.audioMeteringBackgroundView;
}

void GLVideoController::setAudioMeteringBackgroundView(QWidget *view)
{
    m_outlets.audioMeteringBackgroundView = view;
}

QLabel *GLVideoController::audioMeteringLabelLeft() const
{
    return m_outlets.audioMeteringLabelLeft;
}

void GLVideoController::setAudioMeteringLabelLeft(QLabel *label)
{
    m_outlets.audioMeteringLabelLeft = label;
}

QLabel *GLVideoController::audioMeteringLabelRight() const
{
    return m_outlets.audioMeteringLabelRight;
}

void GLVideoController::setAudioMeteringLabelRight(QLabel *label)
{
    m_outlets.audioMeteringLabelRight = label;
}

QLabel *GLVideoController::audioMeteringPercentZero() const
{
    return m_outlets.audioMeteringPercentZero;
}

void GLVideoController::setAudioMeteringPercentZero(QLabel *label)
{
    m_outlets.audioMeteringPercentZero = label;
}

QLabel *GLVideoController::audioMeteringPercentOne() const
{
    return m_outlets.audioMeteringPercentOne;
}

void GLVideoController::setAudioMeteringPercentOne(QLabel *label)
{
    m_outlets.audioMeteringPercentOne = label;
}

QWidget *GLVideoController::processingWindow() const
{
    return m_outlets.processingWindow;
}

void GLVideoController::setProcessingWindow(QWidget *view)
{
    m_outlets.processingWindow = view;
}

QWidget *GLVideoController::processingCompletedWindow() const
{
    return m_outlets.processingCompletedWindow;
}

void GLVideoController::setProcessingCompletedWindow(QWidget *view)
{
    m_outlets.processingCompletedWindow = view;
}

QLabel *GLVideoController::processingText() const
{
    return m_outlets.processingText;
}

void GLVideoController::setProcessingText(QLabel *label)
{
    m_outlets.processingText = label;
}

QLabel *GLVideoController::processingPercentLabel() const
{
    return m_outlets.processingPercentLabel;
}

void GLVideoController::setProcessingPercentLabel(QLabel *label)
{
    m_outlets.processingPercentLabel = label;
}

QAbstractButton *GLVideoController::processingButton() const
{
    return m_outlets.processingButton;
}

void GLVideoController::setProcessingButton(QAbstractButton *button)
{
    m_outlets.processingButton = button;
}

QDialog *GLVideoController::projectSettingsWindow() const
{
    return m_outlets.projectSettingsWindow;
}

void GLVideoController::setProjectSettingsWindow(QDialog *window)
{
    m_outlets.projectSettingsWindow = window;
}

QDialog *GLVideoController::importingVideoWindow() const
{
    return m_outlets.importingVideoWindow;
}

void GLVideoController::setImportingVideoWindow(QDialog *window)
{
    m_outlets.importingVideoWindow = window;
}

QCheckBox *GLVideoController::projectSettingsAsPreferencesCheck() const
{
    return m_outlets.projectSettingsAsPreferencesCheck;
}

void GLVideoController::setProjectSettingsAsPreferencesCheck(QCheckBox *check)
{
    m_outlets.projectSettingsAsPreferencesCheck = check;
}

QCheckBox *GLVideoController::projectSettingsWantsCustomSettingsCheck() const
{
    return m_outlets.projectSettingsWantsCustomSettingsCheck;
}

void GLVideoController::setProjectSettingsWantsCustomSettingsCheck(QCheckBox *check)
{
    m_outlets.projectSettingsWantsCustomSettingsCheck = check;
}

QLineEdit *GLVideoController::projectsSettingsFPSTextField() const
{
    return m_outlets.projectsSettingsFPSTextField;
}

void GLVideoController::setProjectsSettingsFPSTextField(QLineEdit *field)
{
    m_outlets.projectsSettingsFPSTextField = field;
}

QLineEdit *GLVideoController::projectsSettingsWidthTextField() const
{
    return m_outlets.projectsSettingsWidthTextField;
}

void GLVideoController::setProjectsSettingsWidthTextField(QLineEdit *field)
{
    m_outlets.projectsSettingsWidthTextField = field;
}

QLineEdit *GLVideoController::projectsSettingsHeightTextField() const
{
    return m_outlets.projectsSettingsHeightTextField;
}

void GLVideoController::setProjectsSettingsHeightTextField(QLineEdit *field)
{
    m_outlets.projectsSettingsHeightTextField = field;
}

QWidget *GLVideoController::projectsSettingsColorWell() const
{
    return m_outlets.projectsSettingsColorWell;
}

void GLVideoController::setProjectsSettingsColorWell(QWidget *view)
{
    m_outlets.projectsSettingsColorWell = view;
}

QComboBox *GLVideoController::projectSettingsColorSpacePopUpButton() const
{
    return m_outlets.projectSettingsColorSpacePopUpButton;
}

void GLVideoController::setProjectSettingsColorSpacePopUpButton(QComboBox *popUp)
{
    m_outlets.projectSettingsColorSpacePopUpButton = popUp;
}
