#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QPointer>
#include <QVariantMap>

#include <memory>

#include "platform/media/MediaTime.h"

class Filter;

// One keyframe: the complete parameter set of one effect at one time of the player. The
// window's list holds the records of all effects, sorted by time; the effect is held
// weakly (its filter entry owns it), so a record whose effect has gone is skipped.
//
// Stored or copied, a record is written with the keys "filterKeyFrameFilter",
// "filterKeyFrameTime", "filterKeyFramePreviousData", "filterKeyFrameData",
// "filterKeyFrameUpdated", "filterKeyFrameInterpolated" and "filterKeyFrameAngleDirection".
struct KeyFrame
{
    QPointer<Filter> filterKeyFrameFilter;
    MediaTime filterKeyFrameTime;
    QByteArray filterKeyFramePreviousData; // always empty; kept for the stored form
    QVariantMap filterKeyFrameData;        // the parameter set
    // Set while this is its effect's current keyframe and its data has been applied.
    bool filterKeyFrameUpdated = false;
    // Blend from this record towards the effect's next one.
    bool filterKeyFrameInterpolated = false;
    // How angles turn on the segment that ends here: 0 upwards through 360, 1 downwards through 0.
    qint64 filterKeyFrameAngleDirection = 0;
};

using KeyFrameRef = std::shared_ptr<KeyFrame>;

// Menu items and undo records carry a record by identity.
Q_DECLARE_METATYPE(KeyFrameRef)
