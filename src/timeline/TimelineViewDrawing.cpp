// The timeline's drawing, in this order: the clip blocks with their thumbnails, fade ramps
// and names; the selected clip's outline; the effect rows with the selected row's outline;
// the row carried by a reordering drag; the feedback of a clip drag (a carried block, a
// trimmed edge, the cut/split range); the transition boxes; the markers; the keyframe marks;
// and the playhead, the ruler's chosen time and the end of the timeline.
//
// Everything is drawn from the present state, but only what meets the exposed area: the
// blocks' places come from one pass of prefix sums (ClipBlocks) and the visible ones are
// found by bisection, and a clip's thumbnails are kept scaled to the clip row's height
// between repaints, so a repaint costs what is in sight, not what the composition holds.
// On the raster engine what lies under the time lines is kept too, in tiles of the view,
// each under a key made of everything it shows (the geometry and editing state, the clips
// over it, the rows across it, the keyframes and markers): a repaint of an unchanged piece
// copies the tiles and draws the time lines over them, and an edit draws again only the
// tiles whose key it changed.
// Geometry is worked out in the timeline's upward coordinates and turned into the widget's
// by toWidget() as each shape is drawn.
#include "timeline/TimelineView.h"

#include "composition/VideoCompositionController.h"
#include "model/EffectTraits.h"
#include "model/KeyFrame.h"
#include "timeline/ClipBlocks.h"
#include "timeline/FilterTimesView.h"
#include "timeline/TimelineColors.h"
#include "model/TimelineMarkers.h"
#include "timeline/TimelineRows.h"
#include "timeline/TimelineTimesView.h"
#include "model/TimeDisplayMode.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace timelinedrawing {

using namespace timelinecolors;

QFont systemFont(int pixels)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    return font;
}

QPen roundPen(const QColor &colour, double width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPainterPath roundedRect(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A one-point outline of a rounded rectangle filled as the ring between two rounded
// rectangles: the pixels of a stroke, without the stroker (which costs several fills).
void outline(QPainter &p, const QRectF &rect, double radius, const QColor &colour)
{
    QPainterPath ring;
    ring.addRoundedRect(rect.adjusted(-0.5, -0.5, 0.5, 0.5), radius + 0.5, radius + 0.5);
    ring.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, radius - 0.5), std::max(0.0, radius - 0.5));
    ring.setFillRule(Qt::OddEvenFill);
    p.fillPath(ring, colour);
}

} // namespace timelinedrawing

QColor TimelineView::familyColour(const Filter *effect)
{
    using namespace timelinecolors;
    using Family = EffectTraits::Family;
    switch (EffectTraits::of(effect).family) {
    case Family::Red:
        return rgb(0.94, 0.12, 0.22);
    case Family::Blue:
        return rgb(0.02, 0.55, 0.81);
    case Family::Layer:
        return rgb(0.55, 0.58, 0.58);
    case Family::Green:
        return rgb(0.15, 0.89, 0.36);
    case Family::Equaliser:
        return rgb(0.325, 0.2, 0.535);
    case Family::BlackWhite:
        return white(0.19);
    case Family::Text:
        return white(0.9);
    case Family::Other:
        break;
    }
    return amber();
}

QColor TimelineView::labelInk(const Filter *effect, double alpha)
{
    const EffectTraits::Family family = EffectTraits::of(effect).family;
    const bool dark = family == EffectTraits::Family::Equaliser || family == EffectTraits::Family::BlackWhite;
    return timelinecolors::white(dark ? 0.87 : 0.13, alpha);
}

QString TimelineView::rowLabel(const QVariant &row)
{
    const Filter *effect = timelinerows::effectOf(row);
    const QString name = effect ? effect->displayName() : QString();
    const QString info = timelinerows::infoOf(row);
    return info.isEmpty() ? name : QStringLiteral("%1 - %2").arg(name, info);
}

std::array<bool, 2> TimelineView::verifyCanAddFadeInFadeOutForIndex(qsizetype index) const
{
    const QList<VideoImageRef> clips = m_n.clips ? m_n.clips->videoImages() : QList<VideoImageRef>();
    if (index < 0 || index >= clips.size())
        return {false, false};
    const bool fadeIn = index == 0 || !(clips.at(index - 1)->transitionEndDuration > 0);
    const bool fadeOut = index == clips.size() - 1 || !(clips.at(index)->transitionEndDuration > 0);
    return {fadeIn, fadeOut};
}

// ---- The frame of one repaint ---------------------------------------------------------------------

struct TimelineView::Frame
{
    explicit Frame(QPainter &painter)
        : p(painter), nameFont(timelinedrawing::systemFont(12)), smallFont(timelinedrawing::systemFont(11)),
          rowFont(timelinedrawing::systemFont(13)), nameMetrics(nameFont), smallMetrics(smallFont), rowMetrics(rowFont)
    {
    }
    QPainter &p;
    ClipBlocks blocks;
    QList<VideoImageRef> clips;
    QList<MarkerRecord> markers;
    double D = 0, W = 0, B = 0, H = 0;
    double fh = 0, fho = 0, fwo = 0, lw = 0;
    // The exposed area, in the timeline's coordinates.
    QRectF exposed;
    QFont nameFont, smallFont, rowFont;
    QFontMetricsF nameMetrics, smallMetrics, rowMetrics;
    // What each effect looks like, worked out once per repaint.
    struct Look
    {
        QColor colour;
        QColor ink;
        QString name;
    };
    QHash<const Filter *, Look> looks;
    const Look &look(const Filter *effect)
    {
        auto it = looks.find(effect);
        if (it == looks.end())
            it = looks.insert(effect, Look{TimelineView::familyColour(effect), TimelineView::labelInk(effect, 1.0),
                                            effect ? effect->displayName() : QString()});
        return *it;
    }
    // The exposed area in widget coordinates, widened so that what is cut at its sides
    // (a long bar's rounded ends, a stroke's outer half) stays outside it.
    QRectF exposedWidget;
    QRectF cut(const QRectF &widgetRect) const
    {
        const double left = std::max(widgetRect.left(), exposedWidget.left() - 16);
        const double right = std::min(widgetRect.right(), exposedWidget.right() + 16);
        return right > left ? QRectF(left, widgetRect.top(), right - left, widgetRect.height()) : QRectF();
    }
};

// ---- Texts -----------------------------------------------------------------------------------------

// Texts are laid out once and kept (a repaint shows the same names, times and labels again),
// each under its font, its text and the width it is elided to (in half points; 0: whole).
size_t qHash(const TimelineView::TextKey &key, size_t seed) noexcept
{
    return qHashMulti(seed, key.pixels, key.text, key.width);
}

const TimelineView::LaidOutText &TimelineView::laidOut(const QFont &font, const QString &text, double elideWidth) const
{
    const TextKey key{font.pixelSize(), text, elideWidth > 0 ? int(std::ceil(elideWidth * 2)) : 0};
    if (const auto it = m_texts.constFind(key); it != m_texts.cend())
        return *it;
    if (m_texts.size() > 4096)
        m_texts.clear();
    const QFontMetricsF metrics(font);
    LaidOutText laid;
    laid.text = key.width > 0 ? metrics.elidedText(text, Qt::ElideRight, key.width / 2.0) : text;
    laid.size = metrics.size(Qt::TextSingleLine, text);
    laid.staticText.setText(laid.text);
    laid.staticText.setTextFormat(Qt::PlainText);
    laid.staticText.prepare(QTransform(), font);
    laid.drawnWidth = metrics.horizontalAdvance(laid.text);
    return *m_texts.insert(key, laid);
}

void TimelineView::drawText(QPainter &p, const QFont &font, const QRectF &widgetRect, const QString &text,
                            const QColor &ink, bool elide) const
{
    // Centred across the rectangle, from its top.
    const LaidOutText &laid = laidOut(font, text, elide ? widgetRect.width() : 0.0);
    p.setFont(font);
    p.setPen(ink);
    p.drawStaticText(QPointF(widgetRect.x() + (widgetRect.width() - laid.drawnWidth) / 2, widgetRect.y()), laid.staticText);
}

QImage TimelineView::thumbnailAtSize(const QImage &image, QSize size) const
{
    if (size == image.size())
        return image;
    const ThumbnailKey key{image.cacheKey(), size.width(), size.height()};
    if (const auto it = m_thumbnails.constFind(key); it != m_thumbnails.cend())
        return *it;
    // A cache of what has been in sight: a zoom of the rows brings other sizes in.
    if (m_thumbnails.size() > 4096)
        m_thumbnails.clear();
    QImage scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_thumbnails.insert(key, scaled);
    return scaled;
}

bool TimelineView::tileThumbnails(Frame &f, const VideoImage &clip, const QRectF &R, double alpha, bool feedback,
                                  const QPainterPath *inside) const
{
    // Only the pictures of the tiles in sight are read: each is made when first drawn, and a
    // tile whose picture is still being made stays empty until it comes.
    const QList<ClipPicture> images = clip.blockImages();
    const QImage r0 = feedback ? clip.imageRepresentation() : images.value(0).image();
    if (images.isEmpty() || r0.isNull() || r0.height() <= 0 || r0.width() <= 0)
        return false;
    const double s = (f.fh - f.fho) / r0.height();
    if (!(s > 0) || !std::isfinite(s))
        return false;
    const QPointF o(R.x() + f.fwo / 2, R.y() + f.fho / 2);
    const double tileWidth = r0.width() * s;
    const double n = std::ceil((R.width() - f.fwo) / tileWidth);
    f.p.save();
    f.p.setCompositionMode(QPainter::CompositionMode_Source);
    f.p.setOpacity(alpha);
    // Each image whole at its place: its own size × s, or in the feedback the tile-size
    // image's.
    const QRectF bounds = inside ? inside->boundingRect() : QRectF();
    const auto draw = [&](const QImage &image, double x) {
        if (image.isNull())
            return;
        const QSizeF size = feedback ? QSizeF(tileWidth, r0.height() * s) : QSizeF(image.size()) * s;
        const QSize pixels(std::max(1, int(std::lround(size.width()))), std::max(1, int(std::lround(size.height()))));
        const QRectF target = toWidget(QRectF(QPointF(x, o.y()), size));
        const QPointF at(std::round(target.x()), std::round(target.y()));
        if (!inside) {
            f.p.drawImage(at, thumbnailAtSize(image, pixels));
            return;
        }
        // The tile's part of the block's shape, filled with the tile: a rectangle clip and a
        // textured fill, where a clip to the rounded shape would rasterise a mask.
        const QRectF visible = target.intersected(bounds).intersected(f.exposedWidget);
        if (visible.isEmpty())
            return;
        QBrush brush(thumbnailAtSize(image, pixels));
        brush.setTransform(QTransform::fromTranslate(at.x(), at.y()));
        f.p.setClipRect(visible);
        f.p.fillPath(*inside, brush);
    };
    if (!(n > 1)) {
        draw(r0, o.x());
        f.p.restore();
        return true;
    }
    const qsizetype count = images.size();
    const double step = double(count - 1) / (n - 1);
    const auto tiles = qsizetype(n);
    // Tiles of one width (a clip's thumbnails are: one generator made them all) are found at
    // once from the exposed area's left edge; others are walked from the first.
    bool uniform = feedback;
    if (!uniform) {
        uniform = true;
        for (const ClipPicture &picture : images)
            uniform = uniform && ((picture.frames() == images.first().frames() && picture.frames())
                                  || picture.image().width() == r0.width());
    }
    qsizetype j = 0;
    double x = o.x();
    if (uniform) {
        j = std::clamp<qsizetype>(qsizetype(std::floor((f.exposed.left() - o.x()) / tileWidth)), 0, tiles);
        x = o.x() + double(j) * tileWidth;
    }
    for (; j < tiles && x <= f.exposed.right(); ++j) {
        const qsizetype k = std::clamp<qsizetype>(qsizetype(std::floor(double(j) * step)), 0, count - 1);
        const QImage image = images.at(k).image();
        const double advance = feedback || image.isNull() ? tileWidth : image.width() * s;
        if (x + advance >= f.exposed.left())
            draw(image, x);
        x += advance;
    }
    f.p.restore();
    return true;
}

// The name label of clip `c` on the block at x of width w: its box (filled `box`, stroked
// `outline` when given) and its text, or nothing when the box is wider than the block.
// Returns the box, empty when it did not fit.
QRectF TimelineView::drawNameLabel(Frame &f, const VideoImage &c, double x, double w, const QColor &box,
                                   const QColor &outline, bool drawText) const
{
    using namespace timelinedrawing;
    const QString text = c.customName.isEmpty() ? c.imageTitle() : c.customName;
    const LaidOutText &laid = laidOut(f.nameFont, text, 0.0);
    const double tw = laid.size.width(), th = laid.size.height();
    const QRectF boxRect(x + f.fwo / 2, f.markers.isEmpty() ? f.fh - f.fho / 2 - th - 5 : f.fho / 2, tw + 15, th + 5);
    if (boxRect.width() > w)
        return {};
    const QPainterPath path = roundedRect(toWidget(boxRect), 8);
    if (box.isValid())
        f.p.fillPath(path, box);
    if (drawText) {
        const double yt = f.markers.isEmpty() ? f.fh - f.fho / 2 - th - 1.5 : f.fho / 2 + 3.5;
        this->drawText(f.p, f.nameFont, toWidget(QRectF(x + f.fwo / 2 + 7.5, yt, tw, th)), text, Qt::white, false);
    }
    if (outline.isValid()) {
        f.p.setPen(roundPen(outline, f.lw));
        f.p.setBrush(Qt::NoBrush);
        f.p.drawPath(path);
    }
    return boxRect;
}

void TimelineView::prepareFrame(Frame &f, const QRectF &exposed) const
{
    f.clips = m_n.clips ? m_n.clips->videoImages() : QList<VideoImageRef>();
    f.markers = m_n.markers ? m_n.markers->markersArray() : QList<MarkerRecord>();
    f.D = compositionDuration();
    f.W = compositionWidth();
    f.B = width();
    f.H = height();
    f.fh = m_frameHeight;
    f.fho = m_frameHoffset;
    f.fwo = m_frameWoffset;
    f.lw = m_lineWidth;
    f.blocks = ClipBlocks(f.clips, f.D, f.W);
    f.exposedWidget = exposed;
    f.exposed = toWidget(f.exposedWidget);
}

void TimelineView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Frame f(p);
    prepareFrame(f, QRectF(event->rect()));
    if (!m_cachesRepaints || !drawUnderTimeLinesFromTiles(f, event->rect()))
        drawUnderTimeLines(f);
    drawTimeLines(f);
}

void TimelineView::drawUnderTimeLines(Frame &f) const
{
    drawClipBlocks(f);
    drawSelectedClipOutline(f);
    drawFilterRows(f);
    drawReorderedRow(f);
    drawClipDragFeedback(f);
    drawTransitions(f);
    drawMarkers(f);
    drawKeyFrames(f);
}

// ---- Kept tiles ------------------------------------------------------------------------------------

namespace timelinetiles {

// Points a side; a 1600-point-wide view over the middle of the timeline meets about 28.
constexpr int kSide = 256;
// Tiles kept beyond those in sight before the others are let go (a tile takes 256 KB, four
// times that at a device pixel ratio of 2).
constexpr qsizetype kKept = 32;

size_t mix(size_t seed, double value)
{
    return qHash(value, seed);
}

size_t mixImage(size_t seed, const QImage &image)
{
    return qHashMulti(seed, image.cacheKey(), image.width(), image.height());
}

} // namespace timelinetiles

size_t TimelineView::sceneKey(const Frame &f) const
{
    using namespace timelinetiles;
    size_t k = qHashMulti(0, f.D, f.W, f.B, f.H, f.fh, f.fho, f.fwo, f.lw, m_zoomValue, m_zoomVerticalValue,
                          m_frameFilterBaseHeight, f.nameFont.key(), f.clips.size());
    // The editing state the blocks and the feedback are drawn from.
    k = qHashMulti(k, m_drag.currentSelectedBlock, m_drag.movingBlock, m_drag.subBlock, m_drag.movingStart, m_drag.movingEnd, m_drag.isCutSplit,
                   m_drag.lastCutSplitBlock, m_drag.cutSplitStart, m_drag.cutSplitEnd, m_drag.blockPercentStartTime, m_drag.blockPercentEndTime,
                   m_drag.initialBlockPercentStartTime, m_drag.initialBlockPercentEndTime);
    // The mouse places the carried block and the reordered row only.
    const bool carrying = !m_drag.isCutSplit && m_drag.movingBlock >= 0 && m_drag.movingStart == 0 && m_drag.movingEnd == 0;
    const bool reordering = m_drag.drawForReordering && m_drag.movingFilterBlock >= 0;
    const QPointF carried = carrying ? m_drag.movingPoint : QPointF(), reordered = reordering ? m_drag.mouseStartPoint : QPointF();
    k = qHashMulti(k, carried.x(), carried.y(), reordered.x(), reordered.y(), reordering, m_drag.movingFilterBlock);
    for (double t : m_drag.transitionTimes)
        k = mix(k, t);
    // The blocks drawn by the feedback, which may lie anywhere.
    for (qsizetype i : {m_drag.movingBlock, m_drag.lastCutSplitBlock}) {
        if (i >= 0 && i < f.blocks.size())
            k = qHashMulti(k, clipKey(f, i));
    }
    // The texts of times: the markers' from the first clip, the keyframes' from the player.
    k = qHashMulti(k, !f.clips.isEmpty() && f.clips.first()->videoTimeIsInMinutes,
                   m_n.timeDisplay && m_n.timeDisplay->globalTimeIsInMinutes());
    for (const MarkerRecord &marker : f.markers)
        k = qHashMulti(k, marker.markerValue, marker.markerName);
    // The rows' heights place the keyframes' labels; the chain's order gives each keyframe
    // its row.
    const qsizetype rows = m_n.filterTimesView ? m_n.filterTimesView->filterObjects.size() : 0;
    k = mix(k, double(rows));
    for (qsizetype i = 0; i < rows; ++i)
        k = mix(k, calculateHeightForIndex(i));
    // The row a reordering carries, drawn under the mouse.
    if (reordering && m_drag.movingFilterBlock < rows) {
        const qsizetype entries = m_n.chain ? m_n.chain->entries().size() : 0;
        k = qHashMulti(k, entries, rowKey(m_n.filterTimesView->filterObjects, m_drag.movingFilterBlock,
                                          entries == rows && !m_n.chain->entries().at(m_drag.movingFilterBlock)->filterState));
    }
    if (m_n.chain) {
        for (const FilterEntryRef &entry : m_n.chain->entries())
            k = qHashMulti(k, quintptr(entry ? entry->filterObject.get() : nullptr));
        for (const KeyFrameRef &key : m_n.chain->filterKeyFrames()) {
            k = key ? qHashMulti(k, quintptr(key->filterKeyFrameFilter.data()), key->filterKeyFrameTime.seconds())
                    : mix(k, -1.0);
        }
    }
    return k;
}

size_t TimelineView::clipKey(const Frame &f, qsizetype i) const
{
    using namespace timelinetiles;
    const VideoImage &c = *f.clips.at(i);
    // What its thumbnails and its feedback picture are chosen from.
    size_t k = qHashMulti(0, i, quintptr(&c), f.blocks.x(i), f.blocks.w(i), c.playingLength(), c.duration,
                          c.currentStart, c.currentDuration, c.customName, c.imageTitle(), c.transitionEndDuration,
                          c.transitionFadeInDuration, c.transitionFadeOutDuration);
    k = qHashMulti(k, c.isReversed, quintptr(c.reversedAsset.get()), c.image ? c.image->cacheKey() : 0);
    // The thumbnails: which lists, and whether pictures of them came or went since.
    for (const ClipFrames &frames : {c.videoFrames, c.reversedVideoFrames})
        k = qHashMulti(k, quintptr(frames.get()), frames ? frames->generation() : 0);
    return k;
}

size_t TimelineView::rowKey(const QVariantList &rows, qsizetype i, bool paused) const
{
    const QVariantMap row = rows.at(i).toMap();
    const QVariantList times = row.value(timelinerows::timesKey()).toList();
    const Filter *effect = ChainLookup::filterOfRow(row);
    return qHashMulti(0, i, times.value(0).toDouble(), times.value(1).toDouble(), quintptr(effect),
                      effect ? effect->name() : QString(), row.value(QStringLiteral("viewFilterInfo")).toString(), paused,
                      i == m_drag.indexOfSelectedFilter);
}

bool TimelineView::drawUnderTimeLinesFromTiles(Frame &f, const QRect &exposed) const
{
    using namespace timelinetiles;
    if (!f.p.paintEngine() || f.p.paintEngine()->type() != QPaintEngine::Raster)
        return false;
    // An effect that draws its own frames in its row is drawn afresh each time.
    if (m_n.filterTimesView) {
        for (const QVariant &row : m_n.filterTimesView->filterObjects) {
            const auto *frames = dynamic_cast<const FramesDrawingEffect *>(timelinerows::effectOf(row));
            if (frames && frames->allowsFramesDrawing())
                return false;
        }
    }
    // The ground: what the view is filled with before it paints (a solid colour), or nothing.
    QColor ground(Qt::transparent);
    if (autoFillBackground()) {
        const QBrush brush = palette().brush(backgroundRole());
        // A translucent ground would show twice: under the tiles and in them.
        if (brush.style() != Qt::SolidPattern || (brush.color().alpha() != 0 && brush.color().alpha() != 255))
            return false;
        ground = brush.color();
    }
    // The density of what is painted on: the window's store, or the image a render() is
    // redirected to, whatever the view's screen.
    const QPaintDevice *target = f.p.paintEngine()->paintDevice();
    const double dpr = target ? target->devicePixelRatioF() : f.p.device()->devicePixelRatioF();
    const QRect area = exposed & rect();
    if (area.isEmpty())
        return true;
    const size_t scene = qHashMulti(sceneKey(f), dpr, ground.rgba());

    // The keys of the clips and rows in sight, once for every tile they meet.
    const auto [firstClip, endClip] = f.blocks.between(f.exposed.left() - 60 - kSide, f.exposed.right() + 60 + kSide);
    std::vector<size_t> clipKeys;
    for (qsizetype i = std::max<qsizetype>(0, firstClip - 1); i < endClip; ++i)
        clipKeys.push_back(clipKey(f, i));
    const QVariantList rows = m_n.filterTimesView ? m_n.filterTimesView->filterObjects : QVariantList();
    const QList<FilterEntryRef> entries = m_n.chain ? m_n.chain->entries() : QList<FilterEntryRef>();
    std::vector<double> rowBottoms{f.fho + f.fh}; // timeline y, upwards
    std::vector<size_t> rowKeys;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        rowBottoms.push_back(rowBottoms.back() + calculateHeightForIndex(i));
        const bool paused = entries.size() == rows.size() && !entries.at(i)->filterState;
        rowKeys.push_back(rowKey(rows, i, paused));
    }

    struct InSight
    {
        QPoint at;
        QRect rect;
        size_t key;
    };
    QList<InSight> tiles;
    QRect missing;
    for (int row = area.top() / kSide; row <= area.bottom() / kSide; ++row) {
        for (int column = area.left() / kSide; column <= area.right() / kSide; ++column) {
            const QRect r = QRect(column * kSide, row * kSide, kSide, kSide) & rect();
            size_t key = qHashMulti(scene, r);
            // The blocks over the tile and the one before (its transition decides a fade),
            // widened by the transition boxes that stand out of a block.
            const auto [first, end] = f.blocks.between(r.left() - 60, r.right() + 61);
            for (qsizetype i = std::max<qsizetype>(0, first - 1); i < end; ++i)
                key = qHashMulti(key, clipKeys[size_t(i - std::max<qsizetype>(0, firstClip - 1))]);
            // The rows across it, widened by the selected row's outline.
            const double top = f.H - r.top() + 3, bottom = f.H - r.bottom() - 4;
            for (size_t i = 0; i < rowKeys.size(); ++i) {
                if (rowBottoms[i] <= top && rowBottoms[i + 1] >= bottom)
                    key = qHashMulti(key, rowKeys[i]);
            }
            const auto kept = m_tiles.constFind(QPoint(column, row));
            if (kept == m_tiles.cend() || kept->key != key)
                missing |= r;
            tiles.append({QPoint(column, row), r, key});
        }
    }
    if (!missing.isEmpty()) {
        // The changed tiles drawn in one pass, as one exposed area, then cut apart.
        QImage canvas((QSizeF(missing.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(dpr);
        canvas.fill(ground);
        {
            QPainter cp(&canvas);
            cp.setRenderHint(QPainter::Antialiasing);
            cp.translate(-missing.topLeft());
            Frame mf(cp);
            prepareFrame(mf, QRectF(missing));
            drawUnderTimeLines(mf);
        }
        for (const InSight &t : tiles) {
            if (!missing.contains(t.rect))
                continue;
            const auto kept = m_tiles.constFind(t.at);
            if (kept != m_tiles.cend() && kept->key == t.key)
                continue;
            const QRect source((QPointF(t.rect.topLeft() - missing.topLeft()) * dpr).toPoint(),
                               (QSizeF(t.rect.size()) * dpr).toSize());
            QImage image = canvas.copy(source);
            image.setDevicePixelRatio(dpr);
            m_tiles.insert(t.at, Tile{std::move(image), t.key});
        }
    }
    f.p.save();
    f.p.setRenderHint(QPainter::Antialiasing, false);
    // An opaque ground makes each tile the whole of its pixels.
    if (ground.alpha() == 255)
        f.p.setCompositionMode(QPainter::CompositionMode_Source);
    f.p.setClipRect(area, Qt::IntersectClip);
    for (const InSight &t : tiles)
        f.p.drawImage(t.rect.topLeft(), m_tiles.value(t.at).image);
    f.p.restore();
    if (m_tiles.size() > kKept + tiles.size()) {
        for (auto it = m_tiles.begin(); it != m_tiles.end();) {
            const QRect r = QRect(it.key().x() * kSide, it.key().y() * kSide, kSide, kSide);
            it = r.intersects(area) ? std::next(it) : m_tiles.erase(it);
        }
    }
    return true;
}

void TimelineView::drawClipBlocks(Frame &f) const
{
    using namespace timelinedrawing;
    const auto [first, end] = f.blocks.between(f.exposed.left(), f.exposed.right());
    for (qsizetype i = first; i < end; ++i) {
        const VideoImage &c = *f.clips.at(i);
        const double x = f.blocks.x(i), w = f.blocks.w(i);
        const QRectF R(x, 0, w, f.fh);
        const QRectF block = f.cut(toWidget(R.adjusted(f.fwo / 2, f.fho / 2, -f.fwo / 2, -f.fho / 2)));
        if (block.isEmpty())
            continue;
        const QPainterPath P = roundedRect(block, 8);
        if (i == m_drag.movingBlock) {
            // The pressed block is drawn by the feedback; a carried one leaves its outline.
            if (m_drag.movingStart == 0 && m_drag.movingEnd == 0) {
                f.p.setPen(roundPen(darkBlue(), f.lw));
                f.p.setBrush(Qt::NoBrush);
                f.p.drawPath(P);
            }
            continue;
        }
        const double alpha = i == m_drag.subBlock ? 0.5 : 1.0;
        // The grey outline shows its inner half only (the block clips it): the block is
        // filled grey and its content drawn inside that band, which costs no clip path.
        const bool outlined = i != m_drag.currentSelectedBlock;
        const double band = outlined ? f.lw / 2 : 0.0;
        const QPainterPath inside = outlined ? roundedRect(block.adjusted(band, band, -band, -band), 8 - band) : P;
        if (outlined)
            f.p.fillPath(P, grey());
        // Under tiles copied at full strength the ground never shows.
        if (alpha < 1)
            f.p.fillPath(inside, darkBlue(alpha));
        if (!tileThumbnails(f, c, R, alpha, false, &inside) && alpha == 1)
            f.p.fillPath(inside, darkBlue());
        const std::array<bool, 2> fades = verifyCanAddFadeInFadeOutForIndex(i);
        const double part = c.playingLength();
        const auto ramp = [&](double seconds, bool atStart) {
            if (!(seconds > 0) || !(part > 0))
                return;
            const double r = seconds / part * w;
            const double edge = atStart ? x : x + w;
            const double inner = atStart ? x + r : x + w - r;
            // The triangle from the bottom corner to the top at `inner`, as the block's shape
            // filled over the triangle's box with a colour that stops at its long side: the
            // same pixels as the triangle cut to the rounded block, without a path operation.
            const QPointF bottom = toWidget(QPointF(edge, f.fho / 2)), top = toWidget(QPointF(inner, f.fh - f.fho / 2));
            const QPointF corner = toWidget(QPointF(edge, f.fh - f.fho / 2));
            const QLineF side(bottom, top);
            const QPointF d = side.p2() - side.p1();
            const double length2 = d.x() * d.x() + d.y() * d.y();
            if (!(length2 > 0))
                return;
            const double u = ((corner.x() - bottom.x()) * d.x() + (corner.y() - bottom.y()) * d.y()) / length2;
            const QPointF foot = bottom + u * d;
            QLinearGradient gradient(corner, foot);
            gradient.setColorAt(0.0, grey(0.8));
            gradient.setColorAt(0.995, grey(0.8));
            gradient.setColorAt(1.0, QColor(0, 0, 0, 0));
            f.p.save();
            f.p.setClipRect(QRectF(QPointF(std::min(bottom.x(), top.x()), top.y()), QPointF(std::max(bottom.x(), top.x()), bottom.y())));
            f.p.fillPath(inside, gradient);
            f.p.restore();
        };
        if (fades[0])
            ramp(c.transitionFadeInDuration, true);
        if (fades[1])
            ramp(c.transitionFadeOutDuration, false);
        drawNameLabel(f, c, x, w, darkBlue(alpha), grey(alpha), true);
    }
}

void TimelineView::drawSelectedClipOutline(Frame &f) const
{
    using namespace timelinedrawing;
    const qsizetype i = m_drag.currentSelectedBlock;
    if (i < 0 || i >= f.blocks.size() || i == m_drag.movingBlock)
        return;
    const double x = f.blocks.x(i), w = f.blocks.w(i);
    const QRectF block = QRectF(x, 0, w, f.fh).adjusted(f.fwo / 2, f.fho / 2, -f.fwo / 2, -f.fho / 2);
    const QPainterPath P = roundedRect(toWidget(block), 8);
    f.p.save();
    f.p.setClipPath(P);
    drawNameLabel(f, *f.clips.at(i), x, w, QColor(), amber(), false);
    f.p.setPen(roundPen(amber(), f.lw));
    f.p.setBrush(Qt::NoBrush);
    f.p.drawPath(P);
    f.p.restore();
}

void TimelineView::drawClipDragFeedback(Frame &f) const
{
    using namespace timelinedrawing;
    const bool carrying = !m_drag.isCutSplit && m_drag.movingBlock >= 0 && m_drag.movingStart == 0 && m_drag.movingEnd == 0;
    const bool trimming = !m_drag.isCutSplit && m_drag.movingBlock >= 0 && ((m_drag.movingStart == 0) != (m_drag.movingEnd == 0));
    const bool ranging = m_drag.isCutSplit && (m_drag.movingBlock >= 0 || (m_drag.lastCutSplitBlock >= 0 && m_drag.lastCutSplitBlock < f.blocks.size()));
    if (carrying && m_drag.movingBlock < f.blocks.size()) {
        const VideoImage &c = *f.clips.at(m_drag.movingBlock);
        const double w = f.blocks.w(m_drag.movingBlock);
        const QRectF carried(m_drag.movingPoint.x() - w / 2, m_drag.movingPoint.y() - f.fh / 2, w, f.fh);
        if (carried.y() > f.fh + f.fho / 2) {
            const QRectF band(0, f.fho + f.fh + calculateTotalHeight(), f.W, m_frameFilterBaseHeight * m_zoomVerticalValue);
            const QPainterPath bandPath = roundedRect(toWidget(band), 8);
            f.p.fillPath(bandPath, darkBlue());
            f.p.setPen(roundPen(amber(), f.lw));
            f.p.drawPath(bandPath);
        }
        const QPainterPath path = roundedRect(toWidget(carried.adjusted(f.fwo / 2, f.fho / 2, -f.fwo / 2, -f.fho / 2)), 8);
        f.p.fillPath(path, lightBlue());
        f.p.save();
        f.p.setClipPath(path);
        tileThumbnails(f, c, carried, 1.0, true);
        f.p.restore();
        f.p.setPen(roundPen(amber(), f.lw));
        f.p.drawPath(path);
        return;
    }
    if (!trimming && !ranging)
        return;
    const qsizetype i = trimming ? m_drag.movingBlock : m_drag.lastCutSplitBlock;
    if (i < 0 || i >= f.blocks.size())
        return;
    const VideoImage &c = *f.clips.at(i);
    const double x = f.blocks.x(i), w = f.blocks.w(i), inner = w - f.fwo;
    const double start = trimming ? m_drag.blockPercentStartTime : m_drag.cutSplitStart;
    const double end = trimming ? m_drag.blockPercentEndTime : m_drag.cutSplitEnd;
    const QPainterPath A =
        roundedRect(toWidget(QRectF(x + f.fwo / 2 + start * inner, f.fho / 2, (end - start) * inner, f.fh - f.fho)), 8);
    const QPainterPath Bpath = roundedRect(toWidget(QRectF(x + f.fwo / 2, f.fho / 2, inner, f.fh - f.fho)), 8);
    f.p.save();
    f.p.fillPath(Bpath, lightBlue());
    f.p.setClipPath(Bpath);
    tileThumbnails(f, c, QRectF(x, 0, w, f.fh), 1.0, true);
    QRectF label;
    if (ranging)
        label = drawNameLabel(f, c, x, w, darkBlue(), QColor(), true);
    f.p.restore();
    if (trimming) {
        const double e = m_drag.movingStart == 0 ? m_drag.initialBlockPercentStartTime : m_drag.initialBlockPercentEndTime;
        const double xe = x + f.fwo / 2 + e * inner;
        const QList<double> &T = m_drag.transitionTimes;
        if (m_drag.movingStart == 0 && i > 0 && T.size() == f.clips.size() && T.at(i - 1) > 0 && c.playingLength() > 0) {
            const double t = T.at(i - 1);
            const QRectF box(x + f.fwo / 2 + m_drag.blockPercentStartTime * inner, f.fho / 2, t / c.playingLength() * inner,
                             f.fh - f.fho);
            const QPainterPath boxPath = roundedRect(toWidget(box), 8);
            f.p.fillPath(boxPath, amber(0.8));
            const QString text = QString::asprintf("%.1f s", t);
            const QSizeF size = laidOut(f.smallFont, text, 0.0).size;
            if (size.width() <= box.width())
                drawText(f.p, f.smallFont, toWidget(QRectF(box.x(), f.fh / 2 - size.height() / 2, box.width(), size.height())),
                         text, white(0.13), true);
            f.p.setPen(roundPen(amber(), f.lw));
            f.p.drawPath(boxPath);
        }
        f.p.setPen(roundPen(grey(), f.lw));
        f.p.drawPath(Bpath);
        f.p.setPen(roundPen(red(), f.lw));
        f.p.drawLine(toWidget(QPointF(xe, 0)), toWidget(QPointF(xe, f.H)));
        f.p.setPen(roundPen(amber(), f.lw));
        f.p.drawPath(A);
        return;
    }
    f.p.setPen(roundPen(grey(), f.lw));
    f.p.drawPath(Bpath);
    f.p.setPen(roundPen(amber(), f.lw));
    f.p.drawPath(A);
    if (!label.isEmpty())
        f.p.drawPath(roundedRect(toWidget(label), 8));
}

void TimelineView::drawTransitions(Frame &f) const
{
    using namespace timelinedrawing;
    if (f.clips.isEmpty() || !(f.D > 0))
        return;
    const double bw = m_zoomValue < 1 ? 50 * m_zoomValue : 50;
    const auto [first, end] = f.blocks.between(f.exposed.left() - bw, f.exposed.right() + bw);
    for (qsizetype i = first; i < end && i < f.clips.size() - 1; ++i) {
        const double T = f.clips.at(i)->transitionEndDuration;
        if (!(T > 0))
            continue;
        const QRectF box(f.blocks.x(i) + f.blocks.w(i) - bw / 2, f.fh / 2 - 12.5, bw, 25);
        f.p.fillPath(roundedRect(toWidget(box), 6), amber());
        outline(f.p, toWidget(box), 6, rgb(0.13, 0.13, 0.13));
        drawText(f.p, f.smallFont, toWidget(QRectF(box.x(), f.fh / 2 - 18.5, bw, 25)), QString::asprintf("%.1f s", T),
                 white(0.13), true);
    }
}

void TimelineView::drawMarkers(Frame &f) const
{
    using namespace timelinedrawing;
    if (f.clips.isEmpty() || !(f.D > 0))
        return;
    double last = 0;
    for (const MarkerRecord &marker : f.markers) {
        const double v = marker.markerValue;
        if (!(v < f.D))
            continue;
        const double x = v / f.D * f.W;
        // Every marker's label takes its room, but only what meets the exposed area is drawn.
        const bool inSight = x >= f.exposed.left() - 400 && x <= f.exposed.right() + 400;
        if (inSight) {
            f.p.setPen(QPen(QColor(Qt::white), 1));
            f.p.drawLine(toWidget(QPointF(x, 0)), toWidget(QPointF(x, f.H)));
        }
        const QString time = f.clips.first()->imageInfoForTime(v);
        const QString full = marker.markerName.compare(QString(), Qt::CaseInsensitive) == 0
                                 ? time
                                 : QStringLiteral("%1 - %2").arg(marker.markerName, time);
        bool drawn = false;
        for (const QString &text : {full, time}) {
            const QSizeF size = laidOut(f.smallFont, text, 0.0).size;
            const double tw = size.width(), th = size.height();
            const QRectF box(x - tw / 2 - 10, f.fh - th - 3.5, tw + 20, th + 10);
            if (last <= box.x()) {
                if (inSight) {
                    f.p.fillPath(roundedRect(toWidget(box), 6), white(0.13));
                    outline(f.p, toWidget(box), 6, white(0.0));
                    drawText(f.p, f.smallFont, toWidget(QRectF(x - tw / 2, f.fh - th + 3.5, tw, th)), text, Qt::white,
                             false);
                }
                last = x + (tw + 10) / 2 + 8;
                drawn = true;
                break;
            }
            if (text == time)
                break;
        }
        if (!drawn)
            last = x + 8;
    }
}

void TimelineView::drawFilterRows(Frame &f) const
{
    using namespace timelinedrawing;
    const QVariantList rows = m_n.filterTimesView ? m_n.filterTimesView->filterObjects : QVariantList();
    if (rows.isEmpty())
        return;
    const QList<FilterEntryRef> entries = m_n.chain ? m_n.chain->entries() : QList<FilterEntryRef>();
    const bool countsMatch = entries.size() == rows.size();
    const double Wp = f.W - f.fwo;
    const bool reordering = m_drag.drawForReordering && m_drag.movingFilterBlock >= 0;
    const qsizetype dropTarget =
        reordering ? calculateIndexForYPosition(m_drag.mouseStartPoint.y() - (f.fh + f.fho)) : NotFound;
    std::optional<QPainterPath> selected;
    double y = f.fho + f.fh;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const double h = calculateHeightForIndex(i);
        const double rowY = y;
        y += h;
        if (rowY > f.exposed.bottom() || rowY + h < f.exposed.top())
            continue;
        const auto [s, e] = timelinerows::fractionsOf(rows.at(i));
        const QRectF R = QRectF(f.fwo / 2 + Wp * s, rowY, Wp * (e - s), h).adjusted(1, 1, -1, -1);
        if (!(R.width() > 0) || !(R.height() > 0))
            continue;
        // A bar longer than the exposed area is drawn as far as it shows.
        const QRectF shown = f.cut(toWidget(R));
        if (shown.isEmpty())
            continue;
        const QPainterPath P = roundedRect(shown, 4);
        Filter *effect = timelinerows::effectOf(rows.at(i));
        const Frame::Look &look = f.look(effect);
        const double alpha = countsMatch && !entries.at(i)->filterState ? 0.5 : 1.0;
        QColor fill = look.colour;
        fill.setAlphaF(float(alpha));
        if (reordering)
            fill = i == dropTarget ? white(0.19, alpha) : amber(alpha);
        f.p.fillPath(P, fill);
        bool drewFrames = false;
        const auto *frames = dynamic_cast<const FramesDrawingEffect *>(effect);
        if (frames && frames->allowsFramesDrawing()) {
            const ProposedFrameTimes *proposed =
                m_drag.proposedTimesFromTimelineView && m_drag.proposedTimesFromTimelineView->effect.data() == effect ? &*m_drag.proposedTimesFromTimelineView : nullptr;
            f.p.save();
            drewFrames = frames->drawFramesForPath(f.p, P, alpha, proposed);
            f.p.restore();
            if (i == dropTarget)
                f.p.fillPath(P, white(0.19, 0.5));
        }
        if (!drewFrames) {
            const QRectF text = toWidget(R.adjusted(0, 1, 0, -1));
            if (text.intersects(f.exposedWidget)) {
                QColor ink = look.ink;
                ink.setAlphaF(float(alpha));
                const QString label = timelinerows::infoOf(rows.at(i)).isEmpty()
                                          ? look.name
                                          : QStringLiteral("%1 - %2").arg(look.name, timelinerows::infoOf(rows.at(i)));
                drawText(f.p, f.rowFont, text, label, ink, true);
            }
        }
        if (i == m_drag.indexOfSelectedFilter) {
            selected = P;
        } else {
            outline(f.p, shown, 4, white(0.0, alpha));
        }
    }
    if (selected) {
        f.p.setPen(roundPen(rgb(1.0, 0.5, 0.0), 2.5));
        f.p.setBrush(Qt::NoBrush);
        f.p.drawPath(*selected);
    }
}

void TimelineView::drawReorderedRow(Frame &f) const
{
    using namespace timelinedrawing;
    const QVariantList rows = m_n.filterTimesView ? m_n.filterTimesView->filterObjects : QVariantList();
    if (!m_drag.drawForReordering || m_drag.movingFilterBlock < 0 || m_drag.movingFilterBlock >= rows.size())
        return;
    const QList<FilterEntryRef> entries = m_n.chain ? m_n.chain->entries() : QList<FilterEntryRef>();
    const QVariant &row = rows.at(m_drag.movingFilterBlock);
    const auto [s, e] = timelinerows::fractionsOf(row);
    const double alpha =
        entries.size() == rows.size() && !entries.at(m_drag.movingFilterBlock)->filterState ? 0.5 : 1.0;
    const double w = (e - s) * (f.W - f.fwo);
    const QRectF R(m_drag.mouseStartPoint.x() - w / 2, m_drag.mouseStartPoint.y() - 12.5, w, 25);
    const QPainterPath P = roundedRect(toWidget(R), 4);
    f.p.fillPath(P, amber(alpha));
    f.p.setPen(roundPen(Qt::black, 1));
    f.p.setBrush(Qt::NoBrush);
    f.p.drawPath(P);
    drawText(f.p, f.rowFont, toWidget(R.adjusted(0, 1, 0, -1)), rowLabel(row), white(0.13, alpha), true);
}

void TimelineView::drawKeyFrames(Frame &f) const
{
    using namespace timelinedrawing;
    if (!m_n.chain || !(f.D > 0))
        return;
    const QList<FilterEntryRef> entries = m_n.chain->entries();
    // The row of each effect of the chain, the tops of the rows, and the end of each
    // effect's last label (0 until it has one): one lookup per keyframe where a walk of the
    // chain and of the earlier keyframes made the pass quadratic.
    QHash<const Filter *, qsizetype> rowOf;
    for (qsizetype r = 0; r < entries.size(); ++r) {
        if (const Filter *effect = entries.at(r)->filterObject.get(); effect && !rowOf.contains(effect))
            rowOf.insert(effect, r);
    }
    std::vector<double> rowTops{0.0}; // calculatePreviusFilterHeightForIndex(r) for r = 0 … rows
    for (qsizetype r = 0; r < entries.size(); ++r)
        rowTops.push_back(rowTops.back() + calculateHeightForIndex(r));
    QHash<const Filter *, double> lastLabelEnd;
    for (const KeyFrameRef &key : m_n.chain->filterKeyFrames()) {
        const Filter *effect = key ? key->filterKeyFrameFilter.data() : nullptr;
        const auto found = rowOf.constFind(effect);
        const double t = key ? key->filterKeyFrameTime.seconds() : 0.0;
        if (!effect || found == rowOf.cend() || !std::isfinite(t) || t > f.D) {
            lastLabelEnd.insert(effect, 0);
            continue;
        }
        const double x = t / f.D * f.W;
        const Frame::Look &look = f.look(effect);
        const QString text = stringInfoForTime(t);
        const QSizeF size = laidOut(f.smallFont, text, 0.0).size;
        const double tw = size.width(), th = size.height();
        const double y = f.fh + f.fho / 2 + rowTops[size_t(std::min<qsizetype>(*found + 1, qsizetype(rowTops.size()) - 1))]
                       - th / 2;
        const double overflow = std::max(0.0, y + th + 10 - f.H);
        const QRectF box(x - tw / 2 - 10, y - overflow, tw + 20, th + 10);
        const double last = lastLabelEnd.value(effect, 0.0);
        if (x >= f.exposed.left() - 1 && x <= f.exposed.right() + 1) {
            f.p.setPen(roundPen(look.colour, 1));
            f.p.drawLine(toWidget(QPointF(x, 0)), toWidget(QPointF(x, f.H)));
        }
        if (last <= box.x()) {
            if (box.intersects(f.exposed)) {
                f.p.fillPath(roundedRect(toWidget(box), 6), look.colour);
                outline(f.p, toWidget(box), 6, Qt::black);
                drawText(f.p, f.smallFont, toWidget(QRectF(x - tw / 2, y + 5 - overflow, tw, th)), text, look.ink, false);
            }
            lastLabelEnd.insert(effect, x + box.width() / 2 + 2.5);
        } else {
            lastLabelEnd.insert(effect, x + 2.5);
        }
    }
}

void TimelineView::drawTimeLines(Frame &f) const
{
    using namespace timelinedrawing;
    const auto line = [&](double x, const QPen &pen) {
        f.p.setPen(pen);
        f.p.drawLine(toWidget(QPointF(x, 0)), toWidget(QPointF(x, f.H)));
    };
    if (f.D > 0) {
        const double playhead = m_currentTimelineTime / f.D * f.W;
        if (playhead >= 0 && playhead <= f.B)
            line(playhead, roundPen(amber(), 1));
        const double chosen = m_views.timelineTimesView ? f.W * (m_views.timelineTimesView->currentTimeValue() / f.D) : -1.0;
        if (chosen >= 0 && chosen <= f.B)
            line(chosen, roundPen(darkBlue(), 2));
    }
    QPen dashed = roundPen(amber(), 2);
    // Dashes count in line widths: 4 points on, 8 off.
    dashed.setDashPattern({2.0, 4.0});
    dashed.setDashOffset(0);
    f.p.setPen(dashed);
    f.p.drawLine(toWidget(QPointF(f.B, f.H)), toWidget(QPointF(f.B, 0)));
}
