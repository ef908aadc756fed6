#pragma once

struct PathRecord;

// What becomes of a path stroke once it is drawn.
namespace PathStrokes {

// Thins `path` to one sample per `interval` seconds: the first sample stays, and each later
// one is kept when it lies at least `interval` after the mark, which starts at 0 and moves on
// by exactly `interval` for each sample kept (not to the sample's time), so the samples land
// on or after 0, d, 2d …; after a pause longer than d several follow one another until the
// mark has caught up.
void snapshotAtInterval(PathRecord &path, double interval);

// Merges `stroke` into `path`, both in composition time (a start that is not a valid time
// counts as zero): the samples of `path` within the stroke's time span (both ends included)
// give way to the stroke's, the samples are put in time order, and `path` then begins at
// the earlier of the two starts. `stroke`'s times are moved to composition time on the way.
void mergeStroke(PathRecord &path, PathRecord &stroke);

} // namespace PathStrokes
