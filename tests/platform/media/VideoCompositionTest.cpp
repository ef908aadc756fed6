/*
 * Checks that video compositions are described, copied and rendered as their clients rely on.
 * Layer instructions go into an instruction, the instruction into a composition, and a copy of
 * that into a render context, whose buffers hold the composed frames. A compositor is handed the
 * context first and then requests made from it, and each request reports its outcome through a
 * handler, which the tests use to record statuses or catch the frame. Some tests use a compositor
 * that answers only when told, so the order of answers is under their control; others run the
 * built-in one and compare its pixels, tags and formats.
 */
#include "platform/image/ColorConverter.h"
#include "platform/image/ColorSpace.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/AsynchronousVideoCompositionRequest.h"
#include "platform/media/BuiltInVideoCompositor.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/MutableVideoCompositionInstruction.h"
#include "platform/media/MutableVideoCompositionLayerInstruction.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/VideoCompositing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>

// Named after the file: unity builds compile it together with its neighbours.
namespace videocompositiontest {

namespace {

MediaTime s(double seconds)
{
    return MediaTime::makeWithSeconds(seconds, 600);
}

// A layer instruction carrying a table of its own, shared by its copies.
class TableLayerInstruction : public MutableVideoCompositionLayerInstruction
{
public:
    // Without this override a copy made through the base class would be a plain layer instruction
    // and lose the table. The copy constructor copies the shared pointer, not the list, so a clone
    // and its source see the same table.
    VideoCompositionLayerInstructionRef clone() const override
    {
        return VideoCompositionLayerInstructionRef(new TableLayerInstruction(*this));
    }
    std::shared_ptr<QVariantList> table = std::make_shared<QVariantList>();
};

// Keeps its requests until told to answer them; cancelling finishes those it holds.
class HoldingCompositor : public VideoCompositing
{
public:
    QVariantMap sourcePixelBufferAttributes() const override
    {
        // The format is given as a list with one entry, one of the two shapes a render context has
        // to accept; the other is a bare number.
        return {{kCVPixelBufferPixelFormatTypeKey, QVariantList{uint(kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange)}}};
    }
    QVariantMap requiredPixelBufferAttributesForRenderContext() const override { return sourcePixelBufferAttributes(); }
    void renderContextChanged(const VideoCompositionRenderContextRef &context) override { m_context = context; }
    void startVideoCompositionRequest(const AsynchronousVideoCompositionRequestRef &request) override
    {
        std::lock_guard guard(m_lock);
        m_pending.push_back(request);
    }
    // The queue is swapped out under the lock and the requests are finished after it is released.
    // Finishing runs the request's handler, and a handler that called back into this compositor
    // would otherwise block on a mutex its own thread holds. Requests are cancelled in the order
    // they arrived, and the queue is left empty and usable.
    void cancelAllPendingVideoCompositionRequests() override
    {
        std::deque<AsynchronousVideoCompositionRequestRef> pending;
        {
            std::lock_guard guard(m_lock);
            pending.swap(m_pending);
        }
        for (const auto &request : pending)
            request->finishCancelledRequest();
    }
    // Answers the oldest held request with a fresh buffer from that request's own context. At
    // least one request must be held, since front() and pop_front() on an empty deque are
    // undefined. As with cancelling, the answer is given outside the lock.
    void renderNext()
    {
        AsynchronousVideoCompositionRequestRef request;
        {
            std::lock_guard guard(m_lock);
            request = m_pending.front();
            m_pending.pop_front();
        }
        request->finishWithComposedVideoFrame(request->renderContext()->newPixelBuffer());
    }

private:
    // Guards m_pending; hold it only while touching the queue, never while finishing a request.
    std::mutex m_lock;
    std::deque<AsynchronousVideoCompositionRequestRef> m_pending;
    VideoCompositionRenderContextRef m_context;
};

} // namespace

TEST(VideoComposition, TransformRampForTime)
{
    auto layer = MutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(1);
    // With no transform set there is no ramp to report, and a caller may pass null for the results
    // it does not want.
    EXPECT_FALSE(layer->getTransformRampForTime(s(0), nullptr, nullptr, nullptr));

    const AffineTransform quarter{0, 1, -1, 0, 1080, 0};
    const AffineTransform half = AffineTransform::makeScale(0.5, 0.5);
    // The times are set out of order, 4 s before 2 s, so the ranges expected below come out right
    // only if the layer orders them by time rather than by call.
    layer->setTransform(AffineTransform::identity(), s(0));
    layer->setTransform(quarter, s(0)); // same time: replaces
    layer->setTransform(half, s(4));
    layer->setTransform(AffineTransform::identity(), s(2));

    struct Expect
    {
        MediaTime at;
        bool found;
        AffineTransform transform;
        TimeRange range;
    };
    // A transform holds from its own time up to the next one, and the last holds for good.
    // TimeRange::make takes a start and a duration: the range made from 2 s and 2 s ends at 4 s,
    // where the halved scale takes over. The time exactly at 2 s belongs to the later range, not
    // the earlier. Before the first transform, and for an invalid time, nothing is found.
    const Expect table[] = {
        {s(-1), false, {}, {}},
        {s(0), true, quarter, TimeRange::make(s(0), s(2))},
        {s(1.999), true, quarter, TimeRange::make(s(0), s(2))},
        {s(2), true, AffineTransform::identity(), TimeRange::make(s(2), s(2))},
        {s(4), true, half, TimeRange::make(s(4), MediaTime::positiveInfinity())},
        {s(1e6), true, half, TimeRange::make(s(4), MediaTime::positiveInfinity())},
        {MediaTime::invalid(), false, {}, {}},
    };
    for (const Expect &e : table) {
        // Nines match none of the expected transforms, so a result that the call reports as found
        // but leaves unwritten fails the comparisons below.
        AffineTransform start{9, 9, 9, 9, 9, 9}, end{9, 9, 9, 9, 9, 9};
        TimeRange range;
        ASSERT_EQ(layer->getTransformRampForTime(e.at, &start, &end, &range), e.found) << e.at.seconds();
        if (!e.found)
            continue;
        // Start and end are equal because a transform set at a time is a step, not a gradual
        // change.
        EXPECT_EQ(start, e.transform) << e.at.seconds();
        EXPECT_EQ(end, e.transform) << e.at.seconds();
        EXPECT_EQ(range, e.range) << e.at.seconds();
        EXPECT_TRUE(range.end().isPositiveInfinity() || range.containsTime(e.at));
    }
}

TEST(VideoComposition, CopiesKeepSubclassesAndStayIndependent)
{
    auto main = MutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(1);
    main->setTransform(AffineTransform::identity(), s(0));
    // Made directly, since the factory used for the other layer returns the base class; the track
    // it applies to is therefore set by hand.
    auto transition = std::make_shared<TableLayerInstruction>();
    transition->setTrackID(3);
    transition->table->append(42);

    auto instruction = MutableVideoCompositionInstruction::videoCompositionInstruction();
    instruction->setTimeRange(TimeRange::make(s(0), s(10)));
    instruction->setLayerInstructions({main, transition});
    instruction->setBackgroundColor(Color(0.2, 0.3, 0.4));
    EXPECT_EQ(instruction->requiredSourceTrackIDs(), (std::vector<int32_t>{1, 3}));

    MutableVideoCompositionRef composition = MutableVideoComposition::videoComposition();
    composition->setRenderSize(Size{1920, 1080});
    composition->setFrameDuration(MediaTime::make(1, 30));
    composition->setCustomVideoCompositorClass(QStringLiteral("HoldingCompositor"));
    composition->setColorPrimaries(QString::fromLatin1(kCVImageBufferColorPrimaries_ITU_R_709_2));
    composition->setInstructions({instruction});

    // The originals are edited after the copy is taken. If the snapshot still shared its
    // instruction or layers with them, it would show the doubled scale and the white background
    // instead of the identity and the blue-grey checked below.
    const VideoCompositionRef snapshot = composition->copy();
    main->setTransform(AffineTransform::makeScale(2, 2), s(0));
    instruction->setBackgroundColor(Color::white());

    ASSERT_EQ(snapshot->instructions().size(), 1u);
    const auto &copied = snapshot->instructions().front();
    ASSERT_EQ(copied->layerInstructions().size(), 2u);
    AffineTransform t;
    ASSERT_TRUE(copied->layerInstructions()[0]->getTransformRampForTime(s(0), &t, nullptr, nullptr));
    EXPECT_TRUE(t.isIdentity()) << "the copy's layers are its own";
    EXPECT_EQ(copied->backgroundColor(), Color(0.2, 0.3, 0.4));
    auto copiedTable = std::dynamic_pointer_cast<TableLayerInstruction>(copied->layerInstructions()[1]);
    ASSERT_TRUE(copiedTable) << "the subclass survives the copy";
    // Compares the pointers, not the lists: the layer is a new object, but the table it carries
    // must be the very same one.
    EXPECT_EQ(copiedTable->table, transition->table);
    EXPECT_EQ(snapshot->customVideoCompositorClass(), QStringLiteral("HoldingCompositor"));
    EXPECT_EQ(snapshot->renderSize(), (Size{1920, 1080}));
    EXPECT_EQ(snapshot->colorPrimaries(), QStringLiteral("ITU_R_709_2"));

    // A second copy, back to an editable one, must be just as independent: shrinking it to 640 x
    // 480 leaves the snapshot at 1920 x 1080, and the layer subclass has to survive this step as
    // well.
    MutableVideoCompositionRef editable = snapshot->mutableCopy();
    editable->setRenderSize(Size{640, 480});
    EXPECT_EQ(snapshot->renderSize(), (Size{1920, 1080}));
    EXPECT_TRUE(std::dynamic_pointer_cast<TableLayerInstruction>(editable->instructions()[0]->layerInstructions()[1]));
}

TEST(VideoComposition, RenderContextMakesBuffersInTheCompositorsFormat)
{
    auto composition = MutableVideoComposition::videoComposition()->copy();
    const QVariantMap tenBit{
        {kCVPixelBufferPixelFormatTypeKey, QVariantList{uint(kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange)}},
        {kCVPixelBufferMetalCompatibilityKey, true}};
    const QVariantMap bgraNumber{{kCVPixelBufferPixelFormatTypeKey, uint(kCVPixelFormatType_32BGRA)}};

    struct Case
    {
        const char *name;
        Size size;
        QVariantMap attributes;
        bool made;
        OSType format;
    };
    // When no format is asked for, buffers fall back to BGRA. A size with a zero side or a NaN
    // gives no context at all; NaN has its own row because every ordered comparison with it is
    // false, so a test such as "width <= 0" would let it pass. The format of the rows that fail is
    // never read.
    const Case cases[] = {
        {"list of formats", Size{64, 36}, tenBit, true, kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange},
        {"one number", Size{64, 36}, bgraNumber, true, kCVPixelFormatType_32BGRA},
        {"no format asked", Size{64, 36}, {}, true, kCVPixelFormatType_32BGRA},
        {"empty size", Size{0, 36}, bgraNumber, false, 0},
        {"nonsense size", Size{std::nan(""), 36}, bgraNumber, false, 0},
    };
    for (const Case &c : cases) {
        const auto context = VideoCompositionRenderContext::create(c.size, composition, c.attributes);
        ASSERT_EQ(bool(context), c.made) << c.name;
        if (!context)
            continue;
        // Both buffers are held at once, so a context that reuses its memory has no free buffer to
        // hand out again and must provide a second one.
        const PixelBufferRef a = context->newPixelBuffer();
        const PixelBufferRef b = context->newPixelBuffer();
        ASSERT_TRUE(a && b) << c.name;
        EXPECT_NE(a, b) << c.name << ": a held buffer is never handed out twice";
        EXPECT_EQ(a->pixelFormatType(), c.format) << c.name;
        EXPECT_EQ(a->width(), 64);
        EXPECT_EQ(a->height(), 36);
        // The same object is expected back, not an equal copy, so a compositor can tell
        // compositions apart by pointer.
        EXPECT_EQ(context->videoComposition(), composition);
    }
}

TEST(VideoComposition, RequestsFinishOnceAndCancelFlushesThem)
{
    // The class must be registered under its name before it can be looked up; an unknown name
    // gives null. The lookup returns the base type, and the cast is needed to reach renderNext().
    ASSERT_TRUE(VideoCompositing::registerCompositorClass(QStringLiteral("HoldingCompositor"),
                                                          [] { return std::make_shared<HoldingCompositor>(); }));
    EXPECT_FALSE(VideoCompositing::compositorWithClassName(QStringLiteral("NoSuchCompositor")));
    auto compositor = std::dynamic_pointer_cast<HoldingCompositor>(
        VideoCompositing::compositorWithClassName(QStringLiteral("HoldingCompositor")));
    ASSERT_TRUE(compositor);

    auto instruction = MutableVideoCompositionInstruction::videoCompositionInstruction();
    instruction->setLayerInstructions({MutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(1),
                                       MutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(2)});
    auto context = VideoCompositionRenderContext::create(Size{32, 32}, MutableVideoComposition::videoComposition()->copy(),
                                                         compositor->requiredPixelBufferAttributesForRenderContext());
    ASSERT_TRUE(context);
    compositor->renderContextChanged(context);

    using Status = AsynchronousVideoCompositionRequest::Status;
    // Collects the answers in the order the handlers run, so one comparison checks the statuses,
    // their order and that no request answered twice. Handlers write here by reference, and the
    // compositor is declared earlier and outlives this list, so the test has to end with the
    // compositor holding no request.
    std::vector<std::pair<double, Status>> answers;
    // The time is captured by value because the handler runs after this call has returned; it
    // serves as the request's label in the answers.
    auto makeRequest = [&](double seconds, std::map<int32_t, PixelBufferRef> frames) {
        return AsynchronousVideoCompositionRequest::create(
            context, s(seconds), instruction, std::move(frames),
            [&answers, seconds](const AsynchronousVideoCompositionRequest::Result &result) {
                answers.emplace_back(seconds, result.status);
            });
    };

    // Frames: track 1 present, track 2 in a gap.
    auto first = makeRequest(0, {{1, PixelBuffer::create(32, 32, kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange)}});
    // Track 2 is listed although it has no frame: the list names the tracks the instruction needs,
    // and a null frame is how a compositor learns that one of them is in a gap.
    EXPECT_EQ(first->sourceTrackIDs(), (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(first->sourceFrameByTrackID(1));
    EXPECT_FALSE(first->sourceFrameByTrackID(2));
    compositor->startVideoCompositionRequest(first);
    compositor->startVideoCompositionRequest(makeRequest(1, {}));
    compositor->startVideoCompositionRequest(makeRequest(2, {}));
    // Three requests are held here. The one at 0 s is composed, its late error adds no entry, and
    // cancelling answers those at 1 s and 2 s. The request at 3 s shows that the compositor goes
    // on working after a cancel.
    compositor->renderNext();
    first->finishWithError(QStringLiteral("late")); // a second answer is ignored
    compositor->cancelAllPendingVideoCompositionRequests();
    compositor->startVideoCompositionRequest(makeRequest(3, {}));
    compositor->renderNext();

    const std::vector<std::pair<double, Status>> expected{
        {0, Status::Composed}, {1, Status::Cancelled}, {2, Status::Cancelled}, {3, Status::Composed}};
    EXPECT_EQ(answers, expected);

    // Every request gets an answer: a null frame is a failure, an abandoned request cancelled.
    answers.clear();
    makeRequest(4, {})->finishWithComposedVideoFrame(nullptr);
    // The returned reference is the only one, so reset() destroys the request, and the cancelled
    // answer must come from its destruction.
    makeRequest(5, {}).reset();
    EXPECT_EQ(answers, (std::vector<std::pair<double, Status>>{{4, Status::Failed}, {5, Status::Cancelled}}));
}

// The built-in compositor draws in the video composition's colour space, so that its output
// holds what its tags say: a picture in another space is converted first (SDR video in an
// HLG composition becomes HLG, not SDR values labelled HLG); a picture already in it is
// composed as it is; with no composition space, HDR pictures are mapped to Rec. 709 and the
// output says so.
TEST(VideoComposition, BuiltInCompositorComposesInTheCompositionsColourSpace)
{
    struct Tags
    {
        const char *primaries, *transfer, *matrix;
    };
    const Tags rec709{kCVImageBufferColorPrimaries_ITU_R_709_2, kCVImageBufferTransferFunction_ITU_R_709_2,
                      kCVImageBufferYCbCrMatrix_ITU_R_709_2};
    const Tags hlg{kCVImageBufferColorPrimaries_ITU_R_2020, kCVImageBufferTransferFunction_ITU_R_2100_HLG,
                   kCVImageBufferYCbCrMatrix_ITU_R_2020};
    struct Case
    {
        const char *name;
        const Tags *composition; // null: the composition names no colour space
        const Tags *picture;
        const Tags *output;
    };
    const Case cases[] = {
        {"Rec. 709 picture, HLG composition", &hlg, &rec709, &hlg},
        {"HLG picture, HLG composition", &hlg, &hlg, &hlg},
        {"HLG picture, no composition space", nullptr, &hlg, &rec709},
        {"Rec. 709 picture, no composition space", nullptr, &rec709, &rec709},
    };
    // A warm orange and a highlight near the top of the range, in a 4 x 2 picture.
    const uint8_t bgra[2][4] = {{40, 120, 200, 255}, {230, 235, 240, 255}};
    const auto compositor = std::make_shared<BuiltInVideoCompositor>();
    ASSERT_TRUE(compositor->supportsHDRSourceFrames());
    auto layer = MutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(1);
    auto instruction = MutableVideoCompositionInstruction::videoCompositionInstruction();
    instruction->setLayerInstructions({layer});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto composition = MutableVideoComposition::videoComposition();
        // Leaving the three tags unset is what makes a composition without a colour space; there
        // the output is expected in Rec. 709 whatever the picture's space is.
        if (c.composition) {
            composition->setColorPrimaries(QString::fromLatin1(c.composition->primaries));
            composition->setColorTransferFunction(QString::fromLatin1(c.composition->transfer));
            composition->setColorYCbCrMatrix(QString::fromLatin1(c.composition->matrix));
        }
        // The render is the size of the picture and the layer has no transform, so each output
        // pixel can be compared with the source pixel at the same place.
        const auto context = VideoCompositionRenderContext::create(
            Size{4, 2}, composition->copy(), compositor->requiredPixelBufferAttributesForRenderContext());
        ASSERT_TRUE(context);
        compositor->renderContextChanged(context);

        const PixelBufferRef picture = PixelBuffer::create(4, 2, kCVPixelFormatType_32BGRA);
        ASSERT_TRUE(picture);
        // Each row is filled with one colour. Rows are reached through bytesPerRow, since a buffer
        // may pad them beyond the 16 bytes that four pixels take.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                std::memcpy(static_cast<uint8_t *>(picture->baseAddress()) + y * picture->bytesPerRow() + 4 * x,
                            bgra[y], 4);
        // The bytes are the same in every case; only these tags change what colour they stand for,
        // so a compositor that ignored them would fail the converted cases.
        picture->setAttachment(kCVImageBufferColorPrimariesKey, QString::fromLatin1(c.picture->primaries),
                               AttachmentMode::ShouldPropagate);
        picture->setAttachment(kCVImageBufferTransferFunctionKey, QString::fromLatin1(c.picture->transfer),
                               AttachmentMode::ShouldPropagate);
        picture->setAttachment(kCVImageBufferYCbCrMatrixKey, QString::fromLatin1(c.picture->matrix),
                               AttachmentMode::ShouldPropagate);

        PixelBufferRef composed;
        auto request = AsynchronousVideoCompositionRequest::create(
            context, s(0), instruction, {{1, picture}},
            [&composed](const AsynchronousVideoCompositionRequest::Result &result) { composed = result.frame; });
        // The frame is read straight after this call, so the built-in compositor has to answer
        // before it returns.
        compositor->startVideoCompositionRequest(request);
        ASSERT_TRUE(composed);
        EXPECT_EQ(composed->attachment(kCVImageBufferColorPrimariesKey).toString(), QString::fromLatin1(c.output->primaries));
        EXPECT_EQ(composed->attachment(kCVImageBufferTransferFunctionKey).toString(), QString::fromLatin1(c.output->transfer));

        // Each pixel as the one colour conversion gives it, to the byte.
        const ColorConverter converter(ColorSpace::withTags(QString::fromLatin1(c.picture->primaries),
                                                            QString::fromLatin1(c.picture->transfer)),
                                       ColorSpace::withTags(QString::fromLatin1(c.output->primaries),
                                                            QString::fromLatin1(c.output->transfer)));
        for (int y = 0; y < 2; ++y) {
            // The table is in BGRA order and the converter takes RGBA, so the bytes are swapped:
            // the first row, 40, 120, 200, becomes red 0.784, green 0.471, blue 0.157. Alpha is 1,
            // so the premultiplied values equal the plain ones.
            float rgba[4] = {bgra[y][2] / 255.0f, bgra[y][1] / 255.0f, bgra[y][0] / 255.0f, 1.0f};
            converter.convertPremultiplied(rgba, 1);
            // Adding 4 steps over one BGRA pixel, so the second pixel of the row is sampled.
            // Below, 2 - channel turns red, green, blue into byte offsets 2, 1, 0. A difference of
            // one step is allowed for rounding.
            const uint8_t *px = static_cast<const uint8_t *>(composed->baseAddress()) + y * composed->bytesPerRow() + 4;
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(px[2 - channel], std::lround(std::clamp(rgba[channel], 0.0f, 1.0f) * 255.0f), 1)
                    << "row " << y << ", channel " << channel;
        }
    }
}

// A lone layer at its place, over the whole render, is its own composed frame: the
// compositor then asks for its sources in the 4:2:0 format the frames are wanted in, and
// answers with an opaque frame of the render size itself; so too in half-float RGBA over
// opaque black (a frame's premultiplied colour is what it shows over black, not over
// another background); anything else is composed in BGRA.
TEST(VideoComposition, BuiltInCompositorPassesALoneOpaqueFrameThrough)
{
    const auto compositor = std::make_shared<BuiltInVideoCompositor>();
    const OSType x420 = kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange;
    const OSType half = kCVPixelFormatType_64RGBAHalf;
    // Builds an 8 x 4 composition whose layers use tracks 1, 2 and so on. Its colour tags are the
    // same as those hlgFrame() puts on the frames, so a need for colour conversion is never why a
    // frame is composed rather than passed.
    auto makeComposition = [](int layers, bool moved, const Color &background) {
        std::vector<VideoCompositionLayerInstructionRef> list;
        for (int i = 0; i < layers; ++i) {
            auto layer = MutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(1 + i);
            layer->setTransform(moved ? AffineTransform::makeTranslation(2, 0) : AffineTransform{}, MediaTime::zero());
            list.push_back(layer);
        }
        auto instruction = MutableVideoCompositionInstruction::videoCompositionInstruction();
        instruction->setTimeRange(TimeRange::make(MediaTime::zero(), s(10)));
        instruction->setLayerInstructions(list);
        instruction->setBackgroundColor(background);
        auto composition = MutableVideoComposition::videoComposition();
        composition->setRenderSize(Size{8, 4});
        composition->setInstructions({instruction});
        composition->setColorPrimaries(QString::fromLatin1(kCVImageBufferColorPrimaries_ITU_R_2020));
        composition->setColorTransferFunction(QString::fromLatin1(kCVImageBufferTransferFunction_ITU_R_2100_HLG));
        composition->setColorYCbCrMatrix(QString::fromLatin1(kCVImageBufferYCbCrMatrix_ITU_R_2020));
        return composition->copy();
    };
    // The pixels are left unwritten, as only the frame's identity, format and tags are compared.
    // The height always matches the render's 4 rows; the width can be made to fall short.
    auto hlgFrame = [](int width, OSType format) {
        PixelBufferRef frame = PixelBuffer::create(width, 4, format);
        frame->setAttachment(kCVImageBufferColorPrimariesKey, QString::fromLatin1(kCVImageBufferColorPrimaries_ITU_R_2020),
                             AttachmentMode::ShouldPropagate);
        frame->setAttachment(kCVImageBufferTransferFunctionKey,
                             QString::fromLatin1(kCVImageBufferTransferFunction_ITU_R_2100_HLG), AttachmentMode::ShouldPropagate);
        frame->setAttachment(kCVImageBufferYCbCrMatrixKey, QString::fromLatin1(kCVImageBufferYCbCrMatrix_ITU_R_2020),
                             AttachmentMode::ShouldPropagate);
        return frame;
    };
    // Here sourceFormat is what the compositor should ask its sources for when frames are wanted
    // in the given format, and passed says whether the source frame itself should come back. The
    // two are separate decisions, made at different times.
    struct Case
    {
        const char *name;
        int layers;
        bool moved;
        OSType wanted;
        int frameWidth;
        OSType sourceFormat;
        bool passed;
        Color background = Color::black();
    };
    // The source format is chosen from the composition alone, before any frame is seen. That is
    // why the narrow frame is still asked for in x420, yet is composed once its 6 columns turn out
    // not to cover the render's 8. Grey does not stop an x420 frame, which has no alpha for a
    // background to show through, but it does stop a half-float one, which has.
    const Case cases[] = {
        {"one layer in place, shown in x420", 1, false, x420, 8, x420, true},
        {"wanted in BGRA", 1, false, kCVPixelFormatType_32BGRA, 8, kCVPixelFormatType_32BGRA, true},
        {"a moved layer", 1, true, x420, 8, kCVPixelFormatType_32BGRA, false},
        {"two layers", 2, false, x420, 8, kCVPixelFormatType_32BGRA, false},
        {"a frame narrower than the render", 1, false, x420, 6, x420, false},
        {"x420 over grey", 1, false, x420, 8, x420, true, Color(0.5, 0.5, 0.5, 1)},
        {"half-float over black", 1, false, half, 8, half, true},
        {"half-float over grey", 1, false, half, 8, kCVPixelFormatType_32BGRA, false, Color(0.5, 0.5, 0.5, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const VideoCompositionRef composition = makeComposition(c.layers, c.moved, c.background);
        EXPECT_EQ(compositor->sourcePixelFormatFor(*composition, c.wanted), c.sourceFormat);
        const auto context = VideoCompositionRenderContext::create(
            composition->renderSize(), composition, compositor->requiredPixelBufferAttributesForRenderContext());
        ASSERT_TRUE(context);
        compositor->renderContextChanged(context);
        // The frame is x420 even in rows where BGRA is the format asked for. So the "wanted in
        // BGRA" row shows that a lone x420 frame is passed as it is, without conversion to the
        // wanted format.
        const OSType frameFormat = c.wanted == half ? half : x420;
        const PixelBufferRef frame = hlgFrame(c.frameWidth, frameFormat);
        PixelBufferRef composed;
        // Only track 1 has a frame. In the two-layer case the second track is in a gap, and the
        // picture is still composed: the number of layers decides, not the number of frames
        // present.
        compositor->startVideoCompositionRequest(AsynchronousVideoCompositionRequest::create(
            context, s(1), composition->instructions().front(), {{1, frame}},
            [&composed](const AsynchronousVideoCompositionRequest::Result &result) { composed = result.frame; }));
        ASSERT_TRUE(composed);
        // Compares pointers: passing through means the same buffer comes back, not a copy with
        // equal contents.
        EXPECT_EQ(composed == frame, c.passed);
        EXPECT_EQ(composed->pixelFormatType(), c.passed ? frameFormat : kCVPixelFormatType_32BGRA);
        EXPECT_EQ(composed->attachment(kCVImageBufferTransferFunctionKey).toString(),
                  QString::fromLatin1(kCVImageBufferTransferFunction_ITU_R_2100_HLG));
    }
}

TEST(VideoComposition, PropertiesOfAnAsset)
{
    // A portrait clip: stored 1920 x 1080 with a quarter turn, 29.97 frames per second.
    AssetTrack::Facts facts;
    facts.trackID = 1;
    facts.mediaType = MediaTypeVideo;
    // 300300 / 30000 is 10.01 s, exactly 300 frames of 1001 units each.
    facts.timeRange = TimeRange::make(MediaTime::zero(), MediaTime::make(300300, 30000));
    facts.naturalTimeScale = 30000;
    facts.naturalSize = Size{1920, 1080};
    // A point (x, y) goes to (1080 - y, x). The stored corner (1920, 1080) lands on (0, 1920), so
    // the upright picture is 1080 wide and 1920 high, and the shift by 1080 keeps it out of
    // negative coordinates.
    facts.preferredTransform = AffineTransform{0, 1, -1, 0, 1080, 0};
    facts.nominalFrameRate = 29.97f;
    const AssetTrackRef portrait = AssetTrack::create(nullptr, QUrl::fromLocalFile(QStringLiteral("/clips/p.mov")), 0, facts);
    // The same facts are reused for the second track, so whatever is not changed here, such as the
    // size, length and frame rate, carries over from the first. The portrait track has to be
    // created before these changes.
    facts.trackID = 2;
    facts.preferredTransform = AffineTransform::identity();
    facts.minFrameDuration = MediaTime::make(1, 25);
    const AssetTrackRef upright = AssetTrack::create(nullptr, QUrl::fromLocalFile(QStringLiteral("/clips/u.mov")), 0, facts);

    MutableCompositionRef asset = MutableComposition::composition();
    auto first = asset->addMutableTrackWithMediaType(MediaTypeVideo);
    first->insertTimeRange(portrait->timeRange(), portrait, MediaTime::zero());
    first->setPreferredTransform(portrait->preferredTransform());
    asset->addMutableTrackWithMediaType(MediaTypeVideo)->insertTimeRange(TimeRange::make(s(0), s(4)), upright, s(0));

    const MutableVideoCompositionRef composition = MutableVideoComposition::videoCompositionWithPropertiesOfAsset(asset);
    EXPECT_EQ(composition->renderSize(), (Size{1080, 1920}));
    // At 30000 units a second, 29.97 frames per second gives 30000 / 29.97 = 1001.001, so a frame
    // lasts 1001 units. The 1/25 s of the second track plays no part, as the timing follows the
    // first.
    EXPECT_EQ(composition->frameDuration(), MediaTime::make(1001, 30000));
    EXPECT_EQ(composition->sourceTrackIDForFrameTiming(), first->trackID());
    EXPECT_TRUE(composition->customVideoCompositorClass().isEmpty());
    ASSERT_EQ(composition->instructions().size(), 1u);
    const auto &instruction = composition->instructions().front();
    // The second track ends at 4 s, so the asset's length comes from the first, and the single
    // instruction has to span all 10.01 s.
    EXPECT_EQ(instruction->timeRange(), TimeRange::make(MediaTime::zero(), asset->duration()));
    EXPECT_EQ(instruction->backgroundColor(), Color::black());
    ASSERT_EQ(instruction->layerInstructions().size(), 2u);
    AffineTransform t;
    ASSERT_TRUE(instruction->layerInstructions()[0]->getTransformRampForTime(s(0), &t, nullptr, nullptr));
    EXPECT_EQ(t, (AffineTransform{0, 1, -1, 0, 1080, 0}));
    EXPECT_EQ(instruction->requiredSourceTrackIDs(), (std::vector<int32_t>{1, 2}));

    // An asset without tracks still gives a composition object, with a zero size and no
    // instructions, so callers must check for those rather than for null.
    const auto empty = MutableVideoComposition::videoCompositionWithPropertiesOfAsset(MutableComposition::composition());
    EXPECT_EQ(empty->renderSize(), (Size{0, 0}));
    EXPECT_TRUE(empty->instructions().empty());
}

} // namespace videocompositiontest
