#pragma once

#include "platform/media/Asset.h"
#include "platform/media/ManualPlayerClock.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerItemVideoOutput.h"
#include "platform/media/WallClockAudioOutput.h"
#include "platform/media/AsynchronousVideoCompositionRequest.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/VideoCompositing.h"
#include "support/RecordingAudioOutput.h"

#include <QObject>

#include <memory>
#include <mutex>
#include <vector>

// What the player tests share: the indexed 2 s, 30 fps composition, a player on a manual
// clock with an output attached, and the frame index a picture carries.
namespace PlayerTestSupport {

// The composition of MediaFixtures::indexedFrames() (video and audio over [0, 2 s)).
MutableCompositionRef indexedComposition();
// Its video composition: 64x48, frames every 1/30 s from 0, one instruction over it all.
MutableVideoCompositionRef indexedVideoComposition(const AssetRef &composition);
// The index carried by a picture of the indexed file (its grey level); -1 for none.
int frameIndex(const PixelBufferRef &picture);

// A wall-clock output that keeps every frame it takes (interleaved stereo).
using RecordingOutput = RecordingAudioOutput;

struct Rig
{
    ManualPlayerClockRef clock = ManualPlayerClock::create(0.0);
    RecordingOutput *output = nullptr; // owned by the player
    std::unique_ptr<Player> player;
    PlayerItemRef item;
    PlayerItemVideoOutputRef videoOutput;
    // Played instead of indexedComposition() when set before start().
    MutableCompositionRef composition;
    // Frames timed by the composition's first video track, as a window sets up its
    // medium, instead of indexedVideoComposition()'s steady 1/30 s.
    bool framesOfTheSource = false;
    // The output's pixel buffer attributes when set before start(); else BGRA at the
    // render size.
    QVariantMap outputAttributes;

    // Item of the indexed composition (custom compositor class when given), its output
    // attached, made current and ready. False when it did not become ready.
    bool start(const QString &compositorClass = {});
    // Moves the clock in steps of at most `step`, letting the player and its threads keep
    // up after each (the audio render fills its lead, the main thread ticks).
    void advance(double seconds, double step = 1.0 / 60.0);
    // Waits for the frame shown now; -1 when none came.
    int shownIndex(MediaTime *displayTime = nullptr);
};

// A compositor of BGRA pictures that answers a request with its first source frame as it
// is (passSourceFrame); what it does before answering is the test's.
class SourceFrameCompositor : public VideoCompositing
{
public:
    QVariantMap sourcePixelBufferAttributes() const override
    {
        return {{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), uint(kCVPixelFormatType_32BGRA)}};
    }
    QVariantMap requiredPixelBufferAttributesForRenderContext() const override { return sourcePixelBufferAttributes(); }
    void renderContextChanged(const VideoCompositionRenderContextRef &) override {}

protected:
    static void passSourceFrame(const AsynchronousVideoCompositionRequestRef &request)
    {
        const std::vector<int32_t> tracks = request->sourceTrackIDs();
        request->finishWithComposedVideoFrame(tracks.empty() ? PixelBufferRef()
                                                             : request->sourceFrameByTrackID(tracks.front()));
    }
};

// Counts a notification posted by one object.
class NotificationCounter : public QObject
{
public:
    NotificationCounter(const QString &name, const QObject *object);
    int count = 0;
};

} // namespace PlayerTestSupport
