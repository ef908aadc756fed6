/*
 * Computes and paints the transition badges of the strip. drawInContext() takes a fresh list from
 * badges() on each drawing, paints every badge with its label and runs the inherited selection
 * painting last, so the selection lies on top. Geometry comes from owner and durations from
 * videoController; without either, no badge is made.
 */
#include "composition/VideoCompositionForegroundLayer.h"

#include "composition/VideoCompositionController.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

VideoCompositionForegroundLayer::VideoCompositionForegroundLayer() = default;

QList<VideoCompositionForegroundLayer::Badge> VideoCompositionForegroundLayer::badges() const
{
    QList<Badge> made;
    if (!owner || owner->itemCount() == 0 || !videoController)
        return made;
    const QRectF v = owner->visibleRect();
    const double spacing = owner->intercellSpacing().width();
    const double pitch = owner->pitch();
    const QRectF f = owner->cellForItemAtIndex(0).imageFrame;
    const QList<VideoImageRef> &clips = videoController->videoImages();
    // Only the boundaries in view: a long strip costs no more to draw than a short one.
    const qsizetype first = pitch > 0 ? std::max<qsizetype>(0, qsizetype(std::floor(v.left() / pitch)) - 1) : 0;
    const qsizetype last = pitch > 0 ? qsizetype(std::ceil(v.right() / pitch)) : clips.size();
    // Boundary i lies at pitch * (i + 1), hence the - 1 in first: with pitch 100 and left 1000,
    // first is 9, whose boundary is at 1000. The last clip has no next one, so it gets no badge.
    for (qsizetype i = first; i + 1 < clips.size() && i <= last; ++i) {
        const double t = clips.at(i)->transitionEndDuration;
        // Written as a negation so that NaN is skipped too.
        if (!(t > 0))
            continue;
        // With pitch 110, spacing 10 and no scrolling, badge 0 spans x 90 to 140, centred on 115.
        made.append(Badge{QRectF(pitch * double(i + 1) + 0.5 * spacing - 25 - v.x(), f.y() + 0.5 * f.height() - 12.5, 50, 25),
                          QString::asprintf("%.1f s", t)});
    }
    return made;
}

void VideoCompositionForegroundLayer::drawInContext(QPainter &context)
{
    if (!owner)
        return;
    context.setRenderHint(QPainter::Antialiasing);
    QFont font = context.font();
    font.setPixelSize(11);
    context.setFont(font);
    for (const Badge &badge : badges()) {
        paintBadge(context, badge.rect);
        context.setPen(QColor::fromRgbF(0.13f, 0.13f, 0.13f, 1.0f));
        // Laid from the top of a box 6 lower than the badge, the 11-point line is centred in it.
        const QRectF box = badge.rect.translated(0, -6);
        Layer::drawText(context, box, Qt::AlignHCenter | Qt::AlignTop,
                        context.fontMetrics().elidedText(badge.label, Qt::ElideRight, int(box.width())));
    }
    paintSelection(context, selectionDrawing());
}
