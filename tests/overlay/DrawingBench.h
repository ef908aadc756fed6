#pragma once

// A video view with its drawing tools, editor and chain over a stand-in for the window's
// playback, for the overlay's tests.

#include <QCoreApplication>
#include <QWidget>

#include <memory>

#include "model/EffectChain.h"
#include "overlay/DrawingEditor.h"
#include "playback/DrawingPreview.h"
#include "overlay/DrawingTools.h"
#include "overlay/MouseEventsView.h"
#include "platform/foundation/UndoManager.h"
#include "support/FakeClock.h"

// The window's playback as the drawing sees it: a player whose time, transport (its clock)
// and held frame the test sets, counting what the drawing asks of it.
class FakeDrawingPreview : public DrawingPreview
{
public:
    MediaTime playerItemTime() const override { return player ? time : MediaTime::zero(); }
    void play() override
    {
        clock.rate = 1;
        ++plays;
    }
    double duration() const override { return itemDuration; }
    bool forceOriginalImage() const override { return forceOriginal; }
    void setForceOriginalImage(bool force) override { forceOriginal = force; }
    Size currentPreviewSize() const override { return previewSize; }
    void updateStaticPixelBuffer() override { ++staticUpdates; }
    const PixelBufferRef &originalPixelBuffer() const override { return held; }
    const PixelBufferRef &drawingPixelBuffer() const override { return held; }
    bool isReadyForMoreMediaData() const override { return surfaceReady; }
    void showUnfilteredPixelBuffer(const PixelBufferRef &buffer, const MediaTime &shownTime) override
    {
        held = buffer;
        ++shownUnfiltered;
        lastShownTime = shownTime;
    }
    void updateDynamicPixelBuffer() override { ++dynamicUpdates; }

    bool player = true;
    MediaTime time = MediaTime::zero();
    FakeClock clock;
    int plays = 0;
    double itemDuration = 10;
    bool forceOriginal = false;
    Size previewSize{1920, 1080};
    int staticUpdates = 0;
    PixelBufferRef held;
    bool surfaceReady = true;
    int shownUnfiltered = 0;
    MediaTime lastShownTime;
    int dynamicUpdates = 0;
};

// An 800 × 450 view showing 1920 × 1080 frames: the drawing rectangle is the whole view.
struct DrawingBench
{
    QWidget window;
    QWidget bar{&window};
    QWidget slider{&window};
    MouseEventsView view{&window};
    FakeDrawingPreview preview;
    EffectChain chain;
    UndoManager undo;
    DrawingEditor editor{chain, preview, preview.clock, view, &undo};
    std::unique_ptr<DrawingTools> tools;

    DrawingBench()
    {
        window.resize(1000, 600);
        bar.setGeometry(0, 500, 1000, 40);
        slider.setGeometry(10, 550, 200, 20);
        view.setGeometry(0, 0, 800, 450);
        tools = std::make_unique<DrawingTools>(&bar, 10, &slider, view, editor);
    }
    const DrawingControls &controls() const { return tools->controls(); }
};

// `s` seconds at the time scale of the bench's video.
inline MediaTime atSeconds(double s)
{
    return MediaTime::makeWithSeconds(s, 600);
}

// Lets the work the view and the editor queued for after the event run.
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}
