/*
 * Works out the badges, lines and texts that lie over a frame browser's cells as plain data, then
 * paints them. The marks method gathers that data and drawInContext calls it afresh for each
 * drawing. In filter mode a single label is the whole result; otherwise four add methods run in
 * turn, and each checks for its own controller and cells before it adds anything. Positions along
 * the row are computed in content coordinates and shifted by the visible rectangle's x before they
 * are stored, so the painting code uses them as they are.
 */
#include "composition/ImageBrowserForegroundLayer.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "composition/CompositionHost.h"
#include "model/PlaybackTransport.h"
#include "model/TimelineMarkers.h"
#include "composition/CutCompositionController.h"
#include "composition/VideoCompositionController.h"
#include "model/capabilities/VideoCarryingEffect.h"
#include "platform/image/Filter.h"

namespace imagebrowserforegroundlayer {

// The number is set as pixels, not points, so labels do not grow with the screen's logical
// resolution. Measuring and drawing both take their font here, which is what keeps a natural-size
// box fitting its text.
QFont labelFont(int pointSize)
{
    QFont font;
    font.setPixelSize(pointSize);
    return font;
}

// The text's natural size in the label font.
QSizeF naturalSize(const QString &text, int pointSize)
{
    const QFontMetricsF metrics(labelFont(pointSize));
    return QSizeF(metrics.horizontalAdvance(text), metrics.height());
}

} // namespace imagebrowserforegroundlayer

VideoCompositionController *ImageBrowserForegroundLayer::clipList() const
{
    // The strip's own list wins when both controllers are set.
    if (videoController)
        return videoController;
    return cutVideoController ? cutVideoController->videoCompositionController() : nullptr;
}

QList<double> ImageBrowserForegroundLayer::matchingGroups() const
{
    if (!videoController || !videoController->host())
        return {};
    const QVariantList groups = videoController->host()->groupsArray();
    // Only the number of entries is compared with the clips. A non-empty result therefore also
    // tells callers that videoController and its host are set and that there is at least one clip,
    // and they rely on this without checking again.
    if (groups.isEmpty() || groups.size() != videoController->videoImages().size())
        return {};
    QList<double> counts;
    for (const QVariant &g : groups)
        counts.append(g.toDouble());
    return counts;
}

void ImageBrowserForegroundLayer::addTransitions(Marks &marks) const
{
    const QList<double> groups = matchingGroups();
    if (!owner || owner->itemCount() < 1 || groups.isEmpty())
        return;
    const QRectF v = owner->visibleRect();
    const double spacing = owner->intercellSpacing().width();
    const double step = owner->pitch();
    const QRectF f = owner->cellForItemAtIndex(0).imageFrame;
    const QList<VideoImageRef> &clips = videoController->videoImages();
    double c = 0;
    for (qsizetype i = 0; i < clips.size(); ++i) {
        // Once clip i is added, c counts the cells up to its end, so the badge falls on the
        // boundary with the next clip. The last clip has no such boundary and gets none.
        c += groups.at(i);
        const double t = clips.at(i)->transitionEndDuration;
        if (!(t > 0) || i + 1 == clips.size())
            continue;
        // The badge is centred in the gap between two cells. With a step of 100, a spacing of 10,
        // three cells so far and the view scrolled by 50, its left edge is 300 + 5 - 25 - 50 = 230
        // and its centre 255.
        const QRectF badge(step * c + 0.5 * spacing - 25 - v.x(), f.y() + 0.5 * f.height() - 12.5, 50, 25);
        marks.badges.append(badge);
        // Text is drawn from the top of its box and y grows upward, so moving the box by -6 lowers
        // the text inside the badge.
        marks.labels.append(Label{QString::asprintf("%.1f s", t), badge.translated(0, -6),
                                  QColor::fromRgbF(0.13f, 0.13f, 0.13f, 1.0f), 11});
    }
}

// Takes x in content coordinates and subtracts the scroll offset itself, unlike addCaption. The
// label sits one row below the captions: with the top edge at 200 and a text height of 16 it spans
// 160 to 176, while a caption spans 176 to 192.
void ImageBrowserForegroundLayer::addMarker(Marks &marks, double x, const QString &text) const
{
    const QRectF v = owner->visibleRect();
    const QSizeF size = imagebrowserforegroundlayer::naturalSize(text, 12);
    marks.labels.append(Label{text, QRectF(QPointF(x - v.x() + 10, v.y() + v.height() - 2.5 * size.height()), size),
                              Qt::white, 12});
    marks.lines.append(Line{x - v.x(), Qt::white});
}

namespace imagebrowserforegroundlayer {

QString markerText(const MarkerRecord &marker, const VideoImage &clip, double t)
{
    const QString time = clip.imageInfoForTime(t);
    const QString &name = marker.markerName;
    // Both values go into one arg call, so a "%2" typed in a marker's name is not taken for a
    // placeholder.
    return name.isEmpty() ? time : QStringLiteral("%1 - %2").arg(name, time);
}

} // namespace imagebrowserforegroundlayer

void ImageBrowserForegroundLayer::addMarkersForVideoComposition(Marks &marks) const
{
    const QList<double> groups = matchingGroups();
    if (!owner || owner->itemCount() < 1 || groups.isEmpty())
        return;
    CompositionHost *host = videoController->host();
    const TimelineMarkers *markers = videoController->markers();
    if (!markers)
        return;
    // The first clip formats the time of every marker here, whichever clip the marker falls in.
    // Taking front() relies on the non-empty groups checked above.
    const VideoImage &first = *videoController->videoImages().front();
    const PlaybackTransport *transport = videoController->transport();
    const double duration = transport ? transport->duration() : 0.0;
    for (const MarkerRecord &marker : markers->markersArray()) {
        const double t = marker.markerValue;
        // Also every marker while the item is not ready (duration 0).
        if (t >= duration)
            continue;
        addMarker(marks, host->xInFramesViewForTime(t, owner), imagebrowserforegroundlayer::markerText(marker, first, t));
    }
}

void ImageBrowserForegroundLayer::addMarkersForCutVideoComposition(Marks &marks) const
{
    VideoCompositionController *clips = cutVideoController ? clipList() : nullptr;
    const TimelineMarkers *markers = clips ? clips->markers() : nullptr;
    if (!owner || owner->itemCount() < 1 || !markers)
        return;
    // The index may be negative or past the end, so it is checked before a clip is taken from it.
    const qsizetype k = clips->indexOfMenuItem();
    if (k < 0 || k >= clips->videoImages().size())
        return;
    const VideoImage &clip = *clips->videoImages().at(k);
    const double start = clips->clipList().compositionStartOfClip(k);
    const double length = clip.playingLength();
    const double end = start + length;
    const double w = contentWidth();
    for (const MarkerRecord &marker : markers->markersArray()) {
        const double t = marker.markerValue;
        // Both ends are inclusive, so a marker exactly on the cut between two clips shows in the
        // row of either one.
        if (t < start || t > end)
            continue;
        // The row shows this clip alone, so time maps linearly onto its whole width: a clip
        // starting at 10 s and lasting 4 s, in a row 800 wide, puts a marker at 11 s at x = 200. A
        // clip of no length would divide zero by zero, hence the fixed 0.
        const double x = length > 0 ? (t - start) / length * w : 0.0;
        addMarker(marks, x, imagebrowserforegroundlayer::markerText(marker, clip, t));
    }
}

// Expects a point whose x already has the scroll offset removed, and a set videoController. A clip
// lacking either its name or its subtitle gets no caption rather than half of one.
void ImageBrowserForegroundLayer::addCaption(Marks &marks, qsizetype index, const QPointF &point) const
{
    const QList<VideoImageRef> &clips = videoController->videoImages();
    if (index >= clips.size())
        return;
    const VideoImage &clip = *clips.at(index);
    const QString subtitle = clip.imageSubtitle();
    if (clip.originalName.isEmpty() || subtitle.isEmpty())
        return;
    const QString text = QStringLiteral("%1 - %2").arg(clip.originalName, subtitle);
    const QSizeF size = imagebrowserforegroundlayer::naturalSize(text, 12);
    marks.labels.append(Label{text, QRectF(QPointF(point.x(), point.y() - 1.5 * size.height()), size), amber(), 12});
}

void ImageBrowserForegroundLayer::addInfoForVideoComposition(Marks &marks) const
{
    const QList<double> groups = matchingGroups();
    if (!owner || owner->itemCount() < 1 || groups.isEmpty())
        return;
    const QRectF v = owner->visibleRect();
    const double step = owner->pitch();
    // The first clip has a caption but no boundary line, since nothing precedes it. For cell
    // counts 3, 2, 4 and a step of 100, the loop puts lines at content x 300 and 500.
    addCaption(marks, 0, QPointF(10 - v.x(), v.y() + v.height()));
    double c = groups.front();
    for (qsizetype i = 1; i < groups.size(); ++i) {
        const double x = c * step;
        addCaption(marks, i, QPointF(x - v.x() + 10, v.y() + v.height()));
        marks.lines.append(Line{x - v.x(), amber()});
        c += groups.at(i);
    }
}

ImageBrowserForegroundLayer::Marks ImageBrowserForegroundLayer::marks() const
{
    Marks marks;
    if (!owner)
        return marks;
    if (cutVideoController && cutVideoController->videoFramesRelativeToFilter()) {
        // The lock keeps the effect alive until its name has been read.
        const std::shared_ptr<Filter> effect = cutVideoController->currentFilter().lock();
        if (!effect) {
            // Empty marks would still let the selection be painted; this flag makes drawInContext
            // stop before that too.
            marks.suppressed = true;
            return marks;
        }
        if (owner->itemCount() < 1)
            return marks;
        // Another kind of effect has no video to name.
        const auto *video = dynamic_cast<const VideoCarryingEffect *>(effect.get());
        const QString name = video ? QFileInfo(video->playerAssetURL().path()).fileName() : QString();
        const QRectF v = owner->visibleRect();
        const QSizeF size = imagebrowserforegroundlayer::naturalSize(name, 12);
        marks.labels.append(
            Label{name, QRectF(QPointF(10 - v.x(), v.y() + v.height() - 1.5 * size.height()), size), amber(), 12});
        return marks;
    }
    // No branch on the kind of browser is needed, because an add method whose controller is not
    // set leaves the marks as they are.
    addTransitions(marks);
    addMarkersForVideoComposition(marks);
    addMarkersForCutVideoComposition(marks);
    addInfoForVideoComposition(marks);
    return marks;
}

void ImageBrowserForegroundLayer::drawInContext(QPainter &context)
{
    if (!owner)
        return;
    const Marks m = marks();
    if (m.suppressed)
        return;
    context.setRenderHint(QPainter::Antialiasing);
    const QRectF v = owner->visibleRect();
    // The order is the stacking: lines go over badges, labels over both so that a badge's text
    // stays readable, and the selection goes last.
    for (const QRectF &badge : m.badges)
        paintBadge(context, badge);
    for (const Line &line : m.lines) {
        context.setPen(QPen(line.colour, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        context.drawLine(QPointF(line.x, v.y()), QPointF(line.x, v.y() + v.height()));
    }
    for (const Label &label : m.labels) {
        context.setFont(imagebrowserforegroundlayer::labelFont(label.pointSize));
        context.setPen(label.colour);
        // Rounding the width up and adding one keeps a text in its natural-size box from being
        // elided over a fraction of a pixel: 70.3 allows 72.
        Layer::drawText(context, label.box, Qt::AlignHCenter | Qt::AlignTop,
                        context.fontMetrics().elidedText(label.text, Qt::ElideRight, int(std::ceil(label.box.width())) + 1));
    }
    paintSelection(context, selectionDrawing());
}
