#pragma once

#include <QByteArray>
#include <QUrl>

// A media well of an effect panel: the file it holds and that file's bookmark (both empty
// when the well is empty).
class FilterMediaWell
{
public:
    virtual ~FilterMediaWell() = default;
    virtual QUrl mediaURL() const = 0;
    virtual QByteArray mediaBookmarkData() const = 0;
    // 0 a picture, 1 a video (the wells of the video-carrying effects hold either).
    virtual int mediaType() const { return 0; }
};
