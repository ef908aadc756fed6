/*
 * Draws the record button and turns a left press into an action. The first video controller set,
 * tried in the order path, mask, tracking, decides which mouse events view is told; with none set,
 * a press asks for a capture session to start or end. For the three drawing roles the running flag
 * flips and a repaint is queued before the view is called, so a view that queries the button finds
 * the new state.
 */
#include "overlay/RecordView.h"

#include <QMouseEvent>
#include <QPainter>

#include "overlay/MouseEventsView.h"

namespace recordview {
namespace {

// The rim's width, and the two colours (single-precision components, as drawn).
constexpr double kRim = 1.5;
const QColor kDark = QColor::fromRgbF(0.13f, 0.13f, 0.13f, 1.0f);
const QColor kRed = QColor::fromRgbF(0.95f, 0.18f, 0.1f, 1.0f);

} // namespace
} // namespace recordview

RecordView::RecordView(QWidget *parent) : QWidget(parent)
{
    // Leaves the corners outside the idle disc see-through, since paintEvent fills only the disc
    // or the square.
    setAttribute(Qt::WA_TranslucentBackground);
}

RecordView::~RecordView() = default;

void RecordView::setPathOutlets(QObject *videoController, MouseEventsView *view)
{
    m_pathVideoController = videoController;
    m_pathMouseEventsView = view;
}

void RecordView::setMaskOutlets(QObject *videoController, MouseEventsView *view)
{
    m_maskVideoController = videoController;
    m_maskMouseEventsView = view;
}

void RecordView::setTrackingOutlets(QObject *videoController, MouseEventsView *view)
{
    m_trackingVideoController = videoController;
    m_trackingMouseEventsView = view;
}

void RecordView::mouseDown()
{
    if (m_isDisabled)
        return;
    const auto toggle = [this] {
        m_sessionIsRunning = !m_sessionIsRunning;
        update();
    };
    // The controllers are guarded pointers: one that is destroyed reads as null, and the press
    // falls through to the next role. A missing view does not stop the toggle.
    if (m_pathVideoController) {
        toggle();
        if (m_pathMouseEventsView)
            m_pathMouseEventsView->recordNewPathFromRecordView(this);
    } else if (m_maskVideoController) {
        toggle();
        if (m_maskMouseEventsView)
            m_maskMouseEventsView->recordNewMaskFromRecordView(this);
    } else if (m_trackingVideoController) {
        toggle();
        if (m_trackingMouseEventsView)
            m_trackingMouseEventsView->recordNewTrackingFromRecordView(this);
    } else if (m_acceptsMouseDown) {
        // The recording sets the button's state once it has started, and once it has ended.
        if (m_sessionIsRunning)
            emit captureSessionEndAsked();
        else
            emit captureSessionStartAsked();
    }
}

void RecordView::paintEvent(QPaintEvent *)
{
    using namespace recordview;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF bounds = rect();
    // At the hinted size of 20 by 20 this leaves a red area of 17 by 17, drawn over the dark shape
    // so that 1.5 shows all round.
    const QRectF inner = bounds.adjusted(kRim, kRim, -kRim, -kRim);
    painter.setBrush(kDark);
    if (m_sessionIsRunning) {
        painter.drawRect(bounds);
        painter.setBrush(kRed);
        painter.drawRect(inner);
    } else {
        painter.drawEllipse(bounds);
        painter.setBrush(kRed);
        painter.drawEllipse(inner);
    }
}

void RecordView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        mouseDown();
    // Accepted for other mouse buttons and while disabled too, so the press does not travel on to
    // the parent widget.
    event->accept();
}
