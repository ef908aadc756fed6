// The three region toggles of a document window. Frames here are in the window's own
// convention: origin at the bottom-left of the content view, y growing upwards; they are
// turned into Qt's top-left geometry only where a view is moved.

#include "app/WindowAnimations.h"

#include <QAbstractButton>
#include <QRectF>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

#include "controls/ColoredButton.h"
#include "controls/ExpandCollapseButton.h"
#include "timeline/FilterTimesView.h"
#include "app/GLVideoController.h"
#include "timeline/TimelineTimesView.h"
#include "timeline/TimelineView.h"
#include "composition/VideoCompositionController.h"

namespace windowanimations {

double parentHeight(const QWidget *view)
{
    return view && view->parentWidget() ? view->parentWidget()->height() : 0.0;
}

// A missing view counts as a zero frame.
QRectF frameOf(const QWidget *view)
{
    if (!view)
        return {};
    const QRect g = view->geometry();
    return QRectF(g.x(), parentHeight(view) - g.y() - g.height(), g.width(), g.height());
}

void setFrame(QWidget *view, const QRectF &frame)
{
    if (!view)
        return;
    const double top = parentHeight(view) - frame.y() - frame.height();
    view->setGeometry(QRectF(frame.x(), top, frame.width(), frame.height()).toRect());
}

void setOrigin(QWidget *view, double x, double y)
{
    if (view)
        setFrame(view, QRectF(x, y, view->width(), view->height()));
}

void setSize(QWidget *view, double width, double height)
{
    if (view) {
        const QRectF frame = frameOf(view);
        setFrame(view, QRectF(frame.x(), frame.y(), width, height));
    }
}

void setHidden(QWidget *view, bool hidden)
{
    if (view)
        view->setHidden(hidden);
}

void setButtonState(ColoredButton *button, uint state)
{
    if (!button)
        return;
    button->setButtonState(state);
    button->update();
}

QWidget *contentOf(const QWidget *view)
{
    return view ? view->parentWidget() : nullptr;
}

void scrollToTop(QScrollArea *area)
{
    if (!area)
        return;
    // (0, 0) of a flipped document view is its top-left corner.
    if (area->verticalScrollBar())
        area->verticalScrollBar()->setValue(0);
    if (area->horizontalScrollBar())
        area->horizontalScrollBar()->setValue(0);
    if (area->widget())
        area->widget()->update();
}

} // namespace windowanimations

WindowAnimations::WindowAnimations(GLVideoController &controller) : m_c(controller) {}

void WindowAnimations::animateRightViewsFrom(ColoredButton *sender)
{
    using namespace windowanimations;
    QWidget *content = contentOf(m_c.filtersArrayView() ? m_c.filtersArrayView() : m_c.videoView());
    if (!content)
        return;
    const double Cw = content->width();
    const double Ch = content->height();
    const bool timelineShown = m_c.timelineButton() && m_c.timelineButton()->isChecked();
    const bool shown = m_c.filtersArrayView() && !m_c.filtersArrayView()->isHidden();

    const QRectF V = frameOf(m_c.videoView()), B = frameOf(m_c.timelineBackgroundView()),
                 K = frameOf(m_c.videoControlsView());
    const QRectF P = frameOf(m_c.filtersPopUpView()), A = frameOf(m_c.filtersArrayView()),
                 Q = frameOf(m_c.videoFrameRateView());
    const QRectF L = frameOf(m_c.libraryTitleView());

    if (!shown) {
        for (QWidget *view : {m_c.filtersArrayView(), m_c.videoFrameRateView(), m_c.libraryTitleView(),
                              m_c.libraryView()})
            setHidden(view, false);
        // A hidden library stays below the window and takes no room.
        const QRectF M = m_c.libraryViewIsHidden() ? QRectF() : frameOf(m_c.libraryView());
        setSize(m_c.videoView(), Cw - A.width(), V.height());
        if (timelineShown)
            setSize(m_c.timelineBackgroundView(), Cw - A.width(), B.height());
        setSize(m_c.videoControlsView(), Cw - Q.width(), K.height());
        for (QWidget *view : {m_c.filtersTitleView(), static_cast<QWidget *>(m_c.filterTimesScrollView()),
                              static_cast<QWidget *>(m_c.scrollViewInWindow())})
            if (view)
                setSize(view, Cw - L.width(), view->height());
        setFrame(m_c.filtersArrayView(), QRectF(Cw - A.width(), M.height() + L.height() + Q.height(), A.width(),
                                          Ch - P.height() - M.height() - L.height() - Q.height()));
        setFrame(m_c.videoFrameRateView(), QRectF(Cw - Q.width(), M.height() + L.height(), Q.width(), Q.height()));
        setFrame(m_c.libraryTitleView(), QRectF(Cw - L.width(), M.height(), L.width(), L.height()));
        if (!m_c.libraryViewIsHidden())
            setFrame(m_c.libraryView(), QRectF(Cw - M.width(), 0, M.width(), M.height()));
        setButtonState(sender, 3);
        scrollToTop(m_c.scrollView());
        if (timelineShown && m_c.timelineView() && m_c.timelineView()->timelineTimesView()
            && m_c.timelineView()->width() > m_c.timelineView()->timelineTimesView()->width()) {
            QWidget *ruler = m_c.timelineView()->timelineTimesView();
            ruler->resize(m_c.timelineView()->width(), ruler->height());
            ruler->update();
        }
        return;
    }

    for (QWidget *view : {m_c.filtersArrayView(), m_c.videoFrameRateView(), m_c.libraryTitleView()})
        if (view)
            setOrigin(view, Cw, frameOf(view).y());
    if (!m_c.libraryViewIsHidden() && m_c.libraryView())
        setOrigin(m_c.libraryView(), Cw, frameOf(m_c.libraryView()).y());
    setSize(m_c.videoView(), Cw, V.height());
    if (timelineShown)
        setSize(m_c.timelineBackgroundView(), Cw, B.height());
    for (QWidget *view : {m_c.videoControlsView(), m_c.filtersTitleView(),
                          static_cast<QWidget *>(m_c.filterTimesScrollView()),
                          static_cast<QWidget *>(m_c.scrollViewInWindow())})
        if (view)
            setSize(view, Cw, view->height());
    setButtonState(sender, 2);
    for (QWidget *view : {m_c.filtersArrayView(), m_c.videoFrameRateView(), m_c.libraryTitleView(),
                          m_c.libraryView()})
        setHidden(view, true);
}

void WindowAnimations::animateBottomViewsFrom(ColoredButton *sender)
{
    using namespace windowanimations;
    QWidget *content = contentOf(m_c.videoView());
    if (!content)
        return;
    double Ch = content->height();
    const bool timelineShown = m_c.timelineButton() && m_c.timelineButton()->isChecked();
    const bool shown = m_c.scrollViewInWindow() && !m_c.scrollViewInWindow()->isHidden();

    const QRectF T = frameOf(m_c.videoTitleView()), V = frameOf(m_c.videoView()), K = frameOf(m_c.videoControlsView());
    const QRectF F = frameOf(m_c.filtersTitleView()), R = frameOf(m_c.filterTimesScrollView()),
                 S = frameOf(m_c.scrollViewInWindow());
    const QRectF B = frameOf(m_c.timelineBackgroundView());
    ExpandCollapseButton *expandCollapse =
        m_c.filterTimesView() ? m_c.filterTimesView()->expandCollapseButton.data() : nullptr;
    VideoCompositionController *clips = m_c.videoCompositionController();
    QAbstractButton *editorButton = clips ? clips->editorButton() : nullptr;
    QAbstractButton *cutButton = clips ? clips->cutButton() : nullptr;
    const bool hasClips = clips && !clips->videoImages().isEmpty();

    if (!shown) {
        setHidden(m_c.filterTimesScrollView(), false);
        setHidden(m_c.scrollViewInWindow(), false);
        if (!timelineShown) {
            const bool expanded = expandCollapse && expandCollapse->buttonState() != 0;
            const double e = expanded ? S.height() : 0.0;
            const double stripY = expanded ? 0.0 : -S.height();
            setFrame(m_c.videoView(), QRectF(0, e + R.height() + F.height() + K.height(), V.width(),
                                       Ch - T.height() - K.height() - F.height() - R.height() - e));
            setOrigin(m_c.videoControlsView(), 0, e + R.height() + F.height());
            setFrame(m_c.filtersTitleView(), QRectF(0, e + R.height(), V.width(), F.height()));
            setFrame(m_c.filterTimesScrollView(), QRectF(0, e, V.width(), R.height()));
            setFrame(m_c.scrollViewInWindow(), QRectF(0, stripY, V.width(), S.height()));
        } else {
            double H = B.height();
            Ch = content->height();
            if (Ch - H - K.height() - T.height() < 100.0)
                H = std::max(Ch - 100.0 - K.height() - T.height(), 325.0);
            m_c.detachAudioMeteringView(H);
            setFrame(m_c.videoView(), QRectF(0, H + K.height(), V.width(), Ch - T.height() - K.height() - H));
            setOrigin(m_c.videoControlsView(), 0, H);
            setFrame(m_c.timelineBackgroundView(), QRectF(0, 0, B.width(), H));
        }
        setButtonState(sender, 1);
        scrollToTop(m_c.scrollViewInWindow());
        if (editorButton && editorButton->text() != QLatin1String("Editor"))
            m_c.hideIconButtons(false);
        if (!timelineShown) {
            if (hasClips) {
                if (editorButton)
                    editorButton->setEnabled(true);
                if (cutButton && editorButton && editorButton->text() == QLatin1String("Frames") &&
                    clips->canCutAndSplitClips())
                    cutButton->setEnabled(true);
                if (m_c.timelineButton())
                    m_c.timelineButton()->setEnabled(true);
            }
        } else {
            if (m_c.timelineView()) {
                double scrolled = 0.0;
                if (m_c.timelineScrollView()) {
                    scrolled = m_c.timelineScrollView()->height();
                    if (QScrollBar *bar = m_c.timelineScrollView()->horizontalScrollBar(); bar && bar->isVisible())
                        scrolled -= bar->height();
                }
                const double height = std::max(m_c.timelineView()->frameHoffset() + m_c.timelineView()->frameHeight()
                                                   + m_c.timelineView()->calculateTotalHeight(),
                                               scrolled);
                m_c.timelineView()->resize(m_c.timelineView()->width(), int(height));
            }
            m_c.setTimelineVerticalZoomValue(frameOf(m_c.timelineBackgroundView()).height() / 325.0);
            if (hasClips && m_c.timelineButton())
                m_c.timelineButton()->setEnabled(true);
        }
        if (expandCollapse) {
            expandCollapse->setHidden(false);
            expandCollapse->update();
        }
        return;
    }

    if (!timelineShown) {
        setFrame(m_c.videoView(),
                 QRectF(0, K.height() + F.height(), V.width(), Ch - T.height() - K.height() - F.height()));
        setOrigin(m_c.videoControlsView(), 0, F.height());
        setOrigin(m_c.filtersTitleView(), 0, 0);
        setOrigin(m_c.filterTimesScrollView(), 0, -R.height());
        setOrigin(m_c.scrollViewInWindow(), 0, -(R.height() + S.height()));
    } else {
        setFrame(m_c.videoView(), QRectF(0, K.height(), V.width(), Ch - T.height() - K.height()));
        setOrigin(m_c.videoControlsView(), 0, 0);
        setOrigin(m_c.timelineBackgroundView(), 0, -B.height());
        setOrigin(m_c.filtersTitleView(), 0, -(F.height() + B.height()));
        setOrigin(m_c.filterTimesScrollView(), 0, -(F.height() + B.height() + R.height()));
        setOrigin(m_c.scrollViewInWindow(), 0, -(B.height() + F.height() + R.height() + S.height()));
    }
    setButtonState(sender, 0);
    setHidden(m_c.filterTimesScrollView(), true);
    setHidden(m_c.scrollViewInWindow(), true);
    m_c.hideIconButtons(true);
    for (QAbstractButton *button : {editorButton, cutButton, m_c.timelineButton()})
        if (button)
            button->setEnabled(false);
    if (expandCollapse) {
        expandCollapse->setHidden(true);
        expandCollapse->update();
    }
}

void WindowAnimations::animateLibraryFrom(ColoredButton *sender)
{
    using namespace windowanimations;
    QWidget *content = contentOf(m_c.filtersArrayView());
    if (!content)
        return;
    const double Ch = content->height();
    const bool wasHidden = m_c.libraryViewIsHidden();
    const QRectF P = frameOf(m_c.filtersPopUpView()), A = frameOf(m_c.filtersArrayView()),
                 Q = frameOf(m_c.videoFrameRateView());
    const QRectF L = frameOf(m_c.libraryTitleView()), M = frameOf(m_c.libraryView());

    if (wasHidden) {
        setHidden(m_c.libraryView(), false);
        setOrigin(m_c.videoFrameRateView(), Q.x(), L.height() + M.height());
        setOrigin(m_c.libraryTitleView(), L.x(), M.height());
        setOrigin(m_c.libraryView(), L.x(), 0);
        setFrame(m_c.filtersArrayView(), QRectF(A.x(), M.height() + L.height() + Q.height(), A.width(),
                                          Ch - P.height() - Q.height() - L.height() - M.height()));
        setButtonState(sender, 1);
        if (m_c.libraryScrollView() && m_c.libraryScrollView()->widget())
            m_c.libraryScrollView()->widget()->update();
    } else {
        setOrigin(m_c.videoFrameRateView(), Q.x(), L.height());
        setOrigin(m_c.libraryTitleView(), L.x(), 0);
        setOrigin(m_c.libraryView(), M.x(), -M.height());
        setFrame(m_c.filtersArrayView(), QRectF(A.x(), L.height() + Q.height(), A.width(),
                                          Ch - P.height() - Q.height() - L.height()));
        setButtonState(sender, 0);
        setHidden(m_c.libraryView(), true);
    }
    m_c.setLibraryViewIsHidden(!wasHidden);
}
