/*
 * Carries one frame request from renderer to compositor and brings a single answer back. All the
 * finishing methods, and the destructor of an unanswered request, go through one private method,
 * where an atomic flag lets the first caller win and run the completion.
 */
#include "platform/media/AsynchronousVideoCompositionRequest.h"

AsynchronousVideoCompositionRequestRef
AsynchronousVideoCompositionRequest::create(VideoCompositionRenderContextRef renderContext,
                                            const MediaTime &compositionTime,
                                            VideoCompositionInstructionRef instruction,
                                            std::map<int32_t, PixelBufferRef> sourceFrames, Completion completion)
{
    // The constructor is private, which rules out std::make_shared. The fields are filled in
    // before the request is handed to anyone, so their getters need no lock.
    AsynchronousVideoCompositionRequestRef request(new AsynchronousVideoCompositionRequest());
    request->m_renderContext = std::move(renderContext);
    request->m_compositionTime = compositionTime;
    request->m_instruction = std::move(instruction);
    request->m_sourceFrames = std::move(sourceFrames);
    request->m_completion = std::move(completion);
    return request;
}

AsynchronousVideoCompositionRequest::~AsynchronousVideoCompositionRequest()
{
    // A compositor that drops a request without answering must not leave the renderer
    // waiting for ever: the request ends as cancelled.
    if (!m_finished.load())
        finish(Result{Status::Cancelled, {}, {}});
}

std::vector<int32_t> AsynchronousVideoCompositionRequest::sourceTrackIDs() const
{
    return m_instruction ? m_instruction->requiredSourceTrackIDs() : std::vector<int32_t>{};
}

PixelBufferRef AsynchronousVideoCompositionRequest::sourceFrameByTrackID(int32_t trackID) const
{
    const auto it = m_sourceFrames.find(trackID);
    return it == m_sourceFrames.end() ? PixelBufferRef() : it->second;
}

void AsynchronousVideoCompositionRequest::finishWithComposedVideoFrame(const PixelBufferRef &composedVideoFrame)
{
    if (!composedVideoFrame) {
        finish(Result{Status::Failed, {}, QStringLiteral("The compositor returned no frame.")});
        return;
    }
    finish(Result{Status::Composed, composedVideoFrame, {}});
}

void AsynchronousVideoCompositionRequest::finishWithError(const QString &error)
{
    finish(Result{Status::Failed, {},
                  error.isEmpty() ? QStringLiteral("The compositor could not render the frame.") : error});
}

void AsynchronousVideoCompositionRequest::finishCancelledRequest()
{
    finish(Result{Status::Cancelled, {}, {}});
}

void AsynchronousVideoCompositionRequest::finish(Result result)
{
    bool expected = false;
    // Of several threads finishing at once, one alone swaps false for true; the rest return here
    // and their results are discarded.
    if (!m_finished.compare_exchange_strong(expected, true))
        return;
    // The callable runs from a local, so it stays alive even if it drops the last reference to
    // this request. Whatever it captured is released when this method returns, not when the
    // request dies.
    Completion completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion)
        completion(result);
}
