// The clip strip's paint: an offscreen strip 1200 x 120 showing its visible cells and its
// overlay (transition badges after every other clip, a selection), with 20 and with 1000
// clips, in one run. Only the visible cells are drawn and scaled, so the 1000-clip paint
// should cost at most 1.2x the 20-clip paint.
//
// Each strip is painted once to warm its kept pictures, then timed over many paints with
// the overlay redrawn every time (as scrolling does), scrolled to its middle.
//
// Usage: bench_strip_paint [--cpus LIST]   (the whole run pinned to those cores, default 0,1)

#include "composition/VideoCompositionBrowserView.h"
#include "composition/VideoCompositionController.h"
#include "composition/VideoCompositionForegroundLayer.h"
#include "platform/image/NamedImageTable.h"
#include "ProcessBench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace benchstrippaint {

constexpr int kPaints = 200;
constexpr int kRounds = 5;

// Seconds per paint: the best of kRounds runs of kPaints paints.
double paintSeconds(int clipCount)
{
    NamedImageTable names;
    VideoCompositionController clips(names);
    clips.awakeFromNib();
    QList<VideoImageRef> list;
    for (int i = 0; i < clipCount; ++i) {
        auto clip = std::make_shared<VideoImage>();
        clip->originalName = QStringLiteral("clip %1.mov").arg(i);
        QImage poster(320, 180, QImage::Format_RGB32);
        poster.fill(QColor::fromHsv((i * 37) % 360, 180, 200));
        clip->image = std::make_shared<const QImage>(poster);
        clip->duration = clip->endTime = clip->currentDuration = 4;
        clip->scaleFactor = 1;
        clip->transitionEndDuration = i % 2 == 0 ? 0.5 : 0;
        list.append(clip);
    }
    clips.setVideoImages(list);
    VideoCompositionBrowserView strip;
    clips.setUpClipStrip(&strip);
    strip.resize(1200, 120);
    strip.show();
    strip.reloadData();
    strip.horizontalScrollBar()->setValue(strip.horizontalScrollBar()->maximum() / 2);
    VideoCompositionForegroundLayer *overlay = clips.foregroundLayer();
    const double mid = strip.visibleRect().center().x();
    overlay->mouseStartPoint = {mid - 100, 0};
    overlay->mouseEndPoint = {mid + 100, 0};

    QImage target(strip.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    strip.viewport()->render(&target);
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kPaints; ++i) {
            overlay->setNeedsDisplay();
            strip.viewport()->render(&target);
        }
        best = std::min(best, double(timer.nsecsElapsed()) * 1e-9 / kPaints);
    }
    return best;
}

} // namespace benchstrippaint

int main(int argc, char **argv)
{
    if (!procbench::pinProcess(procbench::rawOption(argc, argv, "--cpus", "0,1")))
        return 1;
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const double few = benchstrippaint::paintSeconds(20);
    const double many = benchstrippaint::paintSeconds(1000);
    const double ratio = many / few;
    std::printf("strip paint, 20 clips:   %.3f ms\n", few * 1e3);
    std::printf("strip paint, 1000 clips: %.3f ms\n", many * 1e3);
    std::printf("1000 / 20: %.2fx (target at most 1.20x): %s\n", ratio, ratio <= 1.2 ? "met" : "NOT met");
    return 0;
}
