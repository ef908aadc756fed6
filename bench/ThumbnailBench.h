#pragma once

// What the benchmarks of clip thumbnails share: every picture of a clip's thumbnails made,
// as a view that showed them all would have them made.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QList>

#include "composition/ClipFrameList.h"
#include "composition/ClipPictureCache.h"

namespace thumbnailbench {

// Asks for every picture of each list and runs the event loop (the pictures come in on the
// main thread) until all are made; false after `timeoutMs`. The picture cache is widened to
// hold them all.
inline bool makeAll(const QList<ClipFrames> &lists, int timeoutMs)
{
    ClipPictureCache::shared().setBudget(qint64(1) << 40);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        bool all = true;
        for (const ClipFrames &frames : lists) {
            for (const QImage &picture : frames ? frames->toList() : QList<QImage>())
                all = all && !picture.isNull();
        }
        if (all)
            return true;
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

} // namespace thumbnailbench
