#pragma once

// What the benchmarks of clip thumbnails share: every picture of a clip's thumbnails made,
// as a view that showed them all would have them made.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QTimer>

#include "composition/ClipFrameList.h"
#include "composition/ClipPictureCache.h"
#include "composition/ClipThumbnails.h"

namespace thumbnailbench {

// Asks for every picture of each list, as a view shows them, and waits as the window does:
// its event loop asleep until `thumbnails` says pictures came, then the lists are read again
// (a read asks again for what is still missing). False after `timeoutMs`. The picture cache
// is widened to hold them all.
inline bool makeAll(ClipThumbnails &thumbnails, const QList<ClipFrames> &lists, int timeoutMs)
{
    ClipPictureCache::shared().setBudget(qint64(1) << 40);
    bool came = true;
    thumbnails.setPicturesMade([&came] { came = true; });
    QElapsedTimer timer;
    timer.start();
    // Only the timeout wakes the loop besides the pictures.
    QTimer wake;
    wake.start(1000);
    bool all = false;
    while (!all && timer.elapsed() <= timeoutMs) {
        if (came) {
            came = false;
            all = true;
            for (const ClipFrames &frames : lists) {
                for (const QImage &picture : frames ? frames->toList() : QList<QImage>())
                    all = all && !picture.isNull();
            }
        }
        if (!all)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    thumbnails.setPicturesMade(nullptr);
    return all;
}

} // namespace thumbnailbench
