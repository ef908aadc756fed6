/*
 * Composes video frames by painting the instruction's background and then blending its layers over
 * it from back to front, in premultiplied 8-bit BGRA. A request whose single source frame already
 * equals the result skips this and is answered with that frame. sourcePixelFormatFor() makes the
 * shortcut possible by granting the wanted source format when the whole composition qualifies,
 * while frameAsItIs() decides again for each request. Otherwise layers are first brought to BGRA
 * and, where needed, to a common colour space, then copied, scaled or warped into place. A
 * non-null request is finished exactly once, with a frame or an error.
 */
#include "platform/media/BuiltInVideoCompositor.h"

#include "platform/media/FrameConformer.h"
#include "platform/media/PixelBufferAttributes.h"

#include "platform/image/ColorSpace.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

uint8_t toByte(double v)
{
    return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// Premultiplied source-over of `src` onto `dst` (both BGRA) at (x, y) in dst.
void blendOver(const cv::Mat &src, cv::Mat &dst, int x, int y)
{
    // Clips to the destination: with x = -10 the copy starts at destination column 0 and source
    // column 10. A picture wholly outside leaves the loops with nothing to do.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(dst.cols, x + src.cols), y1 = std::min(dst.rows, y + src.rows);
    for (int row = y0; row < y1; ++row) {
        const uint8_t *s = src.ptr<uint8_t>(row - y) + size_t(x0 - x) * 4;
        uint8_t *d = dst.ptr<uint8_t>(row) + size_t(x0) * 4;
        for (int col = x0; col < x1; ++col, s += 4, d += 4) {
            // Video frames are opaque: a run of opaque pixels is one copy.
            int run = 0;
            while (col + run < x1 && s[4 * run + 3] == 255)
                ++run;
            if (run > 0) {
                std::memcpy(d, s, size_t(run) * 4);
                // Advances by one less than the run, as the loop's own increment adds the last
                // pixel.
                col += run - 1, s += 4 * (run - 1), d += 4 * (run - 1);
                continue;
            }
            const unsigned a = s[3];
            // Zero alpha alone is not enough to skip: in premultiplied form such a pixel can still
            // carry colour, which is added to the destination.
            if (a != 0 || s[0] || s[1] || s[2]) {
                const unsigned keep = 255 - a;
                // Adding 127 rounds the division to nearest. For source 100 at alpha 128 over 200,
                // keep is 127, (200 * 127 + 127) / 255 is 100, and the result is 200. The cap
                // matters when a colour exceeds its alpha, where the sum could pass 255 and wrap.
                for (int c = 0; c < 4; ++c)
                    d[c] = uint8_t(std::min(255u, s[c] + (d[c] * keep + 127) / 255));
            }
        }
    }
}

// Blends the six matrix entries one by one, not angle and scale. Halfway from identity to a half
// turn a, b, c and d are all 0, a collapsed picture that compose() leaves out.
AffineTransform interpolate(const AffineTransform &from, const AffineTransform &to, double f)
{
    auto mix = [f](double a, double b) { return a + (b - a) * f; };
    return {mix(from.a, to.a), mix(from.b, to.b), mix(from.c, to.c), mix(from.d, to.d), mix(from.tx, to.tx),
            mix(from.ty, to.ty)};
}

bool isWhole(double v)
{
    // The tolerance absorbs floating-point error in products such as a scale of two thirds times
    // 1920, which may miss 1280 by a tiny amount.
    return std::abs(v - std::round(v)) < 1e-6;
}

// The space the layers are composed in: the video composition's where it names one; else
// null, and then each picture keeps its own, save HDR ones, which are mapped to Rec. 709
// (this compositor draws in 8 bits, where HDR light has no room).
ColorSpaceRef compositionSpaceOf(const VideoCompositionRenderContextRef &context)
{
    const VideoCompositionRef composition = context ? context->videoComposition() : nullptr;
    if (!composition || composition->colorPrimaries().isEmpty())
        return {};
    return ColorSpace::withTags(composition->colorPrimaries(), composition->colorTransferFunction(),
                                composition->colorYCbCrMatrix());
}

// A layer's picture as BGRA in the space it is composed in (the same picture when it
// already is).
PixelBufferRef inCompositionSpace(PixelBufferRef frame, const ColorSpaceRef &compositionSpace)
{
    const ColorSpaceRef own = ColorSpace::fromAttachments(*frame);
    ColorSpaceRef target;
    if (compositionSpace && own && !own->equals(*compositionSpace))
        target = compositionSpace;
    else if (!compositionSpace && own && own->isHDR())
        target = ColorSpace::named(ColorSpace::Name::ITUR_709);
    // With no colour change due, a BGRA frame is handed on without a copy; other formats still go
    // through the conformer for their pixel layout alone.
    if (!target && frame->pixelFormatType() == kCVPixelFormatType_32BGRA)
        return frame;
    FrameConformer conformer(kCVPixelFormatType_32BGRA, 0, 0, target);
    return conformer.conform(frame);
}

bool isOpaqueYCbCr(OSType format)
{
    return format == kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange || format == kCVPixelFormatType_420YpCbCr8BiPlanarFullRange
        || format == kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange;
}

bool isOverOpaqueBlack(const VideoCompositionInstruction &instruction)
{
    const Color background = instruction.backgroundColor();
    return background.r == 0 && background.g == 0 && background.b == 0 && background.a >= 1;
}

// A frame in `format` under `instruction` is what composing it would give: an opaque
// Y'CbCr frame whatever the background, a half-float one over opaque black.
bool passesAsItIs(OSType format, const VideoCompositionInstruction &instruction)
{
    return isOpaqueYCbCr(format) || (format == kCVPixelFormatType_64RGBAHalf && isOverOpaqueBlack(instruction));
}

// The frame of a request that is its own composed output: the instruction's one layer, at
// its place at this time, an opaque frame of the render size carrying the composition's
// colour tags (where it names them; else an SDR frame). Null otherwise.
PixelBufferRef frameAsItIs(const AsynchronousVideoCompositionRequest &request)
{
    const VideoCompositionInstructionRef &instruction = request.videoCompositionInstruction();
    const VideoCompositionRenderContextRef &context = request.renderContext();
    if (!instruction || !context || instruction->layerInstructions().size() != 1)
        return {};
    const VideoCompositionLayerInstructionRef &layer = instruction->layerInstructions().front();
    if (!layer)
        return {};
    PixelBufferRef frame = request.sourceFrameByTrackID(layer->trackID());
    // The size must match exactly, since a frame passed on is neither scaled nor padded with
    // background.
    if (!frame || !passesAsItIs(frame->pixelFormatType(), *instruction) || frame->width() != std::lround(context->size().width)
        || frame->height() != std::lround(context->size().height))
        return {};
    AffineTransform start, end;
    // No ramp at this time counts as being in place. When there is one, both its ends must be
    // identity, so a frame in the middle of a move is composed.
    if (layer->getTransformRampForTime(request.compositionTime(), &start, &end, nullptr)
        && !(start.isIdentity() && end.isIdentity()))
        return {};
    const VideoCompositionRef composition = context->videoComposition();
    if (composition && !composition->colorPrimaries().isEmpty()) {
        // The three tags must all match. A frame lacking a tag that the composition names reads as
        // an empty string, differs, and is composed so that its colour gets converted.
        for (const auto &[key, value] :
             {std::pair{kCVImageBufferColorPrimariesKey, composition->colorPrimaries()},
              std::pair{kCVImageBufferTransferFunctionKey, composition->colorTransferFunction()},
              std::pair{kCVImageBufferYCbCrMatrixKey, composition->colorYCbCrMatrix()}})
            if (frame->attachment(QString::fromLatin1(key)).toString() != value)
                return {};
    } else if (const ColorSpaceRef own = ColorSpace::fromAttachments(*frame); own && own->isHDR()) {
        // compose() would map this frame to Rec. 709, so handing it on unchanged would give a
        // different picture.
        return {};
    }
    return frame;
}

} // namespace

OSType BuiltInVideoCompositor::sourcePixelFormatFor(const VideoComposition &composition, OSType wanted) const
{
    if (composition.instructions().empty())
        return kCVPixelFormatType_32BGRA;
    // One format is returned for the whole composition, so a single instruction that needs real
    // composing brings it back to BGRA. Frames in the wanted format that later miss the shortcut
    // still work, as compose() converts them.
    for (const VideoCompositionInstructionRef &instruction : composition.instructions()) {
        if (!instruction || instruction->layerInstructions().size() != 1 || !instruction->layerInstructions().front()
            || !instruction->layerInstructions().front()->isIdentityThroughout() || !passesAsItIs(wanted, *instruction))
            return kCVPixelFormatType_32BGRA;
    }
    return wanted;
}

QVariantMap BuiltInVideoCompositor::sourcePixelBufferAttributes() const
{
    return {{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey), qulonglong(kCVPixelFormatType_32BGRA)}};
}

QVariantMap BuiltInVideoCompositor::requiredPixelBufferAttributesForRenderContext() const
{
    return sourcePixelBufferAttributes();
}

void BuiltInVideoCompositor::renderContextChanged(const VideoCompositionRenderContextRef &newRenderContext)
{
    std::lock_guard lock(m_lock);
    m_context = newRenderContext;
}

void BuiltInVideoCompositor::startVideoCompositionRequest(const AsynchronousVideoCompositionRequestRef &request)
{
    if (!request)
        return;
    const VideoCompositionRenderContextRef context = request->renderContext();
    // Tried before a buffer is requested from the context, so a passed frame costs no output
    // buffer.
    if (PixelBufferRef alone = frameAsItIs(*request)) {
        request->finishWithComposedVideoFrame(alone);
        return;
    }
    PixelBufferRef output = context ? context->newPixelBuffer() : nullptr;
    if (!output) {
        request->finishWithError(QStringLiteral("No buffer to compose into."));
        return;
    }
    if (output->pixelFormatType() != kCVPixelFormatType_32BGRA) {
        // A context of another format: compose in BGRA, then convert.
        PixelBufferRef bgra = PixelBuffer::create(output->width(), output->height(), kCVPixelFormatType_32BGRA);
        if (!bgra || !compose(*request, *bgra)) {
            request->finishWithError(QStringLiteral("The frame could not be composed."));
            return;
        }
        // From here only the format and size of output are used; the frame delivered is the one
        // conform() returns.
        FrameConformer conformer(output->pixelFormatType(), output->width(), output->height(), nullptr);
        request->finishWithComposedVideoFrame(conformer.conform(bgra));
        return;
    }
    if (!compose(*request, *output)) {
        request->finishWithError(QStringLiteral("The frame could not be composed."));
        return;
    }
    request->finishWithComposedVideoFrame(output);
}

// Returns false if output is not BGRA, a layer cannot be converted or the scaler cannot be set up;
// output may then be partly painted. A missing layer or source frame is no failure: that layer is
// left out.
bool BuiltInVideoCompositor::compose(const AsynchronousVideoCompositionRequest &request, PixelBuffer &output)
{
    if (output.pixelFormatType() != kCVPixelFormatType_32BGRA)
        return false;
    // Wraps the output's memory without copying, so drawing into dst fills the buffer itself. The
    // row stride is passed because rows may be wider than their pixels.
    cv::Mat dst(output.height(), output.width(), CV_8UC4, output.baseAddress(), output.bytesPerRow());
    const VideoCompositionInstructionRef &instruction = request.videoCompositionInstruction();
    const Color background = instruction ? instruction->backgroundColor() : Color::black();
    const double alpha = std::clamp(background.a, 0.0, 1.0);
    // Premultiplied and in B, G, R, A order, as blendOver() expects: pure red at alpha 0.5 becomes
    // 0, 0, 128, 128. This has to precede the layers, which blend with what is already there.
    dst.setTo(cv::Scalar(toByte(background.b * alpha), toByte(background.g * alpha), toByte(background.r * alpha),
                         toByte(alpha)));
    if (!instruction)
        return true;

    const auto &layers = instruction->layerInstructions();
    // A reduced render has its source frames reduced alike: translations shrink with them.
    const VideoCompositionRenderContextRef &context = request.renderContext();
    const double renderScale = context ? context->renderScale() : 1.0;
    PixelBufferRef tagsFrom;
    const ColorSpaceRef compositionSpace = compositionSpaceOf(context);
    // Last layer first, so the first ends on top.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        const VideoCompositionLayerInstructionRef &layer = *it;
        if (!layer)
            continue;
        PixelBufferRef frame = request.sourceFrameByTrackID(layer->trackID());
        if (!frame)
            continue;
        frame = inCompositionSpace(std::move(frame), compositionSpace);
        if (!frame)
            return false;
        // The loop runs back to front, so this ends as the front-most layer that has a frame,
        // taken after conversion so that its tags describe the pixels drawn.
        tagsFrom = frame;
        AffineTransform start, end;
        TimeRange ramp;
        AffineTransform transform;
        if (layer->getTransformRampForTime(request.compositionTime(), &start, &end, &ramp)) {
            transform = start;
            if (!(start == end) && ramp.duration.isNumeric() && ramp.duration > MediaTime::zero()) {
                // For a ramp starting at 2 s and lasting 4 s, time 3 s gives 0.25, so a
                // translation from 0 to 100 stands at 25. The duration check above keeps the
                // division from a zero length.
                const double f = (request.compositionTime().seconds() - ramp.start.seconds()) / ramp.duration.seconds();
                transform = interpolate(start, end, std::clamp(f, 0.0, 1.0));
            }
        }
        transform.tx *= renderScale;
        transform.ty *= renderScale;
        cv::Mat src(frame->height(), frame->width(), CV_8UC4, frame->baseAddress(), frame->bytesPerRow());
        // Upright, unflipped pictures that land on whole pixels avoid the warp. 1920 wide at scale
        // 0.5 is 960 and qualifies; at 0.3333 it is 639.936 and goes through warpAffine.
        const bool pureScale = transform.b == 0 && transform.c == 0 && transform.a > 0 && transform.d > 0
            && isWhole(transform.tx) && isWhole(transform.ty) && isWhole(transform.a * src.cols)
            && isWhole(transform.d * src.rows);
        if (pureScale) {
            const int w = int(std::lround(transform.a * src.cols)), h = int(std::lround(transform.d * src.rows));
            // A tiny positive scale can round to zero pixels, which leaves nothing to draw.
            if (w <= 0 || h <= 0)
                continue;
            // At its own size the picture is blended directly, so its pixels are not softened by
            // resampling.
            if (w == src.cols && h == src.rows) {
                blendOver(src, dst, int(std::lround(transform.tx)), int(std::lround(transform.ty)));
                continue;
            }
            cv::Mat scaled(h, w, CV_8UC4);
            SwsContext *sws = sws_getContext(src.cols, src.rows, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_BGRA, SWS_BICUBIC,
                                             nullptr, nullptr, nullptr);
            if (!sws)
                return false;
            const uint8_t *srcData[4] = {src.data, nullptr, nullptr, nullptr};
            const int srcStride[4] = {int(src.step), 0, 0, 0};
            uint8_t *dstData[4] = {scaled.data, nullptr, nullptr, nullptr};
            const int dstStride[4] = {int(scaled.step), 0, 0, 0};
            sws_scale(sws, srcData, srcStride, 0, src.rows, dstData, dstStride);
            sws_freeContext(sws);
            blendOver(scaled, dst, int(std::lround(transform.tx)), int(std::lround(transform.ty)));
            continue;
        }
        // warpAffine inverts the matrix to look up source pixels, so one that flattens the picture
        // to a line or point is skipped.
        if (!transform.isInvertible())
            continue;
        // Our transforms map pixel edges (the top-left corner is 0,0); OpenCV maps pixel
        // centres, which sit half a pixel further in.
        const double tx = transform.tx + 0.5 * (transform.a + transform.c) - 0.5;
        const double ty = transform.ty + 0.5 * (transform.b + transform.d) - 0.5;
        const cv::Matx23d m(transform.a, transform.c, tx, transform.b, transform.d, ty);
        // As large as the destination, with the translation already in the matrix, hence the blend
        // at 0, 0. What the picture does not cover stays transparent and lets lower layers show.
        cv::Mat warped(dst.rows, dst.cols, CV_8UC4, cv::Scalar(0, 0, 0, 0));
        cv::warpAffine(src, warped, m, warped.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0, 0));
        blendOver(warped, dst, 0, 0);
    }

    // The output carries the video composition's colour where it names one (every layer
    // was brought to it), else the sources'.
    const VideoCompositionRef composition = context ? context->videoComposition() : nullptr;
    if (composition && !composition->colorPrimaries().isEmpty()) {
        output.setAttachment(kCVImageBufferColorPrimariesKey, composition->colorPrimaries(), AttachmentMode::ShouldPropagate);
        output.setAttachment(kCVImageBufferTransferFunctionKey, composition->colorTransferFunction(),
                             AttachmentMode::ShouldPropagate);
        output.setAttachment(kCVImageBufferYCbCrMatrixKey, composition->colorYCbCrMatrix(), AttachmentMode::ShouldPropagate);
    } else if (tagsFrom) {
        PixelBuffer::propagateAttachments(*tagsFrom, output);
    }
    return true;
}
