// The export's frames where the chain only lays pictures over the movie (a layer, a title):
// the writer's buffer keeps the source frame's own codes outside the pictures, widened to
// whole chroma blocks, and holds there exactly what the whole render writes; any other
// chain, size, format, matrix or working space renders the whole frame. A second video laid
// over the movie as it is, on whole chroma blocks and in the movie's own kind of codes, goes
// into the buffer as its decoded codes.
#include "ExportTestSupport.h"

#include "effects/layers/LayerTestSupport.h"
#include "support/DecodedFrames.h"

#include "platform/image/ColorSpace.h"
#include "platform/image/RenderContext.h"

#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

namespace exportkeptframetest {

using namespace exporttest;

constexpr int kWidth = 64, kHeight = 36;

// A rectangle of memory rows, top-down.
struct Box {
    int x, top, w, h;
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= top && py < top + h; }
};

// An 8-bit 4:2:0 frame of noise, which no decode and encode gives back code for code.
PixelBufferRef noiseFrame(int width, int height, const char *matrix = kCVImageBufferYCbCrMatrix_ITU_R_709_2)
{
    PixelBufferRef buffer = PixelBuffer::create(width, height, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> code(40, 200);
    for (size_t plane = 0; plane < 2; ++plane) {
        auto *base = static_cast<uint8_t *>(buffer->baseAddressOfPlane(plane));
        const int bytes = plane == 0 ? width : width / 2 * 2;
        for (int y = 0; y < buffer->heightOfPlane(plane); ++y)
            for (int x = 0; x < bytes; ++x)
                base[size_t(y) * buffer->bytesPerRowOfPlane(plane) + size_t(x)] = uint8_t(code(random));
    }
    tagRec709(*buffer, matrix);
    return buffer;
}

// A picture laid over the frame at `box`, its colour made of its position, at `alpha`.
struct Picture {
    Box box;
    int alpha = 255;
};

// Lays its pictures over its input as the layer and the title effects do (or, `under`, its
// input over them).
class LayingEffect : public Filter
{
public:
    LayingEffect(QList<Picture> pictures, ColorSpaceRef space, bool under = false)
        : m_pictures(std::move(pictures)), m_space(std::move(space)), m_under(under)
    {
        setName(QStringLiteral("LayingEffect"));
        declareInputs({FilterInput::image(kCIInputImageKey)});
    }

    Image outputImage() const override
    {
        Image out = imageForKey(kCIInputImageKey);
        for (const Picture &p : m_pictures) {
            QImage bitmap(p.box.w, p.box.h, QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < p.box.h; ++y)
                for (int x = 0; x < p.box.w; ++x) {
                    const int a = p.alpha;
                    bitmap.setPixel(x, y, qRgba((x * 37 % 256) * a / 255, (y * 53 % 256) * a / 255, 128 * a / 255, a));
                }
            const Image laid = Image::imageWithQImage(bitmap, m_space)
                                   .imageByApplyingTransform(AffineTransform::makeTranslation(
                                       p.box.x, kHeight - p.box.top - p.box.h));
            out = m_under ? out.imageByCompositingOverImage(laid) : laid.imageByCompositingOverImage(out);
        }
        return out;
    }

private:
    QList<Picture> m_pictures;
    ColorSpaceRef m_space;
    bool m_under;
};

class ExportKeptFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FilterClassRegistry::registerEffectTraits();
        window.source.currentComposition = compositionOfLength(10);
        window.source.videoTimeScale = 600;
    }

    // The context as the preview makes it for a movie: the movie's space to work in.
    void useWorkingSpace(ColorSpaceRef working, Size saving = {kWidth, kHeight})
    {
        window.source.coreImageContext = std::make_shared<RenderContext>(
            QVariantMap{{QStringLiteral("kCIContextWorkingColorSpace"), QVariant::fromValue(working)}});
        exporter.setUpForTesting(window.source, saving, 25);
    }

    RecordingExportWindow window;
    EffectChain chain;
    VideoExporter exporter{chain, window, window, window.playback};
};

// Code by code: luma at (x, y), and the chroma pair of the 2 × 2 block holding it.
std::array<int, 3> codesAt(const PixelBuffer &buffer, int x, int y)
{
    const auto *luma = static_cast<const uint8_t *>(buffer.baseAddressOfPlane(0));
    const auto *chroma = static_cast<const uint8_t *>(buffer.baseAddressOfPlane(1));
    const uint8_t *pair = chroma + size_t(y / 2) * buffer.bytesPerRowOfPlane(1) + size_t(x / 2) * 2;
    return {luma[size_t(y) * buffer.bytesPerRowOfPlane(0) + size_t(x)], pair[0], pair[1]};
}

TEST_F(ExportKeptFrameTest, PicturesOverTheMovieKeepItsCodesAroundThemAndRenderInsideAsTheWholeFrameDoes)
{
    const ColorSpaceRef rec709 = ColorSpace::fromAttachments(*noiseFrame(2, 2));
    struct Row {
        const char *name;
        QList<Picture> pictures;
        // Where the whole render's codes are written; the frame's own elsewhere.
        QList<Box> rendered;
    };
    const Row rows[] = {
        {"an opaque layer on whole chroma blocks", {{{10, 6, 20, 12}}}, {{10, 6, 20, 12}}},
        {"a title at odd places, partly transparent", {{{7, 5, 13, 9}, 150}}, {{6, 4, 14, 10}}},
        {"apart", {{{1, 1, 5, 3}}, {{40, 27, 9, 7}, 90}}, {{0, 0, 6, 4}, {40, 26, 10, 8}}},
        {"overlapping: one rectangle around both", {{{10, 6, 20, 12}}, {{24, 15, 15, 9}, 200}}, {{10, 6, 30, 18}}},
        {"a title inside a layer", {{{10, 6, 20, 12}}, {{13, 9, 5, 3}, 200}}, {{10, 6, 20, 12}}},
        {"reaching out of the frame", {{{55, 31, 20, 20}}}, {{54, 30, 10, 6}}},
        {"nothing laid over", {}, {}},
    };
    useWorkingSpace(rec709);
    for (const bool decoded : {false, true}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(testing::Message() << row.name << (decoded ? ", chroma apart as decoded" : ""));
            const PixelBufferRef frame = noiseFrame(kWidth, kHeight);
            const PixelBufferRef source = decoded ? decodedframes::chromaApart(frame) : frame;
            const auto laying = std::make_shared<LayingEffect>(row.pictures, rec709);
            const QList<FilterEntryRef> filters{entryOf(laying, 0, 9)};
            const PixelBufferRef kept = PixelBuffer::create(kWidth, kHeight, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
            const PixelBufferRef whole = PixelBuffer::create(kWidth, kHeight, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
            const std::optional<VideoExporter::ExportImage> image = exporter.exportImageOfSample(sampleOf(source, 1), kept, filters);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->keptSource, source);
            VideoExporter::renderExportImage(window.source.coreImageContext, *image, *kept);
            PixelBuffer::propagateAttachments(*kept, *whole);
            VideoExporter::renderExportImage(window.source.coreImageContext, {image->image, nullptr, {}, {}}, *whole);

            int renderedDiffers = 0, aroundDiffers = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const bool inside = std::any_of(row.rendered.begin(), row.rendered.end(),
                                                    [&](const Box &b) { return b.contains(x, y); });
                    const auto got = codesAt(*kept, x, y), frame = codesAt(*source, x, y), all = codesAt(*whole, x, y);
                    ASSERT_EQ(got, inside ? all : frame) << x << ", " << y;
                    (inside ? renderedDiffers : aroundDiffers) += all != frame;
                }
            // The fixture tells the two apart: the whole render changes the codes around the
            // pictures, and the pictures change the codes under them.
            EXPECT_GT(aroundDiffers, 0);
            EXPECT_EQ(renderedDiffers > 0, !row.rendered.isEmpty());
        }
    }
}

TEST_F(ExportKeptFrameTest, AnythingElseRendersTheWholeFrame)
{
    const ColorSpaceRef rec709 = ColorSpace::fromAttachments(*noiseFrame(2, 2));
    const QList<Picture> layer{{{10, 6, 20, 12}}};
    struct Row {
        const char *name;
        std::function<void(QList<FilterEntryRef> &)> chain = [](QList<FilterEntryRef> &) {};
        PixelBufferRef source;
        int outWidth = kWidth, outHeight = kHeight;
        ColorSpaceRef working;
        OSType outFormat = kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange;
    };
    const auto colourFirst = [](QList<FilterEntryRef> &filters) {
        std::shared_ptr<Filter> colour(Filter::filterWithName(QStringLiteral("CIColorControls")));
        colour->setDefaults();
        colour->setValue(QStringLiteral("inputSaturation"), 1.5);
        filters.prepend(entryOf(colour, 0, 9));
    };
    const auto under = [&](QList<FilterEntryRef> &filters) {
        filters = {entryOf(std::make_shared<LayingEffect>(layer, rec709, true), 0, 9)};
    };
    const Row rows[] = {
        {"a colour effect under the layer", colourFirst, noiseFrame(kWidth, kHeight), kWidth, kHeight, rec709},
        {"the movie laid over a picture", under, noiseFrame(kWidth, kHeight), kWidth, kHeight, rec709},
        {"another size", {}, noiseFrame(kWidth, kHeight), 32, 18, rec709},
        {"odd height", {}, noiseFrame(kWidth, kHeight - 1), kWidth, kHeight - 1, rec709},
        {"a BGRA movie", {}, solidFrame(kWidth, kHeight, 10, 200, 90, true), kWidth, kHeight, rec709},
        {"a movie of another matrix", {}, noiseFrame(kWidth, kHeight, kCVImageBufferYCbCrMatrix_ITU_R_601_4), kWidth,
         kHeight, rec709},
        // Another primaries' (generic RGB, whose values a Rec. 709 frame keeps, would not do).
        {"another working space", {}, noiseFrame(kWidth, kHeight), kWidth, kHeight,
         ColorSpace::named(ColorSpace::Name::DisplayP3)},
        {"a 10-bit output", {}, noiseFrame(kWidth, kHeight), kWidth, kHeight, rec709,
         kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        useWorkingSpace(row.working);
        // The export's own tags (Rec. 709), not the movie's.
        exporter.settings().savingColorSpaceType = 1;
        QList<FilterEntryRef> filters{entryOf(std::make_shared<LayingEffect>(layer, rec709), 0, 9)};
        if (row.chain)
            row.chain(filters);
        const PixelBufferRef out = PixelBuffer::create(row.outWidth, row.outHeight, row.outFormat);
        const std::optional<VideoExporter::ExportImage> image =
            exporter.exportImageOfSample(sampleOf(row.source, 1), out, filters);
        ASSERT_TRUE(image);
        EXPECT_FALSE(image->keptSource);
        EXPECT_TRUE(image->changed.isEmpty());
    }
}

// 64 × 40 at 10 frames a second for 2 s, moving gradients of colour (a picture's render of
// them stays within the rounding of its codes): tagged Rec. 709, the same in full range, or
// telling no colour. Laid at half size in the middle of a 64 × 36 frame it covers (16, 8) to
// (48, 28), on whole chroma blocks.
enum class Movie { Rec709, FullRange, Untagged };
QString layerMovie(Movie kind)
{
    const char *names[] = {"709", "709-full", "untagged"};
    const QString path =
        MediaFixtures::directory() + QStringLiteral("/kept-layer-gradients-%1.mp4").arg(names[int(kind)]);
    if (QFileInfo::exists(path))
        return path;
    // Three colours well inside the gamut, and a fixed seed: the same movie on every run.
    QStringList args{"-f", "lavfi", "-i",
                     "gradients=s=64x40:r=10:d=2:seed=1:nb_colors=3:c0=0xb04030:c1=0x40a060:c2=0x5050c0", "-c:v",
                     "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    if (kind != Movie::Untagged)
        args += QStringList{"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709"};
    if (kind == Movie::FullRange)
        args += QStringList{"-color_range", "pc"};
    MediaFixtures::runFfmpeg(args << path);
    return path;
}

const Rect kLaid(16, 8, 32, 20); // y up
const Box kLaidBox{16, 8, 32, 20}; // memory rows: 36 − 8 − 20 = 8

// The layer effect as its panel leaves it with a movie dropped on it, at half size in the
// middle of a layer of `size` (the export's frame size), switched to export rendering.
struct LaidMovie
{
    layertest::Layered<> l;
    std::shared_ptr<Filter> effect{l.effect.get(), [](Filter *) {}};
    explicit LaidMovie(Movie kind = Movie::Rec709, Size size = {kWidth, kHeight}) : l(size)
    {
        l.well.takeVideo(layerMovie(kind));
        l.set("inputSize", 0.5);
        l.effect->copyFilterParameters();
        l.effect->createNewAssetReaderForTime(MediaTime::zero());
    }
    ~LaidMovie() { l.effect->restoreFilterParameters(); }
};

TEST_F(ExportKeptFrameTest, AVideoLaidOverAsItIsIsCopiedAsItsCodesOnlyWhereTheyAreTheFramesOwnKind)
{
    struct Row {
        const char *name;
        bool copied;
        // Whether the layer still decodes its frames as pictures (the exporter's own checks
        // alone are left once it decodes codes).
        bool pictures = true;
        std::function<void(LaidMovie &)> layer = {};
        PixelBufferRef source = noiseFrame(kWidth, kHeight);
        Movie movie = Movie::Rec709;
        Size layerSize{kWidth, kHeight};
        OSType outFormat = kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange;
        Size outSize{kWidth, kHeight};
        ColorSpaceRef working = ColorSpace::fromAttachments(*noiseFrame(2, 2));
    };
    const auto set = [](const char *key, double value) {
        return [key, value](LaidMovie &m) { m.l.set(key, value); };
    };
    const Row rows[] = {
        {"half size in the middle", true, false, {}},
        {"on an odd row", false, true, set("inputSize", 0.25)},
        {"half opaque", false, true, set("inputOpacity", 0.5)},
        {"its colour controlled", false, true, set("inputSaturation", 1.2)},
        {"another blend", false, true, set("inputSelectedFilter", 9)},
        {"with a shadow", false, true, set("inputShadowBlur", 6)},
        {"turned", false, true, set("inputRotation", 20)},
        {"a movie that tells no colour", false, true, {}, noiseFrame(kWidth, kHeight), Movie::Untagged},
        {"a full-range movie", false, true, {}, noiseFrame(kWidth, kHeight), Movie::FullRange},
        {"over a frame of another matrix", false, true, {},
         noiseFrame(kWidth, kHeight, kCVImageBufferYCbCrMatrix_ITU_R_601_4)},
        {"over a BGRA frame", false, true, {}, solidFrame(kWidth, kHeight, 10, 200, 90, true)},
        {"exported at another size", false, true, {}, noiseFrame(kWidth, kHeight), Movie::Rec709, {32, 18},
         kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, {32, 18}},
        // Here the layer decodes codes, which the render reads as it reads the frame's.
        {"into a 10-bit output", false, false, {}, noiseFrame(kWidth, kHeight), Movie::Rec709, {kWidth, kHeight},
         kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange},
        // Another primaries' (generic RGB, whose values a Rec. 709 movie keeps, would not do).
        {"in another working space", false, false, {}, noiseFrame(kWidth, kHeight), Movie::Rec709, {kWidth, kHeight},
         kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, {kWidth, kHeight},
         ColorSpace::named(ColorSpace::Name::DisplayP3)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        useWorkingSpace(row.working, row.outSize);
        exporter.settings().savingColorSpaceType = 1;
        LaidMovie movie(row.movie, row.layerSize);
        if (row.layer)
            row.layer(movie);
        const PixelBufferRef out = PixelBuffer::create(int(row.outSize.width), int(row.outSize.height), row.outFormat);
        const std::optional<VideoExporter::ExportImage> image =
            exporter.exportImageOfSample(sampleOf(row.source, 1.25), out, {entryOf(movie.effect, 0, 9)});
        ASSERT_TRUE(image);
        EXPECT_EQ(movie.l.effect->videoReader().codesFormat() == 0, row.pictures);
        if (!row.copied) {
            EXPECT_TRUE(image->copied.isEmpty());
            continue;
        }
        ASSERT_EQ(image->copied.size(), 1);
        EXPECT_EQ(image->copied.front().rect, kLaid);
        EXPECT_TRUE(image->changed.isEmpty());
    }
}

TEST_F(ExportKeptFrameTest, AVideoThatStopsBeingLaidAsItIsGoesOnAsPicturesOfTheSameSize)
{
    useWorkingSpace(ColorSpace::fromAttachments(*noiseFrame(2, 2)));
    exporter.settings().savingColorSpaceType = 1;
    LaidMovie movie;
    const QList<FilterEntryRef> filters{entryOf(movie.effect, 0, 9)};
    const auto exported = [&](double seconds) {
        const PixelBufferRef out = PixelBuffer::create(kWidth, kHeight, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
        return exporter.exportImageOfSample(sampleOf(noiseFrame(kWidth, kHeight), seconds), out, filters);
    };
    const double times[] = {0.5, 0.6, 0.7, 0.8};
    const float opacities[] = {1.0f, 0.5f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        movie.l.set("inputOpacity", opacities[i]);
        movie.l.layer->clearRect(QRectF(0, 0, kWidth, kHeight));
        const std::optional<VideoExporter::ExportImage> image = exported(times[i]);
        ASSERT_TRUE(image);
        // Laid over directly all along, at its drawn size; as codes only until it was not.
        EXPECT_TRUE(movie.l.layerIsClear());
        EXPECT_EQ(movie.l.effect->videoReader().scaledSize(), std::optional<Size>(Size{32, 20}));
        EXPECT_EQ(image->copied.size(), i == 0 ? 1 : 0);
        EXPECT_EQ(movie.l.effect->videoReader().codesFormat() != 0, i == 0);
    }
}

TEST_F(ExportKeptFrameTest, AVideoLaidOverAsItIsGoesIntoTheFrameAsItsDecodedCodesWithATitleRenderedOverThem)
{
    const ColorSpaceRef rec709 = ColorSpace::fromAttachments(*noiseFrame(2, 2));
    useWorkingSpace(rec709);
    exporter.settings().savingColorSpaceType = 1;
    const QList<Picture> title{{{21, 13, 9, 5}, 200}}; // inside the laid video, at odd places
    const Box titleBlocks{20, 12, 10, 6};
    // The same frame of the video laid over a BGRA movie: decoded as a picture and rendered,
    // as the export lays a video over any movie whose codes it does not keep.
    std::vector<std::array<int, 3>> asPicture;
    {
        LaidMovie movie;
        const PixelBufferRef out = PixelBuffer::create(kWidth, kHeight, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
        const std::optional<VideoExporter::ExportImage> image = exporter.exportImageOfSample(
            sampleOf(solidFrame(kWidth, kHeight, 10, 200, 90, true), 1.25), out, {entryOf(movie.effect, 0, 9)});
        ASSERT_TRUE(image);
        ASSERT_FALSE(image->keptSource);
        VideoExporter::renderExportImage(window.source.coreImageContext, *image, *out);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                asPicture.push_back(codesAt(*out, x, y));
    }
    for (const bool titled : {false, true}) {
        SCOPED_TRACE(titled ? "a title over it" : "alone");
        LaidMovie movie;
        QList<FilterEntryRef> filters{entryOf(movie.effect, 0, 9)};
        if (titled)
            filters.append(entryOf(std::make_shared<LayingEffect>(title, rec709), 0, 9));
        const PixelBufferRef source = noiseFrame(kWidth, kHeight);
        const PixelBufferRef kept = PixelBuffer::create(kWidth, kHeight, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
        const PixelBufferRef whole = PixelBuffer::create(kWidth, kHeight, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
        const std::optional<VideoExporter::ExportImage> image = exporter.exportImageOfSample(sampleOf(source, 1.25), kept, filters);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->copied.size(), 1);
        const PixelBufferRef codes = image->copied.front().buffer;
        ASSERT_EQ(QSize(codes->width(), codes->height()), QSize(32, 20));
        VideoExporter::renderExportImage(window.source.coreImageContext, *image, *kept);
        PixelBuffer::propagateAttachments(*kept, *whole);
        VideoExporter::renderExportImage(window.source.coreImageContext, {image->image, nullptr, {}, {}}, *whole);

        int worst = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const auto got = codesAt(*kept, x, y);
                if (titled && titleBlocks.contains(x, y)) {
                    ASSERT_EQ(got, codesAt(*whole, x, y)) << x << ", " << y;
                } else if (kLaidBox.contains(x, y)) {
                    // The decoded codes, in place; near what the picture's render writes.
                    ASSERT_EQ(got, codesAt(*codes, x - kLaidBox.x, y - kLaidBox.top)) << x << ", " << y;
                    const auto picture = asPicture[size_t(y * kWidth + x)];
                    for (size_t c = 0; c < 3; ++c)
                        worst = std::max(worst, std::abs(got[c] - picture[c]));
                } else {
                    ASSERT_EQ(got, codesAt(*source, x, y)) << x << ", " << y;
                }
            }
        EXPECT_LE(worst, 2);
    }
}

} // namespace exportkeptframetest
