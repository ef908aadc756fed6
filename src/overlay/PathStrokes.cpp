/*
 * Thins a drawn stroke to a sampling interval and merges a new stroke into an existing path. Both
 * change the records in place and treat points and times as pairs, ignoring any surplus in the
 * longer list. Merging moves the samples onto one common time line, drops the old ones the stroke
 * covers, sorts the rest together and counts the times from the earlier start again.
 */
#include "overlay/PathStrokes.h"

#include "model/PathRecord.h"

#include <algorithm>
#include <numeric>

namespace PathStrokes {

namespace {

MediaTime startOf(const PathRecord &path)
{
    return path.pathProposedTime.isNumeric() ? path.pathProposedTime : MediaTime::zero();
}

} // namespace

void snapshotAtInterval(PathRecord &path, double interval)
{
    const QList<QPointF> &points = path.pathPercentPoints;
    const QList<MediaTime> &times = path.pathTimes;
    const qsizetype n = std::min(points.size(), times.size());
    if (n == 0)
        return;
    QList<QPointF> keptPoints{points.front()};
    QList<MediaTime> keptTimes{times.front()};
    double mark = 0.0;
    for (qsizetype i = 1; i < n; ++i) {
        if (times.at(i).seconds() - mark >= interval) {
            keptPoints.append(points.at(i));
            keptTimes.append(times.at(i));
            // The mark moves by one interval, not to the kept time, so lateness does not build up:
            // at 0.5, times 0, 0.6, 0.9 and 1.05 keep 0, 0.6 and 1.05, as the mark then stands at
            // 0.5 and not 0.6.
            mark += interval;
        }
    }
    path.pathPercentPoints = keptPoints;
    path.pathTimes = keptTimes;
}

void mergeStroke(PathRecord &path, PathRecord &stroke)
{
    const MediaTime po = startOf(path), pn = startOf(stroke);
    const MediaTime start = MediaTime::compare(pn, po) < 0 ? pn : po;
    const qsizetype strokeCount = std::min(stroke.pathPercentPoints.size(), stroke.pathTimes.size());
    // The samples of `path` in composition time, less those the stroke replaces.
    QList<QPointF> points;
    QList<MediaTime> times;
    const qsizetype pathCount = std::min(path.pathPercentPoints.size(), path.pathTimes.size());
    if (strokeCount > 0) {
        // With a path at 2, 3, 4 and 5 s and a stroke from 3 to 4.5 s, the samples at 3 and 4 go;
        // both ends count as covered.
        const MediaTime first = MediaTime::add(stroke.pathTimes.front(), pn);
        const MediaTime last = MediaTime::add(stroke.pathTimes.at(strokeCount - 1), pn);
        for (qsizetype i = 0; i < pathCount; ++i) {
            const MediaTime a = MediaTime::add(path.pathTimes.at(i), po);
            if (MediaTime::compare(first, a) <= 0 && MediaTime::compare(a, last) <= 0)
                continue;
            points.append(path.pathPercentPoints.at(i));
            times.append(a);
        }
    } else {
        for (qsizetype i = 0; i < pathCount; ++i) {
            points.append(path.pathPercentPoints.at(i));
            times.append(MediaTime::add(path.pathTimes.at(i), po));
        }
    }
    for (qsizetype i = 0; i < strokeCount; ++i) {
        // The stroke itself is left with shifted times, so it must not be merged a second time.
        stroke.pathTimes[i] = MediaTime::add(stroke.pathTimes.at(i), pn);
        points.append(stroke.pathPercentPoints.at(i));
        times.append(stroke.pathTimes.at(i));
    }
    // In time order, each point with its time; equal times keep their order.
    QList<qsizetype> order(times.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return MediaTime::compare(times.at(a), times.at(b)) < 0; });
    path.pathPercentPoints.clear();
    path.pathTimes.clear();
    for (qsizetype i : order) {
        path.pathPercentPoints.append(points.at(i));
        path.pathTimes.append(MediaTime::subtract(times.at(i), start));
    }
    path.pathProposedTime = start;
}

} // namespace PathStrokes
