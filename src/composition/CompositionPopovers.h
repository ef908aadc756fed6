#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QRectF;
class QVariant;
class QWidget;
class TextFieldNumberFormatter;
class VideoCompositionController;

// The popovers over the clips of one window: the trim, speed, transition, fade, empty-track
// and naming popovers with their controls (made here), the cut editor's and the timeline
// zoom's (made by their owners and handed in), and the drawing tools' popovers, which the
// window hands in so that the open-popover checks and the closing see them too. The clip
// the edit popovers show is clip indexOfMenuItem of `clips`, which owns this. Main thread only.
class CompositionPopovers : public QObject
{
    Q_OBJECT

public:
    explicit CompositionPopovers(VideoCompositionController &clips);
    ~CompositionPopovers() override;

    // The popovers, in the window's closing order (null until made or handed in).
    QWidget *popover() const;
    void setPopover(QWidget *popover);
    QWidget *scalePopover() const;
    QWidget *emptyTrackPopover() const;
    QWidget *transitionPopover() const;
    QWidget *fadeInOutPopover() const;
    QWidget *accurateCompositionPopover() const;
    void setAccurateCompositionPopover(QWidget *popover);
    QWidget *markerNamePopover() const;
    QWidget *videoCustomNamePopover() const;
    // The timeline's zoom popover, made by the timeline.
    QWidget *timelineZoomPopover() const;
    void setTimelineZoomPopover(QWidget *popover);
    // The drawing tools' naming and options popovers (path, mask, tracking), made by the
    // drawing tools: a shown one counts as an open popover and closes with the others.
    void setDrawingPopovers(const QList<QPointer<QWidget>> &popovers);

    // The edit popovers' controls, made by buildEditPopovers.
    QLineEdit *startTimeTextField() const;
    QLineEdit *endTimeTextField() const;
    QLineEdit *scaleTextField() const;
    QLineEdit *emptyTrackTextField() const;
    QLineEdit *transitionStartTimeTextField() const;
    QLineEdit *transitionEndTimeTextField() const;
    QLineEdit *fadeInOutTimeTextField() const;
    QLineEdit *videoCustomNameTextField() const;
    QLineEdit *markerTextField() const;
    QLabel *durationLabel() const;
    QLabel *scaleLabel() const;
    QComboBox *transitionTypePopUpButton() const;
    QComboBox *fadeInOutTypePopUpButton() const;
    // The empty-track popover's button.
    QAbstractButton *emptyTrackButton() const;
    // The fade the fade popover edits: 0 fade-in, 1 fade-out.
    quint64 fadeInOutType() const { return m_fadeInOutType; }
    void setFadeInOutType(quint64 type) { m_fadeInOutType = type; }
    // Makes the trim, speed, transition, fade, empty-track and naming popovers in `window`,
    // their fields sending their edits on Return or Tab.
    void buildEditPopovers(QWidget *window);

    // A clip popover is open (with the cut editor: any but the cut editor's).
    bool verifyOpenPopUp() const;
    bool verifyOpenPopUpForCutOperation() const;
    // Closes every shown popover, in the window's order (for the cut editor: all but its own).
    void closeVideoPopovers();
    void closeVideoPopoversForAccurateComposition();

    // A new number formatter for the popovers' fields (negative numbers allowed).
    static std::unique_ptr<TextFieldNumberFormatter> formatterForTextField();
    static QString formattedNumber(double value);
    // Makes `field` one of the composition's edit fields: numbers without a minus sign,
    // centred white text on the dark field colour with a drop shadow, slightly transparent.
    static void textFieldSetup(QLineEdit *field);
    // A text field of the same look that takes any text, left aligned.
    static void inputTextFieldSetup(QLineEdit *field);
    static void popUpButtonSetup(QComboBox *popUp);

    // The edit popovers of clip indexOfMenuItem, prefilled; the sender decides the anchor of
    // the transition and fade popovers (the timeline's: the bottom area's controls).
    void showPopoverVideoCompositionWithIndex(QObject *sender);
    void showPopoverVideoCompositionScaleWithIndex(QObject *sender);
    void showPopoverVideoCompositionTransitionWithIndex(QObject *sender);
    void showPopoverVideoCompositionFadeInOutWithIndex(QObject *sender);
    void popoverFadeIn(QObject *sender);
    void popoverFadeOut(QObject *sender);
    void showPopoverVideoCompositionEmptyTrack();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using FieldAction = std::function<void(const QVariant &)>;
    // Every popover the checks and the closing look at, in their order (nulls included).
    QList<QWidget *> allPopovers() const;
    void wireField(QLineEdit *field, FieldAction action);
    void showAnchored(QWidget *popover, const QRectF &cell, bool atCell);
    bool ruleR1AnchorsAtCell() const;
    bool menuItemIsClip() const;
    QRectF menuItemCell() const;

    VideoCompositionController &m_clips;
    QHash<QObject *, FieldAction> m_fieldActions;
    QPointer<QWidget> m_popover, m_scalePopover, m_emptyTrackPopover, m_transitionPopover, m_fadeInOutPopover,
        m_accurateCompositionPopover, m_markerNamePopover, m_videoCustomNamePopover, m_timelineZoomPopover;
    QList<QPointer<QWidget>> m_drawingPopovers;
    QPointer<QLineEdit> m_startTimeTextField, m_endTimeTextField, m_scaleTextField, m_emptyTrackTextField,
        m_transitionStartTimeTextField, m_transitionEndTimeTextField, m_fadeInOutTimeTextField,
        m_videoCustomNameTextField, m_markerTextField;
    QPointer<QLabel> m_durationLabel, m_scaleLabel;
    QPointer<QComboBox> m_transitionTypePopUpButton, m_fadeInOutTypePopUpButton;
    QPointer<QAbstractButton> m_emptyTrackButton;
    quint64 m_fadeInOutType = 0;
};
