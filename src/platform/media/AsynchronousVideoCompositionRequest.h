#pragma once

#include "platform/image/PixelBuffer.h"
#include "platform/media/VideoCompositionInstruction.h"
#include "platform/media/VideoCompositionRenderContext.h"

#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class AsynchronousVideoCompositionRequest;
using AsynchronousVideoCompositionRequestRef = std::shared_ptr<AsynchronousVideoCompositionRequest>;

// One output frame asked of a compositor. The renderer makes it with the source frames of
// the instruction's tracks and a completion; the compositor finishes it exactly once, from
// any thread: with a frame, with an error or as cancelled. Later finishes are ignored, so
// a compositor that both cancels and renders a request cannot hand the renderer two answers.
class AsynchronousVideoCompositionRequest
{
public:
    enum class Status { Pending, Composed, Failed, Cancelled };

    struct Result
    {
        Status status = Status::Pending;
        PixelBufferRef frame; // Composed only
        QString error;        // Failed only
    };
    // Runs once, on the thread that finishes the request. A request dropped unanswered ends
    // as Cancelled on the thread that drops the last reference, so the renderer must not
    // hold a lock its completion takes while it lets go of requests.
    using Completion = std::function<void(const Result &)>;

    // Renderer side. `sourceFrames` maps track identifiers to their frame at
    // `compositionTime`; a track missing from it (a gap, a decode failure) has no frame.
    static AsynchronousVideoCompositionRequestRef create(VideoCompositionRenderContextRef renderContext,
                                                         const MediaTime &compositionTime,
                                                         VideoCompositionInstructionRef instruction,
                                                         std::map<int32_t, PixelBufferRef> sourceFrames,
                                                         Completion completion);

    ~AsynchronousVideoCompositionRequest();

    const VideoCompositionRenderContextRef &renderContext() const { return m_renderContext; }
    MediaTime compositionTime() const { return m_compositionTime; }
    const VideoCompositionInstructionRef &videoCompositionInstruction() const { return m_instruction; }
    // The instruction's required source tracks.
    std::vector<int32_t> sourceTrackIDs() const;
    // Null in a gap, on a decode failure or for a track the instruction does not use.
    PixelBufferRef sourceFrameByTrackID(int32_t trackID) const;

    // A null frame counts as a failure: the renderer always gets either a frame or an error.
    void finishWithComposedVideoFrame(const PixelBufferRef &composedVideoFrame);
    void finishWithError(const QString &error);
    void finishCancelledRequest();

    bool isFinished() const { return m_finished.load(); }

private:
    AsynchronousVideoCompositionRequest() = default;
    void finish(Result result);

    VideoCompositionRenderContextRef m_renderContext;
    MediaTime m_compositionTime;
    VideoCompositionInstructionRef m_instruction;
    std::map<int32_t, PixelBufferRef> m_sourceFrames;
    Completion m_completion;
    std::atomic<bool> m_finished{false};
};
