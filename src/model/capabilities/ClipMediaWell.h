#pragma once

class QByteArray;

// A media well that can open a clip's video from the clip's bookmark data (the wells of
// the video-carrying effects).
class ClipMediaWell
{
public:
    virtual ~ClipMediaWell() = default;
    // False when the video cannot be opened.
    virtual bool setupPlayerAssetWithBookmarkData(const QByteArray &bookmarkData) = 0;
};
