#pragma once

class QObject;

// An effect whose panel has a media well (a picture, look-up table, 3D object, video or
// audio file). The well implements FilterMediaWell.
class MediaWellFilter
{
public:
    virtual ~MediaWellFilter() = default;
    virtual QObject *imageView() const = 0;
};
