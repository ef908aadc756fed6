/*
 * Reduces a frame request to its first layer and lets the built-in compositor render it. A request
 * with at most one layer is passed on unchanged. Any other is replaced by a second request with
 * the same context, time, range and background, whose completion callback finishes the original
 * with the same outcome.
 */
#include "composition/PassThroughCompositor.h"

#include "platform/media/MutableVideoCompositionInstruction.h"

void PassThroughCompositor::registerUnlessRegistered(const QString &className)
{
    if (!VideoCompositing::isRegisteredCompositorClass(className))
        VideoCompositing::registerCompositorClass(className, [] { return std::make_shared<PassThroughCompositor>(); });
}

void PassThroughCompositor::startVideoCompositionRequest(const AsynchronousVideoCompositionRequestRef &request)
{
    if (!request)
        return;
    const VideoCompositionInstructionRef &instruction = request->videoCompositionInstruction();
    if (!instruction || instruction->layerInstructions().size() <= 1) {
        BuiltInVideoCompositor::startVideoCompositionRequest(request);
        return;
    }
    // The same frame with the main track's layer alone.
    const VideoCompositionLayerInstructionRef main = instruction->layerInstructions().front();
    const MutableVideoCompositionInstructionRef alone = MutableVideoCompositionInstruction::videoCompositionInstruction();
    alone->setTimeRange(instruction->timeRange());
    alone->setBackgroundColor(instruction->backgroundColor());
    alone->setLayerInstructions({main});
    // Only the main track's frame is handed over. When the layer is null or the track has no frame
    // at this time, the map stays empty and the request still goes ahead.
    std::map<int32_t, PixelBufferRef> frames;
    if (main) {
        if (PixelBufferRef frame = request->sourceFrameByTrackID(main->trackID()))
            frames.emplace(main->trackID(), std::move(frame));
    }
    // The callback holds the original weakly, so it does not prolong its life; if the original is
    // gone, the result is dropped.
    const std::weak_ptr<AsynchronousVideoCompositionRequest> original = request;
    const AsynchronousVideoCompositionRequestRef single = AsynchronousVideoCompositionRequest::create(
        request->renderContext(), request->compositionTime(), alone, std::move(frames),
        [original](const AsynchronousVideoCompositionRequest::Result &result) {
            const AsynchronousVideoCompositionRequestRef target = original.lock();
            if (!target)
                return;
            switch (result.status) {
            case AsynchronousVideoCompositionRequest::Status::Composed:
                target->finishWithComposedVideoFrame(result.frame);
                break;
            case AsynchronousVideoCompositionRequest::Status::Failed:
                target->finishWithError(result.error);
                break;
            // Any other status ends the original as cancelled, so it is not left unfinished.
            default:
                target->finishCancelledRequest();
                break;
            }
        });
    BuiltInVideoCompositor::startVideoCompositionRequest(single);
}
