#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QVariantList>
#include <QWidget>

class ToneCurveViewDelegate;

// The small editable curve of the tone-curve effects: five points kept as fractions of the
// view's size, dragged one at a time. Positions are in the view's own bottom-left-origin
// space (y grows upwards, (0, 0) is the black end); mouse positions are converted once,
// where the events arrive.
class ToneCurveView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int PointCount = 5;

    // A frame of 200 x 200 points is what the effects create.
    explicit ToneCurveView(QWidget *parent = nullptr);
    ToneCurveView(const QRect &frame, QWidget *parent = nullptr);
    ~ToneCurveView() override;

    double radius() const { return m_radius; }

    // 0 red, 1 green, 2 blue, 3 all channels.
    uint toneCurveViewType() const { return m_type; }
    void setToneCurveViewType(uint type) { m_type = type; }

    // The setters take the lists as given; a list of the wrong length is refused (false,
    // nothing changed), since drawing and dragging rely on exactly five entries.
    // Setting does not redisplay: callers that restore a curve call update().
    const QList<bool> &moves() const { return m_moves; }
    bool setMoves(const QList<bool> &moves);
    const QList<QPointF> &percentPoints() const { return m_percentPoints; }
    bool setPercentPoints(const QList<QPointF> &points);

    // [the five move flags, the five points] as variants: what the control's record and
    // its undo steps keep of it (copies).
    QVariantList flagsAndPoints() const;

    bool updateUndoForView() const { return m_updateUndoForView; }
    void setUpdateUndoForView(bool update) { m_updateUndoForView = update; }

    // The window's controller; it must derive from ToneCurveViewDelegate to be told of edits.
    QObject *videoController() const { return m_videoController.data(); }
    void setVideoController(QObject *controller) { m_videoController = controller; }

    // The drag rule for the taken point, with `point` in view coordinates (y up).
    void updatePointsWithMousePoint(QPointF point);

    // The colour of the frame and dots for a type; any unknown type draws as "all channels".
    static QColor colorForType(uint type);

    QSize sizeHint() const override { return {200, 200}; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointF viewPoint(QPointF widgetPosition) const;
    void applyToController();

    double m_radius = 5.0;
    uint m_type = 3;
    QList<bool> m_moves;
    QList<QPointF> m_percentPoints;
    bool m_updateUndoForView = false;
    bool m_tookPoint = false; // whether the current press took a point
    QPointer<QObject> m_videoController;
};
