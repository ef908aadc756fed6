// The timeline's repaint with a large piece: 500 clips (60 thumbnails of 160 x 90 each), 40
// effect rows, 400 keyframes and 30 markers, a 1600 x 600 viewport in the middle of the
// timeline, at zoom 1 and at zoom 11; and one step of a whole effect block's drag with its
// repaint. The reference is QPainter drawing the same visible thumbnail tiles at the same
// rectangles into the same image. Targets: the timeline at most 2x the reference, and zoom
// 11 no dearer than zoom 1. Each figure is the best of several rounds of many repaints,
// after one repaint that warms the timeline's kept thumbnails and tiles; beside them, the
// same repaint with nothing kept (what a repaint after a change of the whole piece costs).
// The timeline is filled with its scroll view's colour before it paints, as in the window.
// The drag step runs without the magnet, whose hold would keep the block in place: each
// step moves it and its row is drawn again.
//
// The thumbnails of eight clips are distinct; the others share theirs (480 pictures, 27 MB,
// where 30000 distinct ones would take 1.7 GB); each repaint still draws each visible tile.
//
// Usage: QT_QPA_PLATFORM=offscreen bench_timeline [--cpus N]
// (the paint runs on the main thread; --cpus is accepted and changes nothing)

#include "composition/VideoCompositionController.h"
#include "model/EffectChain.h"
#include "model/KeyFrame.h"
#include "model/PlaybackClock.h"
#include "model/PlaybackTransport.h"
#include "platform/image/Filter.h"
#include "platform/image/NamedImageTable.h"
#include "timeline/ClipBlocks.h"
#include "timeline/FilterTimesView.h"
#include "model/TimelineMarkers.h"
#include "timeline/TimelineRows.h"
#include "timeline/TimelineTimesView.h"
#include "timeline/TimelineView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace benchtimeline {

constexpr int kClips = 500, kThumbnails = 60, kRows = 40, kKeyFramesPerRow = 10, kMarkers = 30;
constexpr int kPaints = 40, kRounds = 5;
constexpr double kClipSeconds = 12.0;
const QSize kViewport(1600, 600);

// The player halfway through a ready composition of D seconds, paused.
struct Transport : PlaybackTransport, PlaybackClock
{
    double D = 0;
    PlayerTimeRecord timeRecord;
    double compositionDuration() const override { return D; }
    double duration() const override { return D; }
    double assetDuration() const override { return D; }
    double currentTime() const override { return D / 2; }
    double playerCurrentTime() const override { return D / 2; }
    double compositionStartTime() const override { return 0; }
    int32_t videoTimeScale() const override { return 600; }
    double mainAudioTrackSampleRate() const override { return 0; }
    bool playerItemIsReadyToPlay() const override { return true; }
    double playerRate() const override { return 0; }
    bool isPlaying() const override { return false; }
    void play() override {}
    void pausePlayer() override {}
    const PlayerTimeRecord &playerCurrentTimeRecord() const override { return timeRecord; }
    void setPlayerCurrentTimeRecord(const PlayerTimeRecord &) override {}
    bool setCurrentTimeWithMaximumPrecision(double) override { return false; }
    void setPending(PlaybackJob, bool) override {}
};

struct Markers : TimelineMarkers
{
    QList<MarkerRecord> list;
    QList<MarkerRecord> markersArray() const override { return list; }
    bool removeMarkerWithUndo(qsizetype) override { return false; }
    void renameMarkerAt(qsizetype) override {}
    void addPlayerTimeMarker() override {}
    bool renameSelectedMarker(const QString &) override { return false; }
};

struct Piece
{
    Piece() : clips(names)
    {
        clips.awakeFromNib();
        QList<ClipFrames> sets;
        for (int s = 0; s < 8; ++s) {
            QList<QImage> pictures;
            for (int k = 0; k < kThumbnails; ++k) {
                QImage image(160, 90, QImage::Format_RGB32);
                image.fill(QColor::fromHsv((s * 45 + k * 3) % 360, 160, 90 + k));
                pictures.append(image);
            }
            sets << ClipFrameList::withPictures(pictures);
        }
        auto times = std::make_shared<QList<MediaTime>>();
        for (int k = 0; k < kThumbnails; ++k)
            times->append(MediaTime::makeWithSeconds(k * kClipSeconds / kThumbnails, 600));
        QList<VideoImageRef> list;
        for (int i = 0; i < kClips; ++i) {
            auto clip = std::make_shared<VideoImage>();
            clip->originalName = QStringLiteral("clip %1.mov").arg(i);
            clip->image = std::make_shared<const QImage>(sets[i % 8]->first());
            clip->videoFrames = sets[i % 8];
            clip->videoTimes = times;
            clip->duration = clip->endTime = clip->currentDuration = kClipSeconds;
            clip->scaleFactor = 1;
            clip->transitionEndDuration = i % 5 == 0 ? 1.0 : 0.0;
            clip->transitionFadeInDuration = i % 7 == 0 ? 2.0 : 0.0;
            list.append(clip);
        }
        clips.setVideoImages(list);
        transport.D = kClips * kClipSeconds;

        rows = new FilterTimesView;
        for (int r = 0; r < kRows; ++r) {
            std::shared_ptr<Filter> effect = std::make_shared<Filter>();
            effect->setName(QStringLiteral("Effect%1").arg(r));
            effects << effect;
            auto entry = std::make_shared<FilterEntry>();
            entry->filterObject = effect;
            entry->filterState = r % 3 != 0;
            chain.appendEntry(entry);
            const double start = (r % 10) / 20.0, end = start + 0.5;
            rows->filterObjects.append(QVariantMap{{QStringLiteral("viewFilterTimes"), QVariantList{start, end}},
                                                   {QStringLiteral("viewFilterRef"), QVariant::fromValue(QPointer<Filter>(effect.get()))},
                                                   {QStringLiteral("viewFilterInfo"), QString()}});
        }
        rows->setFilterViewAcceptsMouseEvents(true);
        QList<KeyFrameRef> keys;
        for (int k = 0; k < kRows * kKeyFramesPerRow; ++k) {
            auto key = std::make_shared<KeyFrame>();
            key->filterKeyFrameFilter = effects[k % kRows].get();
            key->filterKeyFrameTime = MediaTime::makeWithSeconds(transport.D * (k + 0.5) / (kRows * kKeyFramesPerRow), 600);
            keys << key;
        }
        chain.setKeyFrames(keys, nullptr);
        for (int m = 0; m < kMarkers; ++m)
            markers.list << MarkerRecord{transport.D * (m + 0.3) / kMarkers, m % 2 ? QStringLiteral("Scene %1").arg(m) : QString()};

        TimelineNeighbours n;
        n.clips = &clips;
        n.filterTimesView = rows;
        n.chain = &chain;
        n.clock = &transport;
        n.transport = &transport;
        n.markers = &markers;
        timeline.setNeighbours(n);
        // As in the window, whose scroll view has the timeline filled with its colour first.
        QPalette palette = timeline.palette();
        palette.setColor(QPalette::Window, QColor(32, 32, 34));
        timeline.setPalette(palette);
        timeline.setAutoFillBackground(true);
        TimelineViews views;
        views.timelineTimesView = &ruler;
        timeline.setViews(views);
        ruler.setTimelineView(&timeline);
        timeline.setTimelineDuration(std::max(600.0, std::ceil(transport.D)));
        timeline.setFrameWoffset(0);
    }

    void zoom(double z)
    {
        timeline.setZoomValue(z);
        timeline.resize(int(timeline.timelineDuration() * timeline.timelineScaleFactor() * z), 10 + 110 + kRows * 25);
        ruler.setCurrentTimeValue(transport.D / 2 + 3);
        timeline.setCurrentTimelineTime(transport.D / 2);
    }
    // The viewport over the middle of the timeline.
    QRect viewport() const
    {
        const int x = timeline.width() / 2 - kViewport.width() / 2;
        return QRect(QPoint(x, timeline.height() - kViewport.height()), kViewport);
    }

    NamedImageTable names;
    VideoCompositionController clips;
    Transport transport;
    Markers markers;
    EffectChain chain;
    QList<std::shared_ptr<Filter>> effects;
    FilterTimesView *rows = nullptr;
    TimelineView timeline;
    TimelineTimesView ruler;
};

// Seconds per call of `step`: the best of kRounds runs of kPaints calls.
template<typename Step>
double best(Step step)
{
    step();
    double least = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kPaints; ++i)
            step();
        least = std::min(least, double(timer.nsecsElapsed()) * 1e-9 / kPaints);
    }
    return least;
}

double timelineRepaint(Piece &piece, QImage &target)
{
    const QRect v = piece.viewport();
    return best([&] { piece.timeline.render(&target, QPoint(), QRegion(v), QWidget::DrawChildren); });
}

// The same visible tiles at the same rectangles: the clip blocks over the viewport, each
// tiled with its block images by the timeline's rule, clipped to the viewport.
double referenceRepaint(Piece &piece, QImage &target)
{
    const QRect v = piece.viewport();
    TimelineView &t = piece.timeline;
    const ClipBlocks blocks = t.clipBlocks();
    const double fh = t.frameHeight(), fho = t.frameHoffset();
    struct Tile
    {
        QRectF rect;
        QImage image;
    };
    QList<Tile> tiles;
    const auto [first, end] = blocks.between(v.left(), v.right());
    for (qsizetype i = first; i < end; ++i) {
        const QList<ClipPicture> images = piece.clips.videoImages().at(i)->blockImages();
        const QImage r0 = images.first().image();
        const double s = (fh - fho) / r0.height(), tw = r0.width() * s;
        const double n = std::ceil(blocks.w(i) / tw);
        const double step = n > 1 ? double(images.size() - 1) / (n - 1) : 0.0;
        for (qsizetype j = 0; j < std::max<qsizetype>(1, qsizetype(n)); ++j) {
            const double x = blocks.x(i) + double(j) * tw;
            if (x > v.right() || x + tw < v.left())
                continue;
            const qsizetype k = std::clamp<qsizetype>(qsizetype(std::floor(double(j) * step)), 0, images.size() - 1);
            // Widget coordinates: the clip row at the bottom of the view.
            tiles << Tile{QRectF(x - v.left(), t.height() - fho / 2 - r0.height() * s - v.top(), tw, r0.height() * s),
                          images.at(k).image()};
        }
    }
    return best([&] {
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setClipRect(QRect(QPoint(), v.size()));
        for (const Tile &tile : tiles)
            p.drawImage(tile.rect, tile.image);
    });
}

// One step of a whole effect block's drag (the first visible row) and the repaint after it.
// `moved`: how far the block ended from where it was pressed, in points.
double dragStep(Piece &piece, QImage &target, double &moved)
{
    TimelineView &t = piece.timeline;
    const QRect v = piece.viewport();
    const double y = t.height() - (10 + 110 + 2 * 25 + 12); // row 2, in widget coordinates
    // Row 2 spans fractions 0.1 to 0.6: press in its middle, within the viewport.
    const double W = t.compositionWidth();
    double x = std::clamp(0.35 * W, double(v.left() + 100), double(v.right() - 100));
    const auto send = [&](QEvent::Type type, double at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at, y), QPointF(at, y), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&t, &event);
    };
    // Without the magnet, whose hold keeps a block that goes 3 points back and forth where
    // it is.
    t.drag().isMagnetic = false;
    const double before = timelinerows::fractionsOf(piece.rows->filterObjects.at(2)).first;
    send(QEvent::MouseButtonPress, x, Qt::LeftButton);
    double direction = 1;
    const double seconds = best([&] {
        x += 3 * direction;
        direction = -direction;
        send(QEvent::MouseMove, x, Qt::LeftButton);
        t.render(&target, QPoint(), QRegion(v), QWidget::DrawChildren);
    });
    send(QEvent::MouseButtonRelease, x, Qt::NoButton);
    t.drag().isMagnetic = true;
    moved = (timelinerows::fractionsOf(piece.rows->filterObjects.at(2)).first - before) * W;
    return seconds;
}

} // namespace benchtimeline

int main(int argc, char **argv)
{
    using namespace benchtimeline;
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    Piece piece;
    QImage target(kViewport, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::black);

    piece.zoom(1);
    const double mine1 = timelineRepaint(piece, target);
    const double ref1 = referenceRepaint(piece, target);
    double moved = 0;
    const double drag = dragStep(piece, target, moved);
    piece.timeline.setCachesRepaints(false);
    const double fresh1 = timelineRepaint(piece, target);
    piece.timeline.setCachesRepaints(true);
    piece.zoom(11);
    const double mine11 = timelineRepaint(piece, target);
    const double ref11 = referenceRepaint(piece, target);
    piece.timeline.setCachesRepaints(false);
    const double fresh11 = timelineRepaint(piece, target);
    piece.timeline.setCachesRepaints(true);

    std::printf("timeline repaint, zoom 1:   %.3f ms (tiles alone %.3f ms): %.2fx\n", mine1 * 1e3, ref1 * 1e3, mine1 / ref1);
    std::printf("timeline repaint, zoom 11:  %.3f ms (tiles alone %.3f ms): %.2fx\n", mine11 * 1e3, ref11 * 1e3,
                mine11 / ref11);
    std::printf("drawn afresh, nothing kept: zoom 1 %.3f ms (%.2fx), zoom 11 %.3f ms (%.2fx)\n", fresh1 * 1e3,
                fresh1 / ref1, fresh11 * 1e3, fresh11 / ref11);
    std::printf("effect block drag step with its repaint, zoom 1: %.3f ms: %.2fx the tiles (the block moved %.1f points)\n",
                drag * 1e3, drag / ref1, moved);
    const double worst = std::max(mine1 / ref1, mine11 / ref11);
    std::printf("at most 2x the reference: %s (%.2fx); zoom 11 no dearer than zoom 1: %s (%.2fx)\n",
                worst <= 2.0 ? "met" : "NOT met", worst, mine11 <= mine1 ? "met" : "NOT met", mine11 / mine1);
    return 0;
}
