// The three region toggles of a document window. Frames here are in the window's own
// convention: origin at the bottom-left of the content view, y growing upwards; they are
// turned into Qt's top-left geometry only where a view is moved.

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

namespace {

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

} // namespace

void GLVideoController::animateRightViewsFrom(ColoredButton *sender)
{
    QWidget *content = contentOf(filtersArrayView() ? filtersArrayView() : videoView());
    if (!content)
        return;
    const double Cw = content->width();
    const double Ch = content->height();
    const bool timelineShown = timelineButton() && timelineButton()->isChecked();
    const bool shown = filtersArrayView() && !filtersArrayView()->isHidden();

    const QRectF V = frameOf(videoView()), B = frameOf(timelineBackgroundView()), K = frameOf(videoControlsView());
    const QRectF P = frameOf(filtersPopUpView()), A = frameOf(filtersArrayView()), Q = frameOf(videoFrameRateView());
    const QRectF L = frameOf(libraryTitleView());

    if (!shown) {
        for (QWidget *view : {filtersArrayView(), videoFrameRateView(), libraryTitleView(),
                              libraryView()})
            setHidden(view, false);
        // A hidden library stays below the window and takes no room.
        const QRectF M = libraryViewIsHidden() ? QRectF() : frameOf(libraryView());
        setSize(videoView(), Cw - A.width(), V.height());
        if (timelineShown)
            setSize(timelineBackgroundView(), Cw - A.width(), B.height());
        setSize(videoControlsView(), Cw - Q.width(), K.height());
        for (QWidget *view : {filtersTitleView(), static_cast<QWidget *>(filterTimesScrollView()),
                              static_cast<QWidget *>(scrollViewInWindow())})
            if (view)
                setSize(view, Cw - L.width(), view->height());
        setFrame(filtersArrayView(), QRectF(Cw - A.width(), M.height() + L.height() + Q.height(), A.width(),
                                          Ch - P.height() - M.height() - L.height() - Q.height()));
        setFrame(videoFrameRateView(), QRectF(Cw - Q.width(), M.height() + L.height(), Q.width(), Q.height()));
        setFrame(libraryTitleView(), QRectF(Cw - L.width(), M.height(), L.width(), L.height()));
        if (!libraryViewIsHidden())
            setFrame(libraryView(), QRectF(Cw - M.width(), 0, M.width(), M.height()));
        setButtonState(sender, 3);
        scrollToTop(scrollView());
        if (timelineShown && timelineView() && timelineView()->timelineTimesView
            && timelineView()->width() > timelineView()->timelineTimesView->width()) {
            QWidget *ruler = timelineView()->timelineTimesView;
            ruler->resize(timelineView()->width(), ruler->height());
            ruler->update();
        }
        return;
    }

    for (QWidget *view : {filtersArrayView(), videoFrameRateView(), libraryTitleView()})
        if (view)
            setOrigin(view, Cw, frameOf(view).y());
    if (!libraryViewIsHidden() && libraryView())
        setOrigin(libraryView(), Cw, frameOf(libraryView()).y());
    setSize(videoView(), Cw, V.height());
    if (timelineShown)
        setSize(timelineBackgroundView(), Cw, B.height());
    for (QWidget *view : {videoControlsView(), filtersTitleView(),
                          static_cast<QWidget *>(filterTimesScrollView()),
                          static_cast<QWidget *>(scrollViewInWindow())})
        if (view)
            setSize(view, Cw, view->height());
    setButtonState(sender, 2);
    for (QWidget *view : {filtersArrayView(), videoFrameRateView(), libraryTitleView(),
                          libraryView()})
        setHidden(view, true);
}

void GLVideoController::animateBottomViewsFrom(ColoredButton *sender)
{
    QWidget *content = contentOf(videoView());
    if (!content)
        return;
    double Ch = content->height();
    const bool timelineShown = timelineButton() && timelineButton()->isChecked();
    const bool shown = scrollViewInWindow() && !scrollViewInWindow()->isHidden();

    const QRectF T = frameOf(videoTitleView()), V = frameOf(videoView()), K = frameOf(videoControlsView());
    const QRectF F = frameOf(filtersTitleView()), R = frameOf(filterTimesScrollView()), S = frameOf(scrollViewInWindow());
    const QRectF B = frameOf(timelineBackgroundView());
    ExpandCollapseButton *expandCollapse = filterTimesView() ? filterTimesView()->expandCollapseButton.data() : nullptr;
    QAbstractButton *editorButton = videoCompositionController() ? videoCompositionController()->editorButton.data() : nullptr;
    QAbstractButton *cutButton = videoCompositionController() ? videoCompositionController()->cutButton.data() : nullptr;
    const bool hasClips = videoCompositionController() && !videoCompositionController()->videoImages().isEmpty();

    if (!shown) {
        setHidden(filterTimesScrollView(), false);
        setHidden(scrollViewInWindow(), false);
        if (!timelineShown) {
            const bool expanded = expandCollapse && expandCollapse->buttonState() != 0;
            const double e = expanded ? S.height() : 0.0;
            const double stripY = expanded ? 0.0 : -S.height();
            setFrame(videoView(), QRectF(0, e + R.height() + F.height() + K.height(), V.width(),
                                       Ch - T.height() - K.height() - F.height() - R.height() - e));
            setOrigin(videoControlsView(), 0, e + R.height() + F.height());
            setFrame(filtersTitleView(), QRectF(0, e + R.height(), V.width(), F.height()));
            setFrame(filterTimesScrollView(), QRectF(0, e, V.width(), R.height()));
            setFrame(scrollViewInWindow(), QRectF(0, stripY, V.width(), S.height()));
        } else {
            double H = B.height();
            Ch = content->height();
            if (Ch - H - K.height() - T.height() < 100.0)
                H = std::max(Ch - 100.0 - K.height() - T.height(), 325.0);
            detachAudioMeteringView(H);
            setFrame(videoView(), QRectF(0, H + K.height(), V.width(), Ch - T.height() - K.height() - H));
            setOrigin(videoControlsView(), 0, H);
            setFrame(timelineBackgroundView(), QRectF(0, 0, B.width(), H));
        }
        setButtonState(sender, 1);
        scrollToTop(scrollViewInWindow());
        if (editorButton && editorButton->text() != QLatin1String("Editor"))
            hideIconButtons(false);
        if (!timelineShown) {
            if (hasClips) {
                if (editorButton)
                    editorButton->setEnabled(true);
                if (cutButton && editorButton && editorButton->text() == QLatin1String("Frames") &&
                    videoCompositionController()->canCutAndSplitClips())
                    cutButton->setEnabled(true);
                if (timelineButton())
                    timelineButton()->setEnabled(true);
            }
        } else {
            if (timelineView()) {
                double scrolled = 0.0;
                if (timelineScrollView()) {
                    scrolled = timelineScrollView()->height();
                    if (QScrollBar *bar = timelineScrollView()->horizontalScrollBar(); bar && bar->isVisible())
                        scrolled -= bar->height();
                }
                const double height = std::max(timelineView()->frameHoffset + timelineView()->frameHeight
                                                   + timelineView()->calculateTotalHeight(),
                                               scrolled);
                timelineView()->resize(timelineView()->width(), int(height));
            }
            setTimelineVerticalZoomValue(frameOf(timelineBackgroundView()).height() / 325.0);
            if (hasClips && timelineButton())
                timelineButton()->setEnabled(true);
        }
        if (expandCollapse) {
            expandCollapse->setHidden(false);
            expandCollapse->update();
        }
        return;
    }

    if (!timelineShown) {
        setFrame(videoView(), QRectF(0, K.height() + F.height(), V.width(), Ch - T.height() - K.height() - F.height()));
        setOrigin(videoControlsView(), 0, F.height());
        setOrigin(filtersTitleView(), 0, 0);
        setOrigin(filterTimesScrollView(), 0, -R.height());
        setOrigin(scrollViewInWindow(), 0, -(R.height() + S.height()));
    } else {
        setFrame(videoView(), QRectF(0, K.height(), V.width(), Ch - T.height() - K.height()));
        setOrigin(videoControlsView(), 0, 0);
        setOrigin(timelineBackgroundView(), 0, -B.height());
        setOrigin(filtersTitleView(), 0, -(F.height() + B.height()));
        setOrigin(filterTimesScrollView(), 0, -(F.height() + B.height() + R.height()));
        setOrigin(scrollViewInWindow(), 0, -(B.height() + F.height() + R.height() + S.height()));
    }
    setButtonState(sender, 0);
    setHidden(filterTimesScrollView(), true);
    setHidden(scrollViewInWindow(), true);
    hideIconButtons(true);
    for (QAbstractButton *button : {editorButton, cutButton, timelineButton()})
        if (button)
            button->setEnabled(false);
    if (expandCollapse) {
        expandCollapse->setHidden(true);
        expandCollapse->update();
    }
}

void GLVideoController::animateLibraryFrom(ColoredButton *sender)
{
    QWidget *content = contentOf(filtersArrayView());
    if (!content)
        return;
    const double Ch = content->height();
    const bool wasHidden = libraryViewIsHidden();
    const QRectF P = frameOf(filtersPopUpView()), A = frameOf(filtersArrayView()), Q = frameOf(videoFrameRateView());
    const QRectF L = frameOf(libraryTitleView()), M = frameOf(libraryView());

    if (wasHidden) {
        setHidden(libraryView(), false);
        setOrigin(videoFrameRateView(), Q.x(), L.height() + M.height());
        setOrigin(libraryTitleView(), L.x(), M.height());
        setOrigin(libraryView(), L.x(), 0);
        setFrame(filtersArrayView(), QRectF(A.x(), M.height() + L.height() + Q.height(), A.width(),
                                          Ch - P.height() - Q.height() - L.height() - M.height()));
        setButtonState(sender, 1);
        if (libraryScrollView() && libraryScrollView()->widget())
            libraryScrollView()->widget()->update();
    } else {
        setOrigin(videoFrameRateView(), Q.x(), L.height());
        setOrigin(libraryTitleView(), L.x(), 0);
        setOrigin(libraryView(), M.x(), -M.height());
        setFrame(filtersArrayView(), QRectF(A.x(), L.height() + Q.height(), A.width(),
                                          Ch - P.height() - Q.height() - L.height()));
        setButtonState(sender, 0);
        setHidden(libraryView(), true);
    }
    setLibraryViewIsHidden(!wasHidden);
}
