/*
 * Connects the tracking interface to the platform's vision handlers. A still frame gets a handler
 * of its own for one request, while a sequence keeps one handler across its frames; both pass the
 * handler's result back unchanged.
 */
#include "overlay/VisionRequests.h"

#include "platform/vision/ImageRequestHandler.h"
#include "platform/vision/SequenceRequestHandler.h"

namespace visionrequests {
namespace {

class PlatformSequence : public VisionRequests::Sequence
{
public:
    bool performRequests(const QList<TrackObjectRequestRef> &requests, const PixelBufferRef &frame) override
    {
        return m_handler.performRequests(requests, frame);
    }

private:
    // Lives as long as the sequence, so successive frames reach the same handler.
    SequenceRequestHandler m_handler;
};

class PlatformRequests : public VisionRequests
{
public:
    bool performOnStillFrame(const TrackObjectRequestRef &request, const PixelBufferRef &frame) override
    {
        ImageRequestHandler handler(frame, {{QString::fromLatin1(kVNImageOptionCIContext), QVariant()}});
        return handler.performRequests({request});
    }
    std::shared_ptr<Sequence> newSequenceRequestHandler() override { return std::make_shared<PlatformSequence>(); }
};

} // namespace
} // namespace visionrequests

VisionRequests &VisionRequests::platformRequests()
{
    // Created at the first call and shared by later callers, who must not delete it.
    static visionrequests::PlatformRequests requests;
    return requests;
}
