// The three drawing modes under the mouse: a press starts the stroke (or, without an
// event, shows a tool's preview at the centre of the picture), moves extend it, the release
// hands it to the drawing editor.
#include "overlay/MouseEventsView.h"

#include <QComboBox>
#include <QLineF>
#include <QSlider>

#include "controls/Popover.h"
#include "controls/SliderDoubleValue.h"
#include "overlay/DrawingEditor.h"
#include "model/PlaybackClock.h"
#include "playback/DrawingPreview.h"
#include "overlay/DrawingSpace.h"
#include "overlay/FeedbackShapes.h"
#include "overlay/PathStrokes.h"
#include "overlay/ShapeLayer.h"

namespace mouseeventsviewstrokes {
namespace {

// The fills of the path's head and of the brush's dabs.
QColor amber(double alpha)
{
    return QColor::fromRgbF(1.0f, 0.73f, 0.15f, float(alpha));
}

void closeIfShown(Popover *popover)
{
    if (popover && popover->isShown())
        popover->close();
}

} // namespace
} // namespace mouseeventsviewstrokes

using namespace mouseeventsviewstrokes;

// ---- Shapes ---------------------------------------------------------------------------------

QPainterPath MouseEventsView::maskShapeAt(const QPointF &p) const
{
    // Brush size and the clip's width and height are multiples of the reference length: with a
    // length of 40 and a brush size of 0.5, the circle is asked for with 20.
    const double m = referenceLength();
    if (m_maskType == MaskRecord::Type::Brush)
        return FeedbackShapes::circle(p, m_maskBrushSize * m);
    const int index = m_controls.maskClipPopUpButton ? m_controls.maskClipPopUpButton->currentIndex() : 0;
    return FeedbackShapes::clipShape(index, p, m_clipXPercent * m, m_clipYPercent * m, m_clipAngle);
}

QPainterPath MouseEventsView::trackingBoxAt(const QPointF &p) const
{
    // The box the tracker will get: fractions of the picture's width and of its height.
    return FeedbackShapes::box(p, m_trackingXPercent * m_drawingRect.width, m_trackingYPercent * m_drawingRect.height);
}

// Takes the tracking controls as they stand at the moment of the call, which is why the press and
// the release each build their own record. The one point is the box's centre as a fraction of the
// picture; a missing or unticked accuracy box gives the fast level.
TrackingRecordRef MouseEventsView::trackingRecordAt(const QPointF &p) const
{
    auto record = std::make_shared<TrackingRecord>();
    record->pathPercentPoints = {DrawingSpace::drawnPoint(p, m_drawingRect)};
    record->pathName = QString();
    record->trackingXPercent = m_trackingXPercent;
    record->trackingYPercent = m_trackingYPercent;
    const QAbstractButton *accurate = m_controls.trackingAccurateCheck;
    record->trackingType = accurate && accurate->isChecked() ? TrackingRecord::Type::Accurate : TrackingRecord::Type::Fast;
    record->trackingTolerance = float(sliderDoubleValue(m_controls.trackingToleranceSlider));
    return record;
}

// ---- Entry points -----------------------------------------------------------------------------

void MouseEventsView::mouseDownWithEvent(const StrokeEvent *event)
{
    if (!(m_acceptsMouseInputEvents || m_recordMask || m_recordPath || m_recordTracking))
        return;
    m_movingIndexObject = kNotFound;
    // The picture's rectangle is settled here, and the moves and the release of a stroke work from
    // it, turning pointer distances into fractions of its size. It also has to be known before a
    // preview can take its centre.
    updateDrawingRect();
    // Without a frame there is nothing to draw on, hit or record.
    if (!DrawingSpace::holdsDrawing(m_drawingRect))
        return;
    const QPointF p = event ? event->location : QPointF(m_drawingRect.midX(), m_drawingRect.midY());
    // Mask wins over path, and path over tracking, if several modes are on; the moves and the
    // release test in the same order, so that one gesture stays with one mode. A path has no
    // preview, hence the extra test for an event.
    if (m_recordMask)
        maskMouseDown(event, p);
    else if (m_recordPath) {
        if (event)
            pathMouseDown(*event, p);
    } else if (m_recordTracking) {
        trackingMouseDown(event, p);
    } else if (event) {
        pictureMouseDown(p);
    }
}

// The three playing flags are raised by the press, so a stroke begun while recording gets its
// moves and its release even when the view takes no ordinary input. A press turned away for want
// of a picture raises none of them.
bool MouseEventsView::takesMovesAndRelease() const
{
    // A box placed while its playback was running is let go of too.
    return m_acceptsMouseInputEvents || m_isPlayingForPath || m_isPlayingForMask || m_isPlayingForTracking;
}

void MouseEventsView::mouseDraggedWithEvent(const StrokeEvent *event)
{
    if (!takesMovesAndRelease())
        return;
    const QPointF p = event ? event->location : QPointF(m_drawingRect.midX(), m_drawingRect.midY());
    if (m_recordMask)
        strokeMouseDragged(event, p, false);
    else if (m_recordPath) {
        if (event)
            strokeMouseDragged(event, p, true);
    } else if (m_recordTracking) {
        trackingMouseDragged(event, p);
    } else if (event) {
        pictureMouseDragged(p);
    }
}

void MouseEventsView::mouseUp(const StrokeEvent &event)
{
    if (m_viewIsSplit || !takesMovesAndRelease())
        return;
    const QPointF p = event.location;
    if (m_recordMask)
        maskMouseUp(event, p);
    else if (m_recordPath)
        pathMouseUp(event, p);
    else if (m_recordTracking)
        trackingMouseUp(event, p);
    else
        pictureMouseUp(p);
}

// ---- Presses ----------------------------------------------------------------------------------

void MouseEventsView::maskMouseDown(const StrokeEvent *event, const QPointF &p)
{
    // Emptied first, so that afterwards this list holds a record only if the press itself adds one
    // in the adding mode; strokeMaskRecord relies on that to tell the two lists apart.
    m_tempMasksArray.clear();
    // Entry 0 of the popup means no clip shape, and only then does the selection box choose
    // between outline and brush. In that case m_maskClipType keeps its former value.
    if (QComboBox *clip = m_controls.maskClipPopUpButton; clip && clip->currentIndex() > 0) {
        m_maskClipType = clip->currentIndex();
        m_maskType = MaskRecord::Type::ClipShape;
    } else {
        const QAbstractButton *selection = m_controls.selectionCheck;
        m_maskType = selection && selection->isChecked() ? MaskRecord::Type::Selection : MaskRecord::Type::Brush;
    }
    DrawingPreview *player = preview();
    m_videoTimeScale = clock() ? clock()->videoTimeScale() : 0;
    m_eventStartTime = event ? eventTime(event->timestamp) : MediaTime::zero();
    if (event) {
        auto mask = std::make_shared<MaskRecord>();
        mask->pathPercentPoints = {DrawingSpace::drawnPoint(p, m_drawingRect)};
        mask->pathTimes = {MediaTime::zero()};
        mask->pathName = QString();
        mask->pathProposedTime = player ? player->playerItemTime() : MediaTime::zero();
        mask->maskType = m_maskType;
        mask->maskSmoothing = m_maskSmoothing;
        mask->maskBrushSize = m_maskBrushSize;
        // The clip type is carried even for brush and selection masks, where it may be left from
        // an earlier choice, so the clamp keeps the cast within 1 to 5: a 0 becomes 1.
        mask->maskClipType = MaskRecord::ClipShape(std::clamp(m_maskClipType, 1, 5));
        mask->maskClipXPercent = m_clipXPercent;
        mask->maskClipYPercent = m_clipYPercent;
        mask->maskClipAngle = m_clipAngle;
        mask->maskIsEraser = m_controls.maskEraserCheck && m_controls.maskEraserCheck->isChecked();
        (m_addMaskToCurrentMask ? m_tempMasksArray : m_masksArray).append(mask);
    }
    // A preview or an earlier stroke may still have its layers in the view; they go before the
    // pointers are set to new ones.
    dropLayer(m_circlePathLayer);
    dropLayer(m_linePathLayer);
    if (m_maskType == MaskRecord::Type::Selection) {
        // Outlines have no preview.
        if (event) {
            QPainterPath outline;
            outline.moveTo(p);
            m_linePathLayer = ShapeLayer::outline(this);
            m_linePathLayer->setPath(outline);
            addSublayer(m_linePathLayer);
        }
    } else {
        m_circlePathLayer = m_maskType == MaskRecord::Type::Brush ? ShapeLayer::filled(amber(0.5), this)
                                                                   : ShapeLayer::outline(this);
        m_circlePathLayer->setPath(maskShapeAt(p));
        addSublayer(m_circlePathLayer);
    }
    // Set for a preview too, or its moves would be stopped by takesMovesAndRelease when the view
    // takes no ordinary input.
    m_isPlayingForMask = true;
    if (event) {
        if (m_playWhenStartMask && player && !(clock() && clock()->isPlaying()))
            player->play();
        closeIfShown(m_controls.maskOptionsPopover);
    }
    m_mousePoint = p;
}

void MouseEventsView::pathMouseDown(const StrokeEvent &event, const QPointF &p)
{
    m_tempPathsArray.clear();
    DrawingPreview *player = preview();
    m_videoTimeScale = clock() ? clock()->videoTimeScale() : 0;
    m_eventStartTime = eventTime(event.timestamp);
    auto path = std::make_shared<PathRecord>();
    path->pathPercentPoints = {DrawingSpace::drawnPoint(p, m_drawingRect)};
    path->pathTimes = {MediaTime::zero()};
    path->pathName = QString();
    path->pathProposedTime = player ? player->playerItemTime() : MediaTime::zero();
    (m_addPathToCurrentPath ? m_tempPathsArray : m_pathsArray).append(path);

    dropLayer(m_circlePathLayer);
    dropLayer(m_linePathLayer);
    m_circlePathLayer = ShapeLayer::filled(amber(0.8), this);
    // The same 0.3 of the reference length is used for the head in strokeMouseDragged; change both
    // together, or the head changes size on the first move.
    m_circlePathLayer->setPath(FeedbackShapes::circle(p, 0.3 * referenceLength()));
    // The head turns from amber to red once per sampling interval.
    if (m_delayPath > 0)
        m_circlePathLayer->animateFillColor(amber(0.8), QColor::fromRgbF(1, 0, 0, 0.8f), m_delayPath,
                                            player ? player->duration() : 0);
    m_linePathLayer = ShapeLayer::outline(this);
    QPainterPath trail;
    trail.moveTo(p);
    m_linePathLayer->setPath(trail);
    addSublayer(m_linePathLayer);
    addSublayer(m_circlePathLayer);

    m_isPlayingForPath = true;
    // The path is drawn over the picture as it is, without the effects.
    m_videoViewForceOriginalImage = player && player->forceOriginalImage();
    if (player)
        player->setForceOriginalImage(true);
    if (m_playWhenStartPath && player && !(clock() && clock()->isPlaying()))
        player->play();
    m_mousePoint = p;
    closeIfShown(m_controls.pathOptionsPopover);
}

// The press pauses the movie, since a box is placed on a held frame, and asks for a tracking
// request at once. The release builds a new record where the pointer ends and asks again, and that
// later request is the one ObjectTracking uses.
void MouseEventsView::trackingMouseDown(const StrokeEvent *event, const QPointF &p)
{
    m_trackingArray.clear();
    const auto showBox = [&] {
        dropLayer(m_linePathLayer);
        m_linePathLayer = ShapeLayer::outline(this);
        m_linePathLayer->setPath(trackingBoxAt(p));
        addSublayer(m_linePathLayer);
    };
    if (!event) {
        m_isPlayingForTracking = true;
        showBox();
        m_mousePoint = p;
        return;
    }
    if (PlaybackClock *transport = clock(); transport && transport->isPlaying())
        transport->pausePlayer();
    m_trackingArray.append(trackingRecordAt(p));
    if (m_editor && m_editor->tracking().addTrackingRequestWithInfo(*m_trackingArray.last())) {
        m_isPlayingForTracking = true;
        showBox();
    }
    closeIfShown(m_controls.trackingOptionsPopover);
    m_mousePoint = p;
}

// ---- Moves ------------------------------------------------------------------------------------

PathRecord *MouseEventsView::strokePathRecord()
{
    // The press empties this list and fills it only when adding to a current path, so an entry
    // here is the stroke in hand; otherwise it is the last of m_pathsArray. The pointer is
    // borrowed from the list and must not be kept once the list is cleared.
    if (!m_tempPathsArray.isEmpty())
        return m_tempPathsArray.front().get();
    return m_pathsArray.isEmpty() ? nullptr : m_pathsArray.last().get();
}

MaskRecord *MouseEventsView::strokeMaskRecord()
{
    if (!m_tempMasksArray.isEmpty())
        return m_tempMasksArray.last().get();
    return m_masksArray.isEmpty() ? nullptr : m_masksArray.last().get();
}

// Adds the pointer's distance from m_mousePoint, as a fraction of the picture, to the last point,
// so callers must set m_mousePoint only afterwards. In a picture 400 wide, a move from 100 to 120
// takes x from 0.25 to 0.25 + 20 / 400 = 0.3. Point and time are appended together, which keeps
// the two lists paired.
void MouseEventsView::appendStrokePoint(PathRecord &record, const QPointF &p, const StrokeEvent &event, bool onlyNewTime)
{
    if (record.pathPercentPoints.isEmpty())
        return;
    // Points follow the pointer's moves from the last one, not its place in the view.
    const QPointF last = record.pathPercentPoints.last();
    const QPointF point(last.x() + (p.x() - m_mousePoint.x()) / m_drawingRect.width,
                        last.y() + (p.y() - m_mousePoint.y()) / m_drawingRect.height);
    const MediaTime time = MediaTime::subtract(eventTime(event.timestamp), m_eventStartTime);
    // On release, a point stamped with the time of the last one is left out, so the stroke does
    // not end in two points at one time.
    if (onlyNewTime && !record.pathTimes.isEmpty() && record.pathTimes.last() == time)
        return;
    record.pathPercentPoints.append(point);
    record.pathTimes.append(time);
}

void MouseEventsView::strokeMouseDragged(const StrokeEvent *event, const QPointF &p, bool path)
{
    if (event) {
        // Moves under a point add up until the pointer is a point away; with a granularity
        // g, until it is more than m·g/10 away.
        const double d = QLineF(m_mousePoint, p).length();
        // With a reference length of 40, a granularity of 0.5 asks for more than 40 · 0.5 / 10 = 2
        // points; at 0.2 the product is 0.8 and the floor of one point decides. A move turned away
        // leaves m_mousePoint alone, which is what lets small moves add up.
        const double g = path ? m_granularityPath : m_granularityMask;
        if (d < 1.0 || (g > 0 && d <= referenceLength() * g / 10))
            return;
        if (PathRecord *record = path ? strokePathRecord() : static_cast<PathRecord *>(strokeMaskRecord()))
            appendStrokePoint(*record, p, *event, false);
    }
    if (path) {
        if (m_circlePathLayer)
            m_circlePathLayer->setPath(FeedbackShapes::circle(p, 0.3 * referenceLength()));
        if (m_linePathLayer) {
            QPainterPath trail = m_linePathLayer->path();
            trail.lineTo(p);
            m_linePathLayer->setPath(trail);
        }
    } else if (m_maskType == MaskRecord::Type::Selection) {
        if (m_linePathLayer) {
            QPainterPath outline = m_linePathLayer->path();
            outline.lineTo(p);
            m_linePathLayer->setPath(outline);
        }
    } else if (m_circlePathLayer) {
        // Dabs add up along the stroke; a preview, and a clip shape, show one in place of the last.
        QPainterPath shape = maskShapeAt(p);
        if (event && m_maskType == MaskRecord::Type::Brush) {
            QPainterPath dabs = m_circlePathLayer->path();
            dabs.addPath(shape);
            shape = dabs;
        }
        m_circlePathLayer->setPath(shape);
    }
    m_mousePoint = p;
}

// Only the drawn box follows the pointer; the request made at the press stays as it was until the
// release makes another. Moves under one point leave m_mousePoint in place and so add up.
void MouseEventsView::trackingMouseDragged(const StrokeEvent *event, const QPointF &p)
{
    if (event && QLineF(m_mousePoint, p).length() < 1.0)
        return;
    if (m_linePathLayer)
        m_linePathLayer->setPath(trackingBoxAt(p));
    m_mousePoint = p;
}

// ---- Releases ---------------------------------------------------------------------------------

void MouseEventsView::pathMouseUp(const StrokeEvent &event, const QPointF &p)
{
    // The stroke must reach the editor before anything is cleared below, since the record lives in
    // the view's lists.
    PathRecord *record = strokePathRecord();
    if (record && !record->pathPercentPoints.isEmpty() && DrawingSpace::holdsDrawing(m_drawingRect)) {
        appendStrokePoint(*record, p, event, true);
        if (m_delayPath <= 0) {
            if (m_editor)
                m_editor->addNewPathToAnimationPaths();
        } else {
            // With a sampling interval the stroke is thinned first and then needs two points: at
            // an interval of 0.5 s a stroke of 0.3 s keeps just its first point and is not handed
            // on. Without an interval there is no such limit.
            snapshotPathAtInterval();
            if (record->pathPercentPoints.size() >= 2 && m_editor)
                m_editor->addNewPathToAnimationPaths();
        }
    }
    if (PlaybackClock *transport = clock(); transport && transport->isPlaying())
        transport->pausePlayer();
    DrawingPreview *player = preview();
    dropLayer(m_circlePathLayer);
    dropLayer(m_linePathLayer);
    m_pathsArray.clear();
    m_mousePoint = p;
    m_isPlayingForPath = false;
    m_eventStartTime = MediaTime::zero();
    // Gives back the setting pathMouseDown found, before the editor is told to update the still
    // picture.
    if (player)
        player->setForceOriginalImage(m_videoViewForceOriginalImage);
    if (m_editor)
        m_editor->mouseEventsRequiresUpdateStaticPixelBuffer();
    // When adding to a current path the mode stays on, so the next press draws a further stroke;
    // otherwise one stroke ends the recording.
    if (!m_addPathToCurrentPath) {
        showRecordView(m_controls.pathRecordView, false);
        m_recordPath = false;
        if (m_controls.recordPathButton)
            m_controls.recordPathButton->setChecked(false);
    }
    m_tempPathsArray.clear();
}

// Ends like pathMouseUp, except that a mask keeps its points unthinned and may be handed over with
// a single one, as after a click whose release bears the press's time.
void MouseEventsView::maskMouseUp(const StrokeEvent &event, const QPointF &p)
{
    MaskRecord *record = strokeMaskRecord();
    if (record && !record->pathPercentPoints.isEmpty() && DrawingSpace::holdsDrawing(m_drawingRect)) {
        appendStrokePoint(*record, p, event, true);
        if (m_editor)
            m_editor->addNewMaskToAnmiationMasks();
    }
    if (PlaybackClock *transport = clock(); transport && transport->isPlaying())
        transport->pausePlayer();
    dropLayer(m_circlePathLayer);
    dropLayer(m_linePathLayer);
    m_masksArray.clear();
    m_mousePoint = p;
    m_isPlayingForMask = false;
    m_eventStartTime = MediaTime::zero();
    if (m_editor)
        m_editor->mouseEventsRequiresUpdateStaticPixelBuffer();
    if (!m_addMaskToCurrentMask) {
        showRecordView(m_controls.maskRecordView, false);
        m_recordMask = false;
        if (m_controls.recordMaskButton)
            m_controls.recordMaskButton->setChecked(false);
    }
    m_tempMasksArray.clear();
}

void MouseEventsView::trackingMouseUp(const StrokeEvent &, const QPointF &p)
{
    if (DrawingSpace::holdsDrawing(m_drawingRect)) {
        // The box goes where it was let go of.
        const TrackingRecordRef record = trackingRecordAt(p);
        // The release's record takes the place of the one from the press, so the array keeps a
        // single box.
        if (m_trackingArray.isEmpty())
            m_trackingArray.append(record);
        else
            m_trackingArray[0] = record;
        if (m_editor && m_editor->tracking().addTrackingRequestWithInfo(*m_trackingArray.last()))
            m_editor->addNewTrackingToObjectTrackings();
    }
    m_trackingArray.clear();
    m_mousePoint = p;
    dropLayer(m_linePathLayer);
    showRecordView(m_controls.trackingRecordView, false);
    if (m_controls.recordTrackingButton)
        m_controls.recordTrackingButton->setChecked(false);
    m_isPlayingForTracking = false;
    m_recordTracking = false;
}

void MouseEventsView::snapshotPathAtInterval()
{
    // Works on the record in place, so a pointer to it stays valid and sees the thinned lists;
    // pathMouseUp counts the points after this call.
    if (PathRecord *record = strokePathRecord())
        PathStrokes::snapshotAtInterval(*record, m_delayPath);
}
