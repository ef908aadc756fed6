#pragma once

#include <QImage>
#include <QString>

#include "platform/imagebrowser/ImageBrowserItem.h"

// One thumbnail of the precision editor's row: its picture, its time (seconds as the row
// counts them) and the row version it was made in.
class VideoFrameImage : public ImageBrowserItem
{
public:
    VideoFrameImage();

    bool videoTimeIsInMinutes = false;
    double frameTime = 0;
    QImage image;
    quint64 version = 0;
    // The name the picture was given ("frame<position> <item> <row version>").
    QString imageName;

    QImage imageRepresentation() const override { return image; }
    // Unique to this item for as long as it lives.
    QString imageUID() const override;
    quint64 imageVersion() const override { return version; }
    // "HH:mm:ss" of frameTime when videoTimeIsInMinutes, otherwise "%.1f s".
    QString imageTitle() const override;

private:
    const quint64 m_serial;
};
