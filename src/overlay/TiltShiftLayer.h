#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "model/capabilities/TiltShiftGuide.h"
#include "platform/image/Geometry.h"

// The tilt-shift guide over the video view: a transparent widget covering the view that
// lets every click through to it and, while shown, draws the effect's transition line in
// blue and its two full-blur lines in white across the frame as the view shows it (the
// frame fitted into the view with its aspect ratio, centred). It follows the view's size
// and draws only when marked; it is never part of a rendered frame.
//
// Coordinates are the view's, in points, with the origin at the bottom-left and y up, as
// the lines' heights are given.
class TiltShiftLayer : public QWidget
{
    Q_OBJECT
public:
    explicit TiltShiftLayer(QWidget *videoView);

    // The guide the effects own: the layer for `videoView`, taken off the view when the
    // guide is destroyed. Installed as TiltShiftGuide's factory by installGuideFactory().
    static std::unique_ptr<TiltShiftGuide> makeGuide(QWidget *videoView);
    static void installGuideFactory();

    bool showView() const { return m_showView; }
    void setShowView(bool show) { m_showView = show; }
    double bottomRadius() const { return m_bottom; }
    double transitionRadius() const { return m_transition; }
    double topRadius() const { return m_top; }
    void setRadii(double bottom, double transition, double top);
    Size drawingSize() const { return m_drawingSize; }
    void setDrawingSize(const Size &size) { m_drawingSize = size; }
    Rect drawingRect() const { return m_drawingRect; }
    QWidget *videoView() const { return m_videoView.data(); }

    // The width of the view's bounds in backing pixels over its width in points.
    double viewPixelScaling() const;
    // Fits the frame into the view's bounds again.
    void updateDrawingRect();

    // A frame of `drawingSize` pixels fitted into a view of `viewSize` points with the
    // backing scale `pixelScaling`, centred; the empty rectangle at the centre for a frame
    // without size.
    static Rect drawingRectFor(const Size &viewSize, double pixelScaling, const Size &drawingSize);
    // The heights of the lines in `rect`: the transition line, then the lower and the upper
    // full-blur lines (never above, resp. below, the transition line).
    struct Lines
    {
        double transition, lower, upper;
    };
    static Lines linesIn(const Rect &rect, double bottom, double transition, double top);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_videoView;
    bool m_showView = false;
    double m_bottom = 0.25, m_transition = 0.5, m_top = 0.75;
    Size m_drawingSize;
    Rect m_drawingRect;
};
