#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// What a panel's media well holds and its effect reads while rendering: the picture, the
// file it came from and, for a look-up table, the parsed table. The well's view and the
// effect share one instance; the view fills it, the effect reads it and clears
// `cubeDataNeedsUpdate` once it has dropped what it cached. Main thread only.
struct ImageWellContents
{
    QImage image;
    QString mediaURL;            // file path; empty when the well is empty
    QByteArray mediaBookmarkData; // null after an import of a file just chosen or dropped
    QByteArray cubeData;          // cubeSize³ entries of four floats (red fastest); null when none
    int cubeSize = 0;
    bool cubeDataNeedsUpdate = false;
};
