// The custom compositor with hand-made requests: the table entry a time falls in, the layout
// of the main and incoming frames, fades, colour tags, cancellation and table edits while
// frames render.
#include "render/GLVideoCompositor.h"
#include "render/GLVideoCompositor8Bit.h"
#include "render/GLVideoCompositorProRes.h"

#include "platform/image/ImageCoreTestSupport.h"
#include "platform/image/PixelBufferIO.h"
#include "platform/image/RenderContext.h"
#include "platform/media/MutableVideoCompositionInstruction.h"
#include "platform/media/MutableVideoCompositionLayerInstruction.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/VideoCompositionRenderContext.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

// Named after the file: unity builds compile it together with its neighbours.
namespace glvideocompositortest {

namespace {

using Rgba = std::array<double, 4>;
// Scene gives these ids to its two layer instructions and the tests key their frame maps with
// them, so a frame reaches a layer only if both sides use the same number.
constexpr int32_t kMainTrack = 1;
constexpr int32_t kTransitionTrack = 2;

// A BGRA frame whose pixel (x, y), counted from the top-left, is paint(x, y) (unpremultiplied).
PixelBufferRef frame(int width, int height, const std::function<Rgba(int, int)> &paint)
{
    const PixelBufferRef buffer = PixelBuffer::create(width, height, kCVPixelFormatType_32BGRA);
    buffer->lockBaseAddress();
    for (int y = 0; y < height; ++y) {
        // Rows are found through bytesPerRow rather than width * 4, because a pixel buffer may pad
        // its rows.
        auto *row = static_cast<uint8_t *>(buffer->baseAddress()) + size_t(y) * buffer->bytesPerRow();
        for (int x = 0; x < width; ++x) {
            const Rgba c = paint(x, y);
            // Colour is multiplied by alpha here, so {1, 0, 0, 0.5} is stored as the bytes 0, 0,
            // 128, 128 in B, G, R, A order. Components have to lie in 0–1, since the cast to
            // uint8_t wraps anything larger.
            const auto byte = [&](double v) { return uint8_t(std::lround(v * c[3] * 255)); };
            const uint8_t pixel[4] = {byte(c[2]), byte(c[1]), byte(c[0]), uint8_t(std::lround(c[3] * 255))};
            std::memcpy(row + x * 4, pixel, 4);
        }
    }
    buffer->unlockBaseAddress();
    return buffer;
}

PixelBufferRef solid(int width, int height, const Rgba &c)
{
    return frame(width, height, [c](int, int) { return c; });
}

// Grey, with a red 8 × 8 marker in the top-left corner and a blue one in the top-right.
PixelBufferRef markers(int width, int height, const Rgba &topLeft = {1, 0, 0, 1})
{
    // The two corners differ in colour, so a turn can be told from a mirror image by where each
    // one lands. In a frame narrower than 16 pixels the markers overlap, and the top-left one wins
    // because it is tested first.
    return frame(width, height, [=](int x, int y) -> Rgba {
        if (y < 8 && x < 8)
            return topLeft;
        if (y < 8 && x >= width - 8)
            return {0, 0, 1, 1};
        return {0.25, 0.25, 0.25, 1};
    });
}

// R, G, B, A bytes of the output pixel (x, y) from the top-left.
std::array<int, 4> pixelAt(const PixelBufferRef &buffer, int x, int y)
{
    buffer->lockBaseAddress(kCVPixelBufferLock_ReadOnly);
    // Works for 4-byte BGRA buffers only and does not check the bounds. The colours come back as
    // stored, still multiplied by alpha.
    const auto *p = static_cast<const uint8_t *>(buffer->baseAddress()) + size_t(y) * buffer->bytesPerRow() + x * 4;
    const std::array<int, 4> rgba{p[2], p[1], p[0], p[3]};
    buffer->unlockBaseAddress(kCVPixelBufferLock_ReadOnly);
    return rgba;
}

MediaTime seconds(double s)
{
    // With 600 ticks a second the times used here are exact: 1.5 s is 900 ticks and 0.5 s is 300.
    // Tests that ask for the very start or end of a range depend on that.
    return MediaTime::makeWithSeconds(s, 600);
}

TransitionTableEntry entry(double start, double duration, quint64 kind, int frameTransition)
{
    TransitionTableEntry e;
    e.timeRange = TimeRange::make(seconds(start), seconds(duration));
    e.type = kind;
    e.frameTransition = frameTransition;
    return e;
}

// A composition instruction over the main track and the transition track, a BGRA render
// context, and an 8-bit compositor rendering without colour management.
struct Scene
{
    // The compositor is set in the initialiser list because the body asks it for the buffer
    // attributes from which the context is made. Output buffers therefore have the format of the
    // class passed in as made.
    explicit Scene(int width, int height, std::vector<TransitionTableEntry> entries = {},
                   std::shared_ptr<GLVideoCompositor> made = std::make_shared<GLVideoCompositor8Bit>())
        : compositor(std::move(made))
    {
        main->setTrackID(kMainTrack);
        transition->setTrackID(kTransitionTrack);
        instruction->setLayerInstructions({main, transition});
        context = VideoCompositionRenderContext::create(Size(width, height), nullptr,
                                                        compositor->requiredPixelBufferAttributesForRenderContext());
        compositor->renderContextChanged(context);
        // The unmanaged context keeps colour conversion out of the result, so the tests can
        // compare output bytes with the bytes they painted.
        compositor->setLayerContext(std::make_shared<RenderContext>(imagetest::unmanaged()));
        setEntries(std::move(entries));
    }

    void setEntries(std::vector<TransitionTableEntry> entries)
    {
        // Each call publishes a newly built table and nothing here writes to it afterwards.
        // Editing the published one in place would change entries under a frame that is being
        // rendered.
        auto tables = std::make_shared<TransitionTables>();
        tables->entries = std::move(entries);
        compositor->transitionTableSlot()->publish(tables);
    }

    AsynchronousVideoCompositionRequestRef request(double t, std::map<int32_t, PixelBufferRef> frames,
                                                   AsynchronousVideoCompositionRequest::Completion done = {}) const
    {
        // An empty completion is replaced by one that does nothing, so the request is always
        // created with something callable.
        if (!done)
            done = [](const AsynchronousVideoCompositionRequest::Result &) {};
        // The context member is read at the time of the call, so a test that assigns a new context
        // gets it in its next request.
        return AsynchronousVideoCompositionRequest::create(context, seconds(t), instruction, std::move(frames),
                                                           std::move(done));
    }

    PixelBufferRef render(double t, std::map<int32_t, PixelBufferRef> frames) const
    {
        // Renders on the calling thread and returns the buffer directly, without going through
        // startVideoCompositionRequest. Tests of queueing, cancelling and errors have to start
        // their requests that way instead.
        return compositor->newRenderedPixelBufferForRequest(*request(t, std::move(frames)));
    }

    std::shared_ptr<GLVideoCompositor> compositor;
    MutableVideoCompositionLayerInstructionRef main = MutableVideoCompositionLayerInstruction::videoCompositionLayerInstruction();
    MutableVideoCompositionLayerInstructionRef transition =
        MutableVideoCompositionLayerInstruction::videoCompositionLayerInstruction();
    MutableVideoCompositionInstructionRef instruction = MutableVideoCompositionInstruction::videoCompositionInstruction();
    VideoCompositionRenderContextRef context;
};

void expectNear(const std::array<int, 4> &got, const std::array<int, 4> &want, int tolerance, const char *what)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
}

// Waits for a number of finished requests and keeps their results.
struct Answers
{
    // The returned function keeps a pointer to this object, so the object has to outlive every
    // request that was given one. Results are stored by index: a second answer under the same
    // index replaces the first and does not raise the count.
    AsynchronousVideoCompositionRequest::Completion completion(int index)
    {
        return [this, index](const AsynchronousVideoCompositionRequest::Result &result) {
            const std::lock_guard<std::mutex> lock(mutex);
            results[index] = result;
            changed.notify_all();
        };
    }
    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is checked under the lock before waiting, so answers that arrived earlier
        // are counted and no wake-up is lost. False means that fewer than count distinct indices
        // had answered after 60 seconds.
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return results.size() >= count; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, AsynchronousVideoCompositionRequest::Result> results;
};

} // namespace

TEST(GLVideoCompositor, ClassesAnswerTheirBufferAttributesUnderTheirRegisteredNames)
{
    // Has to run before the lookups below, which find the classes by name.
    GLVideoCompositor::registerCompositorClasses();
    struct Row {
        QString name;
        OSType format;
    };
    for (const Row &row : {Row{"GLVideoCompositor", kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange},
                           Row{"GLVideoCompositor8Bit", kCVPixelFormatType_32BGRA},
                           Row{"GLVideoCompositorProRes", kCVPixelFormatType_64RGBAHalf}}) {
        SCOPED_TRACE(row.name.toStdString());
        const VideoCompositingRef made = VideoCompositing::compositorWithClassName(row.name);
        const auto compositor = std::dynamic_pointer_cast<GLVideoCompositor>(made);
        ASSERT_TRUE(compositor);
        // The cast to the base class succeeds for all three, so these two checks tell them apart.
        // For the row named GLVideoCompositor both casts have to fail.
        EXPECT_EQ(row.name == "GLVideoCompositor8Bit", bool(std::dynamic_pointer_cast<GLVideoCompositor8Bit>(made)));
        EXPECT_EQ(row.name == "GLVideoCompositorProRes", bool(std::dynamic_pointer_cast<GLVideoCompositorProRes>(made)));
        // One dictionary serves for both the source frames and the render context: a class asks
        // for its input in the same format as it renders.
        const QVariantMap expected{{kCVPixelBufferPixelFormatTypeKey, QVariantList{qulonglong(row.format)}},
                                   {kCVPixelBufferMetalCompatibilityKey, true},
                                   {kCVPixelBufferIOSurfacePropertiesKey, QVariantMap()}};
        EXPECT_EQ(compositor->sourcePixelBufferAttributes(), expected);
        EXPECT_EQ(compositor->requiredPixelBufferAttributesForRenderContext(), expected);
        EXPECT_TRUE(compositor->supportsWideColorSourceFrames());
        EXPECT_TRUE(compositor->supportsHDRSourceFrames());
        // A new compositor: opaque black behind, no entries.
        EXPECT_EQ(compositor->backgroundColor(), Color::black());
        EXPECT_TRUE(compositor->transitionTimeRanges().isEmpty());
        EXPECT_TRUE(compositor->transitionTypes().isEmpty());
    }
}

TEST(GLVideoCompositor, EachClassRendersIntoBuffersOfItsOwnFormat)
{
    // A fade-in halfway from blue to a red frame, in 4:2:0 video range, 8-bit and half float.
    for (const std::shared_ptr<GLVideoCompositor> &compositor :
         {std::make_shared<GLVideoCompositor>(), std::shared_ptr<GLVideoCompositor>(std::make_shared<GLVideoCompositor8Bit>()),
          std::shared_ptr<GLVideoCompositor>(std::make_shared<GLVideoCompositorProRes>())}) {
        Scene scene(32, 16, {entry(0, 2, 0, TransitionTableEntry::FadeIn)}, compositor);
        scene.compositor->setBackgroundColor(Color(0, 0, 1));
        const PixelBufferRef out = scene.render(1, {{kMainTrack, solid(32, 16, {1, 0, 0, 1})}});
        ASSERT_TRUE(out);
        // The expected format is read from the compositor's own attributes, so this loop needs no
        // table of formats.
        const OSType format = pixelFormatTypeFromAttributes(compositor->requiredPixelBufferAttributesForRenderContext(), 0);
        EXPECT_EQ(out->pixelFormatType(), format);
        std::vector<float> row(size_t(out->width()) * 4);
        ASSERT_TRUE(PixelBufferIO::readRows(*out, 8, 1, row.data(), row.size()));
        // The row holds four floats a pixel, so 16 * 4 leads to the pixel in the middle of the
        // 32-pixel row.
        const float *p = row.data() + 16 * 4;
        // The tolerance of 0.03, about 8 steps of 255, leaves room for the rounding of the 8-bit
        // and the video range formats.
        EXPECT_NEAR(p[0], 0.5, 0.03) << format;
        EXPECT_NEAR(p[1], 0.0, 0.03) << format;
        EXPECT_NEAR(p[2], 0.5, 0.03) << format;
    }
}

TEST(GLVideoCompositor, WithoutAFrameGivesOpaqueBlackOfTheRenderSizeWithoutColourTags)
{
    // The fade and the green background are there to be ignored: if either were applied without a
    // frame, green would show up in the pixels checked below.
    Scene scene(48, 32, {entry(0, 2, 0, TransitionTableEntry::FadeIn)});
    scene.compositor->setBackgroundColor(Color(0, 1, 0));
    const PixelBufferRef out = scene.render(1, {});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width(), 48);
    EXPECT_EQ(out->height(), 32);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{47, 31}, std::pair{20, 10}})
        expectNear(pixelAt(out, x, y), {0, 0, 0, 255}, 0, "black");
    for (const char *key : {kCVImageBufferCGColorSpaceKey, kCVImageBufferColorPrimariesKey,
                            kCVImageBufferTransferFunctionKey, kCVImageBufferYCbCrMatrixKey})
        EXPECT_FALSE(out->attachment(QLatin1String(key)).isValid()) << key;
}

TEST(GLVideoCompositor, FindsTheLastEntryHoldingTheTimeAndItsProgress)
{
    // Fades of kind 0 between a red frame and a custom background: red carries the progress
    // of a fade-in, blue what is left of the background.
    using E = TransitionTableEntry;
    struct Row {
        const char *what;
        std::vector<TransitionTableEntry> entries;
        double time;
        double redShare; // of the frame in the output
    };
    // A range includes its end, and of several entries holding the time the last in the table
    // wins, whatever their start times. At time 1 the ranges 0–2 and 1–2 both match: with the
    // fade-out last its progress is 0 and the frame shows fully, with the fade-in last its
    // progress is 1/2 and half of it shows. An entry of zero length leaves the frame as it is.
    const Row rows[] = {
        {"no entry", {entry(1, 1, 0, E::FadeIn)}, 0.5, 1},
        {"fade-in at its start", {entry(1, 1, 0, E::FadeIn)}, 1, 0},
        {"fade-in halfway", {entry(1, 2, 0, E::FadeIn)}, 2, 0.5},
        {"fade-in at its end", {entry(1, 1, 0, E::FadeIn)}, 2, 1},
        {"fade-out a quarter in", {entry(1, 2, 0, E::FadeOut)}, 1.5, 0.75},
        {"zero length", {entry(1, 0, 0, E::FadeIn)}, 1, 1},
        {"touching: the later entry", {entry(0, 2, 0, E::FadeIn), entry(1, 1, 0, E::FadeOut)}, 1, 1},
        {"touching, other order", {entry(1, 1, 0, E::FadeOut), entry(0, 2, 0, E::FadeIn)}, 1, 0.5},
        {"kind 41 shows the outgoing image", {entry(1, 2, 41, E::FadeIn)}, 2, 0},
        {"a huge kind too", {entry(1, 2, std::numeric_limits<quint64>::max(), E::FadeIn)}, 2, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Scene scene(32, 16, row.entries);
        // All three channels take part: green comes from the background alone, 0.4 * 255 = 102.
        // For a red share of 0.75 the expected pixel is 191, 26, 64.
        scene.compositor->setBackgroundColor(Color(0, 0.4, 1));
        const PixelBufferRef out = scene.render(row.time, {{kMainTrack, solid(32, 16, {1, 0, 0, 1})}});
        ASSERT_TRUE(out);
        const double f = row.redShare;
        expectNear(pixelAt(out, 16, 8), {int(std::lround(255 * f)), int(std::lround(102 * (1 - f))),
                                         int(std::lround(255 * (1 - f))), 255},
                   1, row.what);
    }
}

TEST(GLVideoCompositor, FitsFramesWithoutTransformAndPassesOutputSizedOnesThrough)
{
    struct Row {
        const char *what;
        int width, height;
        std::vector<std::pair<int, int>> frame, background; // output pixels from the top-left
    };
    // The probes sit on either side of each expected edge. A 40 × 20 frame centred in 100 × 60
    // starts at (30, 20) and ends at (69, 39). The 200 × 60 one shrinks by half to 100 × 30 and
    // fills rows 15 to 44. The 50 × 120 one becomes 25 × 60 from x = 37.5 to 62.5, so the
    // half-covered columns 37 and 62 are left out.
    const Row rows[] = {
        {"smaller: centred at its own size", 40, 20, {{30, 20}, {69, 39}, {50, 30}}, {{29, 30}, {70, 30}, {50, 19}, {50, 40}}},
        {"wider: scaled down to the width", 200, 60, {{0, 15}, {99, 44}}, {{50, 14}, {50, 45}}},
        {"taller: scaled down to the height", 50, 120, {{38, 0}, {61, 59}}, {{36, 30}, {63, 30}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Scene scene(100, 60);
        scene.compositor->setBackgroundColor(Color(0, 1, 0));
        const PixelBufferRef out = scene.render(0, {{kMainTrack, solid(row.width, row.height, {1, 0, 0, 1})}});
        ASSERT_TRUE(out);
        for (auto [x, y] : row.frame)
            expectNear(pixelAt(out, x, y), {255, 0, 0, 255}, 0, "frame");
        for (auto [x, y] : row.background)
            expectNear(pixelAt(out, x, y), {0, 255, 0, 255}, 0, "background");
    }
    // The output's own size: passed through, its clear pixels not filled.
    Scene scene(100, 60);
    scene.compositor->setBackgroundColor(Color(0, 1, 0));
    // Had the clear frame been drawn over the background like the smaller ones above, this pixel
    // would be green.
    const PixelBufferRef out = scene.render(0, {{kMainTrack, solid(100, 60, {0, 0, 0, 0})}});
    ASSERT_TRUE(out);
    expectNear(pixelAt(out, 50, 30), {0, 0, 0, 0}, 0, "clear");
}

TEST(GLVideoCompositor, ClipTransformsComeOutUprightCornerMarkersInPlace)
{
    // Markers of a 64 × 36 frame: red top-left, blue top-right; expected output corners
    // (top-left origin) for each transform as the layer instruction writes it (y down).
    struct Row {
        const char *what;
        AffineTransform transform;
        int width, height;
        std::pair<int, int> red, blue;
    };
    // A point goes to x' = a·x + c·y + tx, y' = b·x + d·y + ty. For the clockwise quarter turn
    // that is x' = 36 − y, y' = x: the red marker lands on x 28–36, y 0–8 and the blue one on x
    // 28–36, y 56–64. The probes lie well inside, away from edges that scaling may blur.
    const Row rows[] = {
        {"upright", AffineTransform::identity(), 64, 36, {2, 2}, {61, 2}},
        {"phone clip, quarter turn clockwise", {0, 1, -1, 0, 36, 0}, 36, 64, {33, 2}, {33, 61}},
        {"quarter turn anticlockwise", {0, -1, 1, 0, 0, 64}, 36, 64, {2, 61}, {2, 2}},
        {"half turn", {-1, 0, 0, -1, 64, 36}, 64, 36, {61, 33}, {2, 33}},
        {"phone clip scaled by half", {0, 0.5, -0.5, 0, 18, 0}, 18, 32, {16, 1}, {16, 30}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // The render size is that of the transformed frame, with width and height swapped for
        // quarter turns, so the picture fills the output exactly.
        Scene scene(row.width, row.height);
        scene.main->setTransform(row.transform, MediaTime::zero());
        const PixelBufferRef out = scene.render(0, {{kMainTrack, markers(64, 36)}});
        ASSERT_TRUE(out);
        expectNear(pixelAt(out, row.red.first, row.red.second), {255, 0, 0, 255}, 2, "red marker");
        expectNear(pixelAt(out, row.blue.first, row.blue.second), {0, 0, 255, 255}, 2, "blue marker");
    }
}

TEST(GLVideoCompositor, AReducedRenderShrinksTheTranslationsWithTheFrames)
{
    // The phone clip of 64 × 36 into a 36 × 64 render, reduced by half: the frame comes as
    // 32 × 18 and the render is 18 × 32, the layer transform is still the full-size one.
    Scene scene(36, 64);
    EXPECT_TRUE(scene.compositor->acceptsRenderScale());
    scene.context = VideoCompositionRenderContext::create(
        Size(18, 32), nullptr, scene.compositor->requiredPixelBufferAttributesForRenderContext(), {}, 0.5);
    ASSERT_TRUE(scene.context);
    // The constructor had announced a full-size context, so the compositor has to be told of the
    // new one. The request made by render() carries it as well.
    scene.compositor->renderContextChanged(scene.context);
    // With the translation left at 36, x' = 36 − y would put the 18 rows of the small frame at x
    // 18–36, wholly outside the 18-pixel render. Halved to 18 it gives x 0–18.
    scene.main->setTransform({0, 1, -1, 0, 36, 0}, MediaTime::zero());
    const PixelBufferRef out = scene.render(0, {{kMainTrack, markers(32, 18)}});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width(), 18);
    EXPECT_EQ(out->height(), 32);
    expectNear(pixelAt(out, 16, 1), {255, 0, 0, 255}, 2, "red marker");
    expectNear(pixelAt(out, 16, 30), {0, 0, 255, 255}, 2, "blue marker");
}

TEST(GLVideoCompositor, FlipTestTakesQuarterTurnSignPatternsOnly)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        AffineTransform transform;
        bool flip;
    };
    // A flip needs b and c of opposite sign; their sizes do not matter, as 0.5 with −2 shows.
    // Mirrored quarter turns, where both have the same sign, give false. A NaN in a and d does not
    // prevent a flip, while a NaN in b and c never causes one.
    const Row rows[] = {
        {AffineTransform::identity(), false},
        {{-1, 0, 0, -1, 0, 0}, false},
        {{2, 0, 0, 3, 5, 5}, false},
        {{0, 1, -1, 0, 0, 0}, true},
        {{0, -1, 1, 0, 0, 0}, true},
        {{0, 0.5, -2, 0, 100, 7}, true},
        {{0, -3, 0.1, 0, 0, 0}, true},
        {{-1, 0, 0, 1, 0, 0}, false},
        {{1, 0, 0, -1, 0, 0}, false},
        {{0, 1, 1, 0, 0, 0}, false},
        {{0, -1, -1, 0, 0, 0}, false},
        {{1, 0.5, 0, 1, 0, 0}, false},
        {{nan, 1, -1, nan, 0, 0}, true},
        {{nan, 0, 0, nan, 0, 0}, false},
        {{1, nan, nan, 1, 0, 0}, false},
    };
    for (const Row &row : rows) {
        const AffineTransform &t = row.transform;
        EXPECT_EQ(GLVideoCompositor::affineTransformShouldFlip(t), row.flip)
            << t.a << " " << t.b << " " << t.c << " " << t.d;
    }
}

TEST(GLVideoCompositor, TwoClipEntryTakesTheNextClipsTransformOrShowsTheMainFrameAlone)
{
    // Clip 1 upright from 0, clip 2 turned half from 2; the transition runs over 1–2.
    Scene scene(64, 36, {entry(1, 1, 0, TransitionTableEntry::BetweenClips)});
    scene.main->setTransform(AffineTransform::identity(), MediaTime::zero());
    // The turn begins only where the transition ends. At 1.5 the main track's own transform is
    // still the identity, so the incoming frame has to get its turn from a later time.
    scene.main->setTransform({-1, 0, 0, -1, 64, 36}, seconds(2));
    const PixelBufferRef outgoing = markers(64, 36, {1, 0, 0, 1});
    const PixelBufferRef incoming = markers(64, 36, {0, 1, 0, 1});

    // At its end the incoming clip alone, with its own transform: its marker bottom-right.
    PixelBufferRef out = scene.render(2, {{kMainTrack, outgoing}, {kTransitionTrack, incoming}});
    ASSERT_TRUE(out);
    // The half turn takes source pixel (2, 2) to (61, 33), so green here means that the incoming
    // frame was turned. It also shows that the transition still applies at the very end of its
    // range.
    expectNear(pixelAt(out, 61, 33), {0, 255, 0, 255}, 1, "incoming marker");
    // Halfway, an even mix of the upright outgoing and the turned incoming clip.
    out = scene.render(1.5, {{kMainTrack, outgoing}, {kTransitionTrack, incoming}});
    ASSERT_TRUE(out);
    // The outgoing frame gives its red marker here and the turned incoming one gives grey 64, so
    // the mix is 160, 32, 32. An incoming frame left upright would put its green marker here and
    // give about 128, 128, 0.
    expectNear(pixelAt(out, 2, 2), {160, 32, 32, 255}, 2, "mix of red and grey");
    // No transition frame: the main frame alone, with the transform of half a second after.
    out = scene.render(2, {{kMainTrack, outgoing}});
    ASSERT_TRUE(out);
    expectNear(pixelAt(out, 61, 33), {255, 0, 0, 255}, 1, "main marker turned");
    expectNear(pixelAt(out, 2, 2), {64, 64, 64, 255}, 1, "grey");
}

TEST(GLVideoCompositor, OutputTakesTheMainFramesColourTagsAndDropsThoseItLacks)
{
    Scene scene(16, 16);
    const auto tag = [](PixelBuffer &buffer, const char *key, const char *value) {
        buffer.setAttachment(QLatin1String(key), QString::fromLatin1(value), AttachmentMode::ShouldPropagate);
    };
    const PixelBufferRef tagged = solid(16, 16, {0.5, 0.5, 0.5, 1});
    tag(*tagged, kCVImageBufferColorPrimariesKey, kCVImageBufferColorPrimaries_ITU_R_709_2);
    tag(*tagged, kCVImageBufferTransferFunctionKey, kCVImageBufferTransferFunction_ITU_R_709_2);
    tag(*tagged, kCVImageBufferYCbCrMatrixKey, kCVImageBufferYCbCrMatrix_ITU_R_709_2);
    PixelBufferRef out = scene.render(0, {{kMainTrack, tagged}});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->attachment(kCVImageBufferYCbCrMatrixKey).toString(), kCVImageBufferYCbCrMatrix_ITU_R_709_2);
    EXPECT_TRUE(out->attachment(kCVImageBufferCGColorSpaceKey).value<ColorSpaceRef>());
    // The space made from the tags is attached to the frame too.
    EXPECT_TRUE(tagged->attachment(kCVImageBufferCGColorSpaceKey).value<ColorSpaceRef>());
    // The second render may be handed this same buffer again. Tags left over from the first would
    // then show up in the checks below.
    out.reset(); // back to the pool, tags and all

    const PixelBufferRef fewer = solid(16, 16, {0.5, 0.5, 0.5, 1});
    // The primaries differ from those of the first frame, so an old value that was kept cannot
    // pass for the new one. Transfer function and matrix are left out on purpose and have to be
    // missing from the output too.
    tag(*fewer, kCVImageBufferColorPrimariesKey, kCVImageBufferColorPrimaries_P3_D65);
    out = scene.render(0, {{kMainTrack, fewer}});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->attachment(kCVImageBufferColorPrimariesKey).toString(), kCVImageBufferColorPrimaries_P3_D65);
    EXPECT_FALSE(out->attachment(kCVImageBufferTransferFunctionKey).isValid());
    EXPECT_FALSE(out->attachment(kCVImageBufferYCbCrMatrixKey).isValid());
}

TEST(GLVideoCompositor, CancelFinishesTheWaitingRequestsAndLetsTheRenderingAndLaterOnesThrough)
{
    Scene scene(16, 16);
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, released = false;
    QString label;
    // Only the first render stops here; later ones find held set and go on. The wait gives up the
    // mutex, which lets the test thread take it to set released.
    scene.compositor->setRenderGateForTesting([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (held)
            return;
        held = true;
        label = DispatchQueue::currentLabel();
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });
    Answers answers;
    const auto frames = std::map<int32_t, PixelBufferRef>{{kMainTrack, solid(16, 16, {1, 0, 0, 1})}};
    scene.compositor->startVideoCompositionRequest(scene.request(0, frames, answers.completion(0)));
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Cancelling has to wait until request 0 is really being rendered. Otherwise it could
        // still be in the queue and be cancelled along with the others.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return held; }));
    }
    for (int i = 1; i <= 3; ++i)
        scene.compositor->startVideoCompositionRequest(scene.request(0, frames, answers.completion(i)));
    scene.compositor->cancelAllPendingVideoCompositionRequests();
    // Queued after the cancel but while request 0 still blocks the renderer, so it shows that
    // cancelling does not carry over to requests that come later.
    scene.compositor->startVideoCompositionRequest(scene.request(0, frames, answers.completion(4)));
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // The gate has to open before the wait for all five answers, as requests 0 and 4 cannot
        // finish while it is closed.
        released = true;
        changed.notify_all();
    }
    ASSERT_TRUE(answers.waitFor(5));
    // The gate refers to local variables that are destroyed before the scene, so it is taken out
    // while they still exist.
    scene.compositor->setRenderGateForTesting({});
    using Status = AsynchronousVideoCompositionRequest::Status;
    EXPECT_EQ(answers.results[0].status, Status::Composed);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(answers.results[i].status, Status::Cancelled) << i;
    EXPECT_EQ(answers.results[4].status, Status::Composed);
    EXPECT_EQ(label, scene.compositor->description() + " rendering queue");
}

TEST(GLVideoCompositor, NoOutputBufferFinishesWithADefiniteErrorAndLaterRequestsRender)
{
    Scene scene(16, 16);
    // A compositor told of no context, and a request without one: nothing to render into.
    const auto compositor = std::make_shared<GLVideoCompositor8Bit>();
    Answers answers;
    const auto frames = std::map<int32_t, PixelBufferRef>{{kMainTrack, solid(16, 16, {1, 0, 0, 1})}};
    // Neither the compositor nor this request has a context, so the request has to fail. The next
    // one succeeds on the same compositor because it brings the scene's context with it.
    compositor->startVideoCompositionRequest(
        AsynchronousVideoCompositionRequest::create(nullptr, seconds(0), scene.instruction, frames, answers.completion(0)));
    compositor->startVideoCompositionRequest(scene.request(0, frames, answers.completion(1)));
    ASSERT_TRUE(answers.waitFor(2));
    EXPECT_EQ(answers.results[0].status, AsynchronousVideoCompositionRequest::Status::Failed);
    EXPECT_EQ(answers.results[0].error, GLVideoCompositor::kNoOutputBufferError);
    // Asserted rather than expected, because the check below reads the frame, which is there only
    // if the request was composed.
    ASSERT_EQ(answers.results[1].status, AsynchronousVideoCompositionRequest::Status::Composed);
    // Without a context of the window's, it still draws the frame.
    expectNear(pixelAt(answers.results[1].frame, 8, 8), {255, 0, 0, 255}, 0, "frame");
}

TEST(GLVideoCompositor, KindEditsWhileFramesRenderShowOnlyKindsThatWereInTheTable)
{
    // A fade-in halfway: kind 0 gives an even mix of blue and red, kind 41 the blue
    // background alone.
    Scene scene(32, 16, {entry(0, 2, 0, TransitionTableEntry::FadeIn)});
    scene.compositor->setBackgroundColor(Color(0, 0, 1));
    const auto frames = std::map<int32_t, PixelBufferRef>{{kMainTrack, solid(32, 16, {1, 0, 0, 1})}};
    std::atomic<bool> editing{true};
    std::atomic<int> rendered{0}, strange{0};
    std::thread reader([&] {
        // Runs for as long as the table is edited, and on to at least 10 frames in case the edits
        // are over before rendering has got going.
        while (editing.load() || rendered.load() < 10) {
            // Made anew in each round, since index 0 is used again and an old answer would end the
            // wait at once.
            Answers answers;
            scene.compositor->startVideoCompositionRequest(scene.request(1, frames, answers.completion(0)));
            if (!answers.waitFor(1) || !answers.results[0].frame) {
                ++strange;
                // Without an answer or a frame the count may never reach 10, so the thread stops
                // here and leaves the failure to the check of strange.
                return;
            }
            const auto p = pixelAt(answers.results[0].frame, 16, 8);
            // An even mix is 127.5 in both channels, which may round to 127 or 128, hence the
            // tolerance of 1. A pixel that is neither this nor pure blue matches no table that was
            // ever published.
            const bool mix = std::abs(p[0] - 128) <= 1 && std::abs(p[2] - 127) <= 1;
            const bool background = p[0] == 0 && p[2] == 255;
            if (!mix && !background)
                ++strange;
            ++rendered;
        }
    });
    for (int i = 0; i < 1000; ++i)
        scene.setEntries({entry(0, 2, i % 2 ? 41 : 0, TransitionTableEntry::FadeIn)});
    editing = false;
    // The thread uses the scene, the frames and the counters by reference, so it has to end before
    // they are read for the last time and destroyed.
    reader.join();
    EXPECT_EQ(strange.load(), 0);
    EXPECT_GE(rendered.load(), 10);
}

} // namespace glvideocompositortest
