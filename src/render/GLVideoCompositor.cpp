/*
 * Composes video frames on request: each request is queued on the rendering queue, where the main
 * track's frame is laid out in a pooled output buffer and, inside a transition entry, mixed with
 * the next clip's frame or with the background colour. The settings (table slot, contexts, colour,
 * gate) are members guarded by m_lock, and a render copies them out under that lock instead of
 * holding it while drawing. Images are only described until the RenderContext draws the final one
 * into the output. A null buffer from any step becomes an error on the request. Instances must be
 * owned by a shared pointer for requests to render.
 */
#include "render/GLVideoCompositor.h"

#include "render/ClipTransitions.h"
#include "render/GLVideoCompositor8Bit.h"
#include "render/GLVideoCompositorProRes.h"

#include "platform/image/ColorSpace.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/RenderContext.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/VideoCompositionInstruction.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace glvideocompositor {

// The colour space a buffer's pixels are written in: its attachment, else its tags; null (no
// conversion) when neither says.
ColorSpaceRef destinationSpace(const PixelBuffer &buffer)
{
    // An attached colour space wins over the one built from the tags, so a buffer carrying both is
    // written in the attached one.
    if (ColorSpaceRef space = buffer.attachment(QLatin1String(kCVImageBufferCGColorSpaceKey)).value<ColorSpaceRef>())
        return space;
    return ColorSpace::fromAttachments(buffer);
}

// The output takes the main frame's colour description: its colour space (made from its tags,
// and then attached to the frame too, when it carries none) and its three tags, each removed
// from the output when the frame lacks it (a pooled buffer keeps the tags of its last use).
void copyColourTags(PixelBuffer &frame, PixelBuffer &output)
{
    const QString spaceKey = QLatin1String(kCVImageBufferCGColorSpaceKey);
    if (ColorSpaceRef space = frame.attachment(spaceKey).value<ColorSpaceRef>()) {
        output.setAttachment(spaceKey, QVariant::fromValue(space), AttachmentMode::ShouldPropagate);
    } else if (ColorSpaceRef made = ColorSpace::fromAttachments(frame)) {
        // The frame is changed as well as the output, so an image made from it afterwards starts
        // from the same colour space as the one the output is written in.
        frame.setAttachment(spaceKey, QVariant::fromValue(made), AttachmentMode::ShouldPropagate);
        output.setAttachment(spaceKey, QVariant::fromValue(made), AttachmentMode::ShouldPropagate);
    }
    for (const char *key : {kCVImageBufferColorPrimariesKey, kCVImageBufferTransferFunctionKey,
                            kCVImageBufferYCbCrMatrixKey}) {
        const QVariant value = frame.attachment(QLatin1String(key));
        if (value.isValid())
            output.setAttachment(QLatin1String(key), value, AttachmentMode::ShouldPropagate);
        else
            output.removeAttachment(QLatin1String(key));
    }
}

// Used for the black frame, which has no source frame to take a description from: whatever a
// pooled buffer kept from its last use must not decide how the black is converted.
void removeColourTags(PixelBuffer &buffer)
{
    for (const char *key : {kCVImageBufferCGColorSpaceKey, kCVImageBufferColorPrimariesKey,
                            kCVImageBufferTransferFunctionKey, kCVImageBufferYCbCrMatrixKey})
        buffer.removeAttachment(QLatin1String(key));
}

double signOf(double v)
{
    return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0; // NaN counts 0
}

// Closed at both ends: an entry's last instant still belongs to it.
bool containsClosed(const TimeRange &range, const MediaTime &t)
{
    // An invalid range or time matches nothing, so such an entry is passed over instead of being
    // compared.
    if (!range.isValid() || !t.isValid())
        return false;
    return MediaTime::compare(range.start, t) <= 0 && MediaTime::compare(t, range.end()) <= 0;
}

// The end of a range plus half a second.
MediaTime halfASecondAfter(const TimeRange &range)
{
    // Gives a probe time clearly past a range. Landing on the end itself would be ambiguous, since
    // ranges that touch share that instant.
    return range.end() + MediaTime::make(1, 2);
}

} // namespace glvideocompositor

// What one request reads once, at its start.
struct GLVideoCompositor::RequestState
{
    Color background;
    double outputWidth = 0, outputHeight = 0;
    Size renderSize;
};

// The factories return shared pointers because startVideoCompositionRequest needs weak_from_this()
// to succeed; an instance made any other way cancels its requests.
void GLVideoCompositor::registerCompositorClasses()
{
    VideoCompositing::registerCompositorClass(kClassName, [] { return std::make_shared<GLVideoCompositor>(); });
    VideoCompositing::registerCompositorClass(GLVideoCompositor8Bit::kClassName,
                                              [] { return std::make_shared<GLVideoCompositor8Bit>(); });
    VideoCompositing::registerCompositorClass(GLVideoCompositorProRes::kClassName,
                                              [] { return std::make_shared<GLVideoCompositorProRes>(); });
}

// m_slot starts with a slot of its own, so the table getters and the renderer can dereference it
// before any slot is set. description() runs during construction and so resolves to this class's
// version, even for a derived object; the address in it tells the queues of several instances
// apart.
GLVideoCompositor::GLVideoCompositor()
    : renderingQueue(DispatchQueue::create(QStringLiteral("%1 rendering queue").arg(description()))),
      renderContextQueue(DispatchQueue::create(QStringLiteral("%1 render context queue").arg(description()))),
      m_slot(std::make_shared<TransitionTableSlot>())
{
}

GLVideoCompositor::~GLVideoCompositor() = default;

QString GLVideoCompositor::description() const
{
    return QStringLiteral("<GLVideoCompositor: 0x%1>").arg(quintptr(this), 0, 16);
}

// The pixel format goes in as a list of one accepted format. The empty IOSurface map is not a
// missing value: the key's presence asks for IOSurface backing with default properties.
QVariantMap GLVideoCompositor::pixelBufferAttributes(OSType pixelFormat)
{
    return {{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), QVariantList{qulonglong(pixelFormat)}},
            {QString::fromLatin1(kCVPixelBufferMetalCompatibilityKey), true},
            {QString::fromLatin1(kCVPixelBufferIOSurfacePropertiesKey), QVariantMap()}};
}

QVariantMap GLVideoCompositor::sourcePixelBufferAttributes() const
{
    return pixelBufferAttributes(kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange);
}

QVariantMap GLVideoCompositor::requiredPixelBufferAttributesForRenderContext() const
{
    return pixelBufferAttributes(kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange);
}

void GLVideoCompositor::renderContextChanged(const VideoCompositionRenderContextRef &newRenderContext)
{
    // The call is synchronous, so the new context is in place when the method returns. m_lock is
    // still needed inside the block, because currentRenderContext and drawImage read the member
    // under that lock without going through this queue.
    renderContextQueue->sync([this, newRenderContext] {
        const std::lock_guard<std::mutex> lock(m_lock);
        renderContext = newRenderContext;
    });
}

void GLVideoCompositor::startVideoCompositionRequest(const AsynchronousVideoCompositionRequestRef &request)
{
    if (!request)
        return;
    const std::shared_ptr<GLVideoCompositor> self = weak_from_this().lock();
    if (!self) {
        // Not owned by a shared pointer: nothing could keep it alive while the request waits.
        request->finishCancelledRequest();
        return;
    }
    // The block holds a strong reference, so the compositor outlives every request it has queued,
    // even if its owner lets go meanwhile.
    renderingQueue->async([self, request] { self->renderRequest(request); });
}

// Each path finishes the request exactly once: as cancelled, with a frame, or with an error. The
// cancel flag is read once at the start, so a request already past that check is rendered to its
// end.
void GLVideoCompositor::renderRequest(const AsynchronousVideoCompositionRequestRef &request)
{
    if (shouldCancelAllRequests.load()) {
        request->finishCancelledRequest();
        return;
    }
    // The gate is copied out and called without m_lock, so a gate that blocks does not stall the
    // setters and getters. It comes after the cancel check: a request held here still renders when
    // a cancellation arrives.
    std::function<void()> gate;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        gate = m_renderGate;
    }
    if (gate)
        gate();
    if (const PixelBufferRef buffer = newRenderedPixelBufferForRequest(*request))
        request->finishWithComposedVideoFrame(buffer);
    else
        request->finishWithError(kNoOutputBufferError);
}

void GLVideoCompositor::cancelAllPendingVideoCompositionRequests()
{
    shouldCancelAllRequests.store(true);
    // Queued behind every request queued before it: exactly those finish as cancelled.
    const std::weak_ptr<GLVideoCompositor> weak = weak_from_this();
    // The flag is cleared on the rendering queue, not here, since clearing it at once would let
    // the waiting requests render. The weak pointer keeps a pending reset from prolonging the
    // compositor's life.
    renderingQueue->async([weak] {
        if (const std::shared_ptr<GLVideoCompositor> self = weak.lock())
            self->shouldCancelAllRequests.store(false);
    });
}

void GLVideoCompositor::setTransitionTableSlot(const TransitionTableSlotRef &slot)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    // Null is replaced by a fresh slot, which keeps m_slot non-null for the getters that
    // dereference it unchecked.
    m_slot = slot ? slot : std::make_shared<TransitionTableSlot>();
}

void GLVideoCompositor::setLayerContext(const std::shared_ptr<RenderContext> &context)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    // Null is allowed and sends later requests back to the fallback context.
    m_layerContext = context;
}

void GLVideoCompositor::setBackgroundColor(const Color &color)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_backgroundColor = color;
}

TransitionTableSlotRef GLVideoCompositor::transitionTableSlot() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_slot;
}

std::shared_ptr<RenderContext> GLVideoCompositor::layerContext() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_layerContext;
}

Color GLVideoCompositor::backgroundColor() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_backgroundColor;
}

// This getter and the three after it each fetch the slot anew, so results of separate calls may
// come from different tables if a slot is set in between.
QVariantList GLVideoCompositor::transitionValues() const
{
    return transitionTableSlot()->tables()->transitionValues();
}

QVariantList GLVideoCompositor::transitionTypes() const
{
    return transitionTableSlot()->tables()->transitionTypes();
}

QVariantList GLVideoCompositor::transitionTimeRanges() const
{
    return transitionTableSlot()->tables()->transitionTimeRanges();
}

QVariantList GLVideoCompositor::transitionInfo() const
{
    return transitionTableSlot()->tables()->transitionInfo();
}

void GLVideoCompositor::setRenderGateForTesting(std::function<void()> gate)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    // An empty function removes the gate, as renderRequest tests it before calling.
    m_renderGate = std::move(gate);
}

VideoCompositionRenderContextRef GLVideoCompositor::currentRenderContext(const AsynchronousVideoCompositionRequest &request) const
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (renderContext)
            return renderContext;
    }
    // Told of no context yet: the request's own has the same size and pool.
    return request.renderContext();
}

std::shared_ptr<RenderContext> GLVideoCompositor::contextForRendering() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    if (m_layerContext)
        return m_layerContext;
    // Made on first need and kept. Creation happens under m_lock, so concurrent callers cannot
    // make two.
    if (!m_fallbackContext)
        m_fallbackContext = std::make_shared<RenderContext>();
    return m_fallbackContext;
}

// True for the sign patterns of the two quarter turns, whatever their scale: a = 0, b = 2, c = −2,
// d = 0 matches the first. Signs have no tolerance, so a and d must be exactly 0; identity, half
// turns, mirrors and skews give false.
bool GLVideoCompositor::affineTransformShouldFlip(const AffineTransform &transform)
{
    if (transform.isIdentity())
        return false;
    using glvideocompositor::signOf;
    const AffineTransform s{signOf(transform.a), signOf(transform.b), signOf(transform.c), signOf(transform.d), 0, 0};
    if (s == AffineTransform{-1, 0, 0, -1, 0, 0} || s == AffineTransform{1, 0, 0, 1, 0, 0})
        return false;
    if (s == AffineTransform{0, 1, -1, 0, 0, 0})
        return true;
    return s == AffineTransform{0, -1, 1, 0, 0, 0};
}

// Fits the image inside the render size without ever enlarging it, centred over the background
// colour. For a 1920 × 1080 render, a 1080 × 1920 source gets s = min(1.78, 0.5625), so it is
// 607.5 wide with tx = 656.25 and ty = 0; a 640 × 480 source stays at s = 1 with tx = 640 and ty =
// 300.
Image GLVideoCompositor::drawImage(const Image &image, const Size &sourceSize, const Size &targetSize) const
{
    // The render size, not the target's: both are the same whenever the compositor calls it.
    Size renderSize = targetSize;
    {
        // The lock must end with this block: backgroundColor() below takes m_lock again, and a
        // std::mutex locked twice by one thread is undefined behaviour, typically a deadlock.
        const std::lock_guard<std::mutex> lock(m_lock);
        if (renderContext)
            renderSize = renderContext->size();
    }
    const double RW = renderSize.width, RH = renderSize.height;
    const Image background = Image::imageWithColor(backgroundColor()).imageByCroppingToRect(Rect(0, 0, RW, RH));
    double s = RW / sourceSize.width;
    const double byHeight = RH / sourceSize.height;
    // 0 / 0 in the width ratio gives NaN, which std::min would return as its first argument, so
    // the height ratio is taken instead. A zero source width under a non-zero render width gives
    // infinity, which the minimum discards by itself.
    s = std::isnan(s) ? byHeight : std::min(s, byHeight);
    s = std::min(s, 1.0);
    const double tx = (RW - sourceSize.width * s) * 0.5, ty = (RH - sourceSize.height * s) * 0.5;
    const Image moved = image.imageByApplyingTransform(AffineTransform{s, 0, 0, s, tx, ty})
                            .imageByCroppingToRect(Rect(0, 0, targetSize.width, targetSize.height));
    std::unique_ptr<Filter> over = Filter::filterWithName(QStringLiteral("SourceOver"));
    if (!over)
        return image;
    over->setValue(QString::fromLatin1(kCIInputImageKey), QVariant::fromValue(moved));
    over->setValue(QString::fromLatin1(kCIInputBackgroundImageKey), QVariant::fromValue(background));
    const Image result = over->outputImage();
    over->setValue(QString::fromLatin1(kCIInputImageKey), QVariant());
    over->setValue(QString::fromLatin1(kCIInputBackgroundImageKey), QVariant());
    return result.isNull() ? image : result;
}

// Places a frame in the output in one of three ways: by its transform when a ramp supplied one
// that is not identity, by drawImage when only the size differs, or untouched. transform positions
// the frame while flipTestTransform only decides the extra half turn; the two differ for the
// incoming clip.
Image GLVideoCompositor::laidOut(const Image &frame, const Size &frameSize, bool transformSet,
                                 const AffineTransform &transform, const AffineTransform &flipTestTransform,
                                 const RequestState &state) const
{
    const double W = state.outputWidth, H = state.outputHeight;
    if (transformSet && !transform.isIdentity()) {
        AffineTransform m = transform;
        // The added matrix sends (x, y) to (W − x, H − y), a half turn about the output's centre:
        // in 1920 × 1080 the point (0, 0) goes to (1920, 1080).
        if (affineTransformShouldFlip(flipTestTransform))
            m = m.concatenating(AffineTransform{-1, 0, 0, -1, W, H});
        // The crop comes last because a plain colour image has no bounds of its own.
        return frame.imageByApplyingTransform(m)
            .imageByCompositingOverImage(Image::imageWithColor(state.background))
            .imageByCroppingToRect(Rect(0, 0, W, H));
    }
    if (frameSize.width != W || frameSize.height != H)
        return drawImage(frame, frameSize, Size(W, H));
    return frame;
}

PixelBufferRef GLVideoCompositor::newRenderedPixelBufferForRequest(const AsynchronousVideoCompositionRequest &request)
{
    using namespace glvideocompositor;
    const MediaTime T = request.compositionTime();
    const VideoCompositionInstructionRef &instruction = request.videoCompositionInstruction();
    const std::vector<int32_t> required = instruction ? instruction->requiredSourceTrackIDs() : std::vector<int32_t>{};
    const VideoCompositionRenderContextRef context = currentRenderContext(request);
    const std::shared_ptr<RenderContext> renderer = contextForRendering();

    // 1. One version of the tables serves the whole request.
    const TransitionTablesRef tables = transitionTableSlot()->tables();

    // 2. The main frame; without one, opaque black of the render size.
    PixelBufferRef mainFrame = required.empty() ? nullptr : request.sourceFrameByTrackID(required.front());
    // The instruction's first required track is preferred; a missing instruction, an empty list or
    // an absent frame falls back to the first track the request lists.
    if (!mainFrame) {
        const std::vector<int32_t> listed = request.sourceTrackIDs();
        if (!listed.empty())
            mainFrame = request.sourceFrameByTrackID(listed.front());
    }
    if (!mainFrame) {
        PixelBufferRef buffer = context ? context->newPixelBuffer() : nullptr;
        if (!buffer)
            return nullptr;
        removeColourTags(*buffer);
        const Rect bounds(0, 0, buffer->width(), buffer->height());
        const Image black = Image::imageWithColor(Color::black()).imageByCroppingToRect(bounds);
        if (!renderer->render(black, *buffer, bounds, destinationSpace(*buffer)))
            return nullptr;
        return buffer;
    }

    // 3. The last entry in table order whose range holds T.
    const TransitionTableEntry *entry = nullptr;
    // There is no early exit, so a later entry overrides an earlier one. With entries at 0–1 s and
    // 1–2 s, T = 1 s lies in both closed ranges and the second is used.
    for (const TransitionTableEntry &candidate : tables->entries) {
        if (containsClosed(candidate.timeRange, T))
            entry = &candidate;
    }

    // 4. The time the main clip's transform is read at.
    const int32_t secondTrack = required.size() > 1 ? required[1] : 0;
    PixelBufferRef transitionFrame;
    MediaTime T0 = T;
    if (entry && entry->frameTransition == TransitionTableEntry::BetweenClips) {
        transitionFrame = required.size() > 1 ? request.sourceFrameByTrackID(secondTrack) : nullptr;
        // With a second frame the transform stays the one at the entry's start for the whole
        // transition; without one it is read past the entry. For an entry at 4–5 s, T0 is 4 s or
        // 5.5 s.
        T0 = transitionFrame ? entry->timeRange.start : halfASecondAfter(entry->timeRange);
    }

    // 5. Transforms of the main track's layer: A for the main frame; C (flip test on D) for
    // the next clip, from the ramp after the one in force at T0.
    const VideoCompositionLayerInstructionRef mainLayer =
        instruction && !instruction->layerInstructions().empty() ? instruction->layerInstructions().front() : nullptr;
    AffineTransform A, C, D;
    TimeRange R = TimeRange::make(MediaTime::zero(), MediaTime::zero());
    // These stay false without a layer or a ramp, and laidOut then ignores the matrices and fits
    // the frame by size.
    bool okA = false, okC = false;
    if (mainLayer) {
        okA = mainLayer->getTransformRampForTime(T0, &A, nullptr, &R);
        // Must follow the call above, which fills R with the range of the ramp found: a ramp over
        // 2–6 s makes this lookup happen at 6.5 s. The incoming clip is placed by that ramp's end
        // transform, C, and tested for the flip on its start, D.
        okC = mainLayer->getTransformRampForTime(halfASecondAfter(R), &D, &C, nullptr);
    }
    // A reduced render: the frames come reduced by its scale, so each transform keeps its
    // linear part and its translation shrinks by the scale (the flip test reads signs only).
    if (const double scale = context ? context->renderScale() : 1.0; scale != 1.0) {
        // At scale 0.5 a translation of 1920 becomes 960. Scaling a to d too would shrink the
        // already reduced frame twice.
        A.tx *= scale, A.ty *= scale;
        C.tx *= scale, C.ty *= scale;
    }

    // 6. The output buffer, tagged as the main frame.
    PixelBufferRef output = context ? context->newPixelBuffer() : nullptr;
    if (!output)
        return nullptr;
    // Done before the main frame is wrapped in an image below, so a colour space attached here is
    // present by then.
    copyColourTags(*mainFrame, *output);

    // 7. The main image, laid out.
    RequestState state;
    state.background = backgroundColor();
    state.outputWidth = output->width();
    state.outputHeight = output->height();
    const Size mainSize(mainFrame->width(), mainFrame->height());
    const Image mainImage = laidOut(Image::imageWithPixelBuffer(mainFrame), mainSize, okA, A, A, state);

    Image result = mainImage;
    // 8, 9. Inside an entry: the outgoing and incoming images.
    if (entry && !(entry->frameTransition == TransitionTableEntry::BetweenClips && !transitionFrame)) {
        Image outgoing, incoming;
        if (entry->frameTransition == TransitionTableEntry::BetweenClips) {
            const Size size(transitionFrame->width(), transitionFrame->height());
            outgoing = mainImage;
            incoming = laidOut(Image::imageWithPixelBuffer(transitionFrame), size, okC, C, D, state);
        } else {
            // Cropped to the main image's extent so that both sides of a fade cover the same area.
            const Image plain = Image::imageWithColor(state.background).imageByCroppingToRect(mainImage.extent());
            const bool fadeIn = entry->frameTransition == TransitionTableEntry::FadeIn;
            outgoing = fadeIn ? plain : mainImage;
            incoming = fadeIn ? mainImage : plain;
        }
        // 10. Progress, capped at 1; a zero-length entry counts as finished.
        double t = (T.seconds() - entry->timeRange.start.seconds()) / entry->timeRange.duration.seconds();
        // No lower bound is needed, as the entry was chosen for holding T, so T is not before its
        // start. At T = 4.25 s in an entry over 4–5 s, t is 0.25; a zero-length entry gives 0 / 0,
        // the NaN case.
        t = std::isnan(t) ? 1.0 : std::min(t, 1.0);
        // 11. A kind beyond the table (or beyond unsigned) shows the outgoing image.
        const unsigned kind = entry->type > ClipTransitions::kLastKind ? ClipTransitions::kLastKind + 1
                                                                        : unsigned(entry->type);
        // The incoming image goes before the outgoing one; swapping them would play the transition
        // backwards.
        result = ClipTransitions::imageForTransition(kind, t, incoming, outgoing);
    }

    // 12.
    const Rect bounds(0, 0, output->width(), output->height());
    // The bounds matter because a transition's image may reach beyond the frame; just this
    // rectangle is drawn.
    if (!renderer->render(result, *output, bounds, destinationSpace(*output)))
        return nullptr;
    return output;
}
