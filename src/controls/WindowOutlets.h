#pragma once

#include <QPointer>

class ColoredButton;
class CutCompositionController;
class FilterTimesView;
class ImageBrowserController;
class LibraryBrowserController;
class PlayPauseButton;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QObject;
class QScrollArea;
class QSlider;
class QWidget;
class TimelineTimesView;
class TimelineView;
class VideoCompositionController;

// The views and controls a document window is made of, and the neighbouring controllers it
// is made with. The window fills them in as it builds itself and hands them to the views
// that work on them (the time controls, the comparison controls, the effect menus …); each
// is null until set, and a step whose outlet is null does nothing. Main thread only.
struct WindowOutlets
{
    // The neighbouring controllers: the clip list, the cut editor, the media library, the
    // frames strip, and the timeline with its effect rows.
    QPointer<VideoCompositionController> videoCompositionController;
    QPointer<CutCompositionController> cutCompositionController;
    QPointer<LibraryBrowserController> libraryController;
    QPointer<ImageBrowserController> imagesBrowserController;
    QPointer<TimelineView> timelineView;
    QPointer<FilterTimesView> filterTimesView;

    // Preview: the video view and the comparison controls.
    QPointer<QWidget> videoTitleView;
    QPointer<QWidget> videoView;
    QPointer<QWidget> videoControlsView;
    QPointer<QAbstractButton> originalPreviewButton;
    QPointer<QAbstractButton> splitPreviewCheck;
    QPointer<QAbstractButton> rgbParadeButton;
    QPointer<QWidget> rgbParadePanel;
    QPointer<QWidget> rgbParadeView;
    QPointer<QSlider> rgbParadeLightnessSlider;

    // Transport, time and volume. The position and volume sliders keep their value in
    // seconds (or 0..1) exactly in their "doubleValue" property, in thousandths on the
    // slider itself.
    QPointer<QSlider> videoSlider;
    QPointer<QSlider> audioSlider;
    QPointer<QSlider> videoRateSlider;
    QPointer<QSlider> globalVolumeTimelineSlider;
    QPointer<QAbstractButton> muteAudioCheck;
    QPointer<QAbstractButton> timeMinutesCheck;
    QPointer<QLabel> labelStart;
    QPointer<QLabel> labelEnd;
    QPointer<QLabel> infoTimeTextField;
    QPointer<PlayPauseButton> playPauseButton;
    QPointer<PlayPauseButton> fastForwardButton;
    QPointer<PlayPauseButton> rewindButton;
    QPointer<QWidget> gotoTimePopover;
    QPointer<QLabel> gotoTimeLabel;
    QPointer<QLineEdit> gotoTimeTextField;

    // Medium information.
    QPointer<QLabel> videoInfoTextField;
    QPointer<QLabel> additionalVideoInfoTextField;
    QPointer<QLabel> colorSpaceTextField;
    QPointer<QWidget> videoFrameRateView;

    // The effect chain: the add-effect pop-ups, the filter column and the presets.
    QPointer<QComboBox> adjustmentsPopUp;
    QPointer<QComboBox> colorsAndFiltersPopUp;
    QPointer<QComboBox> postProductionPopUp;
    QPointer<QAbstractButton> presetsButton;
    QPointer<QAbstractButton> resetButton;
    QPointer<QAbstractButton> reorderButton;
    QPointer<QWidget> filtersTitleView;
    QPointer<QWidget> filtersPopUpView;
    QPointer<QWidget> filtersArrayView;
    QPointer<QScrollArea> filterTimesScrollView;
    QPointer<QScrollArea> scrollView;
    QPointer<QScrollArea> scrollViewInWindow;
    QPointer<QWidget> presetsWindow;
    QPointer<QLineEdit> presetsTextField;
    QPointer<QAbstractButton> presetAddToFilterChainCheck;
    QPointer<QObject> presetsViewController;

    // Drawing, masks and tracking options, and recording.
    QPointer<QAbstractButton> maskOptionsButton;
    QPointer<QAbstractButton> pathOptionsButton;
    QPointer<QAbstractButton> trackingOptionsButton;
    QPointer<QAbstractButton> trackingHowToUseButton;
    QPointer<QWidget> recordView;
    QPointer<QWidget> pathRecordView;
    QPointer<QWidget> maskRecordView;
    QPointer<QWidget> trackingRecordView;
    QPointer<QLabel> recordLabel;

    // Layout: the three region toggles and the library.
    QPointer<ColoredButton> animateLibraryButton;
    QPointer<ColoredButton> animateRightViewsButton;
    QPointer<ColoredButton> animateBottomViewsButton;
    QPointer<QWidget> libraryTitleView;
    QPointer<QWidget> libraryView;
    QPointer<QScrollArea> libraryScrollView;

    // Timeline, frames strip, clip strip and cut editor.
    QPointer<QWidget> timelineBackgroundView;
    QPointer<QWidget> timelineBackgroundLeftView;
    QPointer<QScrollArea> timelineScrollView;
    QPointer<QScrollArea> timelineTimesScrollView;
    QPointer<TimelineTimesView> timelineTimesView;
    QPointer<QSlider> timelineVerticalZoomSlider;
    QPointer<QAbstractButton> timelineButton;
    QPointer<QScrollArea> videoFramesScrollView;
    QPointer<QScrollArea> videoCompositionScrollView;
    QPointer<QWidget> imagesView;
    QPointer<QAbstractButton> editorCompositionButton;
    QPointer<QLabel> editorTextField;
    QPointer<QAbstractButton> duplicateIconButton;
    QPointer<QAbstractButton> duplicateTimeIconButton;
    QPointer<QAbstractButton> trimIconButton;
    QPointer<QAbstractButton> speedIconButton;
    QPointer<QAbstractButton> cutIconButton;
    QPointer<QAbstractButton> splitIconButton;

    // Level meter, with the labels the window places beside it (no code changes them).
    QPointer<QWidget> audioMeteringView;
    QPointer<QWidget> audioMeteringBackgroundView;
    QPointer<QLabel> audioMeteringLabelLeft;
    QPointer<QLabel> audioMeteringLabelRight;
    QPointer<QLabel> audioMeteringPercentZero;
    QPointer<QLabel> audioMeteringPercentOne;

    // The project-settings sheet and the importing window.
    QPointer<QDialog> projectSettingsWindow;
    QPointer<QDialog> importingVideoWindow;
    QPointer<QCheckBox> projectSettingsAsPreferencesCheck;
    QPointer<QCheckBox> projectSettingsWantsCustomSettingsCheck;
    QPointer<QLineEdit> projectsSettingsFPSTextField;
    QPointer<QLineEdit> projectsSettingsWidthTextField;
    QPointer<QLineEdit> projectsSettingsHeightTextField;
    QPointer<QWidget> projectsSettingsColorWell;
    QPointer<QComboBox> projectSettingsColorSpacePopUpButton;
};
