#pragma once

#include <QStringList>

// The fixed lists of effect classes that the chain's operations tell effects apart by.
// Each list is written here once; membership (subclasses included) goes through
// FilterClass::isKindOfAny, so an effect registered under one of these names, or declared
// a subclass of one, belongs to the list.
namespace FilterClassLists {

// Effects with a start point on the video: they take the start-point blend, the
// acceleration term and the stored "parameterStartPoint".
const QStringList &onVideoClasses();
// Effects whose media well's file is written with the parameter set.
const QStringList &mediaClasses();
// Effects whose own media time range is written with the parameter set.
const QStringList &timeRangeClasses();
// Effects whose text is written with the parameter set.
const QStringList &textClasses();
// Effects whose assigned path is written with the parameter set.
const QStringList &pathClasses();
// Effects whose drawn mask is written with the parameter set.
const QStringList &maskClasses();
// Effects whose path is loaded after all their values when a set is applied.
const QStringList &pathAtEndClasses();
// The look packs: colour cubes chosen from a pack, each behind a companion entry.
const QStringList &lookPackClasses();
// The filter names of the main effects of a companion pair (tone curves and look packs),
// compared exactly.
const QStringList &companionMainFilterNames();
// Effects that draw into the controller's shared drawing context.
const QStringList &drawingClasses();
// Effects with an on-video rectangle kept in step with the time.
const QStringList &placedClasses();
// Time-driven effects of groups A and B: they take the time range as animation start and end.
const QStringList &timeDrivenClassesA();
const QStringList &timeDrivenClassesB();
// Effects that carry a medium of their own (loaded into their own player asset).
const QStringList &mediaCarryingClasses();
// Effects reading frames of their own video, re-opened at a seek.
const QStringList &videoReaderClasses();
// Effects whose media are re-opened from a set by an image task or by a timed task.
const QStringList &imageTaskClasses();
const QStringList &timedTaskClasses();

} // namespace FilterClassLists
