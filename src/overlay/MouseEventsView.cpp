/*
 * Turns the drawing tools' controls and the mouse into strokes for a path, a mask or a box to
 * track. Three mode flags, together with m_acceptsMouseInputEvents, decide whether a left press is
 * taken, and starting one mode clears the flags of the other two. Mouse positions are flipped to y
 * up and passed to the down, dragged and up steps; the size sliders feed the first two with a null
 * event to show a preview, which a queued reset removes. Shape layers are kept in a list and
 * painted onto a transparent child through an event filter.
 */
#include "overlay/MouseEventsView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QChildEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QSlider>

#include "controls/Popover.h"
#include "controls/SliderDoubleValue.h"
#include "controls/TextFieldNumberFormatter.h"
#include "overlay/DrawingEditor.h"
#include "overlay/DrawingSpace.h"
#include "overlay/RecordView.h"
#include "overlay/ShapeLayer.h"
#include "platform/foundation/RunLoop.h"

namespace mouseeventsview {
namespace {

// A missing button reads as off, so callers need no null check. A partially checked box counts as
// on.
bool isOn(const QAbstractButton *button)
{
    if (!button)
        return false;
    if (const auto *box = qobject_cast<const QCheckBox *>(button))
        return box->checkState() != Qt::Unchecked;
    return button->isChecked();
}

// setChecked() emits toggled() when the state changes but not clicked(), so only handlers
// connected to toggled() run again from here.
void setOn(QAbstractButton *button, bool on)
{
    if (button)
        button->setChecked(on);
}

void enable(QWidget *widget, bool enabled)
{
    if (widget)
        widget->setEnabled(enabled);
}

void selectItem(QComboBox *popUp, int index)
{
    if (popUp)
        popUp->setCurrentIndex(index);
}

// Gives one entry for each record, an empty string where the record is null or has no name, so
// that a place in the pop-up stays the record's index in the editor's array.
QStringList namesOf(const auto &records)
{
    QStringList names;
    for (const auto &record : records)
        names.append(record ? record->pathName.value_or(QString()) : QString());
    return names;
}

// Keys under which a preview reset is queued and cancelled. They differ so that cancelling a
// pending mask reset leaves a tracking reset alone, and the reverse.
const QString kResetLayers = QStringLiteral("resetLayersForSender:");
const QString kResetTrackingLayers = QStringLiteral("resetLayersForTrackingSender:");

} // namespace
} // namespace mouseeventsview

using namespace mouseeventsview;

MouseEventsView::MouseEventsView(QWidget *parent) : QWidget(parent)
{
    // The shapes lie above the preview's surface, a child of this view: a transparent child
    // of its own, kept on top, that lets the mouse through to the view.
    auto *shapes = new QWidget(this);
    shapes->setObjectName(QStringLiteral("drawingShapesView"));
    shapes->setAttribute(Qt::WA_TransparentForMouseEvents);
    shapes->setAttribute(Qt::WA_NoSystemBackground);
    shapes->setAttribute(Qt::WA_TranslucentBackground);
    shapes->setAutoFillBackground(false);
    // The child has no paint code of its own: eventFilter() catches its paint events and draws the
    // layers there.
    shapes->installEventFilter(this);
    m_shapesView = shapes;
    setAcceptDrops(true);
    awakeFromNib();
}

MouseEventsView::~MouseEventsView()
{
    // A queued preview reset captures this view, so it must be cancelled before the view is gone.
    RunLoop::cancelPreviousPerformRequests(this);
}

// With no editor set, preview() and clock() return null, the options pop-ups show their empty
// titles and a mode can start without the drawing size being refreshed.
void MouseEventsView::setDrawingEditor(DrawingEditor *editor)
{
    m_editor = editor;
}

DrawingPreview *MouseEventsView::preview() const
{
    return m_editor ? m_editor->preview() : nullptr;
}

PlaybackClock *MouseEventsView::clock() const
{
    return m_editor ? m_editor->clock() : nullptr;
}

// Puts the strokes, modes and tool settings back to their starting values. The layers go through
// dropLayer() so that they also leave the paint list; clearing the pointers alone would keep them
// on screen. The controls are not touched here.
void MouseEventsView::awakeFromNib()
{
    m_objects.clear();
    m_pathsArray.clear();
    m_masksArray.clear();
    m_trackingArray.clear();
    m_tempPathsArray.clear();
    m_tempMasksArray.clear();
    m_eventStartTime = MediaTime::zero();
    dropLayer(m_circlePathLayer);
    dropLayer(m_linePathLayer);
    m_isPlayingForPath = m_isPlayingForMask = m_isPlayingForTracking = false;
    m_recordPath = m_recordMask = m_recordTracking = false;
    m_firstCallFunction = false;
    m_delayPath = 0.0;
    m_granularityPath = 0.0;
    m_playWhenStartPath = true;
    m_granularityMask = 0.0;
    m_playWhenStartMask = false;
    m_maskSmoothing = 0.0;
    m_maskBrushSize = 0.1;
    m_maskType = MaskRecord::Type::Selection;
    m_maskClipType = 1;
    m_clipXPercent = 0.3;
    m_clipYPercent = 0.3;
    m_clipAngle = 0.0;
    m_trackingXPercent = 0.3;
    m_trackingYPercent = 0.3;
    m_addPathToCurrentPath = m_addMaskToCurrentMask = false;
    m_viewIsSplit = false;
    m_movingIndexObject = kNotFound;
}

void MouseEventsView::setAcceptsMouseInputEvents(bool accepts)
{
    if (m_acceptsMouseInputEvents == accepts)
        return;
    m_acceptsMouseInputEvents = accepts;
    emit acceptsMouseInputEventsChanged();
}

void MouseEventsView::setViewIsSplit(bool split)
{
    if (m_viewIsSplit == split)
        return;
    // While the view is split the three mouse handlers decline every event, so a mode that is on
    // takes no strokes until the split ends.
    m_viewIsSplit = split;
    update();
    emit viewIsSplitChanged();
}

// ---- The drawing space --------------------------------------------------------------------

double MouseEventsView::viewPixelScaling() const
{
    return devicePixelRatioF();
}

void MouseEventsView::updateDrawingRect()
{
    // The result is stored, and referenceLength() reads the stored rectangle, so that length is
    // only as current as the last call made here.
    m_drawingRect = DrawingSpace::drawingRectFor(Size{double(width()), double(height())}, viewPixelScaling(),
                                                 m_drawingSize);
}

QPointF MouseEventsView::viewPointOf(const QPointF &position) const
{
    // Qt measures y down from the top edge, the drawing up from the bottom. In a view 400 high, a
    // mouse y of 100 becomes 300.
    return {position.x(), double(height()) - position.y()};
}

double MouseEventsView::referenceLength() const
{
    return DrawingSpace::referenceLength(m_drawingRect);
}

MediaTime MouseEventsView::eventTime(double seconds) const
{
    return MediaTime::makeWithSeconds(seconds, m_videoTimeScale);
}

// ---- Tool options -------------------------------------------------------------------------

std::unique_ptr<TextFieldNumberFormatter> MouseEventsView::formatterForTextField()
{
    auto formatter = std::make_unique<TextFieldNumberFormatter>();
    formatter->setRoundingIncrement(0.001);
    formatter->setUsesGroupingSeparator(false);
    formatter->setMaximumFractionDigits(2);
    formatter->setMinimumFractionDigits(0);
    formatter->setAllowsNegativeNumbers(true);
    return formatter;
}

// The accurate and fast checks behave as a pair of radio buttons: switching one on clears the
// other, and switching off the one that is on puts it straight back, so the pair is not left
// empty.
void MouseEventsView::updateTrackingTypeAccurateFrom(QAbstractButton *sender)
{
    if (isOn(sender))
        setOn(m_controls.trackingFastCheck, false);
    else
        setOn(sender, true);
}

void MouseEventsView::updateTrackingTypeFastFrom(QAbstractButton *sender)
{
    if (isOn(sender))
        setOn(m_controls.trackingAccurateCheck, false);
    else
        setOn(sender, true);
}

// Selection uses the granularity field and brush the size slider, so each type enables its own
// control and disables the other's. The clip sliders belong to neither and are disabled, with the
// clip pop-up set back to item 0.
void MouseEventsView::updateSelectionTypeFrom(QAbstractButton *sender)
{
    if (isOn(sender)) {
        m_maskType = MaskRecord::Type::Selection;
        setOn(m_controls.brushCheck, false);
        selectItem(m_controls.maskClipPopUpButton, 0);
        enable(m_controls.brushSizeSlider, false);
        enable(m_controls.granularityTextField, true);
        for (QSlider *slider : {m_controls.clipXSlider.data(), m_controls.clipYSlider.data(), m_controls.clipAngleSlider.data()})
            enable(slider, false);
    } else if (!isOn(m_controls.brushCheck)) {
        // The box is put back only when the brush is off too. If the brush is on, this box was
        // cleared in its favour and has to stay off.
        setOn(sender, true);
    }
    selectItem(m_controls.maskClipPopUpButton, 0);
}

// Mirror of updateSelectionTypeFrom(): the brush size slider is enabled in place of the
// granularity field, and the brush box can stay off only while the selection box is on.
void MouseEventsView::updateBrushTypeFrom(QAbstractButton *sender)
{
    if (isOn(sender)) {
        m_maskType = MaskRecord::Type::Brush;
        setOn(m_controls.selectionCheck, false);
        selectItem(m_controls.maskClipPopUpButton, 0);
        enable(m_controls.brushSizeSlider, true);
        enable(m_controls.granularityTextField, false);
        for (QSlider *slider : {m_controls.clipXSlider.data(), m_controls.clipYSlider.data(), m_controls.clipAngleSlider.data()})
            enable(slider, false);
    } else if (!isOn(m_controls.selectionCheck)) {
        setOn(sender, true);
    }
    selectItem(m_controls.maskClipPopUpButton, 0);
}

// A clip shape (index above 0) replaces both mask types, so their checks and settings are locked
// and the three clip sliders opened. The checks keep their state while locked. The mask type
// itself is not set here; drawMaskForPreview() reads the pop-up when a preview starts.
void MouseEventsView::updateClipPopUpButton(QComboBox *sender)
{
    const bool shape = sender && sender->currentIndex() > 0;
    const QList<QWidget *> clipSliders{m_controls.clipXSlider, m_controls.clipYSlider, m_controls.clipAngleSlider};
    if (shape) {
        for (QWidget *widget : {static_cast<QWidget *>(m_controls.selectionCheck.data()),
                                static_cast<QWidget *>(m_controls.brushCheck.data()),
                                static_cast<QWidget *>(m_controls.granularityTextField.data()),
                                static_cast<QWidget *>(m_controls.brushSizeSlider.data())})
            enable(widget, false);
        for (QWidget *slider : clipSliders)
            enable(slider, true);
        return;
    }
    enable(m_controls.selectionCheck, true);
    enable(m_controls.brushCheck, true);
    for (QWidget *slider : clipSliders)
        enable(slider, false);
    // Back at item 0, the checks that stayed set under the lock tell which of the two settings is
    // usable again.
    enable(m_controls.granularityTextField, isOn(m_controls.selectionCheck));
    enable(m_controls.brushSizeSlider, isOn(m_controls.brushCheck));
}

void MouseEventsView::updateTrackingXSizeFrom(QSlider *sender)
{
    // The order matters: the size is stored first, then tracking mode is switched on, because
    // drawTrackingForPreview() starts nothing while m_recordTracking is false.
    m_trackingXPercent = float(sliderDoubleValue(sender));
    verifyDrawTrackingButtonState();
    drawTrackingForPreview(sender);
}

void MouseEventsView::updateTrackingYSizeFrom(QSlider *sender)
{
    m_trackingYPercent = float(sliderDoubleValue(sender));
    verifyDrawTrackingButtonState();
    drawTrackingForPreview(sender);
}

void MouseEventsView::updateClipAngleFrom(QSlider *sender)
{
    // As with the tracking sizes, the value is stored and mask mode switched on before the
    // preview, which returns early while m_recordMask is false. The clip sizes and the brush size
    // follow the same steps.
    m_clipAngle = sliderDoubleValue(sender);
    verifyDrawMaskButtonState();
    drawMaskForPreview(sender);
}

void MouseEventsView::updateClipXSizeFrom(QSlider *sender)
{
    m_clipXPercent = sliderDoubleValue(sender);
    verifyDrawMaskButtonState();
    drawMaskForPreview(sender);
}

void MouseEventsView::updateClipYSizeFrom(QSlider *sender)
{
    m_clipYPercent = sliderDoubleValue(sender);
    verifyDrawMaskButtonState();
    drawMaskForPreview(sender);
}

void MouseEventsView::updateBrushSizeFrom(QSlider *sender)
{
    m_maskBrushSize = sliderDoubleValue(sender);
    verifyDrawMaskButtonState();
    drawMaskForPreview(sender);
}

void MouseEventsView::updateSmoothingValueFrom(QSlider *sender)
{
    // Smoothing is only stored: moving this slider neither switches the mode nor shows a preview.
    m_maskSmoothing = float(sliderDoubleValue(sender));
}

void MouseEventsView::playPauseMaskWhenDrawingFrom(QAbstractButton *sender)
{
    m_playWhenStartMask = isOn(sender);
}

void MouseEventsView::playPausePathWhenDrawingFrom(QAbstractButton *sender)
{
    m_playWhenStartPath = isOn(sender);
}

void MouseEventsView::addMaskToSelectedMaskFrom(QAbstractButton *sender)
{
    m_addMaskToCurrentMask = isOn(sender);
}

void MouseEventsView::addPathToSelectedPathFrom(QAbstractButton *sender)
{
    m_addPathToCurrentPath = isOn(sender);
}

void MouseEventsView::setFieldValue(QLineEdit *field, double value)
{
    if (!field)
        return;
    // The field's own formatter is preferred, so that the text written matches what the field will
    // parse later; a default one serves a field without it.
    const auto *formatter = qobject_cast<const TextFieldNumberFormatter *>(field->validator());
    field->setText(formatter ? formatter->stringFromNumber(value) : formatterForTextField()->stringFromNumber(value));
}

// Takes the field's number into `value` only if it lies within the limits, both ends included;
// otherwise `value` stays and the field shows it again. With limits 0 to 10 and a value of 2,
// typing 10 is accepted, while typing 12 brings back 2.
void MouseEventsView::checkNumberField(QLineEdit *field, double &value, double minimum, std::optional<double> maximum)
{
    if (!field)
        return;
    const auto *formatter = qobject_cast<const TextFieldNumberFormatter *>(field->validator());
    // A field without a TextFieldNumberFormatter yields no number whatever its text, so it takes
    // the branch below and gets a formatter for the next check.
    const std::optional<double> number = formatter ? formatter->numberFromString(field->text()) : std::nullopt;
    if (!number) {
        // A field that reads no number gets the check it should have had.
        std::unique_ptr<TextFieldNumberFormatter> check = formatterForTextField();
        // setValidator() does not take ownership. The field becomes the formatter's parent and
        // deletes it, which is why the unique_ptr can release it on the next line.
        check->setParent(field);
        field->setValidator(check.release());
        setFieldValue(field, value);
        return;
    }
    if (*number < minimum || (maximum && *number > *maximum)) {
        setFieldValue(field, value);
        return;
    }
    value = *number;
}

void MouseEventsView::updatePathDelayFrom(QLineEdit *sender)
{
    // The delay has a lower limit of 0 but no upper one, unlike the two granularities, which end
    // at 10.
    checkNumberField(sender, m_delayPath, 0.0, std::nullopt);
}

void MouseEventsView::updateMaskGranularityFrom(QLineEdit *sender)
{
    checkNumberField(sender, m_granularityMask, 0.0, 10.0);
}

void MouseEventsView::updatePathGranularityFrom(QLineEdit *sender)
{
    checkNumberField(sender, m_granularityPath, 0.0, 10.0);
}

// ---- Options popovers ---------------------------------------------------------------------

void MouseEventsView::refillPopUp(QComboBox *popUp, const QStringList &names, const QString &emptyTitle)
{
    if (!popUp)
        return;
    // Read before clear(), which resets the index to −1. The later lookup goes by title, so
    // duplicates resolve to the first: with names A, B, A and place 2 selected, item 0 ends up
    // current. If the old place is past the end of the new list, the first item stays current.
    const int selected = popUp->currentIndex();
    popUp->clear();
    if (names.isEmpty()) {
        // The placeholder is a real item at index 0, so the pop-up is disabled to keep it from
        // being picked as a record.
        popUp->addItem(emptyTitle);
        popUp->setEnabled(false);
        return;
    }
    popUp->addItems(names);
    popUp->setEnabled(true);
    // The title now at the place selected before, first of its name.
    if (selected >= 0 && selected < names.size())
        popUp->setCurrentIndex(int(names.indexOf(names.at(selected))));
}

void MouseEventsView::openMaskOptionsPopoverFrom(QObject *)
{
    Popover *popover = m_controls.maskOptionsPopover;
    // An open popover is left alone, so fields and pop-ups are not rewritten while they are in
    // use.
    if (!popover || popover->isShown())
        return;
    if (QLineEdit *field = m_controls.granularityTextField) {
        field->setText(formatterForTextField()->stringFromNumber(std::max(0.0, m_granularityMask)));
    }
    // The names are read again at each opening, so records added, renamed or removed since the
    // last one show up.
    refillPopUp(m_controls.masksPopUpButton, m_editor ? namesOf(m_editor->masksArray()) : QStringList(),
                QStringLiteral("No masks"));
    // The popover is anchored to the position slider; without that slider the fields are still
    // refreshed but nothing opens.
    if (QWidget *slider = m_controls.videoSlider)
        popover->showRelativeToRect(slider->rect(), slider, Popover::Edge::MaxY);
}

void MouseEventsView::openPathOptionsPopoverFrom(QObject *)
{
    Popover *popover = m_controls.pathOptionsPopover;
    if (!popover || popover->isShown())
        return;
    const auto formatter = formatterForTextField();
    // A negative stored value is shown as 0, and the stored value itself is not changed by this.
    if (QLineEdit *field = m_controls.pathDelayTextField)
        field->setText(formatter->stringFromNumber(std::max(0.0, m_delayPath)));
    if (QLineEdit *field = m_controls.pathGranularityTextField)
        field->setText(formatter->stringFromNumber(std::max(0.0, m_granularityPath)));
    refillPopUp(m_controls.pathsPopUpButton, m_editor ? namesOf(m_editor->pathsArray()) : QStringList(),
                QStringLiteral("No paths"));
    if (QWidget *slider = m_controls.videoSlider)
        popover->showRelativeToRect(slider->rect(), slider, Popover::Edge::MaxY);
}

void MouseEventsView::openTrackingOptionsPopoverFrom(QObject *)
{
    Popover *popover = m_controls.trackingOptionsPopover;
    if (!popover || popover->isShown())
        return;
    refillPopUp(m_controls.trackingPopUpButton, m_editor ? m_editor->trackedObjectNames() : QStringList(),
                QStringLiteral("No object tracking"));
    // The tolerance slider returns to 0.1 at each opening; a position set earlier is not kept.
    setSliderDoubleValue(m_controls.trackingToleranceSlider, 0.1);
    if (QWidget *slider = m_controls.videoSlider)
        popover->showRelativeToRect(slider->rect(), slider, Popover::Edge::MaxY);
}

void MouseEventsView::openTrackingHowToUsePopoverFrom(QObject *)
{
    Popover *popover = m_controls.trackingHowToUsePopover;
    if (!popover || popover->isShown())
        return;
    // The help is anchored to its own button, not to the video slider, and has no contents to
    // refill.
    if (QWidget *button = m_controls.trackingHowToUseButton)
        popover->showRelativeToRect(button->rect(), button, Popover::Edge::MaxY);
}

// ---- Previews -----------------------------------------------------------------------------

void MouseEventsView::drawTrackingForPreview(QObject *sender)
{
    // m_firstCallFunction means that a preview stroke is already under way. The first slider
    // change presses, later ones drag, and the queued reset clears the flag. The null event marks
    // a stroke that has no mouse behind it. The mask preview shares this flag.
    if (m_firstCallFunction) {
        mouseDraggedWithEvent(nullptr);
    } else {
        if (!m_recordTracking)
            return;
        mouseDownWithEvent(nullptr);
        // Set only once the press has been made, so a call turned away above leaves the flag clear
        // and the next slider change tries again.
        m_firstCallFunction = true;
    }
    schedulePreviewReset(sender, true);
}

void MouseEventsView::drawMaskForPreview(QObject *sender)
{
    if (!m_firstCallFunction) {
        // The clip pop-up is read only when a preview starts. A shape chosen there overrides the
        // type set by the selection and brush checks; at item 0 that type stands.
        if (QComboBox *clip = m_controls.maskClipPopUpButton; clip && clip->currentIndex() > 0) {
            m_maskClipType = clip->currentIndex();
            m_maskType = MaskRecord::Type::ClipShape;
        }
        // Selection outlines have no preview.
        if (!m_recordMask || m_maskType == MaskRecord::Type::Selection)
            return;
        mouseDownWithEvent(nullptr);
        m_firstCallFunction = true;
    } else {
        mouseDraggedWithEvent(nullptr);
    }
    schedulePreviewReset(sender, false);
}

void MouseEventsView::schedulePreviewReset(QObject *sender, bool trackingPreview)
{
    // While the slider is held the loop tracks the mouse and holds the reset back: the
    // preview stays until the slider is let go.
    const QString &selector = trackingPreview ? kResetTrackingLayers : kResetLayers;
    const QVariant argument = QVariant::fromValue(sender);
    // Cancels the reset still queued for the same slider, so a run of changes leaves one reset
    // pending instead of one for each change.
    RunLoop::cancelPreviousPerformRequests(this, selector, argument);
    // The sender may be deleted before the loop gets to the reset; the guarded pointer then passes
    // null, which both reset methods accept since they ignore it.
    QPointer<QObject> guard(sender);
    RunLoop::performAfterDelay(
        this, selector, argument,
        [this, guard, trackingPreview] {
            if (trackingPreview)
                resetLayersForTrackingSender(guard);
            else
                resetLayersForSender(guard);
        },
        0.0);
}

// Ends a mask preview: both layers go, and clearing m_firstCallFunction makes the next slider
// change start with a press again.
void MouseEventsView::resetLayersForSender(QObject *)
{
    dropLayer(m_circlePathLayer);
    dropLayer(m_linePathLayer);
    m_isPlayingForMask = false;
    m_firstCallFunction = false;
}

void MouseEventsView::resetLayersForTrackingSender(QObject *)
{
    // Only the line layer goes here; the circle layer is left as it is.
    dropLayer(m_linePathLayer);
    m_isPlayingForTracking = false;
    m_firstCallFunction = false;
}

// ---- Modes --------------------------------------------------------------------------------

void MouseEventsView::showRecordView(RecordView *view, bool running)
{
    if (!view)
        return;
    view->setSessionIsRunning(running);
    view->update();
}

// Here the record view leads: its session state has already changed, and the flag and buttons are
// brought into line with it. drawPathFrom() works the other way round, from button to record view.
// A null or stopped sender ends path mode alone and leaves the other modes untouched.
void MouseEventsView::recordNewPathFromRecordView(RecordView *sender)
{
    if (!sender || !sender->sessionIsRunning()) {
        setOn(m_controls.recordPathButton, false);
        m_recordPath = false;
        return;
    }
    m_recordPath = true;
    setOn(m_controls.recordPathButton, true);
    setOn(m_controls.recordMaskButton, false);
    setOn(m_controls.recordTrackingButton, false);
    showRecordView(m_controls.maskRecordView, false);
    showRecordView(m_controls.trackingRecordView, false);
    m_recordMask = m_recordTracking = false;
    // The drawing size is refreshed as the mode begins, once the flags are settled, so the editor
    // is called with exactly one mode on.
    if (m_editor)
        m_editor->updateMouseEventsDrawingSize();
}

// Same course as for the path, with the mask leading: the path and tracking buttons, record views
// and flags are cleared.
void MouseEventsView::recordNewMaskFromRecordView(RecordView *sender)
{
    if (!sender || !sender->sessionIsRunning()) {
        setOn(m_controls.recordMaskButton, false);
        m_recordMask = false;
        return;
    }
    m_recordMask = true;
    setOn(m_controls.recordMaskButton, true);
    setOn(m_controls.recordPathButton, false);
    setOn(m_controls.recordTrackingButton, false);
    showRecordView(m_controls.pathRecordView, false);
    showRecordView(m_controls.trackingRecordView, false);
    m_recordPath = m_recordTracking = false;
    if (m_editor)
        m_editor->updateMouseEventsDrawingSize();
}

// Same course again for the box to track, which clears path and mask.
void MouseEventsView::recordNewTrackingFromRecordView(RecordView *sender)
{
    if (!sender || !sender->sessionIsRunning()) {
        setOn(m_controls.recordTrackingButton, false);
        m_recordTracking = false;
        return;
    }
    m_recordTracking = true;
    setOn(m_controls.recordTrackingButton, true);
    setOn(m_controls.recordPathButton, false);
    setOn(m_controls.recordMaskButton, false);
    showRecordView(m_controls.pathRecordView, false);
    showRecordView(m_controls.maskRecordView, false);
    m_recordPath = m_recordMask = false;
    if (m_editor)
        m_editor->updateMouseEventsDrawingSize();
}

// Lets a mask slider be tried without pressing "Draw" first: if the button is off, mask mode is
// started as drawMaskFrom() would, and the button is set to match. With the button already on
// nothing is repeated, so a drag along the slider refreshes the drawing size once at most.
void MouseEventsView::verifyDrawMaskButtonState()
{
    if (isOn(m_controls.drawMaskButton))
        return;
    m_recordMask = true;
    showRecordView(m_controls.maskRecordView, true);
    showRecordView(m_controls.pathRecordView, false);
    showRecordView(m_controls.trackingRecordView, false);
    m_recordPath = m_recordTracking = false;
    setOn(m_controls.drawMaskButton, true);
    setOn(m_controls.recordPathButton, false);
    setOn(m_controls.drawTrackingButton, false);
    if (m_editor)
        m_editor->updateMouseEventsDrawingSize();
}

// Counterpart of verifyDrawMaskButtonState() for the tracking size sliders.
void MouseEventsView::verifyDrawTrackingButtonState()
{
    if (isOn(m_controls.drawTrackingButton))
        return;
    m_recordTracking = true;
    showRecordView(m_controls.trackingRecordView, true);
    showRecordView(m_controls.pathRecordView, false);
    showRecordView(m_controls.maskRecordView, false);
    m_recordPath = m_recordMask = false;
    setOn(m_controls.drawTrackingButton, true);
    setOn(m_controls.recordPathButton, false);
    setOn(m_controls.drawMaskButton, false);
    if (m_editor)
        m_editor->updateMouseEventsDrawingSize();
}

// The button leads and the path's record view follows. Switching off ends path mode only, because
// the other two were already cleared when it began.
void MouseEventsView::drawPathFrom(QAbstractButton *sender)
{
    if (!isOn(sender)) {
        showRecordView(m_controls.pathRecordView, false);
        m_recordPath = false;
        return;
    }
    m_recordPath = true;
    showRecordView(m_controls.pathRecordView, true);
    showRecordView(m_controls.maskRecordView, false);
    showRecordView(m_controls.trackingRecordView, false);
    m_recordMask = m_recordTracking = false;
    setOn(m_controls.recordMaskButton, false);
    setOn(m_controls.recordTrackingButton, false);
    if (m_editor)
        m_editor->updateMouseEventsDrawingSize();
}

// As drawPathFrom(), for the mask; the record buttons of path and tracking are switched off so
// that they do not show a mode that has ended.
void MouseEventsView::drawMaskFrom(QAbstractButton *sender)
{
    if (!isOn(sender)) {
        showRecordView(m_controls.maskRecordView, false);
        m_recordMask = false;
        return;
    }
    m_recordMask = true;
    showRecordView(m_controls.maskRecordView, true);
    showRecordView(m_controls.pathRecordView, false);
    showRecordView(m_controls.trackingRecordView, false);
    m_recordPath = m_recordTracking = false;
    setOn(m_controls.recordPathButton, false);
    setOn(m_controls.recordTrackingButton, false);
    if (m_editor)
        m_editor->updateMouseEventsDrawingSize();
}

// As drawPathFrom(), for the box to track.
void MouseEventsView::drawTrackingFrom(QAbstractButton *sender)
{
    if (!isOn(sender)) {
        showRecordView(m_controls.trackingRecordView, false);
        m_recordTracking = false;
        return;
    }
    m_recordTracking = true;
    showRecordView(m_controls.trackingRecordView, true);
    showRecordView(m_controls.pathRecordView, false);
    showRecordView(m_controls.maskRecordView, false);
    m_recordPath = m_recordMask = false;
    setOn(m_controls.recordMaskButton, false);
    setOn(m_controls.recordPathButton, false);
    if (m_editor)
        m_editor->updateMouseEventsDrawingSize();
}

// ---- Shapes -------------------------------------------------------------------------------

void MouseEventsView::addSublayer(ShapeLayer *layer)
{
    // A layer already in the list is refused; a second entry would paint it twice and connect its
    // signal twice.
    if (!layer || m_sublayers.contains(layer))
        return;
    layer->setParent(this);
    // Layers are painted in list order, so one added later lies over the earlier ones.
    m_sublayers.append(layer);
    connect(layer, &ShapeLayer::needsDisplay, m_shapesView, qOverload<>(&QWidget::update));
    m_shapesView->update();
}

void MouseEventsView::removeSublayer(ShapeLayer *layer)
{
    if (!layer || !m_sublayers.removeOne(layer))
        return;
    // The layer lives on until the event loop deletes it, so its signal is cut now to stop it from
    // asking for repaints after it has left the list.
    disconnect(layer, &ShapeLayer::needsDisplay, nullptr, nullptr);
    // Either member may point at this layer. Clearing them here keeps a direct call to
    // removeSublayer() from leaving a dangling pointer behind.
    if (layer == m_circlePathLayer)
        m_circlePathLayer = nullptr;
    if (layer == m_linePathLayer)
        m_linePathLayer = nullptr;
    // Deletion is deferred, so a layer can be removed even from within a call that it made itself.
    layer->deleteLater();
    if (m_shapesView)
        m_shapesView->update();
}

// Clears the caller's pointer first and then removes the layer. A null pointer passes through
// harmlessly, so this can be called whether or not a layer exists. A layer not in the list is not
// deleted; only the pointer is cleared.
void MouseEventsView::dropLayer(ShapeLayer *&layer)
{
    ShapeLayer *gone = layer;
    layer = nullptr;
    removeSublayer(gone);
}

void MouseEventsView::paintShapes(QPainter &painter) const
{
    for (const ShapeLayer *layer : std::as_const(m_sublayers))
        layer->paint(painter, height());
}

bool MouseEventsView::eventFilter(QObject *watched, QEvent *event)
{
    // The painter is opened on the child, which is allowed because its paint event is being
    // delivered. Returning true stops the event there, so the child's own paint handling does not
    // run.
    if (watched == m_shapesView && event->type() == QEvent::Paint) {
        QPainter painter(m_shapesView);
        paintShapes(painter);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MouseEventsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The child covers the whole view, so both share one coordinate system and layers need no
    // offset.
    if (m_shapesView)
        m_shapesView->setGeometry(rect());
}

void MouseEventsView::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // A view added later (the preview's surface) goes under the shapes.
    if (event->type() == QEvent::ChildAdded && m_shapesView && event->child() != m_shapesView
        && event->child()->isWidgetType())
        QMetaObject::invokeMethod(m_shapesView, [shapes = m_shapesView] {
            // Queued because ChildAdded can arrive while the new child is still being constructed;
            // by the time the loop runs this, the child has its place in the stack and the shapes
            // can be raised above it.
            if (shapes)
                shapes->raise();
        }, Qt::QueuedConnection);
}

// ---- Qt's mouse events ----------------------------------------------------------------------

StrokeEvent MouseEventsView::strokeEventOf(const QMouseEvent *event) const
{
    // Qt gives the timestamp in milliseconds and the stroke uses seconds: 1500 becomes 1.5.
    return StrokeEvent{viewPointOf(event->position()), double(event->timestamp()) / 1000.0};
}

void MouseEventsView::mousePressEvent(QMouseEvent *event)
{
    // Over the split preview, and while the view has nothing to do, the press passes on.
    const bool taken = !m_viewIsSplit && event->button() == Qt::LeftButton
                       && (m_acceptsMouseInputEvents || m_recordMask || m_recordPath || m_recordTracking);
    // An ignored mouse event goes on to the parent widget, so a press this view declines can still
    // be handled there.
    event->setAccepted(taken);
    if (!taken)
        return;
    const StrokeEvent stroke = strokeEventOf(event);
    mouseDownWithEvent(&stroke);
}

void MouseEventsView::mouseMoveEvent(QMouseEvent *event)
{
    // In a move event button() is always NoButton, so the held buttons are tested instead.
    const bool taken = !m_viewIsSplit && (event->buttons() & Qt::LeftButton) && takesMovesAndRelease();
    event->setAccepted(taken);
    if (!taken)
        return;
    const StrokeEvent stroke = strokeEventOf(event);
    mouseDraggedWithEvent(&stroke);
}

void MouseEventsView::mouseReleaseEvent(QMouseEvent *event)
{
    // On release the button has already left buttons(), so button() is the one to test here,
    // unlike in a move.
    const bool taken = !m_viewIsSplit && event->button() == Qt::LeftButton && takesMovesAndRelease();
    event->setAccepted(taken);
    if (taken)
        mouseUp(strokeEventOf(event));
}

// ---- Files dropped onto the view ---------------------------------------------------------------

void MouseEventsView::dragEnterEvent(QDragEnterEvent *event)
{
    // Without a drop destination the answer is IgnoreAction, and the drag is refused like one the
    // destination turns down.
    const Qt::DropAction action =
        m_dropDestination ? m_dropDestination->draggingEntered(event->mimeData()) : Qt::IgnoreAction;
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void MouseEventsView::dragMoveEvent(QDragMoveEvent *event)
{
    // The destination is asked again on each move, so its answer may change while the drag is over
    // the view.
    const Qt::DropAction action =
        m_dropDestination ? m_dropDestination->draggingUpdated(event->mimeData()) : Qt::IgnoreAction;
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void MouseEventsView::dropEvent(QDropEvent *event)
{
    // The drop is accepted only once the destination reports success. It is then reported as a
    // copy whatever action was proposed, so the source is not told that its files were moved.
    if (m_dropDestination && m_dropDestination->performDragOperation(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}
