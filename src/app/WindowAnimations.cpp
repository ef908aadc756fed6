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

#include "app/BottomAreaLayout.h"
#include "controls/ColoredButton.h"
#include "controls/ExpandCollapseButton.h"
#include "timeline/FilterTimesView.h"
#include "app/GLVideoController.h"
#include "timeline/TimelineTimesView.h"
#include "timeline/TimelineView.h"
#include "composition/VideoCompositionController.h"

namespace windowanimations {

// Shows or hides regions of a document window by computing new frames for neighbouring views and
// applying them at once, with no timed transition. Each toggle reads the current frames into
// locals, decides from a hidden flag which way to go, restacks the views and sets the sender's
// state. The helpers convert between Qt geometry and bottom-up frames and accept null views, so a
// missing outlet contributes zero size to the sums. Hidden regions are parked beyond the window's
// edge at their full size, because the next show reads its measurements back from those parked
// frames. The toggles also depend on one another through the timeline button's checked state and
// the controller's library flag.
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
    // The y axis is flipped against the parent's height: in a parent 800 high, a view at Qt y 100
    // with height 200 gets y = 800 - 100 - 200 = 500. A view without a parent is measured against
    // height 0.
    return QRectF(g.x(), parentHeight(view) - g.y() - g.height(), g.width(), g.height());
}

// Inverse of frameOf. A negative y puts the view below the parent: y = -200 with height 200 in a
// parent 800 high gives a Qt top of 800, just past the bottom edge. Fractions are rounded to whole
// pixels by toRect.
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

// Keeps the bottom-left corner fixed, so a change of height moves the top edge, and with it the Qt
// y. Calling QWidget::resize instead would hold the top edge.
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

// The state numbers depend on the toggle: the right column passes 3 for shown and 2 for hidden,
// while the bottom area and the library pass 1 and 0.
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

// Only a reference is kept, so the controller must outlive this object. The outlets are looked up
// again on each toggle, which lets views be made after construction.
WindowAnimations::WindowAnimations(GLVideoController &controller) : m_c(controller) {}

// Toggles the right column. The direction comes from the effects view's own hidden flag, and the
// library flag is read but not changed, so a library that was open when the column closed comes
// back with it.
void WindowAnimations::animateRightViewsFrom(ColoredButton *sender)
{
    using namespace windowanimations;
    QWidget *content = contentOf(m_c.outlets().filtersArrayView ? m_c.outlets().filtersArrayView : m_c.outlets().videoView);
    if (!content)
        return;
    const double Cw = content->width();
    const double Ch = content->height();
    const bool timelineShown = m_c.outlets().timelineButton && m_c.outlets().timelineButton->isChecked();
    const bool shown = m_c.outlets().filtersArrayView && !m_c.outlets().filtersArrayView->isHidden();

    // All these frames are taken before anything moves; the sums below mix positions and sizes
    // that the calls themselves alter. The sums also assume the views share one content view,
    // since each frame is relative to its own parent.
    const QRectF V = frameOf(m_c.outlets().videoView), B = frameOf(m_c.outlets().timelineBackgroundView),
                 K = frameOf(m_c.outlets().videoControlsView);
    const QRectF P = frameOf(m_c.outlets().filtersPopUpView), A = frameOf(m_c.outlets().filtersArrayView),
                 Q = frameOf(m_c.outlets().videoFrameRateView);
    const QRectF L = frameOf(m_c.outlets().libraryTitleView);

    if (!shown) {
        for (QWidget *view : {m_c.outlets().filtersArrayView, m_c.outlets().videoFrameRateView, m_c.outlets().libraryTitleView,
                              m_c.outlets().libraryView})
            setHidden(view, false);
        // A hidden library stays below the window and takes no room.
        const QRectF M = m_c.libraryViewIsHidden() ? QRectF() : frameOf(m_c.outlets().libraryView);
        // Only widths change on this side of the window. With a content width of 1200 and a column
        // 300 wide, the video becomes 900 wide and keeps its height and origin.
        setSize(m_c.outlets().videoView, Cw - A.width(), V.height());
        if (timelineShown)
            setSize(m_c.outlets().timelineBackgroundView, Cw - A.width(), B.height());
        setSize(m_c.outlets().videoControlsView, Cw - Q.width(), K.height());
        // The casts give the braced list a single element type, which the range loop needs to
        // deduce it.
        for (QWidget *view : {m_c.outlets().filtersTitleView.data(), static_cast<QWidget *>(m_c.outlets().filterTimesScrollView),
                              static_cast<QWidget *>(m_c.outlets().scrollViewInWindow)})
            if (view)
                setSize(view, Cw - L.width(), view->height());
        // The column is stacked from the bottom: library, library title, frame rate, then effects
        // up to the pop-up view. With Ch 800, P 30, M 200, L 20 and Q 50, the effects start at 270
        // and are 500 high, ending at 770. With the library hidden M is 0, so they start at 70 and
        // are 700 high.
        setFrame(m_c.outlets().filtersArrayView, QRectF(Cw - A.width(), M.height() + L.height() + Q.height(), A.width(),
                                          Ch - P.height() - M.height() - L.height() - Q.height()));
        setFrame(m_c.outlets().videoFrameRateView, QRectF(Cw - Q.width(), M.height() + L.height(), Q.width(), Q.height()));
        setFrame(m_c.outlets().libraryTitleView, QRectF(Cw - L.width(), M.height(), L.width(), L.height()));
        if (!m_c.libraryViewIsHidden())
            setFrame(m_c.outlets().libraryView, QRectF(Cw - M.width(), 0, M.width(), M.height()));
        setButtonState(sender, 3);
        scrollToTop(m_c.outlets().scrollView);
        // The ruler is only ever widened here, up to the timeline's width; a ruler already as wide
        // is left alone.
        if (timelineShown && m_c.outlets().timelineView && m_c.outlets().timelineView->views().timelineTimesView
            && m_c.outlets().timelineView->width() > m_c.outlets().timelineView->views().timelineTimesView->width()) {
            QWidget *ruler = m_c.outlets().timelineView->views().timelineTimesView;
            ruler->resize(m_c.outlets().timelineView->width(), ruler->height());
            ruler->update();
        }
        return;
    }

    // Hiding moves the column to x = Cw, just past the right edge, with y and size unchanged. The
    // next show takes the column's widths from these frames.
    for (QWidget *view : {m_c.outlets().filtersArrayView, m_c.outlets().videoFrameRateView, m_c.outlets().libraryTitleView})
        if (view)
            setOrigin(view, Cw, frameOf(view).y());
    // A library hidden by its own toggle already lies below the window, so it is not moved
    // sideways and keeps its old x.
    if (!m_c.libraryViewIsHidden() && m_c.outlets().libraryView)
        setOrigin(m_c.outlets().libraryView, Cw, frameOf(m_c.outlets().libraryView).y());
    setSize(m_c.outlets().videoView, Cw, V.height());
    if (timelineShown)
        setSize(m_c.outlets().timelineBackgroundView, Cw, B.height());
    for (QWidget *view : {m_c.outlets().videoControlsView.data(), m_c.outlets().filtersTitleView.data(),
                          static_cast<QWidget *>(m_c.outlets().filterTimesScrollView),
                          static_cast<QWidget *>(m_c.outlets().scrollViewInWindow)})
        if (view)
            setSize(view, Cw, view->height());
    setButtonState(sender, 2);
    // The library widget is hidden whatever its flag says. The flag stays as it was, which is how
    // the show branch knows whether to give the library room.
    for (QWidget *view : {m_c.outlets().filtersArrayView, m_c.outlets().videoFrameRateView, m_c.outlets().libraryTitleView,
                          m_c.outlets().libraryView})
        setHidden(view, true);
}

// Toggles the bottom area in one of two layouts, chosen by whether the timeline button is checked.
// Hiding disables that button without unchecking it, so the next show finds the same layout.
// Widths come from the video view rather than the content, because the right column may be taking
// the rest.
void WindowAnimations::animateBottomViewsFrom(ColoredButton *sender)
{
    using namespace windowanimations;
    QWidget *content = contentOf(m_c.outlets().videoView);
    if (!content)
        return;
    double Ch = content->height();
    const bool timelineShown = m_c.outlets().timelineButton && m_c.outlets().timelineButton->isChecked();
    // isHidden reports the view's own hidden flag, not whether it is on screen, so a hidden parent
    // does not change the direction. Lines that hide or show this view therefore also set the
    // direction of the next call.
    const bool shown = m_c.outlets().scrollViewInWindow && !m_c.outlets().scrollViewInWindow->isHidden();

    const QRectF T = frameOf(m_c.outlets().videoTitleView), V = frameOf(m_c.outlets().videoView), K = frameOf(m_c.outlets().videoControlsView);
    const QRectF F = frameOf(m_c.outlets().filtersTitleView), R = frameOf(m_c.outlets().filterTimesScrollView),
                 S = frameOf(m_c.outlets().scrollViewInWindow);
    const QRectF B = frameOf(m_c.outlets().timelineBackgroundView);
    ExpandCollapseButton *expandCollapse =
        m_c.outlets().filterTimesView ? m_c.outlets().filterTimesView->expandCollapseButton.data() : nullptr;
    VideoCompositionController *clips = m_c.outlets().videoCompositionController;
    QAbstractButton *editorButton = clips ? clips->editorButton() : nullptr;
    QAbstractButton *cutButton = clips ? clips->cutButton() : nullptr;
    const bool hasClips = clips && !clips->videoImages().isEmpty();

    if (!shown) {
        setHidden(m_c.outlets().filterTimesScrollView, false);
        setHidden(m_c.outlets().scrollViewInWindow, false);
        if (!timelineShown) {
            // A missing expand button counts as collapsed. Collapsed, the strip takes no room and
            // is parked just below the window at -S.height().
            const bool expanded = expandCollapse && expandCollapse->buttonState() != 0;
            const double e = expanded ? S.height() : 0.0;
            const double stripY = expanded ? 0.0 : -S.height();
            // From the bottom up: strip, effect times, title, controls, video. With Ch 800, T 40,
            // K 50, F 20, R 100 and S 150, an expanded strip puts the video at 320 with height
            // 440; a collapsed one puts it at 170 with height 590. Both end at 760, under the
            // title view.
            setFrame(m_c.outlets().videoView, QRectF(0, e + R.height() + F.height() + K.height(), V.width(),
                                       Ch - T.height() - K.height() - F.height() - R.height() - e));
            setOrigin(m_c.outlets().videoControlsView, 0, e + R.height() + F.height());
            setFrame(m_c.outlets().filtersTitleView, QRectF(0, e + R.height(), V.width(), F.height()));
            setFrame(m_c.outlets().filterTimesScrollView, QRectF(0, e, V.width(), R.height()));
            setFrame(m_c.outlets().scrollViewInWindow, QRectF(0, stripY, V.width(), S.height()));
        } else {
            double H = B.height();
            Ch = content->height();
            // The timeline gives way to leave the video 100 pixels, but not below 325 itself. With
            // K and T both 50 and H 600, Ch 700 gives H = 500 and a video of 100; Ch 500 gives
            // max(300, 325) = 325, leaving the video 75.
            if (Ch - H - K.height() - T.height() < 100.0)
                H = std::max(Ch - 100.0 - K.height() - T.height(), 325.0);
            // Takes the height after the limit above, the same one the frames below use.
            m_c.detachAudioMeteringView(H);
            setFrame(m_c.outlets().videoView, QRectF(0, H + K.height(), V.width(), Ch - T.height() - K.height() - H));
            setOrigin(m_c.outlets().videoControlsView, 0, H);
            setFrame(m_c.outlets().timelineBackgroundView, QRectF(0, 0, B.width(), H));
        }
        setButtonState(sender, 1);
        scrollToTop(m_c.outlets().scrollViewInWindow);
        // The button's label serves as the mode: the comparisons with "Editor" and "Frames" decide
        // what is shown and enabled, so changing or translating that text changes the behaviour
        // here.
        if (editorButton && editorButton->text() != QLatin1String("Editor"))
            m_c.hideIconButtons(false);
        if (!timelineShown) {
            // Without clips the buttons stay as the hide branch left them, disabled. Cutting
            // additionally needs the "Frames" label and the clip list's consent.
            if (hasClips) {
                if (editorButton)
                    editorButton->setEnabled(true);
                if (cutButton && editorButton && editorButton->text() == QLatin1String("Frames") &&
                    clips->canCutAndSplitClips())
                    cutButton->setEnabled(true);
                if (m_c.outlets().timelineButton)
                    m_c.outlets().timelineButton->setEnabled(true);
            }
        } else {
            if (m_c.outlets().timelineView) {
                double scrolled = 0.0;
                if (m_c.outlets().timelineScrollView) {
                    scrolled = m_c.outlets().timelineScrollView->height();
                    if (QScrollBar *bar = m_c.outlets().timelineScrollView->horizontalScrollBar(); bar && bar->isVisible())
                        scrolled -= bar->height();
                }
                // The timeline is at least as high as the visible part of its scroll area. With
                // content 280 high, an area of 300 and a visible scroll bar of 15, it becomes 285.
                const double height = std::max(m_c.outlets().timelineView->frameHoffset() + m_c.outlets().timelineView->frameHeight()
                                                   + m_c.outlets().timelineView->calculateTotalHeight(),
                                               scrolled);
                m_c.outlets().timelineView->resize(m_c.outlets().timelineView->width(), int(height));
            }
            // The frame is read again because B still holds the height from before the limit. A
            // height of 325 gives zoom 1, and 650 gives 2.
            BottomAreaLayout::setTimelineVerticalZoomValue(m_c.outlets().timelineVerticalZoomSlider,
                                                            frameOf(m_c.outlets().timelineBackgroundView).height() / 325.0);
            if (hasClips && m_c.outlets().timelineButton)
                m_c.outlets().timelineButton->setEnabled(true);
        }
        if (expandCollapse) {
            expandCollapse->setHidden(false);
            expandCollapse->update();
        }
        return;
    }

    // The effects title stays at the bottom edge with the controls and video above it. The times
    // and strip are stacked below the window: with R 100 and S 150 they go to -100 and -250.
    if (!timelineShown) {
        setFrame(m_c.outlets().videoView,
                 QRectF(0, K.height() + F.height(), V.width(), Ch - T.height() - K.height() - F.height()));
        setOrigin(m_c.outlets().videoControlsView, 0, F.height());
        setOrigin(m_c.outlets().filtersTitleView, 0, 0);
        setOrigin(m_c.outlets().filterTimesScrollView, 0, -R.height());
        setOrigin(m_c.outlets().scrollViewInWindow, 0, -(R.height() + S.height()));
    } else {
        // In the timeline layout the title leaves too, so the controls rest on the bottom edge.
        // The timeline background is only moved out, not hidden, and the other views are parked
        // beneath it without overlapping.
        setFrame(m_c.outlets().videoView, QRectF(0, K.height(), V.width(), Ch - T.height() - K.height()));
        setOrigin(m_c.outlets().videoControlsView, 0, 0);
        setOrigin(m_c.outlets().timelineBackgroundView, 0, -B.height());
        setOrigin(m_c.outlets().filtersTitleView, 0, -(F.height() + B.height()));
        setOrigin(m_c.outlets().filterTimesScrollView, 0, -(F.height() + B.height() + R.height()));
        setOrigin(m_c.outlets().scrollViewInWindow, 0, -(B.height() + F.height() + R.height() + S.height()));
    }
    setButtonState(sender, 0);
    setHidden(m_c.outlets().filterTimesScrollView, true);
    setHidden(m_c.outlets().scrollViewInWindow, true);
    m_c.hideIconButtons(true);
    for (QAbstractButton *button : {editorButton, cutButton, m_c.outlets().timelineButton.data()})
        if (button)
            button->setEnabled(false);
    if (expandCollapse) {
        expandCollapse->setHidden(true);
        expandCollapse->update();
    }
}

// Toggles the library by the controller's flag, not the widget's visibility, since closing the
// right column hides the widget while leaving the flag alone.
void WindowAnimations::animateLibraryFrom(ColoredButton *sender)
{
    using namespace windowanimations;
    QWidget *content = contentOf(m_c.outlets().filtersArrayView);
    if (!content)
        return;
    const double Ch = content->height();
    const bool wasHidden = m_c.libraryViewIsHidden();
    const QRectF P = frameOf(m_c.outlets().filtersPopUpView), A = frameOf(m_c.outlets().filtersArrayView),
                 Q = frameOf(m_c.outlets().videoFrameRateView);
    const QRectF L = frameOf(m_c.outlets().libraryTitleView), M = frameOf(m_c.outlets().libraryView);

    if (wasHidden) {
        setHidden(m_c.outlets().libraryView, false);
        setOrigin(m_c.outlets().videoFrameRateView, Q.x(), L.height() + M.height());
        setOrigin(m_c.outlets().libraryTitleView, L.x(), M.height());
        // The x comes from the library title, because the library's own x may be stale if the
        // column moved while the library was hidden.
        setOrigin(m_c.outlets().libraryView, L.x(), 0);
        setFrame(m_c.outlets().filtersArrayView, QRectF(A.x(), M.height() + L.height() + Q.height(), A.width(),
                                          Ch - P.height() - Q.height() - L.height() - M.height()));
        setButtonState(sender, 1);
        if (m_c.outlets().libraryScrollView && m_c.outlets().libraryScrollView->widget())
            m_c.outlets().libraryScrollView->widget()->update();
    } else {
        setOrigin(m_c.outlets().videoFrameRateView, Q.x(), L.height());
        setOrigin(m_c.outlets().libraryTitleView, L.x(), 0);
        // Parked directly below the window with its height kept, which the next show needs as
        // M.height().
        setOrigin(m_c.outlets().libraryView, M.x(), -M.height());
        setFrame(m_c.outlets().filtersArrayView, QRectF(A.x(), L.height() + Q.height(), A.width(),
                                          Ch - P.height() - Q.height() - L.height()));
        setButtonState(sender, 0);
        setHidden(m_c.outlets().libraryView, true);
    }
    // Flipped from the value read at the start, once the frames are set; the right column's next
    // show relies on it.
    m_c.setLibraryViewIsHidden(!wasHidden);
}
