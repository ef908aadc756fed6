/*
 * Gathers the pictures of a composition's clips into one table of strip cells and converts between
 * strip positions and composition seconds. A pass copies the clip list, sets up thumbnails in
 * slices under a dispatch group, gathers its own table in slices once the group empties, then
 * swaps that table in and updates timeline, ruler and playhead. The generation number links these
 * asynchronous steps: a new pass raises it, and a step holding an older one gives up. The
 * conversions rely on the group counts, so they need the clip list, in the same order, that filled
 * the table.
 */
#include "timeline/TimelineThumbnails.h"

#include <QScrollArea>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

#include "composition/ClipThumbnails.h"
#include "composition/ImageBrowserView.h"
#include "composition/VideoCompositionController.h"
#include "platform/foundation/Dispatch.h"
#include "timeline/TimelineTimesView.h"
#include "model/PlaybackClock.h"
#include "model/PlaybackTransport.h"
#include "timeline/TimelineView.h"

namespace timelinethumbnails {

constexpr double leastTimelineDuration = 600.0;
constexpr int rulerHeight = 50;

// Seconds the whole sources last at their speed: a 10 s source at scaleFactor 2 adds 5 s. Null
// clips and factors that are not positive add nothing.
double sumOfSources(const QList<VideoImageRef> &clips)
{
    double sum = 0;
    for (const VideoImageRef &clip : clips)
        if (clip && clip->scaleFactor > 0)
            sum += clip->duration / clip->scaleFactor;
    return sum;
}

// An index beyond the recorded groups counts as zero cells, so callers can walk the clips while a
// refresh has the table emptied.
double groupAt(const TimelineThumbnails::Table &table, qsizetype i)
{
    return i < table.groupsArray.size() ? table.groupsArray.at(i).toDouble() : 0.0;
}

// The picture a clip without thumbnails gives: its poster, or black.
ClipPicture standInPicture(const VideoImage &clip)
{
    const QList<ClipPicture> block = clip.blockImages();
    if (!block.isEmpty() && (block.first().frames() || !block.first().image().isNull()))
        return block.first();
    static const QImage black = [] {
        QImage picture(160, 90, QImage::Format_RGB32);
        picture.fill(Qt::black);
        return picture;
    }();
    return ClipPicture(black);
}

} // namespace timelinethumbnails

// The lists are emptied together: entry i of pictures and times describes one cell, and the group
// counts add up to the number of cells.
void TimelineThumbnails::Table::clear()
{
    imagesArray.clear();
    timesArray.clear();
    groupsArray.clear();
}

TimelineThumbnails::TimelineThumbnails(QObject *parent) : QObject(parent) {}

// ---- Passes -----------------------------------------------------------------------------------

void TimelineThumbnails::previewThumbnails()
{
    startPass(true);
}

void TimelineThumbnails::updateThumbnails()
{
    // The window counts as busy until the refresh has filled the table again.
    if (m_n.clips) {
        m_n.clips->setVideoCompositionIsWorking(true);
        m_raisedWorking = true;
    }
    m_table.clear();
    startPass(false);
}

// A pass: its clips' thumbnails set up over as many turns as it takes, then its table
// gathered likewise. Thousands of clips in one turn kept the window from answering.
struct TimelineThumbnails::Pass
{
    quint64 generation = 0;
    bool first = false;
    QList<VideoImageRef> clips;
    DispatchGroupRef group;
    qsizetype nextToSetUp = 0;
    Table table;
    Gathering gathering;
};

void TimelineThumbnails::startPass(bool first)
{
    VideoCompositionController *clips = m_n.clips;
    if (!clips)
        return;
    auto pass = std::make_shared<Pass>();
    pass->generation = ++m_generation;
    pass->first = first;
    // The pass holds the list by value, so later changes to the controller's list do not shift the
    // index the next slice resumes at.
    pass->clips = clips->videoImages();
    pass->group = DispatchGroup::create();
    m_pending = true;
    m_firstPassOwed = m_firstPassOwed || first;
    // The pass's own entry, left once every clip is set up.
    pass->group->enter();
    // The completion may run after this object is deleted, hence the guarded pointer; the
    // closure's share of the pass keeps the pass alive.
    QPointer<TimelineThumbnails> self(this);
    pass->group->notify(DispatchQueue::main(), [self, pass] {
        if (self)
            self->gatherPass(pass);
    });
    setUpClips(pass);
}

void TimelineThumbnails::setUpClips(const std::shared_ptr<Pass> &pass)
{
    VideoCompositionController *clips = m_n.clips;
    // A later pass supersedes this one (its completion is passed over), or the list is gone.
    if (pass->generation != m_generation || !clips) {
        // Giving up still has to release the pass's own entry, or the group could never empty;
        // gatherPass then compares the generation and decides what the completion does.
        pass->group->leave();
        return;
    }
    QElapsedTimer slice;
    slice.start();
    while (pass->nextToSetUp < pass->clips.size()) {
        // Each request gets its own entry, made before the call, so work that ends inside the call
        // cannot run ahead of the count.
        pass->group->enter();
        clips->thumbnails().previewThumbnails(pass->clips.at(pass->nextToSetUp++), pass->group);
        // The clock is read only at every 64th clip, which keeps the check cheap; a slice
        // therefore runs past its 8 ms by the time of up to 64 clips.
        if (pass->nextToSetUp % 64 == 0 && slice.elapsed() >= millisecondsPerTurn)
            break;
    }
    if (pass->nextToSetUp < pass->clips.size()) {
        // A timer rather than a posted call: the window's input and timers are served
        // between two turns.
        QTimer::singleShot(1, this, [this, pass] { setUpClips(pass); });
        return;
    }
    // Until here the pass's own entry held the group open, so it could not empty between two
    // slices while later clips were still waiting for their request.
    pass->group->leave();
}

// Runs first as the group's completion, then again from a timer until every clip is gathered. The
// generation is compared on each turn because a new pass can start between two; m_table is
// replaced only at the end, in one swap.
void TimelineThumbnails::gatherPass(const std::shared_ptr<Pass> &pass)
{
    // A later pass supersedes this one: its completion fills the table.
    if (pass->generation != m_generation)
        return;
    if (!gatherStripThumbnails(pass->clips, pass->table, pass->gathering, cellsPerTurn)) {
        QTimer::singleShot(1, this, [this, pass] { gatherPass(pass); });
        return;
    }
    m_pending = false;
    // A refresh raised the busy flag; whichever pass completes last lowers it.
    if (m_raisedWorking && m_n.clips)
        m_n.clips->setVideoCompositionIsWorking(false);
    m_raisedWorking = false;
    std::swap(m_table, pass->table);
    completePass(pass->first, pass->clips);
}

void TimelineThumbnails::completePass(bool first, const QList<VideoImageRef> &clips)
{
    emit tableFilled();
    TimelineView *timeline = m_n.timeline;
    // The window waits for its first pass to enable the timeline and its controls.
    if (first || m_firstPassOwed) {
        m_firstPassOwed = false;
        if (timeline) {
            timeline->setTimelineDuration(firstPassTimelineDuration(clips));
            sizeTimelineAndRuler();
        }
        // Has to follow the sizing, because the playhead's x is a share of the timeline widget's
        // width.
        placePlayhead();
        if (m_n.firstPassCompleted)
            m_n.firstPassCompleted();
        return;
    }
    // Only a longer total is taken over: a timeline at 600 s stays there when the clips add up to
    // 420 s.
    const double total = refreshTimelineDuration(clips);
    if (timeline && total > timeline->timelineDuration()) {
        timeline->setTimelineDuration(total);
        sizeTimelineAndRuler();
    }
    if (m_n.transport && m_n.clock && m_n.clock->playerItemIsReadyToPlay())
        placePlayhead();
    else if (m_n.playheadWaitsForItem)
        m_n.playheadWaitsForItem();
    if (timeline)
        timeline->update();
    if (m_n.ruler)
        m_n.ruler->update();
}

void TimelineThumbnails::sizeTimelineAndRuler()
{
    TimelineView *timeline = m_n.timeline;
    if (!timeline)
        return;
    const double width = timeline->timelineScaleFactor() * timeline->timelineDuration() * timeline->zoomValue();
    double visible = 0, visibleWidth = 0;
    if (QScrollArea *scroll = m_n.timelineScrollView) {
        // The scroll area's size less its visible bars is the least the content has to fill: the
        // height for the timeline, the width for the ruler.
        visible = scroll->height();
        if (QScrollBar *bar = scroll->horizontalScrollBar(); bar && bar->isVisible())
            visible -= bar->height();
        visibleWidth = scroll->width();
        if (QScrollBar *bar = scroll->verticalScrollBar(); bar && bar->isVisible())
            visibleWidth -= bar->width();
    }
    const double height =
        std::max(timeline->frameHoffset() + timeline->frameHeight() + timeline->calculateTotalHeight(), visible);
    timeline->setGeometry(0, 0, int(std::lround(width)), int(std::ceil(height)));
    timeline->update();
    if (TimelineTimesView *ruler = m_n.ruler)
        ruler->setGeometry(0, 0, int(std::lround(std::max(visibleWidth, width))), timelinethumbnails::rulerHeight);
}

// The composition covers d / D of the timeline's width, and the playhead stands at t / d of that
// part. With d = 60 s, D = 600 s, B = 6000 and t = 30 s, w is 600 and x is 300. While the player's
// item is not ready, t counts as 0.
void TimelineThumbnails::placePlayhead()
{
    TimelineView *timeline = m_n.timeline;
    PlaybackTransport *transport = m_n.transport;
    const double t = m_n.clock && m_n.clock->playerItemIsReadyToPlay() ? m_n.clock->playerCurrentTime() : 0.0;
    const double d = transport ? transport->compositionDuration() : 0.0;
    const double D = timeline ? timeline->timelineDuration() : 0.0;
    const double B = timeline ? timeline->width() : 0.0;
    // An empty composition has its playhead at the start.
    const double w = D > 0 ? std::min(B, d / D * B) : B;
    const double x = d > 0 ? t / d * w : 0.0;
    if (TimelineTimesView *ruler = m_n.ruler) {
        ruler->setCurrentMousePoint(QPointF(x, 0));
        ruler->setCurrentTimeValue(t);
        ruler->setCurrentDynamicTimeValue(t);
    }
    if (timeline) {
        timeline->setCurrentTimelineTime(t);
        timeline->update();
    }
    if (TimelineTimesView *ruler = m_n.ruler) {
        ruler->setCanSeekTime(true);
        ruler->update();
    }
}

// ---- The table's rules ------------------------------------------------------------------------

void TimelineThumbnails::gatherStripThumbnails(const QList<VideoImageRef> &clips, Table &table)
{
    Gathering gathering;
    gatherStripThumbnails(clips, table, gathering, std::numeric_limits<qsizetype>::max());
}

// The caller passes the same clips, table and gathering to each step. A clip is never split
// between steps, so one step can add more than `cells` cells by part of its last clip.
bool TimelineThumbnails::gatherStripThumbnails(const QList<VideoImageRef> &clips, Table &table, Gathering &gathering,
                                               qsizetype cells)
{
    if (gathering.next == 0) {
        qsizetype all = 0;
        for (const VideoImageRef &clip : clips)
            all += clip && clip->videoFrames ? std::max<qsizetype>(clip->videoFrames->size(), 1) : 1;
        table.imagesArray.reserve(table.imagesArray.size() + all);
        table.timesArray.reserve(table.timesArray.size() + all);
        table.groupsArray.reserve(table.groupsArray.size() + clips.size());
    }
    double &a = gathering.at;
    for (qsizetype added = 0; gathering.next < clips.size() && added < cells;) {
        const VideoImageRef &clip = clips.at(gathering.next++);
        if (!clip)
            continue;
        const bool reversed = clip->isReversed && clip->reversedAsset;
        const ClipFrames images = reversed && clip->reversedVideoFrames ? clip->reversedVideoFrames : clip->videoFrames;
        const QList<MediaTime> times = clip->videoTimes ? *clip->videoTimes : QList<MediaTime>();
        const qsizetype n = std::min(images ? images->size() : 0, times.size());
        const double start = clip->currentStart, end = clip->currentStart + clip->currentDuration;
        const double speed = clip->scaleFactor > 0 ? clip->scaleFactor : 1.0;
        qsizetype count = 0;
        // A cell refers to its picture, which is made when the strip shows it.
        for (qsizetype j = 0; j < n; ++j) {
            const double t = times.at(j).seconds();
            if (t < start || t > end)
                continue;
            table.imagesArray.append(ClipPicture(images, j));
            // With currentStart 10, speed 2 and the clip placed at 20 s, source time 12 lands at
            // 20 + 2 / 2 = 21 s.
            table.timesArray.append(MediaTime::makeWithSeconds(a + (t - start) / speed, clip->timeScale));
            ++count;
        }
        if (count == 0) {
            ClipPicture picture;
            // No picture lies in the playing part, yet the clip still needs a cell. The first
            // picture at or after the start is taken, else the last one: times 0, 1, 2 and a part
            // from 1.2 to 1.8 give the picture at 2.
            if (n > 0) {
                qsizetype j = n - 1;
                for (qsizetype k = 0; k < n; ++k)
                    if (times.at(k).seconds() >= start) {
                        j = k;
                        break;
                    }
                picture = ClipPicture(images, j);
            } else {
                picture = timelinethumbnails::standInPicture(*clip);
            }
            table.imagesArray.append(picture);
            table.timesArray.append(MediaTime::makeWithSeconds(a, clip->timeScale));
            count = 1;
        }
        table.groupsArray.append(QVariant::fromValue<qulonglong>(qulonglong(count)));
        // Advances by the played length rather than to the last picture's time, so the next clip
        // starts exactly at the cut: a 4 s part at speed 2 adds 2 s.
        a += clip->currentDuration / speed;
        added += count;
    }
    return gathering.next >= clips.size();
}

double TimelineThumbnails::firstPassTimelineDuration(const QList<VideoImageRef> &clips)
{
    return std::max(timelinethumbnails::leastTimelineDuration, std::ceil(timelinethumbnails::sumOfSources(clips)));
}

double TimelineThumbnails::refreshTimelineDuration(const QList<VideoImageRef> &clips)
{
    return std::ceil(timelinethumbnails::sumOfSources(clips));
}

// Walks the clips by cells and turns the share taken of each into seconds. With groups 4 and 6 and
// playing lengths 8 s and 3 s, fraction 0.7 means 7 cells: all 4 of the first (8 s) and 3 of 6
// (1.5 s), so 9.5 s.
double TimelineThumbnails::timeForPercent(double fraction, const QList<VideoImageRef> &clips, const Table &table)
{
    if (clips.isEmpty() || !(fraction > 0))
        return 0;
    const double target = double(table.imagesArray.size()) * fraction;
    double consumed = 0, t = 0;
    for (qsizetype i = 0; i < clips.size() && consumed < target; ++i) {
        const double g = timelinethumbnails::groupAt(table, i);
        // A clip that gave no cell cannot be stepped through.
        if (!(g > 0))
            continue;
        const double take = std::min(g, target - consumed);
        consumed += take;
        t += clips.at(i)->playingLength() * take / g;
    }
    return t;
}

TimeRange TimelineThumbnails::selectedTimeRange(double startX, double endX, double width, int32_t timeScale,
                                                const QList<VideoImageRef> &clips, const Table &table)
{
    if (!(width > 0))
        return TimeRange::zero();
    const double s = std::clamp(startX / width, 0.0, 1.0), e = std::clamp(endX / width, 0.0, 1.0);
    // Written as a negation so that a NaN handle position also ends in the empty range.
    if (!(e - s > 0))
        return TimeRange::zero();
    const double ts = timeForPercent(s, clips, table), te = timeForPercent(e, clips, table);
    if (!(ts < te))
        return TimeRange::zero();
    return TimeRange::make(MediaTime::makeWithSeconds(ts, timeScale), MediaTime::makeWithSeconds(te - ts, timeScale));
}

double TimelineThumbnails::getXInFramesViewForTime(double seconds, const QWidget *owner,
                                                   const QList<VideoImageRef> &clips) const
{
    const auto *strip = qobject_cast<const ImageBrowserView *>(owner);
    if (!strip)
        return 0;
    return xForTime(seconds, strip->pitch(), double(strip->numberOfColumns()) * strip->pitch(), clips, m_table);
}

// The inverse of timeForPercent, in strip points. With groups 4 and 6, lengths 8 s and 3 s and a
// pitch of 20, 9.5 s passes 4 cells and lies 1.5 s into the second clip: 20 × (4 + 6 × 1.5 / 3) =
// 140, which is 0.7 of 200.
double TimelineThumbnails::xForTime(double seconds, double pitch, double width, const QList<VideoImageRef> &clips,
                                    const Table &table)
{
    if (clips.isEmpty())
        return 0;
    double s = 0, c = 0;
    qsizetype stop = -1;
    for (qsizetype i = 0; i < clips.size(); ++i) {
        const double end = s + clips.at(i)->playingLength();
        if (seconds <= end) {
            stop = i;
            break;
        }
        c += timelinethumbnails::groupAt(table, i);
        s = end;
    }
    // After the last clip: past the whole strip.
    if (stop < 0)
        stop = 0;
    // When the time lies after the last clip, c already counts all the groups, so the first clip's
    // share can only add to it and the clamp below limits the result.
    const double g = timelinethumbnails::groupAt(table, stop);
    const double L = clips.at(stop)->playingLength();
    const double r = std::max(seconds - s, 0.0);
    const double x = pitch * (c + (L > 0 ? g * r / L : 0.0));
    // std::clamp requires an upper bound not below the lower one, so a negative width is raised to
    // 0.
    return std::clamp(x, 0.0, std::max(width, 0.0));
}
