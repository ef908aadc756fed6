#pragma once

#include <QImage>
#include <QString>

#include "composition/ClipFrameList.h"
#include "platform/imagebrowser/ImageBrowserItem.h"

// One thumbnail of the precision editor's row: its picture, its time (seconds as the row
// counts them) and the row version it was made in.
class VideoFrameImage : public ImageBrowserItem
{
public:
    VideoFrameImage();

    bool videoTimeIsInMinutes = false;
    double frameTime = 0;
    // Read when the cell is drawn: a clip's thumbnail is made then.
    ClipPicture picture;
    quint64 version = 0;
    // The cell's place in its row.
    qsizetype position = 0;
    // The name the picture is given ("frame<position> <item> <row version>"), made when asked
    // for: a strip of a long project has hundreds of thousands of cells.
    QString imageName() const;

    QImage imageRepresentation() const override { return picture.image(); }
    // Unique to this item for as long as it lives.
    QString imageUID() const override;
    quint64 imageVersion() const override { return version; }
    // "HH:mm:ss" of frameTime when videoTimeIsInMinutes, otherwise "%.1f s".
    QString imageTitle() const override;

private:
    const quint64 m_serial;
};
