// The timeline's state, geometry and zoom: the units every other part of the timeline uses,
// the effect rows' heights and how a height maps back to a row, the view's size, the two
// zooms with their sliders, the pinch and the zoom popover, and the tool-bar modes.
#include "timeline/TimelineView.h"

#include "composition/VideoCompositionController.h"
#include "controls/Popover.h"
#include "controls/SliderDoubleValue.h"
#include "model/ClockText.h"
#include "platform/image/Filter.h"
#include "timeline/EffectRowCommands.h"
#include "timeline/EffectVideoViews.h"
#include "timeline/FilterTimesView.h"
#include "model/TimelineMarkers.h"
#include "timeline/TimelineRows.h"
#include "timeline/TimelineTimesView.h"
#include "model/PlaybackTransport.h"
#include "model/TimeDisplayMode.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

EffectRowCommands::~EffectRowCommands() = default;
EffectVideoViews::~EffectVideoViews() = default;

namespace timelineview {

// A row that is not a frame strip keeps this height at every vertical zoom.
constexpr double rowHeight = 25.0;
// The zoom's limits, the lower one as the pinch compares it: in single precision.
constexpr double maximumZoom = 11.0;
// Rounded to float, 1/6 comes out slightly above the double 1/6 that slider value 0 gives. A zoom
// standing at that end therefore already counts as below the limit, and a pinch of 0 there ends at
// slider value 0 again.
const double minimumZoom = double(float(1.0 / 6.0));

} // namespace timelineview

TimelineView::TimelineView(QWidget *parent) : QWidget(parent)
{
    // 1200 points wide: the timeline's 600 seconds at 2 points a second.
    resize(int(m_timelineDuration * m_timelineScaleFactor), height());
    // Files dropped on it join the piece.
    setAcceptDrops(true);
    // Moves without a button drive the hover scrub.
    setMouseTracking(true);
}

TimelineView::~TimelineView() = default;

// Stores the neighbours and moves the chain subscription over to the new chain. Nothing is resized
// or repainted here: the height follows with the next change of the chain's entries.
void TimelineView::setNeighbours(const TimelineNeighbours &neighbours)
{
    m_n = neighbours;
    // The old subscription goes first, so that without a new chain the view follows none.
    m_chainSubscription.reset();
    if (m_n.chain) {
        // The callback holds the view weakly, so a change delivered after the view is gone does
        // nothing.
        QPointer<TimelineView> self(this);
        m_chainSubscription = m_n.chain->observe([self](const ChainChange &change) {
            if (self)
                self->chainDidChange(change);
        });
    }
}

// Unlike the plain setters this one asks for a repaint. The row is stored as given, without a
// range check.
void TimelineView::setIndexOfSelectedFilter(qsizetype row)
{
    m_drag.indexOfSelectedFilter = row;
    update();
}

// Only a change of entries can alter the height here. Moved time ranges and keyframes need just a
// repaint, and parameter or fade changes are passed over.
void TimelineView::chainDidChange(const ChainChange &change)
{
    switch (change.kind) {
    case ChainChange::Kind::Entries:
        // Rows come and go with the entries: the view keeps room for all of them.
        if (m_viewHeightHolds > 0)
            m_viewHeightPending = true;
        else
            applyViewHeight();
        // Asked for even while the height is held or stays the same, since applyViewHeight()
        // resizes nothing when the rows still fit the visible height.
        update();
        break;
    case ChainChange::Kind::TimeRange:
    case ChainChange::Kind::KeyFrames:
        update();
        break;
    case ChainChange::Kind::Parameter:
    case ChainChange::Kind::Fades:
        break;
    }
}

// ---- Geometry --------------------------------------------------------------------------------

double TimelineView::compositionDuration() const
{
    const double D = m_n.transport ? m_n.transport->compositionDuration() : 0.0;
    // A missing transport and a length that is NaN, infinite, zero or negative all become 0, which
    // callers can test as "no composition".
    return std::isfinite(D) && D > 0 ? D : 0.0;
}

double TimelineView::compositionWidth() const
{
    const double D = compositionDuration();
    const double B = width();
    if (D <= 0 || !(m_timelineDuration > 0))
        return 0.0;
    // With the default 600 s over 1200 points, a 60 s composition takes 120 points; one of 900 s
    // is held to the full 1200.
    return std::min(B, D / m_timelineDuration * B);
}

bool TimelineView::rowShowsFrames(qsizetype row) const
{
    if (!m_n.filterTimesView || row < 0 || row >= m_n.filterTimesView->filterObjects.size())
        return false;
    // The cast gives null for an effect that does not implement FramesDrawingEffect, and such a
    // row keeps the fixed height. The effect must both have frames available and allow drawing
    // them.
    const auto *frames = dynamic_cast<const FramesDrawingEffect *>(timelinerows::effectOf(m_n.filterTimesView->filterObjects.at(row)));
    return frames && frames->framesAvailable() && frames->allowsFramesDrawing();
}

double TimelineView::calculateHeightForIndex(qsizetype row) const
{
    // At vertical zoom 2 a frame row is 50 × 2 = 100 points high and any other row 25. A row off
    // the list counts as one without frames and also gives 25.
    return rowShowsFrames(row) ? m_frameFilterBaseHeight * m_zoomVerticalValue : timelineview::rowHeight;
}

double TimelineView::calculatePreviusFilterHeightForIndex(qsizetype row) const
{
    // Sums afresh on each call, so the cost grows with the row number. With rows of 50, 25 and 25
    // points, row 2 starts at 75; row 0 starts at 0.
    double sum = 0.0;
    for (qsizetype i = 0; i < row; ++i)
        sum += calculateHeightForIndex(i);
    return sum;
}

double TimelineView::calculateTotalHeight() const
{
    const qsizetype rows = m_n.filterTimesView ? m_n.filterTimesView->filterObjects.size() : 0;
    return calculatePreviusFilterHeightForIndex(rows);
}

qsizetype TimelineView::calculateIndexForYPosition(double y) const
{
    const qsizetype rows = m_n.filterTimesView ? m_n.filterTimesView->filterObjects.size() : 0;
    // Written as a negated comparison so that NaN is refused together with negative heights.
    if (rows == 0 || !(y >= 0))
        return NotFound;
    double top = 0.0;
    for (qsizetype i = 0; i < rows; ++i) {
        top += calculateHeightForIndex(i);
        // The comparison is strict, so a shared edge belongs to the row above it. With heights 25,
        // 50 and 25, y = 25 gives row 1 and y = 75 gives row 2; y = 200 passes every row and falls
        // through to the last one.
        if (top > y)
            return i;
    }
    return rows - 1;
}

double TimelineView::preferredHeight() const
{
    double visible = 0.0;
    if (m_views.timelineScrollView) {
        visible = m_views.timelineScrollView->height();
        // The scroll view's own height includes a visible horizontal bar, which covers part of the
        // timeline, so the bar is taken off.
        if (const QScrollBar *bar = m_views.timelineScrollView->horizontalScrollBar(); bar && bar->isVisible())
            visible -= bar->height();
    }
    // With the default sizes and two plain rows the content needs 10 + 110 + 50 = 170 points: a
    // visible height of 150 gives 170, one of 400 gives 400.
    return std::max(visible, m_frameHoffset + m_frameHeight + calculateTotalHeight());
}

void TimelineView::releaseViewHeight()
{
    // The order of the tests matters: the pending flag is read and cleared only by the release
    // that brings the count to 0, so an inner release of nested holds leaves it for the outer one.
    // A release without a hold is ignored.
    if (m_viewHeightHolds > 0 && --m_viewHeightHolds == 0 && std::exchange(m_viewHeightPending, false))
        applyViewHeight();
}

void TimelineView::applyViewHeight()
{
    // Rounded up so that a fractional row height does not cut off the top row.
    const int h = int(std::ceil(preferredHeight()));
    if (h != height())
        resize(width(), h);
}

QRectF TimelineView::toWidget(const QRectF &rect) const
{
    // In upward coordinates rect.y() is the bottom edge, so the height has to come off as well to
    // reach Qt's top edge. In a view 170 high, a rectangle at y 0 and 120 high lands at widget y
    // 50.
    return QRectF(rect.x(), height() - rect.y() - rect.height(), rect.width(), rect.height());
}

// ---- Zoom ------------------------------------------------------------------------------------

double TimelineView::zoomForSliderValue(float value)
{
    // Two straight lines that meet at slider 5, zoom 1: below it 0 to 5 covers 1/6 to 1, above it
    // 5 to 10 covers 1 to 11. So 2 gives 0.5 and 7 gives 5. NaN fails both tests and gives 1.
    const double s = value;
    if (s > 5)
        return 2 * s - 9;
    if (s < 5)
        return (s + 1) / 6;
    return 1.0;
}

float TimelineView::sliderValueForZoom(double zoom)
{
    // The inverse of zoomForSliderValue(): zoom 5 gives 7 and zoom 0.5 gives 2. The result is
    // single precision, so a round trip may differ in the last digits.
    return zoom >= 1 ? float((zoom + 9) / 2) : float(6 * zoom - 1);
}

void TimelineView::updateZoomValue(QSlider *sender)
{
    // Without a slider the present zoom is sent through the slider scale and back, so both ways
    // share the code below.
    const float s = sender ? float(sliderDoubleValue(sender)) : sliderValueForZoom(m_zoomValue);
    m_zoomValue = zoomForSliderValue(s);
    const double newWidth = m_timelineDuration * m_timelineScaleFactor * m_zoomValue;
    // Must be taken before the resize, while width() is still the old one. Going from zoom 1 to 2
    // the width grows from 1200 to 2400, the ratio is 2, and a seek mark at x 300 moves to 600,
    // which is the same time.
    const double ratio = width() > 0 ? newWidth / width() : 1.0;
    resize(int(std::lround(newWidth)), height());
    if (TimelineTimesView *ruler = m_views.timelineTimesView) {
        double visible = 0.0;
        if (m_views.timelineScrollView) {
            visible = m_views.timelineScrollView->width();
            if (const QScrollBar *bar = m_views.timelineScrollView->verticalScrollBar(); bar && bar->isVisible())
                visible -= bar->width();
        }
        // The ruler never gets narrower than the visible width, even where the timeline itself is
        // when zoomed out.
        ruler->resize(int(std::lround(std::max(visible, newWidth))), ruler->height());
        ruler->setCurrentMousePoint(QPointF(ruler->currentMousePoint().x() * ratio, 0.0));
        ruler->update();
    }
    update();
}

void TimelineView::magnifyWithEvent(double magnification)
{
    // NaN would pass both limit tests below and stay in the zoom for good.
    if (!std::isfinite(magnification))
        return;
    // The amount is added, not multiplied: 0.5 takes zoom 1 to 1.5, and 10.8 to 11.3, which is
    // then cut to 11 with the slider at 10.
    m_zoomValue += magnification;
    float s;
    if (m_zoomValue > timelineview::maximumZoom) {
        m_zoomValue = timelineview::maximumZoom;
        s = 10.0f;
    } else if (m_zoomValue < timelineview::minimumZoom) {
        m_zoomValue = timelineview::minimumZoom;
        s = 0.0f;
    } else {
        s = sliderValueForZoom(m_zoomValue);
    }
    if (m_views.zoomSlider) {
        setSliderDoubleValue(m_views.zoomSlider, s);
        // Called outright because a QSlider sends valueChanged only when its integer value
        // changes. Should the signal have run the action already, the width is set by then, the
        // ratio is about 1 and the seek mark stays in place.
        updateZoomValue(m_views.zoomSlider);
    } else {
        // Without its slider the view zooms as the slider would have.
        m_zoomValue = zoomForSliderValue(s);
        updateZoomValue(nullptr);
    }
}

void TimelineView::resetZoomValueFrom(QObject *sender)
{
    (void)sender;
    if (m_zoomValue == 1.0)
        return;
    m_zoomValue = 1.0;
    if (m_views.zoomSlider)
        setSliderDoubleValue(m_views.zoomSlider, 5.0);
    // Passes the slider on, not the sender, which is a button. When there is no slider, the null
    // argument makes updateZoomValue() work from the zoom of 1 stored above.
    updateZoomValue(m_views.zoomSlider);
}

void TimelineView::updateVerticalZoomValue(QSlider *sender)
{
    // Without a slider the stored zoom stays and the sizes are worked out again from it.
    m_zoomVerticalValue = sender ? double(float(sliderDoubleValue(sender))) : m_zoomVerticalValue;
    // Replaces whatever setFrameHeight() stored. At vertical zoom 1.5 the clip row is 110 × 1.5 =
    // 165 points. It has to be set before applyViewHeight(), which adds it in.
    m_frameHeight = m_frameBaseHeight * m_zoomVerticalValue;
    applyViewHeight();
    update();
}

void TimelineView::resetVerticalZoomValueFrom(QObject *sender)
{
    (void)sender;
    if (m_zoomVerticalValue == 1.0)
        return;
    m_zoomVerticalValue = 1.0;
    if (m_views.zoomVerticalSlider)
        setSliderDoubleValue(m_views.zoomVerticalSlider, 1.0);
    updateVerticalZoomValue(m_views.zoomVerticalSlider);
}

void TimelineView::showZoomPopoverFrom(QObject *sender)
{
    (void)sender;
    VideoCompositionController *clips = m_n.clips;
    // Nothing opens without the clip list, or while verifyOpenPopUp() reports true.
    if (!clips || clips->popovers().verifyOpenPopUp())
        return;
    auto *popover = qobject_cast<Popover *>(clips->popovers().timelineZoomPopover());
    QWidget *anchor = m_n.videoControlsView;
    if (popover && anchor)
        popover->showRelativeToRect(QRectF(anchor->rect()), anchor, Popover::Edge::MaxY);
}

QWidget *TimelineView::makeZoomPopover(QWidget *window)
{
    auto *popover = new Popover(window, Popover::Behavior::Transient);
    popover->setObjectName(QStringLiteral("timelineZoomPopover"));
    auto *grid = new QGridLayout(popover);
    const auto slider = [popover](const char *name, double minimum, double maximum, double value) {
        auto *s = new QSlider(Qt::Horizontal, popover);
        s->setObjectName(QLatin1String(name));
        s->setMinimumWidth(180);
        setSliderDoubleRange(s, minimum, maximum);
        setSliderDoubleValue(s, value);
        // A user's move sets the exact value to what the slider holds, before the action
        // reads it.
        connect(s, &QSlider::valueChanged, s, [s](int raw) { s->setProperty("doubleValue", raw / 1000.0); });
        return s;
    };
    // Both sliders start from the view's present zooms, and their actions are connected only
    // further down, so building the popover does not zoom the timeline.
    QSlider *horizontal = slider("timelineZoomSlider", 0.0, 10.0, double(sliderValueForZoom(m_zoomValue)));
    QSlider *vertical = slider("timelineZoomVerticalSlider", 0.5, 3.0, m_zoomVerticalValue);
    auto *resetHorizontal = new QPushButton(tr("Reset"), popover);
    resetHorizontal->setObjectName(QStringLiteral("timelineZoomResetButton"));
    auto *resetVertical = new QPushButton(tr("Reset"), popover);
    resetVertical->setObjectName(QStringLiteral("timelineZoomVerticalResetButton"));
    grid->addWidget(new QLabel(tr("Zoom"), popover), 0, 0);
    grid->addWidget(horizontal, 0, 1);
    grid->addWidget(resetHorizontal, 0, 2);
    grid->addWidget(new QLabel(tr("Height"), popover), 1, 0);
    grid->addWidget(vertical, 1, 1);
    grid->addWidget(resetVertical, 1, 2);
    // These connections must come after the one made inside the slider lambda. Qt runs direct
    // connections in the order they were made, so a raw value of 7250 is already stored as 7.25
    // when the zoom is read.
    connect(horizontal, &QSlider::valueChanged, this, [this, horizontal] { updateZoomValue(horizontal); });
    connect(vertical, &QSlider::valueChanged, this, [this, vertical] { updateVerticalZoomValue(vertical); });
    connect(resetHorizontal, &QAbstractButton::clicked, this, [this, resetHorizontal] { resetZoomValueFrom(resetHorizontal); });
    connect(resetVertical, &QAbstractButton::clicked, this, [this, resetVertical] { resetVerticalZoomValueFrom(resetVertical); });
    // Sliders made by a later call take the place of these. The pointers turn null when the
    // popover is destroyed with its children, and a pinch then zooms without a slider.
    m_views.zoomSlider = horizontal;
    m_views.zoomVerticalSlider = vertical;
    popover->hide();
    return popover;
}

bool TimelineView::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            magnifyWithEvent(gesture->value());
            return true;
        }
    }
    return QWidget::event(event);
}

void TimelineView::wheelEvent(QWheelEvent *event)
{
    // Without Ctrl the base class leaves the event unaccepted, so it travels on to the scroll view
    // and scrolls.
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QWidget::wheelEvent(event);
        return;
    }
    // Half a zoom step per notch of the wheel.
    magnifyWithEvent(event->angleDelta().y() / 120.0 * 0.5);
    // Keeps the same wheel turn from scrolling the timeline as well.
    event->accept();
}

QString TimelineView::stringInfoForTime(double seconds) const
{
    if (m_n.timeDisplay && m_n.timeDisplay->globalTimeIsInMinutes())
        return clockTextForSeconds(seconds);
    return QString::asprintf("%.2f s", seconds);
}

// ---- Tool-bar modes ----------------------------------------------------------------------------

namespace timelineview {

// A radio pair's button: true when it was switched on, else it is put back on.
bool switchedOn(QAbstractButton *sender)
{
    // A call without a button counts as switching the mode on; the mode's own button is then left
    // as it is.
    if (!sender)
        return true;
    if (sender->isChecked())
        return true;
    // The button has toggled before its action runs, so an unchecked sender means the active mode
    // was clicked again. The caller then returns without changing anything.
    sender->setChecked(true);
    return false;
}

void setOff(QAbstractButton *button)
{
    // setChecked() sends toggled but not clicked, so the radio actions have to hang on clicks.
    // Driven by toggled, switching the partner off would run the partner's action, which switches
    // it back on.
    if (button)
        button->setChecked(false);
}

void enable(QAbstractButton *button, bool enabled)
{
    if (button)
        button->setEnabled(enabled);
}

} // namespace timelineview

void TimelineView::updateCompositionCutSplitFrom(QAbstractButton *sender)
{
    using namespace timelineview;
    if (!switchedOn(sender))
        return;
    // The cut and split buttons are usable only in this mode; updateCompositionTrimFrom() disables
    // them again.
    m_drag.isCutSplit = true;
    setOff(m_views.trimButton);
    enable(m_views.timelineCutButton, true);
    enable(m_views.timelineSplitButton, true);
}

void TimelineView::updateCompositionTrimFrom(QAbstractButton *sender)
{
    using namespace timelineview;
    if (!switchedOn(sender))
        return;
    m_drag.isCutSplit = false;
    setOff(m_views.cutSplitButton);
    enable(m_views.timelineCutButton, false);
    enable(m_views.timelineSplitButton, false);
}

void TimelineView::updateFilterReorderingFrom(QAbstractButton *sender)
{
    using namespace timelineview;
    if (!switchedOn(sender))
        return;
    // One flag holds the choice between reordering and moving, so the two modes cannot be on
    // together.
    m_drag.isReordering = true;
    setOff(m_views.moveFiltersButton);
}

void TimelineView::updateFilterMoveFrom(QAbstractButton *sender)
{
    using namespace timelineview;
    if (!switchedOn(sender))
        return;
    m_drag.isReordering = false;
    setOff(m_views.reorderFiltersButton);
}

void TimelineView::timelineMagneticFrom(QAbstractButton *sender)
{
    // Here a missing button means off, whereas the radio actions above take it as on.
    m_drag.isMagnetic = sender && sender->isChecked();
}
