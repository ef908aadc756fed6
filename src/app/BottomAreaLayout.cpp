/*
 * Places the lower part of a document window by hand, switching between the editing rows and the
 * timeline area and between the frames strip and the clip strip. The handlers read the current
 * sizes from the window's outlets, work out new rectangles and set them at once. What is shown is
 * remembered in the widgets themselves: the timeline button's check, the texts of the editor and
 * cut buttons, the exact value kept on the height slider, and the outlet that names the installed
 * strip. Once the controller is destroyed the handlers return early, since the outlets are reached
 * through it.
 */
#include "app/BottomAreaLayout.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "app/DocumentLayout.h"
#include "app/GLVideoController.h"
#include "app/TimelineAssembly.h"
#include "composition/VideoCompositionBrowserView.h"
#include "composition/VideoCompositionController.h"
#include "controls/ColoredButton.h"
#include "controls/ExpandCollapseButton.h"
#include "platform/foundation/NotificationCenter.h"
#include "timeline/FilterTimesView.h"
#include "timeline/TimelineView.h"

namespace bottomarealayout {

// A missing view counts as 0 points high, so the sums below still hold for a window without it.
double heightOf(const QWidget *view)
{
    return view ? view->height() : 0.0;
}

// Uses viewFrame() and setViewFrame(), which measure from the bottom-left, and not
// QWidget::move(), which measures from the top. Here y grows upwards, so a y of -40 lies below the
// window's edge. The size stays as it was.
void moveTo(QWidget *view, double x, double y)
{
    if (!view)
        return;
    const QRectF frame = DocumentLayout::viewFrame(view);
    DocumentLayout::setViewFrame(view, QRectF(x, y, frame.width(), frame.height()));
}

void setFrame(QWidget *view, const QRectF &frame)
{
    if (view)
        DocumentLayout::setViewFrame(view, frame);
}

void setTitle(QAbstractButton *button, const QString &title)
{
    if (button)
        button->setText(title);
}

void setEnabled(QAbstractButton *button, bool enabled)
{
    if (button) {
        button->setEnabled(enabled);
        button->update();
    }
}

} // namespace bottomarealayout

BottomAreaLayout::BottomAreaLayout(GLVideoController &controller, QWidget *contentView, QObject *parent)
    : QObject(parent), m_c(controller), m_contentView(contentView)
{
    // The controller may go first when the window closes: nothing is laid out after it.
    connect(&controller, &QObject::destroyed, this, [this] {
        // A notice that came after the controller's end would reach a dead m_c, so the observer
        // goes now and not just in the destructor; the flag stops the slots connected to buttons
        // in the same way.
        NotificationCenter::defaultCenter().removeObserver(this);
        m_controllerGone = true;
    });
}

BottomAreaLayout::~BottomAreaLayout()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

double BottomAreaLayout::timelineAreaHeight(double sliderValue)
{
    // Taken in single precision on both sides: a slider value of 1.0 gives one unit, 325, and 1.5
    // gives 487.5.
    return double(float(sliderValue) * float(heightUnit));
}

void BottomAreaLayout::updateTimelineHeight()
{
    const WindowOutlets &o = m_c.outlets();
    TimelineView *timeline = o.timelineView;
    if (!timeline)
        return;
    // The scroll view follows its area first.
    if (auto *assembly = timeline->findChild<TimelineAssembly *>(QString(), Qt::FindDirectChildrenOnly))
        assembly->layOut();
    double visible = 0;
    if (QScrollArea *scroll = o.timelineScrollView) {
        visible = scroll->height();
        if (QScrollBar *bar = scroll->horizontalScrollBar(); bar && bar->isVisible())
            visible -= bar->height();
    }
    // The larger of the content and the visible part wins, so a short timeline still fills its
    // view. With a scroll view of 300 less a bar of 15, content of 210 gives 285; content of 410.4
    // gives 411, rounded up so that the last row is not cut.
    const double h =
        std::max(timeline->frameHoffset() + timeline->frameHeight() + timeline->calculateTotalHeight(), visible);
    timeline->resize(timeline->width(), int(std::ceil(h)));
}

double BottomAreaLayout::timelineVerticalZoomValue(const QSlider *slider)
{
    if (!slider)
        return 0.0;
    // The property wins over the slider's position, so code that lets the user move the slider has
    // to write the property too, or the old number is read back. Without the property a position
    // of 163 reads as 1.63.
    const QVariant exact = slider->property("doubleValue");
    return exact.isValid() ? exact.toDouble() : slider->value() / 100.0;
}

void BottomAreaLayout::setTimelineVerticalZoomValue(QSlider *slider, double value)
{
    if (!slider)
        return;
    // Set before setValue(), which can signal at once, so that a listener already finds the new
    // number. A value of 1.9446 is kept whole here while the slider itself goes to 194.
    slider->setProperty("doubleValue", value);
    slider->setValue(int(std::lround(value * 100.0)));
}

void BottomAreaLayout::updateTimelineViewVerticalSizeFrom(QSlider *sender)
{
    using namespace bottomarealayout;
    if (m_controllerGone)
        return;
    const WindowOutlets &o = m_c.outlets();
    if (!sender || !m_contentView)
        return;
    // From the bottom the content holds the area, the controls, the video and the title. Say C is
    // 800, K 44 and T0 24: a slider at 2 asks for 650 and leaves the video 82, under its 100, so
    // the area is cut to 632 and the slider goes to about 1.945.
    const double C = m_contentView->height(), K = heightOf(o.videoControlsView), T0 = heightOf(o.videoTitleView);
    double H = timelineAreaHeight(timelineVerticalZoomValue(o.timelineVerticalZoomSlider));
    double V = C - H - K - T0;
    if (V < leastVideoHeight) {
        H = std::max(C - leastVideoHeight - K - T0, heightUnit);
        setTimelineVerticalZoomValue(o.timelineVerticalZoomSlider, H / heightUnit);
        V = leastVideoHeight;
    }
    m_c.detachAudioMeteringView(H);
    if (QWidget *area = o.timelineBackgroundView) {
        const QRectF frame = DocumentLayout::viewFrame(area);
        setFrame(area, QRectF(frame.x(), frame.y(), frame.width(), H));
    }
    // Read back from the view rather than taken from H: a widget's height is a whole number, and
    // bars placed on a fractional H could leave a gap or overlap.
    const double areaHeight = heightOf(o.timelineBackgroundView);
    if (QWidget *controls = o.videoControlsView)
        moveTo(controls, controls->x(), areaHeight);
    if (QWidget *video = o.videoView)
        setFrame(video, QRectF(video->x(), areaHeight + K, video->width(), V));
    updateTimelineHeight();
    m_c.attachAudioMeteringView(H);
}

void BottomAreaLayout::addTimelineBackgroundViewFrom(QAbstractButton *sender)
{
    using namespace bottomarealayout;
    if (m_controllerGone)
        return;
    const WindowOutlets &o = m_c.outlets();
    if (!sender || !m_contentView)
        return;
    VideoCompositionController *clips = o.videoCompositionController;
    QAbstractButton *editorButton = clips ? clips->editorButton() : nullptr;
    QAbstractButton *cutButton = clips ? clips->cutButton() : nullptr;
    const double Tf = heightOf(o.filtersTitleView), F = heightOf(o.filterTimesScrollView), S = heightOf(o.scrollViewInWindow);
    const double C = m_contentView->height(), K = heightOf(o.videoControlsView), T0 = heightOf(o.videoTitleView);
    double H = timelineAreaHeight(timelineVerticalZoomValue(o.timelineVerticalZoomSlider));
    double V = C - H - K - T0;
    if (V < leastVideoHeight) {
        // The preview keeps its height unless the area reaches its floor.
        H = std::max(C - heightOf(o.videoView) - K - T0, heightUnit);
        V = C - H - K - T0;
        setTimelineVerticalZoomValue(o.timelineVerticalZoomSlider, H / heightUnit);
    }
    QWidget *area = o.timelineBackgroundView;
    // The three rows are stacked downwards from the window's edge, each with its size kept. They
    // are out of sight but not hidden, so switching back needs their heights alone to place them
    // again.
    if (sender->isChecked()) {
        moveTo(o.filtersTitleView, 0, -Tf);
        moveTo(o.filterTimesScrollView, 0, -(F + Tf));
        moveTo(o.scrollViewInWindow, 0, -(F + Tf + S));
        setEnabled(editorButton, false);
        setEnabled(cutButton, false);
        m_c.detachAudioMeteringView(H);
        const double width = o.scrollViewInWindow ? o.scrollViewInWindow->width() : (area ? area->width() : 0.0);
        setFrame(area, QRectF(0, 0, width, H));
        if (QWidget *controls = o.videoControlsView)
            moveTo(controls, controls->x(), heightOf(area));
        if (QWidget *video = o.videoView)
            setFrame(video, QRectF(video->x(), heightOf(area) + K, video->width(), V));
        if (area) {
            area->show();
            area->raise();
        }
        updateTimelineHeight();
        if (QWidget *toggle = o.animateBottomViewsButton; toggle && o.videoControlsView
            && toggle->parentWidget() != o.videoControlsView) {
            // Changing a widget's parent hides it in Qt, hence the show() at the end of this
            // block.
            toggle->setParent(o.videoControlsView);
            // In the controls bar it stands just before the right column's toggle.
            if (const QWidget *right = o.animateRightViewsButton)
                toggle->move(right->x() - toggle->width() - 2, right->y() + (right->height() - toggle->height()) / 2);
            toggle->show();
        }
        return;
    }
    if (area)
        area->hide();
    // The rows as high as they stand: the strip under the effects' rows, shown or below
    // the window's edge by the disclosure button.
    const ExpandCollapseButton *disclosure = o.filterTimesView ? o.filterTimesView->expandCollapseButton.data() : nullptr;
    // Without a disclosure button the strip counts as shown. With S at 100 and F at 80 the strip,
    // the times and the title then start at 0, 100 and 180; folded, they start at -100, 0 and 80.
    const bool stripShown = !disclosure || disclosure->buttonState() != 0;
    if (stripShown) {
        moveTo(o.scrollViewInWindow, 0, 0);
        moveTo(o.filterTimesScrollView, 0, S);
        moveTo(o.filtersTitleView, 0, F + S);
    } else {
        moveTo(o.scrollViewInWindow, 0, -S);
        moveTo(o.filterTimesScrollView, 0, 0);
        moveTo(o.filtersTitleView, 0, F);
    }
    const double bottom = Tf + F + S;
    if (QWidget *controls = o.videoControlsView)
        moveTo(controls, controls->x(), bottom);
    if (QWidget *video = o.videoView)
        setFrame(video, QRectF(video->x(), K + bottom, video->width(), C - T0 - K - bottom));
    setEnabled(editorButton, true);
    // The text "Frames" on the editor button means the clip strip is installed, which is the strip
    // the cut button works on.
    setEnabled(cutButton, editorButton && editorButton->text() == QLatin1String("Frames"));
    if (QScrollArea *strip = o.scrollViewInWindow) {
        strip->horizontalScrollBar()->setValue(0);
        strip->verticalScrollBar()->setValue(0);
        strip->viewport()->update();
    }
    if (o.animateBottomViewsButton && o.filtersTitleView && o.animateBottomViewsButton->parentWidget() != o.filtersTitleView) {
        o.animateBottomViewsButton->setParent(o.filtersTitleView);
        o.animateBottomViewsButton->show();
    }
}

// Puts one strip in the place of another: the new one takes over the geometry and the hidden
// state, so a swap while the strip is put away shows nothing. The outlet is changed last, and the
// button handlers compare it with the two strips to learn which is installed.
void BottomAreaLayout::installStrip(QWidget *strip, bool aboveAll)
{
    WindowOutlets &o = m_c.outlets();
    QScrollArea *installed = o.scrollViewInWindow;
    if (!strip || !installed || strip == installed)
        return;
    const bool wasHidden = installed->isHidden();
    strip->setGeometry(installed->geometry());
    installed->hide();
    strip->setHidden(wasHidden);
    if (aboveAll)
        strip->raise();
    else if (o.filterTimesScrollView)
        strip->stackUnder(o.filterTimesScrollView);
    o.scrollViewInWindow = qobject_cast<QScrollArea *>(strip);
}

void BottomAreaLayout::changeCompositionScrollViewFrom(QAbstractButton *sender)
{
    using namespace bottomarealayout;
    if (m_controllerGone)
        return;
    WindowOutlets &o = m_c.outlets();
    if (!sender)
        return;
    VideoCompositionController *clips = o.videoCompositionController;
    QAbstractButton *cutButton = clips ? clips->cutButton() : nullptr;
    // The text names the strip the next click brings, so "Editor" means that the frames strip is
    // up now.
    const bool toClips = sender->text() == QLatin1String("Editor");
    if (toClips) {
        sender->setText(QStringLiteral("Frames"));
        const bool cutting = cutButton && cutButton->text() == QLatin1String("Arrange");
        setEnabled(o.cutIconButton, cutting);
        setEnabled(o.splitIconButton, cutting);
        if (o.editorTextField) {
            o.editorTextField->setText(cutting ? QStringLiteral("Cut/Split") : QStringLiteral("Arrange"));
            o.editorTextField->show();
        }
        // Asked before the swap below, yet right after it as well, because installStrip() carries
        // the hidden state over.
        if (o.scrollViewInWindow && !o.scrollViewInWindow->isHidden())
            m_c.hideIconButtons(false);
    } else {
        sender->setText(QStringLiteral("Editor"));
        setEnabled(o.cutIconButton, false);
        setEnabled(o.splitIconButton, false);
        m_c.hideIconButtons(true);
        if (o.editorTextField)
            o.editorTextField->hide();
    }
    if (o.scrollViewInWindow == o.videoFramesScrollView) {
        installStrip(o.videoCompositionScrollView, false);
        setEnabled(cutButton, true);
    } else if (o.scrollViewInWindow == o.videoCompositionScrollView) {
        installStrip(o.videoFramesScrollView, false);
        setEnabled(cutButton, false);
    }
}

void BottomAreaLayout::changeCompositionScrollViewCutAndSplitFrom(QAbstractButton *sender)
{
    using namespace bottomarealayout;
    if (m_controllerGone)
        return;
    WindowOutlets &o = m_c.outlets();
    if (!sender)
        return;
    VideoCompositionController *clips = o.videoCompositionController;
    // "Arrange" on the button means the strip is cutting and this click returns to arranging. A
    // missing clip controller does not keep cut and split disabled; one that cannot cut does.
    const bool toCutting = sender->text() != QLatin1String("Arrange");
    sender->setText(toCutting ? QStringLiteral("Arrange") : QStringLiteral("Cut/Split"));
    const bool cutsWork = !clips || clips->canCutAndSplitClips();
    setEnabled(o.cutIconButton, toCutting && cutsWork);
    setEnabled(o.splitIconButton, toCutting && cutsWork);
    if (o.editorTextField) {
        o.editorTextField->setText(toCutting ? QStringLiteral("Cut/Split") : QStringLiteral("Arrange"));
        o.editorTextField->show();
    }
    if (o.scrollViewInWindow == o.videoFramesScrollView)
        installStrip(o.videoCompositionScrollView, true);
    // The clip strip is the one this mode belongs to, so the editor button has to offer the frames
    // strip next.
    if (QAbstractButton *editorButton = clips ? clips->editorButton() : nullptr;
        editorButton && editorButton->text() != QLatin1String("Frames"))
        editorButton->setText(QStringLiteral("Frames"));
    // The button starts checked with the text "Cut/Split", and a click flips both, so checked goes
    // with arranging.
    if (clips && clips->imageBrowserView())
        clips->imageBrowserView()->browserViewHandleMouse = sender->isChecked();
}

void BottomAreaLayout::timelineViewShouldNeedsDisplay()
{
    if (m_controllerGone)
        return;
    // The height is kept right even while the timeline is hidden; the redraw is asked for just
    // when it can be seen.
    updateTimelineHeight();
    const WindowOutlets &o = m_c.outlets();
    if (o.timelineButton && o.timelineButton->isChecked() && o.timelineButton->isEnabled() && o.timelineView)
        o.timelineView->update();
}
