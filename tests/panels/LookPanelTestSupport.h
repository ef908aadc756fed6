#pragma once

// A window without a player for the look panels: a filter column and filter-times rows
// (from the builder fixture), and a preview that runs the held frame through the chain
// with the real preview step and keeps what reached the display surface.

#include <QImage>
#include <QPointF>
#include <QString>

#include <memory>

#include "BuilderTestSupport.h"
#include "app/GLVideoController.h"
#include "timeline/FilterTimesView.h"
#include "platform/image/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"

class ToneCurveView;

namespace looktest {

// The whole window's controller: the look panels render the held frame through the real
// preview step of the window.
class LookController : public GLVideoController
{
public:
    LookController();
    ~LookController() override;

    UndoManager *undoManager() const override { return m_undo.get(); }
    MediaTime keyFrameCurrentTime() const override { return MediaTime::makeWithSeconds(now, 600); }

    bool isPlaying() const override { return false; }
    bool playerItemIsReadyToPlay() const override { return true; }
    // The window's own observation of a panel's media well (the builder fixture records it).
    void panelMediaWellImageDidChange(QObject *well) override { GLVideoController::panelMediaWellImageDidChange(well); }
    bool videoLayerIsReadyForMoreMediaData() const override { return true; }
    void videoLayerEnqueueSampleBuffer(const std::shared_ptr<SampleBuffer> &sample) override
    {
        shownBuffer = sample ? sample->imageBuffer() : PixelBufferRef();
    }
    // The last step of every re-render of the held frame.
    void updateCompositingFilterRectsForTimeChanging() override
    {
        ++renders;
        GLVideoController::updateCompositingFilterRectsForTimeChanging();
    }

    // Makes `frame` the held frame, as a new frame from the player would (buffers and
    // rendering context made for its size), and renders it through the chain.
    void holdFrame(const QImage &frame);
    // What the display surface was given last; null before anything was shown.
    QImage shownImage() const;

    PixelBufferRef shownBuffer;
    int renders = 0;
    double now = 0;
    std::unique_ptr<QScrollArea> column;
    std::unique_ptr<QWidget> video;
    std::unique_ptr<FilterTimesView> times;

private:
    std::unique_ptr<UndoManager> m_undo;
};

// A short H.264 clip (240 pixels wide, 0.3 s) of the application's sample picture, made
// with the media fixtures' ffmpeg; empty when it could not be made.
QString sampleClip();
// Its frame at 0.1 s as the player would deliver it.
QImage clipFrame();

// A BGRA buffer's pixels as an image (a deep copy).
QImage imageOfBuffer(const PixelBuffer &buffer);
// Mean absolute difference of the colour channels, 0 to 255; the images are of one size.
double meanDifference(const QImage &a, const QImage &b);
// Mean Rec. 709 luma, 0 to 255.
double meanLuma(const QImage &image);

// A drag on a tone-curve control as a user makes it: press on a point, move with the
// button held, release; positions in the control's bottom-left coordinates.
void drag(ToneCurveView *view, QPointF from, QPointF to);
// Mean absolute change of one channel between two pictures of one size, 0 to 255.
double channelChange(const QImage &a, const QImage &b, int (*channel)(QRgb));

// Where a test saves its pictures for a person to look at: the folder named by the
// environment variable OMBREL_LOOK_SHOTS (made when missing); empty when it is not set.
QString shotsFolder();

} // namespace looktest
