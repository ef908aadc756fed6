#pragma once

#include <QPointer>

#include <memory>

#include "platform/image/Filter.h"
#include "platform/image/Geometry.h"

// One rectangle of the video view: where a placed effect's picture lies on the video, in
// the video view's coordinates, so that the view can hit-test it and the user can drag the
// picture. The zero rectangle cannot be hit. The effect is held weakly.
//
// Entries are shared: the video view lists them and a placed effect keeps the one it was
// given (its "positionDictionary"), writing its rectangle into it as it renders.
struct VideoRectangleEntry
{
    Rect objectRect;
    QPointer<Filter> objectRef;
};

using VideoRectangleEntryRef = std::shared_ptr<VideoRectangleEntry>;
