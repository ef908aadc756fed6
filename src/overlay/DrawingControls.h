#pragma once

#include <QPointer>

class Popover;
class QAbstractButton;
class QComboBox;
class QLineEdit;
class QSlider;
class QWidget;
class RecordView;

// The controls of the drawing tools, as the window makes them (DrawingTools) and the video
// view and the drawing editor work on them: the mode buttons and record buttons, the
// options of each tool in its options popover, the naming popovers with their fields, and
// the two views the popovers are shown beside. Each is null until made; a step whose
// control is null leaves it out. Main thread only.
struct DrawingControls
{
    // The modes: the buttons that show whether a mode is on, the record buttons, and the
    // further mode buttons the mask and tracking options turn on.
    QPointer<QAbstractButton> recordPathButton;
    QPointer<QAbstractButton> recordMaskButton;
    QPointer<QAbstractButton> recordTrackingButton;
    QPointer<QAbstractButton> drawMaskButton;
    QPointer<QAbstractButton> drawTrackingButton;
    QPointer<RecordView> pathRecordView;
    QPointer<RecordView> maskRecordView;
    QPointer<RecordView> trackingRecordView;

    // Mask options: the clip shape (item 0 none, 1 to 5 the shapes), selection or brush,
    // eraser, the brush's and the shape's sizes and angle, the smoothing, the granularity
    // of selection outlines, and whether a stroke plays the movie or goes into the mask
    // selected in the masks pop-up.
    QPointer<QComboBox> maskClipPopUpButton;
    QPointer<QAbstractButton> selectionCheck;
    QPointer<QAbstractButton> brushCheck;
    QPointer<QAbstractButton> maskEraserCheck;
    QPointer<QSlider> brushSizeSlider;
    QPointer<QSlider> clipXSlider;
    QPointer<QSlider> clipYSlider;
    QPointer<QSlider> clipAngleSlider;
    QPointer<QSlider> smoothingSlider;
    QPointer<QLineEdit> granularityTextField;
    QPointer<QAbstractButton> playWhenStartMaskCheck;
    QPointer<QAbstractButton> addMaskToSelectedMaskCheck;

    // Path options: the sampling interval, the granularity, play when drawing, add to the
    // selected path.
    QPointer<QLineEdit> pathDelayTextField;
    QPointer<QLineEdit> pathGranularityTextField;
    QPointer<QAbstractButton> playWhenStartPathCheck;
    QPointer<QAbstractButton> addPathToSelectedPathCheck;

    // Tracking options: the level, the tolerance (least similarity) and the box's size.
    QPointer<QAbstractButton> trackingAccurateCheck;
    QPointer<QAbstractButton> trackingFastCheck;
    QPointer<QSlider> trackingToleranceSlider;
    QPointer<QSlider> trackingXSlider;
    QPointer<QSlider> trackingYSlider;

    // The options popovers with the pop-ups of the drawn records, and the how-to popover.
    QPointer<Popover> pathOptionsPopover;
    QPointer<Popover> maskOptionsPopover;
    QPointer<Popover> trackingOptionsPopover;
    QPointer<Popover> trackingHowToUsePopover;
    QPointer<QComboBox> pathsPopUpButton;
    QPointer<QComboBox> masksPopUpButton;
    QPointer<QComboBox> trackingPopUpButton;

    // The naming popovers and their fields.
    QPointer<Popover> pathNamePopover;
    QPointer<Popover> maskNamePopover;
    QPointer<Popover> trackingNamePopover;
    QPointer<QLineEdit> pathTextField;
    QPointer<QLineEdit> maskTextField;
    QPointer<QLineEdit> trackingTextField;

    // Where the popovers are shown: under the position slider, and beside the how-to
    // button.
    QPointer<QWidget> videoSlider;
    QPointer<QWidget> trackingHowToUseButton;
};
