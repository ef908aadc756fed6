#pragma once

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "model/MaskRecord.h"
#include "model/PathRecord.h"
#include "model/TrackingRecord.h"
#include "model/VideoDropDestination.h"
#include "model/VideoRectangleEntry.h"
#include "model/capabilities/VideoRectangleView.h"
#include "overlay/DrawingControls.h"
#include "platform/image/Geometry.h"
#include "platform/media/MediaTime.h"

class DrawingEditor;
class DrawingPreview;
class PlaybackClock;
class ObjectTracking;
class QAbstractButton;
class QComboBox;
class QLineEdit;
class QMouseEvent;
class QPainter;
class QSlider;
class RecordView;
class ShapeLayer;
class TextFieldNumberFormatter;

// One mouse event as the drawing takes it: where the pointer is, in the view's points from
// its bottom-left corner (y up), and when, in seconds of the event clock.
struct StrokeEvent
{
    QPointF location;
    double timestamp = 0;
};

// The video view of a document window: the preview's display surface lies inside it, and
// the user draws over it. It holds the three drawing modes (a path, a mask, a box around an
// object to track), at most one of them on, the options of each tool, the stroke being
// drawn, and the rectangles of the effects' pictures that can be dragged on the video.
//
// A stroke is captured from its press to its release: the pointer's moves become drawn
// points (see DrawingSpace.h) with their times, thinned by the tool's granularity, and the
// view shows the stroke as it goes (ShapeLayer). At the release the drawing editor finishes
// the stroke into a record of the window's lists. With no mode on, a press on an effect's
// picture drags the picture. The options' sliders show the brush, the clip shape or the box
// at the centre of the picture while they move.
//
// While it does not accept mouse input (playback runs, the window is busy) a press with no
// mode on and a move or release outside a path or mask stroke are ignored and pass on; a
// path or mask stroke, once begun, goes on receiving the mouse while the playback it
// started runs. Over the split preview the mouse does nothing.
//
// Its coordinates are points from its bottom-left corner, y up, as drawn points are; Qt's
// positions (y down) are turned round where the events arrive. Main thread only.
class MouseEventsView : public QWidget, public VideoRectangleView
{
    Q_OBJECT
    // Bound to the controller's viewControlsEnabled.
    Q_PROPERTY(bool acceptsMouseInputEvents READ acceptsMouseInputEvents WRITE setAcceptsMouseInputEvents NOTIFY
                   acceptsMouseInputEventsChanged)
    // The preview shows the split picture: the mouse does nothing over it.
    Q_PROPERTY(bool viewIsSplit READ viewIsSplit WRITE setViewIsSplit NOTIFY viewIsSplitChanged)

public:
    explicit MouseEventsView(QWidget *parent = nullptr);
    ~MouseEventsView() override;

    // The drawing's neighbours: the editor that finishes strokes into records (and its
    // tracking), the window's playback, and the tools' controls.
    void setDrawingEditor(DrawingEditor *editor);
    DrawingEditor *drawingEditor() const { return m_editor; }
    const DrawingControls &controls() const { return m_controls; }
    void setControls(const DrawingControls &controls) { m_controls = controls; }

    // Every state and option back to its start: no mode, no stroke, no layer, the tools'
    // defaults (path sampling 0 s and granularity 0 playing when drawn, mask granularity 0
    // not playing, brush 0.1, rectangle clip 0.3 × 0.3 at 0°, box 0.3 × 0.3), nothing
    // added to a selected path or mask, nothing dragged.
    void awakeFromNib();

    bool acceptsMouseInputEvents() const { return m_acceptsMouseInputEvents; }
    void setAcceptsMouseInputEvents(bool accepts);
    bool viewIsSplit() const { return m_viewIsSplit; }
    void setViewIsSplit(bool split);

    // ---- The drawing space --------------------------------------------------------------

    // The pixel size of the frames the preview shows; zero until a drawing mode is switched
    // on with a medium open.
    Size drawingSize() const { return m_drawingSize; }
    void setDrawingSize(const Size &size) override { m_drawingSize = size; }
    // Where the frame lies in the view, as the last updateDrawingRect found it.
    Rect drawingRect() const { return m_drawingRect; }
    // The width of the view's bounds in backing pixels over its width in points.
    double viewPixelScaling() const;
    // Fits the frame into the view's bounds again (at every press).
    void updateDrawingRect();
    // The point of the view, y up, where the Qt position `position` (y down) lies.
    QPointF viewPointOf(const QPointF &position) const;

    // ---- Modes and tool options -----------------------------------------------------------

    bool recordPath() const { return m_recordPath; }
    bool recordMask() const { return m_recordMask; }
    bool recordTracking() const { return m_recordTracking; }
    bool isPlayingForPath() const { return m_isPlayingForPath; }
    bool isPlayingForMask() const { return m_isPlayingForMask; }
    bool isPlayingForTracking() const { return m_isPlayingForTracking; }
    // A tool's preview is shown and further slider moves only move it.
    bool firstCallFunction() const { return m_firstCallFunction; }

    // Paths: one sample kept per `delayPath` seconds when above 0; points closer than
    // m·g/10 to the last one dropped (g the granularity 0 … 10, m the picture's shorter
    // side); play while drawing; add the stroke to the selected path.
    double delayPath() const { return m_delayPath; }
    double granularityPath() const { return m_granularityPath; }
    double granularityMask() const { return m_granularityMask; }
    bool playWhenStartPath() const { return m_playWhenStartPath; }
    bool playWhenStartMask() const { return m_playWhenStartMask; }
    bool addPathToCurrentPath() const { return m_addPathToCurrentPath; }
    bool addMaskToCurrentMask() const { return m_addMaskToCurrentMask; }
    MaskRecord::Type maskType() const { return m_maskType; }
    double maskSmoothing() const { return m_maskSmoothing; }
    double maskBrushSize() const { return m_maskBrushSize; }
    int maskClipType() const { return m_maskClipType; }
    double clipXPercent() const { return m_clipXPercent; }
    double clipYPercent() const { return m_clipYPercent; }
    double clipAngle() const { return m_clipAngle; }
    double trackingXPercent() const { return m_trackingXPercent; }
    double trackingYPercent() const { return m_trackingYPercent; }

    // The number fields' check: a formatter that takes decimals with up to two fraction
    // digits and negative numbers.
    static std::unique_ptr<TextFieldNumberFormatter> formatterForTextField();

    // The options' actions (the sender is the control).
    void updateTrackingTypeAccurateFrom(QAbstractButton *sender);
    void updateTrackingTypeFastFrom(QAbstractButton *sender);
    void updateSelectionTypeFrom(QAbstractButton *sender);
    void updateBrushTypeFrom(QAbstractButton *sender);
    void updateClipPopUpButton(QComboBox *sender);
    void updateTrackingXSizeFrom(QSlider *sender);
    void updateTrackingYSizeFrom(QSlider *sender);
    void updateClipAngleFrom(QSlider *sender);
    void updateClipXSizeFrom(QSlider *sender);
    void updateClipYSizeFrom(QSlider *sender);
    void updateBrushSizeFrom(QSlider *sender);
    void updateSmoothingValueFrom(QSlider *sender);
    void playPauseMaskWhenDrawingFrom(QAbstractButton *sender);
    void playPausePathWhenDrawingFrom(QAbstractButton *sender);
    void addMaskToSelectedMaskFrom(QAbstractButton *sender);
    void addPathToSelectedPathFrom(QAbstractButton *sender);
    // A value the field's text does not give, or one outside its range (delay ≥ 0,
    // granularity 0 … 10), changes nothing and shows the current value again.
    void updatePathDelayFrom(QLineEdit *sender);
    void updateMaskGranularityFrom(QLineEdit *sender);
    void updatePathGranularityFrom(QLineEdit *sender);

    // The options popovers, under the position slider, with their pop-ups filled from the
    // window's records ("No masks", "No paths", "No object tracking" and disabled when there
    // is none); opening the tracking options sets the tolerance to 0.1. Nothing while shown.
    void openMaskOptionsPopoverFrom(QObject *sender);
    void openPathOptionsPopoverFrom(QObject *sender);
    void openTrackingOptionsPopoverFrom(QObject *sender);
    void openTrackingHowToUsePopoverFrom(QObject *sender);

    // A slider of the box's or the mask's options moved: the box, brush dab or clip shape
    // at the centre of the picture, shown until the slider is let go.
    void drawTrackingForPreview(QObject *sender);
    void drawMaskForPreview(QObject *sender);
    void resetLayersForSender(QObject *sender);
    void resetLayersForTrackingSender(QObject *sender);

    // The modes: a record button turned round (it tells the view after toggling itself),
    // a mode button, or a mask or box option's slider switching its mode on. Switching one
    // mode on switches the other two off.
    void recordNewPathFromRecordView(RecordView *sender);
    void recordNewMaskFromRecordView(RecordView *sender);
    void recordNewTrackingFromRecordView(RecordView *sender);
    void verifyDrawMaskButtonState();
    void verifyDrawTrackingButtonState();
    void drawPathFrom(QAbstractButton *sender);
    void drawMaskFrom(QAbstractButton *sender);
    void drawTrackingFrom(QAbstractButton *sender);

    // ---- The mouse -------------------------------------------------------------------------

    // The working entry points: a press, a move with the button down, and the release. A
    // press or move without an event is a tool preview at the centre of the picture: it
    // draws and records nothing.
    void mouseDownWithEvent(const StrokeEvent *event);
    void mouseDraggedWithEvent(const StrokeEvent *event);
    void mouseUp(const StrokeEvent &event);

    // The last accepted pointer position (view points); thinning is measured from it.
    QPointF mousePoint() const { return m_mousePoint; }
    // The stroke's start on the event clock, in the video's time scale; zero between
    // strokes.
    MediaTime eventStartTime() const { return m_eventStartTime; }
    int32_t videoTimeScale() const { return m_videoTimeScale; }

    // ---- Strokes in progress -----------------------------------------------------------

    // The record of the stroke being drawn: a new path, mask or box, or, while the stroke
    // is to go into the path or mask selected in the options, the temporary lists. Each
    // holds at most the one stroke, from its press until its release has handed it on.
    QList<PathRecordRef> &pathsArray() { return m_pathsArray; }
    QList<MaskRecordRef> &masksArray() { return m_masksArray; }
    QList<TrackingRecordRef> &trackingArray() { return m_trackingArray; }
    QList<PathRecordRef> &tempPathsArray() { return m_tempPathsArray; }
    QList<MaskRecordRef> &tempMasksArray() { return m_tempMasksArray; }

    // Thins the path being drawn to one sample per `delayPath` seconds: the first, then each
    // sample at least the interval after the last mark, the mark moving on by the interval.
    void snapshotPathAtInterval();

    // ---- Shapes over the picture ---------------------------------------------------------

    // The stroke's feedback: the head, a dab, a clip shape (circle layer) and the trail,
    // an outline or a box (line layer); null when not shown.
    ShapeLayer *circlePathLayer() const { return m_circlePathLayer; }
    ShapeLayer *linePathLayer() const { return m_linePathLayer; }
    // Every shape shown, in painting order (the tracked box too). The view paints what it
    // holds; a shape removed is deleted later.
    const QList<ShapeLayer *> &sublayers() const { return m_sublayers; }
    void addSublayer(ShapeLayer *layer);
    void removeSublayer(ShapeLayer *layer);

    // ---- Files dropped onto the view -----------------------------------------------------

    // Where files dragged onto the view go; none refuses them. The destination outlives the
    // view's use of it (the window makes both and drops this link first).
    void setDropDestination(VideoDropDestination *destination) { m_dropDestination = destination; }

    // ---- The effects' pictures ---------------------------------------------------------

    // The rectangles of the placed effects' pictures, in the order the panels added them
    // (later ones lie above earlier ones).
    QList<VideoRectangleEntryRef> &rectangleObjects() override { return m_objects; }
    // The picture being dragged (an index into the rectangles), none when nothing is.
    static constexpr qsizetype kNotFound = std::numeric_limits<qint64>::max();
    qsizetype movingIndexObject() const { return m_movingIndexObject; }

signals:
    void acceptsMouseInputEventsChanged();
    void viewIsSplitChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    VideoDropDestination *m_dropDestination = nullptr;
    DrawingPreview *preview() const;
    PlaybackClock *clock() const;
    StrokeEvent strokeEventOf(const QMouseEvent *event) const;
    MediaTime eventTime(double seconds) const;
    double referenceLength() const;
    void setModeButtons(QAbstractButton *on, std::initializer_list<QAbstractButton *> off);
    void showRecordView(RecordView *view, bool running);
    void checkNumberField(QLineEdit *field, double &value, double minimum, std::optional<double> maximum);
    void setFieldValue(QLineEdit *field, double value);
    void refillPopUp(QComboBox *popUp, const QStringList &names, const QString &emptyTitle);
    void schedulePreviewReset(QObject *sender, bool tracking);

    // The three modes' press, move and release (MouseEventsViewStrokes.cpp) and the
    // pictures' (MouseEventsViewPictures.cpp).
    void maskMouseDown(const StrokeEvent *event, const QPointF &p);
    void pathMouseDown(const StrokeEvent &event, const QPointF &p);
    void trackingMouseDown(const StrokeEvent *event, const QPointF &p);
    void strokeMouseDragged(const StrokeEvent *event, const QPointF &p, bool path);
    void trackingMouseDragged(const StrokeEvent *event, const QPointF &p);
    void pathMouseUp(const StrokeEvent &event, const QPointF &p);
    void maskMouseUp(const StrokeEvent &event, const QPointF &p);
    void trackingMouseUp(const StrokeEvent &event, const QPointF &p);
    void pictureMouseDown(const QPointF &p);
    void pictureMouseDragged(const QPointF &p);
    void pictureMouseUp(const QPointF &p);
    bool movePicture(const QPointF &p, bool lastMove);
    // The record the stroke extends; null when there is none.
    PathRecord *strokePathRecord();
    MaskRecord *strokeMaskRecord();
    // Appends the point the pointer moved to and its time.
    void appendStrokePoint(PathRecord &record, const QPointF &p, const StrokeEvent &event, bool onlyNewTime);
    TrackingRecordRef trackingRecordAt(const QPointF &p) const;
    QPainterPath maskShapeAt(const QPointF &p) const;
    QPainterPath trackingBoxAt(const QPointF &p) const;
    bool takesMovesAndRelease() const;
    void dropLayer(ShapeLayer *&layer);
    void paintShapes(QPainter &painter) const;

    DrawingEditor *m_editor = nullptr;
    DrawingControls m_controls;

    bool m_acceptsMouseInputEvents = false;
    bool m_viewIsSplit = false;

    Size m_drawingSize;
    Rect m_drawingRect;

    bool m_recordPath = false, m_recordMask = false, m_recordTracking = false;
    bool m_isPlayingForPath = false, m_isPlayingForMask = false, m_isPlayingForTracking = false;
    bool m_firstCallFunction = false;
    double m_delayPath = 0.0;
    double m_granularityPath = 0.0;
    double m_granularityMask = 0.0;
    bool m_playWhenStartPath = true;
    bool m_playWhenStartMask = false;
    bool m_addPathToCurrentPath = false;
    bool m_addMaskToCurrentMask = false;
    MaskRecord::Type m_maskType = MaskRecord::Type::Selection;
    double m_maskSmoothing = 0.0;
    double m_maskBrushSize = 0.1;
    int m_maskClipType = 1;
    double m_clipXPercent = 0.3;
    double m_clipYPercent = 0.3;
    double m_clipAngle = 0.0;
    double m_trackingXPercent = 0.3;
    double m_trackingYPercent = 0.3;
    bool m_videoViewForceOriginalImage = false;

    QPointF m_mousePoint;
    MediaTime m_eventStartTime = MediaTime::zero();
    int32_t m_videoTimeScale = 0;
    qsizetype m_movingIndexObject = kNotFound;

    QList<PathRecordRef> m_pathsArray;
    QList<MaskRecordRef> m_masksArray;
    QList<TrackingRecordRef> m_trackingArray;
    QList<PathRecordRef> m_tempPathsArray;
    QList<MaskRecordRef> m_tempMasksArray;
    QList<VideoRectangleEntryRef> m_objects;

    ShapeLayer *m_circlePathLayer = nullptr;
    ShapeLayer *m_linePathLayer = nullptr;
    QList<ShapeLayer *> m_sublayers;
    // Paints the shapes above the preview's surface and whatever else the view holds.
    QPointer<QWidget> m_shapesView;
};
