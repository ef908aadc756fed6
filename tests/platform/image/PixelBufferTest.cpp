/*
 * Checks pixel buffers, the pools that recycle them and the conversion between their memory and
 * rows of float RGBA. Buffers are created or wrapped around foreign memory, filled with known
 * codes and read back through PixelBufferIO, whose strides count floats and whose row 0 is the
 * first row in memory. Reading has several routes (whole rows, rectangles, separate planes, images
 * and kernels), and the later tests demand identical bits from them. Pool tests depend on
 * reference counts: a buffer goes back when its last PixelBufferRef is dropped, so the order of
 * the resets matters.
 */
#include "platform/image/ColorKernel.h"
#include "platform/image/ColorSpace.h"
#include "platform/image/Image.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/PixelBufferIO.h"
#include "platform/image/PixelBufferPool.h"
#include "platform/image/PixelBufferPoolSet.h"
#include "platform/image/RenderContext.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

// One row of the format table. A packed format has zero planes, not one, and the test branches on
// that.
struct FourCCCase
{
    OSType format;
    uint32_t value;
    bool planar;
    size_t planes;
};

TEST(PixelBuffer, FormatsHaveThePlatformCodesAndLayouts)
{
    // Some codes are spelled as plain numbers and others through fourCC, so the plain ones hold
    // the constants in place without relying on that helper.
    const FourCCCase cases[] = {
        {kCVPixelFormatType_32BGRA, 1111970369u, false, 0},
        {kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange, 2016686640u, true, 2},
        {kCVPixelFormatType_64RGBAHalf, 1380411457u, false, 0},
        {kCVPixelFormatType_128RGBAFloat, fourCC("RGfA"), false, 0},
        {kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, fourCC("420v"), true, 2},
        {kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, fourCC("420f"), true, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.format, c.value);
        // Both sides are odd on purpose: 7 by 5 makes the rounding of the half-size chroma plane
        // visible.
        const PixelBufferRef b = PixelBuffer::create(7, 5, c.format);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->width(), 7);
        EXPECT_EQ(b->height(), 5);
        EXPECT_EQ(b->pixelFormatType(), c.format);
        EXPECT_EQ(b->isPlanar(), c.planar);
        EXPECT_EQ(b->planeCount(), c.planes);
        EXPECT_EQ(b->lockBaseAddress(kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
        EXPECT_EQ(b->unlockBaseAddress(kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
        ASSERT_TRUE(b->baseAddress());
        if (c.planar) {
            EXPECT_EQ(b->baseAddress(), b->baseAddressOfPlane(0));
            // Odd sizes round the chroma plane up.
            EXPECT_EQ(b->widthOfPlane(1), 4);
            EXPECT_EQ(b->heightOfPlane(1), 3);
            // A ten-bit sample takes two bytes and an eight-bit one a single byte. Rows may be
            // padded, so the strides are checked as lower bounds: in ten bits, 7 * 2 = 14 bytes
            // for luma and 4 pairs * 2 * 2 = 16 for chroma.
            const size_t sample = c.format == kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange ? 2 : 1;
            EXPECT_GE(b->bytesPerRowOfPlane(0), 7 * sample);
            EXPECT_GE(b->bytesPerRowOfPlane(1), 4 * 2 * sample);
            EXPECT_FALSE(b->baseAddressOfPlane(2));
            // Planes must not overlap.
            const auto *p0 = static_cast<uint8_t *>(b->baseAddressOfPlane(0));
            const auto *p1 = static_cast<uint8_t *>(b->baseAddressOfPlane(1));
            // Luma takes five full strides, padding included, so the chroma plane may start at
            // that address at the earliest.
            EXPECT_GE(p1, p0 + b->bytesPerRowOfPlane(0) * 5);
        } else {
            // Packed memory is reached through baseAddress alone; the plane accessors answer null
            // and 0 even for plane 0, so callers have to look at planeCount first.
            EXPECT_FALSE(b->baseAddressOfPlane(0));
            EXPECT_EQ(b->bytesPerRowOfPlane(0), 0u);
        }
    }
}

TEST(PixelBuffer, RefusesBadSizesAndUnknownFormats)
{
    // Zero and negative sides are refused, and so is a size that is positive but far too large:
    // 100000 by 100000 pixels of 16 bytes would be 160 GB. A pool refuses an unknown format when
    // it is created, not at its first buffer.
    EXPECT_FALSE(PixelBuffer::create(0, 10, kCVPixelFormatType_32BGRA));
    EXPECT_FALSE(PixelBuffer::create(10, -1, kCVPixelFormatType_32BGRA));
    EXPECT_FALSE(PixelBuffer::create(100000, 100000, kCVPixelFormatType_128RGBAFloat));
    EXPECT_FALSE(PixelBuffer::create(10, 10, fourCC("abcd")));
    EXPECT_FALSE(PixelBufferPool::create(fourCC("abcd"), 10, 10));
}

TEST(PixelBuffer, WrapsForeignMemoryAndReleasesItOnce)
{
    // The sizes are exact for 8 by 4 in ten bits: luma has 8 samples of 2 bytes in each of 4 rows,
    // and chroma 4 pairs of 2 samples of 2 bytes in each of 2 rows. Both strides are thus 16.
    std::vector<uint8_t> luma(16 * 4), chroma(16 * 2);
    int released = 0;
    {
        // The buffer uses the caller's memory in place, as the address checks show. The callback
        // tells the owner when that memory is free again, so it must not run while a reference is
        // alive, and the inner scope ends the only one.
        PixelBufferRef b = PixelBuffer::createWithPlanes(
            8, 4, kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange, {{luma.data(), 16}, {chroma.data(), 16}},
            [&] { ++released; });
        ASSERT_TRUE(b);
        EXPECT_EQ(b->baseAddressOfPlane(0), luma.data());
        EXPECT_EQ(b->baseAddressOfPlane(1), chroma.data());
        EXPECT_EQ(b->bytesPerRowOfPlane(1), 16u);
        EXPECT_EQ(released, 0);
    }
    EXPECT_EQ(released, 1);

    // A refused wrap (stride too small, missing plane) still hands the memory back.
    EXPECT_FALSE(PixelBuffer::createWithPlanes(8, 4, kCVPixelFormatType_32BGRA, {{luma.data(), 16}},
                                               [&] { ++released; }));
    // Eight BGRA pixels need 32 bytes a row and the wrap above offered 16; this one lacks its
    // chroma plane. Each failed call runs its callback once, so with the earlier release the count
    // is 3 and a caller need not free the memory itself after a failure.
    EXPECT_FALSE(PixelBuffer::createWithPlanes(8, 4, kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange,
                                               {{luma.data(), 16}}, [&] { ++released; }));
    EXPECT_EQ(released, 3);
}

TEST(PixelBuffer, AttachmentsPropagateByMode)
{
    const PixelBufferRef frame = PixelBuffer::create(4, 4, kCVPixelFormatType_32BGRA);
    const PixelBufferRef copy = PixelBuffer::create(4, 4, kCVPixelFormatType_32BGRA);
    frame->setAttachment(kCVImageBufferColorPrimariesKey, kCVImageBufferColorPrimaries_ITU_R_2020,
                         AttachmentMode::ShouldPropagate);
    frame->setAttachment(kCVImageBufferTransferFunctionKey, kCVImageBufferTransferFunction_ITU_R_2100_HLG,
                         AttachmentMode::ShouldPropagate);
    frame->setAttachment(kCVImageBufferYCbCrMatrixKey, kCVImageBufferYCbCrMatrix_ITU_R_2020,
                         AttachmentMode::ShouldPropagate);
    frame->setAttachment("LocalNote", 7, AttachmentMode::ShouldNotPropagate);
    // Removing the matrix before the copy shows that propagation carries the attachments present
    // at that moment, not those that were once set.
    frame->removeAttachment(kCVImageBufferYCbCrMatrixKey);
    // The copy starts with a transfer function of its own, so the check below shows that a
    // propagated value replaces one already there.
    copy->setAttachment(kCVImageBufferTransferFunctionKey, kCVImageBufferTransferFunction_ITU_R_709_2,
                        AttachmentMode::ShouldPropagate);

    PixelBuffer::propagateAttachments(*frame, *copy);

    // The variable starts at the opposite value each time it is checked, so the assertions can
    // pass only if attachment() writes the mode through the pointer.
    AttachmentMode mode = AttachmentMode::ShouldNotPropagate;
    EXPECT_EQ(copy->attachment(kCVImageBufferColorPrimariesKey, &mode).toString(), "ITU_R_2020");
    EXPECT_EQ(mode, AttachmentMode::ShouldPropagate);
    EXPECT_EQ(copy->attachment(kCVImageBufferTransferFunctionKey).toString(), "ITU_R_2100_HLG");
    EXPECT_FALSE(copy->attachment(kCVImageBufferYCbCrMatrixKey).isValid());
    EXPECT_FALSE(copy->attachment("LocalNote").isValid());
    EXPECT_EQ(frame->attachment("LocalNote", &mode).toInt(), 7);
    EXPECT_EQ(mode, AttachmentMode::ShouldNotPropagate);

    // The primaries and the transfer function are enough to find the colour space, since the
    // matrix was removed. With no attachments left, as at the end of the test, there is no space
    // to return.
    const ColorSpaceRef space = ColorSpace::fromAttachments(*copy);
    ASSERT_TRUE(space);
    EXPECT_EQ(space->name(), ColorSpace::Name::ITUR_2100_HLG);

    copy->removeAllAttachments();
    EXPECT_TRUE(copy->attachments(AttachmentMode::ShouldPropagate).isEmpty());
    EXPECT_FALSE(ColorSpace::fromAttachments(*copy));
}

TEST(PixelBufferPool, NeverReissuesAHeldBuffer)
{
    const auto pool = PixelBufferPool::create(kCVPixelFormatType_32BGRA, 16, 8, {{"MetalCompatibility", true}});
    ASSERT_TRUE(pool);
    PixelBufferRef a = pool->createPixelBuffer();
    PixelBufferRef b = pool->createPixelBuffer();
    // Both buffers are held at once, so the pool has to make a second one here.
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->width(), 16);
    EXPECT_EQ(a->pixelFormatType(), kCVPixelFormatType_32BGRA);

    // Still held through a copy of the reference: never handed out again.
    PixelBufferRef heldElsewhere = a;
    // Dropping this reference leaves the buffer with one holder, heldElsewhere. The pool therefore
    // has no free buffer at the next request and must return a third, different from both others.
    a.reset();
    PixelBufferRef c = pool->createPixelBuffer();
    EXPECT_NE(c, heldElsewhere);
    EXPECT_NE(c, b);

    // Once released, the buffer comes back without its old attachments.
    PixelBuffer *released = heldElsewhere.get();
    // The attachment is set just before the release, so its absence later proves that recycling
    // strips attachments. While b and c are still held, the released buffer is the one free
    // candidate, which makes the pointer comparison exact.
    heldElsewhere->setAttachment(kCVImageBufferColorPrimariesKey, "P3_D65", AttachmentMode::ShouldPropagate);
    heldElsewhere.reset();
    PixelBufferRef d = pool->createPixelBuffer();
    EXPECT_EQ(d.get(), released);
    EXPECT_FALSE(d->attachment(kCVImageBufferColorPrimariesKey).isValid());
}

// A render that asks after another let go gets that buffer back, contents as they were
// (nothing clears it: whoever takes a buffer writes every pixel before reading one); buffers
// of another format or size never stand in for it.
TEST(PixelBufferPoolSet, ReissuesALetGoBufferUnclearedAndKeepsFormatsAndSizesApart)
{
    const PixelBufferPoolSetRef pools = PixelBufferPoolSet::create();
    PixelBufferRef first = pools->createPixelBuffer(kCVPixelFormatType_32BGRA, 64, 32);
    ASSERT_TRUE(first);
    // Fills the whole of each row, padding included, with a mark that can be recognised when the
    // buffer comes back.
    std::memset(first->baseAddress(), 0xAB, first->bytesPerRow() * size_t(first->height()));
    // The raw pointer is kept for comparing addresses and does not hold the buffer, so the reset
    // that follows really lets it go.
    PixelBuffer *released = first.get();
    first.reset();

    // The entries differ from the released buffer in format, in swapped sides (the same number of
    // pixels) or by a single extra row. A pool set that matched on pixel count or on "large
    // enough" would hand the marked buffer out here.
    const struct
    {
        OSType format;
        int width, height;
    } others[] = {{kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange, 64, 32},
                  {kCVPixelFormatType_64RGBAHalf, 64, 32},
                  {kCVPixelFormatType_32BGRA, 32, 64},
                  {kCVPixelFormatType_32BGRA, 64, 33}};
    // Keeps the four buffers alive, so that none is recycled for the next request and the count
    // further down is predictable.
    std::vector<PixelBufferRef> held;
    for (const auto &o : others) {
        PixelBufferRef b = pools->createPixelBuffer(o.format, o.width, o.height);
        ASSERT_TRUE(b);
        EXPECT_NE(b.get(), released);
        EXPECT_EQ(b->pixelFormatType(), o.format);
        EXPECT_EQ(b->width(), o.width);
        EXPECT_EQ(b->height(), o.height);
        held.push_back(b);
    }

    // Another render of the same format and size, through the pool itself.
    const std::shared_ptr<PixelBufferPool> pool = pools->poolFor(kCVPixelFormatType_32BGRA, 64, 32);
    ASSERT_TRUE(pool);
    // Asking twice for the same format and size gives the same pool, which is why a buffer let go
    // through the set can come back through the pool itself.
    EXPECT_EQ(pool, pools->poolFor(kCVPixelFormatType_32BGRA, 64, 32));
    PixelBufferRef again = pool->createPixelBuffer();
    ASSERT_EQ(again.get(), released);
    const auto *bytes = static_cast<const uint8_t *>(again->baseAddress());
    EXPECT_EQ(bytes[0], 0xAB);
    // The last pixel byte of the buffer: row 31 of 32, and byte 64 * 4 - 1 = 255 within it.
    // Together with byte 0 it shows that neither end was cleared.
    EXPECT_EQ(bytes[again->bytesPerRow() * 31 + 255], 0xAB);

    EXPECT_FALSE(pools->poolFor(fourCC("abcd"), 8, 8));
    EXPECT_FALSE(pools->createPixelBuffer(kCVPixelFormatType_32BGRA, 0, 8));
    // The first buffer, reissued and so counted once, plus the four others. The refused requests
    // just above add nothing.
    EXPECT_EQ(pools->bufferCount(), 5u);
    // The references are dropped before the flush, so each buffer is idle by then and the count
    // can fall to 0.
    again.reset();
    held.clear();
    pools->flush();
    EXPECT_EQ(pools->bufferCount(), 0u);
}

// --- Row access -------------------------------------------------------------------------

void setYCbCr(PixelBuffer &b, int y, int cb, int cr)
{
    // Ten-bit codes sit in the upper bits of a 16-bit word with the low six bits zero: code 512 is
    // stored as 32768. Eight-bit codes are stored as they are.
    const int shift = b.pixelFormatType() == kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange ? 6 : 0;
    const bool wide = shift != 0;
    for (size_t p = 0; p < 2; ++p) {
        for (int row = 0; row < b.heightOfPlane(p); ++row) {
            auto *line = static_cast<uint8_t *>(b.baseAddressOfPlane(p)) + row * b.bytesPerRowOfPlane(p);
            // The chroma plane holds Cb and Cr in turn, two samples for each of its columns, with
            // Cb at even indices and Cr at odd ones.
            const int samples = p == 0 ? b.widthOfPlane(0) : 2 * b.widthOfPlane(1);
            for (int i = 0; i < samples; ++i) {
                const int v = p == 0 ? y : (i & 1 ? cr : cb);
                if (wide)
                    reinterpret_cast<uint16_t *>(line)[i] = uint16_t(v << shift);
                else
                    line[i] = uint8_t(v);
            }
        }
    }
}

// A flat colour given as codes, and the RGB it should decode to. A null matrix means that no
// matrix attachment is set, which these cases expect to decode as Rec. 709.
struct YCbCrCase
{
    OSType format;
    const char *matrix;
    int y, cb, cr;
    std::array<float, 3> rgb;
};

TEST(PixelBufferIO, DecodesYCbCrCodes)
{
    // Ten-bit video luma runs from 64 to 940, 876 steps, and chroma spans 896 steps about 512:
    // red's Y' of 0.2126 is 186 steps and its Cr of 0.5 is 448, code 960. With the Rec. 2020
    // matrix, white plus Cr 0.5 gives red 1 + 1.4746 * 0.5 = 1.7373. The eight-bit Rec. 601 red
    // uses 219 and 224 steps: 0.299 * 219 = 66 when rounded. Results above 1 are not clamped.
    const YCbCrCase cases[] = {
        {kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange, nullptr, 64, 512, 512, {0, 0, 0}},
        {kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange, nullptr, 940, 512, 512, {1, 1, 1}},
        // Pure Rec. 709 red: Y' = 0.2126, Cb = −0.1146, Cr = 0.5.
        {kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange, nullptr, 64 + 186, 512 - 103, 960, {1, 0, 0}},
        // The same codes read with the Rec. 2020 matrix give a different colour.
        {kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange, kCVImageBufferYCbCrMatrix_ITU_R_2020, 940, 512, 960,
         {1.7373f, 0.7143f, 1.0f}},
        {kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, nullptr, 16, 128, 128, {0, 0, 0}},
        {kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, nullptr, 235, 128, 128, {1, 1, 1}},
        {kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, nullptr, 255, 128, 128, {1, 1, 1}},
        {kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, kCVImageBufferYCbCrMatrix_ITU_R_601_4, 16 + 66, 128 - 38,
         240, {1, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << " " << c.cb << " " << c.cr << " " << (c.matrix ? c.matrix : ""));
        const PixelBufferRef b = PixelBuffer::create(4, 4, c.format);
        if (c.matrix)
            b->setAttachment(kCVImageBufferYCbCrMatrixKey, c.matrix, AttachmentMode::ShouldPropagate);
        // The whole buffer gets one colour, so interpolating chroma between columns or rows cannot
        // change a pixel, and the test sees the matrix and range alone.
        setYCbCr(*b, c.y, c.cb, c.cr);
        std::vector<float> px(4 * 4 * 4);
        // The stride is in floats, not bytes: 4 pixels of 4 components make 16.
        ASSERT_TRUE(PixelBufferIO::readRows(*b, 0, 4, px.data(), 16));
        for (int i = 0; i < 16; ++i) {
            // The tolerance is about one eight-bit step (1 / 255 = 0.0039), which leaves room for
            // the rounding of codes such as 16 + 66, whose exact luma would be 65.5 steps.
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(px[4 * i + k], c.rgb[k], 4e-3) << "pixel " << i << " channel " << k;
            EXPECT_EQ(px[4 * i + 3], 1.0f);
        }
    }
}

TEST(PixelBufferIO, Rec709PatchRoundTripsThroughTenBit)
{
    // Flat patches, so chroma subsampling loses nothing and only quantisation remains.
    // Neutral colours come back within one 10-bit step; saturated ones within the bound
    // that 10-bit Y'CbCr allows, half a step of Y' plus half a step of the chroma that
    // feeds each channel (up to 1.6 steps of R'G'B').
    struct Case
    {
        std::array<float, 3> rgb;
        bool neutral;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, true},   {{1.0f, 1.0f, 1.0f}, true},   {{0.5f, 0.5f, 0.5f}, true},
        {{0.18f, 0.18f, 0.18f}, true}, {{0.75f, 0.2f, 0.1f}, false}, {{0.1f, 0.6f, 0.3f}, false},
        {{0.2f, 0.3f, 0.9f}, false},  {{0.9f, 0.85f, 0.05f}, false}, {{0.33f, 0.12f, 0.66f}, false},
    };
    const float kr = 0.2126f, kb = 0.0722f, kg = 1.0f - kr - kb;
    // Half a luma step is 0.00057 and half a chroma step 0.00056. Red takes the error of Cr times
    // 1.5748, so its bound is 0.00145, and blue that of Cb times 1.8556, so 0.0016. Green depends
    // on both chroma errors, which is why its term has two parts divided by kg.
    const float y = 0.5f / 876, c = 0.5f / 896;
    const float bound[3] = {y + 2 * (1 - kr) * c, y + 2 * (kb * (1 - kb) + kr * (1 - kr)) / kg * c,
                            y + 2 * (1 - kb) * c};
    const int w = 6, h = 4;
    for (const auto &cs : cases) {
        SCOPED_TRACE(testing::Message() << cs.rgb[0] << ", " << cs.rgb[1] << ", " << cs.rgb[2]);
        const PixelBufferRef b = PixelBuffer::create(w, h, kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange);
        b->setAttachment(kCVImageBufferYCbCrMatrixKey, kCVImageBufferYCbCrMatrix_ITU_R_709_2,
                         AttachmentMode::ShouldPropagate);
        std::vector<float> in(w * h * 4), out(w * h * 4);
        for (int i = 0; i < w * h; ++i) {
            std::copy(cs.rgb.begin(), cs.rgb.end(), in.begin() + 4 * i);
            in[4 * i + 3] = 1.0f;
        }
        // The buffer is written in two calls of two rows and read in one. Both writes start on an
        // even row, because a chroma row is made from a pair of picture rows; the second source
        // pointer skips 2 * 6 * 4 = 48 floats.
        ASSERT_TRUE(PixelBufferIO::writeRows(*b, 0, 2, in.data(), w * 4));
        ASSERT_TRUE(PixelBufferIO::writeRows(*b, 2, 2, in.data() + 2 * w * 4, w * 4));
        ASSERT_TRUE(PixelBufferIO::readRows(*b, 0, h, out.data(), w * 4));
        for (int i = 0; i < w * h; ++i) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(out[i * 4 + k], in[i * 4 + k], cs.neutral ? 1.0f / 1023 : bound[k])
                    << "pixel " << i << " channel " << k;
            EXPECT_EQ(out[i * 4 + 3], 1.0f);
        }
    }
}

TEST(PixelBufferIO, ChromaIsBilinearOnReadAndAveragedOnWrite)
{
    const int w = 4, h = 4;
    const PixelBufferRef b = PixelBuffer::create(w, h, kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange);
    // Luma code 502 is 64 + 438, and 438 / 876 is 0.5. With both chroma codes at 512, the picture
    // is mid grey until the Cr codes below are changed.
    setYCbCr(*b, 502, 512, 512);
    // Cr of chroma column 0 at 0.25, column 1 at 0: red differs by column.
    for (int row = 0; row < 2; ++row) {
        auto *line = reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(b->baseAddressOfPlane(1))
                                                  + row * b->bytesPerRowOfPlane(1));
        // Index 1 is the Cr of the first pair, and 224 of 896 steps is 0.25. Both chroma rows get
        // the same value, so interpolation between rows has no effect and the row read below shows
        // the horizontal weights alone.
        line[1] = uint16_t((512 + 224) << 6);
    }
    std::vector<float> px(w * h * 4);
    ASSERT_TRUE(PixelBufferIO::readRows(*b, 1, 1, px.data(), w * 4));
    // Cr of 0.25 adds 1.5748 * 0.25 = 0.3937 to red, so the first pixel is 0.8937 and the second,
    // with half the chroma, 0.6969. The indices 0, 4, 8 and 12 are the red components of pixels 0
    // to 3.
    const float y = 438.0f / 876.0f, full = 2.0f * (1.0f - 0.2126f) * 0.25f;
    EXPECT_NEAR(px[0], y + full, 1e-4);         // co-sited with chroma column 0
    EXPECT_NEAR(px[4], y + full / 2, 1e-4);     // halfway to column 1
    EXPECT_NEAR(px[8], y, 1e-4);                // co-sited with column 1
    EXPECT_NEAR(px[12], y, 1e-4);               // the edge repeats

    // Writing a block with one red pixel stores the mean chroma of the block.
    std::vector<float> grey(w * 2 * 4, 0.5f);
    // Turns the first pixel into (1, 0.5, 0.5) and leaves its neighbours grey. Its 2 by 2 block
    // then has one coloured pixel in four.
    grey[0] = 1.0f;
    ASSERT_TRUE(PixelBufferIO::writeRows(*b, 0, 2, grey.data(), w * 4));
    const auto *cr = reinterpret_cast<const uint16_t *>(b->baseAddressOfPlane(1));
    // That pixel has Y' = 0.6063 and Cr = (1 - 0.6063) / 1.5748 = 0.25. Averaged with three greys
    // this is 0.0625, or 56 steps, so the code is 568. The second block has no coloured pixel, and
    // its Cr, at index 3, stays at 512.
    const float expectedCr = 0.25f * 0.5f * (1.0f - 0.2126f) / (2.0f * (1.0f - 0.2126f));
    EXPECT_EQ(cr[1] >> 6, int(std::lround(512 + 896 * expectedCr)));
    EXPECT_EQ(cr[3] >> 6, 512);
}

TEST(PixelBufferIO, PackedFormatsCarryTheSameValues)
{
    // BGRA → 'RGhA' → 'RGfA' → BGRA keeps every byte; the float formats keep the values.
    const int w = 64, h = 4;
    const PixelBufferRef bgra = PixelBuffer::create(w, h, kCVPixelFormatType_32BGRA);
    for (int y = 0; y < h; ++y) {
        auto *line = static_cast<uint8_t *>(bgra->baseAddress()) + y * bgra->bytesPerRow();
        // A row has 64 * 4 = 256 bytes and the step of 7 is odd, so each row holds all 256 byte
        // values once. The row offset makes the rows differ, so reading the wrong row would be
        // noticed.
        for (int i = 0; i < w * 4; ++i)
            line[i] = uint8_t((i * 7 + y * 31) & 0xff);
    }
    std::vector<float> a(w * h * 4), c(w * h * 4);
    ASSERT_TRUE(PixelBufferIO::readRows(*bgra, 0, h, a.data(), w * 4));
    const auto *first = static_cast<const uint8_t *>(bgra->baseAddress());
    EXPECT_FLOAT_EQ(a[0], first[2] / 255.0f); // R comes from the third byte
    EXPECT_FLOAT_EQ(a[2], first[0] / 255.0f);

    const PixelBufferRef half = PixelBuffer::create(w, h, kCVPixelFormatType_64RGBAHalf);
    const PixelBufferRef full = PixelBuffer::create(w, h, kCVPixelFormatType_128RGBAFloat);
    ASSERT_TRUE(PixelBufferIO::writeRows(*half, 0, h, a.data(), w * 4));
    std::vector<float> b(w * h * 4);
    ASSERT_TRUE(PixelBufferIO::readRows(*half, 0, h, b.data(), w * 4));
    // A half float has 11 significant bits, so rounding a value up to 1 moves it by 1 / 4096 at
    // most; the bound is twice that.
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(b[i], a[i], 1.0 / 2048) << i;
    // The values written here have already been rounded to half floats, and a 32-bit float stores
    // them exactly. That is why this step is compared bit for bit where the one before had a
    // tolerance.
    ASSERT_TRUE(PixelBufferIO::writeRows(*full, 0, h, b.data(), w * 4));
    ASSERT_TRUE(PixelBufferIO::readRows(*full, 0, h, c.data(), w * 4));
    EXPECT_EQ(std::memcmp(b.data(), c.data(), b.size() * 4), 0);

    const PixelBufferRef back = PixelBuffer::create(w, h, kCVPixelFormatType_32BGRA);
    // The error picked up in the half floats, at most 1 / 4096, is well below half an eight-bit
    // step (1 / 510), so rounding finds the original byte. The comparison covers w * 4 bytes of
    // each row because the padding is not part of the picture.
    ASSERT_TRUE(PixelBufferIO::writeRows(*back, 0, h, c.data(), w * 4));
    for (int y = 0; y < h; ++y)
        EXPECT_EQ(std::memcmp(static_cast<uint8_t *>(back->baseAddress()) + y * back->bytesPerRow(),
                              static_cast<uint8_t *>(bgra->baseAddress()) + y * bgra->bytesPerRow(), w * 4),
                  0);
}

TEST(PixelBufferIO, EightBitWritesRoundAndClamp)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Scaled by 255, 0.5 becomes 127.5 and rounds up to 128, 0.2 goes to 0, 0.6 to 1 and 254.5 to
    // 255. Values outside 0 to 1 are clamped, and NaN has to give 0.
    const float values[] = {-0.25f, 0.5f, 1.5f, nan, 0.2f / 255.0f, 0.6f / 255.0f, 254.5f / 255.0f, 1.0f};
    const uint8_t expected[] = {0, 128, 255, 0, 0, 1, 255, 255};
    // Seven pixels: a run of four takes the vector path, the rest the scalar one.
    constexpr int w = 7;
    float in[w * 4];
    // Eight values cover two pixels, so even pixels get the first four and odd pixels the last
    // four. Pixels 0 to 3 and pixels 4 to 6 each include both kinds, so both paths meet each
    // value.
    for (int i = 0; i < w * 4; ++i)
        in[i] = values[i % 8];
    const PixelBufferRef b = PixelBuffer::create(w, 1, kCVPixelFormatType_32BGRA);
    ASSERT_TRUE(PixelBufferIO::writeRows(*b, 0, 1, in, w * 4));
    const auto *p = static_cast<const uint8_t *>(b->baseAddress());
    // Gives the byte position of each RGBA component within a BGRA pixel: red, component 0, is
    // stored in byte 2.
    const int order[] = {2, 1, 0, 3}; // RGBA → BGRA
    for (int i = 0; i < w * 4; ++i)
        EXPECT_EQ(p[(i / 4) * 4 + order[i % 4]], expected[i % 8]) << i;
}

TEST(PixelBufferIO, HalfFloatsRoundToNearestAndKeepRange)
{
    // 65504 is the largest half; 1e-6 is subnormal; 1 + 2^-11 is a tie that rounds to even.
    const float in[] = {65504.0f, 1e-6f, 1.0f + 1.0f / 2048.0f, -2.0f, 1e6f, 0.0f, 1.0f + 3.0f / 2048.0f, 0.5f};
    // 1e-6 is 16.8 units of the smallest subnormal (2^-24) and rounds to 17, 0x0011. 1e6 is beyond
    // the range and becomes infinity, 0x7c00, where 65504 must stay finite. 1 + 3/2048 lies midway
    // between 0x3c01 and 0x3c02 and goes to the even one.
    const uint16_t bits[] = {0x7bff, 0x0011, 0x3c00, 0xc000, 0x7c00, 0x0000, 0x3c02, 0x3800};
    const PixelBufferRef b = PixelBuffer::create(2, 1, kCVPixelFormatType_64RGBAHalf);
    ASSERT_TRUE(PixelBufferIO::writeRows(*b, 0, 1, in, 8));
    const auto *p = static_cast<const uint16_t *>(b->baseAddress());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p[i], bits[i]) << i;
}

TEST(PixelBufferIO, RefusesBadRowRanges)
{
    std::vector<float> rows(8 * 4 * 4);
    const PixelBufferRef bgra = PixelBuffer::create(8, 4, kCVPixelFormatType_32BGRA);
    const PixelBufferRef yuv = PixelBuffer::create(8, 4, kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange);
    // Rows 3 and 4 of a buffer that ends at row 3, a negative first row, and a stride of 31 floats
    // for 8 pixels, which need 32: each is refused as a whole and reported by the return value.
    EXPECT_FALSE(PixelBufferIO::readRows(*bgra, 3, 2, rows.data(), 32));
    EXPECT_FALSE(PixelBufferIO::readRows(*bgra, -1, 1, rows.data(), 32));
    EXPECT_FALSE(PixelBufferIO::readRows(*bgra, 0, 1, rows.data(), 31));
    // A write to a 4:2:0 buffer has to begin on an even row and cover whole row pairs, because
    // each chroma row is the average of two picture rows. A write may end on an odd count only at
    // the buffer's last row, as row 4 of 5 does below. Reads have no such rule, so row 3 alone can
    // be read.
    EXPECT_FALSE(PixelBufferIO::writeRows(*yuv, 1, 2, rows.data(), 32));
    EXPECT_FALSE(PixelBufferIO::writeRows(*yuv, 0, 1, rows.data(), 32));
    EXPECT_TRUE(PixelBufferIO::writeRows(*yuv, 2, 2, rows.data(), 32));
    EXPECT_TRUE(PixelBufferIO::readRows(*yuv, 3, 1, rows.data(), 32));
    // An odd-height buffer's last row may be written alone.
    const PixelBufferRef odd = PixelBuffer::create(8, 5, kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange);
    EXPECT_TRUE(PixelBufferIO::writeRows(*odd, 4, 1, rows.data(), 32));
}

TEST(PixelBufferIO, PartsOfRowsReadAsTheWholeRowsDo)
{
    // Every format, an odd size (4:2:0 chroma a column short), samples of every value: a
    // rectangle at odd columns gives the bits the whole rows give there, read directly,
    // through a picture rendered in part, and (Y'CbCr, opaque) through a planar colour kernel,
    // which reads such a frame straight into planes, bottom-up; only Y'CbCr reads into planes.
    const int w = 37, h = 9;
    const OSType formats[] = {kCVPixelFormatType_32BGRA, kCVPixelFormatType_64RGBAHalf,
                              kCVPixelFormatType_128RGBAFloat, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
                              kCVPixelFormatType_420YpCbCr8BiPlanarFullRange,
                              kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange};
    // Rectangles in memory coordinates. Among them are a single pixel at the corner, odd starting
    // columns, the last column over the full height, 32 pixels of the last row and a few
    // full-width rows.
    const struct
    {
        int x, width, y, height;
    } parts[] = {{0, 1, 0, 1}, {1, 1, 3, 2}, {3, 7, 1, 5}, {5, 32, 8, 1}, {36, 1, 0, 9}, {1, 36, 2, 3}, {0, 37, 4, 4}};
    for (OSType format : formats) {
        SCOPED_TRACE(format);
        const PixelBufferRef b = PixelBuffer::create(w, h, format);
        ASSERT_TRUE(b);
        // A fixed seed and an integer recurrence give the same samples on each run, so a failure
        // can be repeated.
        uint32_t x = 7;
        const auto next = [&x] { return x = x * 1664525u + 1013904223u; };
        const int planes = std::max(1, int(b->planeCount()));
        for (int p = 0; p < planes; ++p) {
            // Packed formats report no planes. The loop then runs once and takes the address,
            // stride and height of the buffer itself.
            auto *base = static_cast<uint8_t *>(b->planeCount() ? b->baseAddressOfPlane(size_t(p)) : b->baseAddress());
            const size_t rowBytes = b->planeCount() ? b->bytesPerRowOfPlane(size_t(p)) : b->bytesPerRow();
            const int rows = b->planeCount() ? b->heightOfPlane(size_t(p)) : h;
            for (size_t i = 0; i < rowBytes * size_t(rows); i += 4) {
                uint32_t v = next();
                // A word holds two halves. The mask clears the sign and the highest exponent bit
                // of each, which rules out infinities and NaN as well.
                if (format == kCVPixelFormatType_64RGBAHalf)
                    v &= 0x3fff3fffu; // finite halves below 2
                if (format == kCVPixelFormatType_128RGBAFloat) {
                    // Random bits could form a NaN, so the float is built from 24 bits divided by
                    // 2^24. That lies from 0 up to but not including 1 and is exact.
                    const float f = float(v >> 8) / float(1 << 24);
                    std::memcpy(&v, &f, 4);
                }
                std::memcpy(base + i, &v, 4);
            }
        }
        std::vector<float> whole(size_t(w) * h * 4);
        ASSERT_TRUE(PixelBufferIO::readRows(*b, 0, h, whole.data(), size_t(w) * 4));

        const Image picture = Image::imageWithPixelBuffer(b, {{QStringLiteral("kCIImageColorSpace"), QVariant()}});
        // The picture and the context both get an invalid QVariant as their colour space. The bit
        // comparisons below need values that no colour conversion has touched.
        RenderContext context({{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}});
        // An empty planar kernel leaves the values it is given as they are, so whatever comes out
        // shows how the frame was read into the planes.
        static const auto same = ColorKernel::createPlanar(QStringLiteral("same"), [](const PlanarSpan &) {});
        const Image kept = same->applyWithExtent(picture.extent(), {picture});
        // Taken from the format's own description, so the expectations for planes and for the
        // kernel follow the format and not a second list here.
        const bool yCbCr = PixelBuffer::formatDescription(format)->yCbCr;
        for (const auto &part : parts) {
            SCOPED_TRACE(testing::Message() << part.x << "+" << part.width << ", " << part.y << "+" << part.height);
            // Each row has a gap of two floats after its pixels, so the stride differs from the
            // row's length. A reader that packed its rows tightly would put the second row in the
            // wrong place.
            std::vector<float> read(size_t(part.height) * (size_t(part.width) * 4 + 2), -1.0f);
            ASSERT_TRUE(PixelBufferIO::readRect(*b, part.x, part.width, part.y, part.height, read.data(),
                                                size_t(part.width) * 4 + 2));
            // Image rows run bottom-up: memory row y is image row h - 1 - y.
            const std::vector<float> rendered = context.renderToFloat(
                picture, Rect(part.x, h - part.y - part.height, part.width, part.height));
            ASSERT_EQ(rendered.size(), size_t(part.width) * size_t(part.height) * 4);
            const std::vector<float> throughKernel =
                context.renderToFloat(kept, Rect(part.x, h - part.y - part.height, part.width, part.height));
            ASSERT_EQ(throughKernel.size(), rendered.size());
            // Planes of one more float a row than the part, filled from the bottom row up.
            const size_t planeRow = size_t(part.width) + 1, plane = planeRow * size_t(part.height);
            std::vector<float> planes(3 * plane, -1.0f);
            // Points at the start of the last row of a plane; with the negative stride below,
            // memory's first row lands there and later rows go up towards the start. For a part 7
            // wide and 5 high, a row is 8 floats and the offsets run 32, 24, 16, 8, 0.
            const ptrdiff_t last = ptrdiff_t(part.height - 1) * ptrdiff_t(planeRow);
            // The return value itself is under test: true for Y'CbCr formats and false for packed
            // ones, where a caller has to use the interleaved read instead.
            EXPECT_EQ(PixelBufferIO::readRectPlanes(*b, part.x, part.width, part.y, part.height, planes.data() + last,
                                                    planes.data() + plane + last, planes.data() + 2 * plane + last,
                                                    -ptrdiff_t(planeRow)),
                      yCbCr);
            for (int j = 0; j < part.height; ++j) {
                const float *want = whole.data() + (size_t(part.y + j) * w + size_t(part.x)) * 4;
                const float *direct = read.data() + size_t(j) * (size_t(part.width) * 4 + 2);
                // Converts a row counted from the top of the part into one counted from its
                // bottom. For the part at y 1 with height 5 in a picture 9 high, memory row 1 is
                // image row 7; the rendered block starts at image row 3, so it is row 4 of that
                // block.
                const size_t imageRow = size_t(part.height - 1 - j);
                const float *viaImage = rendered.data() + imageRow * size_t(part.width) * 4;
                const float *viaKernel = throughKernel.data() + imageRow * size_t(part.width) * 4;
                EXPECT_EQ(std::memcmp(direct, want, size_t(part.width) * 16), 0) << "row " << j;
                EXPECT_EQ(std::memcmp(viaImage, want, size_t(part.width) * 16), 0) << "row " << j;
                // For packed formats the kernel's output is checked for its size alone; BGRA
                // samples here carry random alpha, so their pixels are not opaque.
                if (yCbCr) {
                    EXPECT_EQ(std::memcmp(viaKernel, want, size_t(part.width) * 16), 0) << "row " << j;
                }
                // The condition on yCbCr is part of the loop, so packed formats skip it; their
                // planes were never filled.
                for (int i = 0; yCbCr && i < part.width; ++i)
                    for (size_t c = 0; c < 3; ++c)
                        ASSERT_EQ(planes[c * plane + imageRow * planeRow + size_t(i)], want[4 * i + int(c)])
                            << "row " << j << " column " << i << " plane " << c;
            }
        }
        // Columns 30 to 37 of a picture whose last column is 36, a negative first column, and 15
        // floats of stride for 4 pixels, which need 16.
        EXPECT_FALSE(PixelBufferIO::readRect(*b, 30, 8, 0, 1, whole.data(), 32));
        EXPECT_FALSE(PixelBufferIO::readRect(*b, -1, 2, 0, 1, whole.data(), 8));
        EXPECT_FALSE(PixelBufferIO::readRect(*b, 0, 4, 0, 1, whole.data(), 15));
    }
}

TEST(PixelBufferIO, EveryCodeReadsAsOneColumnReadsIt)
{
    // Wide rows go sixteen pixels at a time, narrow ones one by one: every luma and chroma
    // code of each Y'CbCr format, in rows read whole and from an odd column, gives the bits a
    // read of that column alone gives.
    const OSType formats[] = {kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
                              kCVPixelFormatType_420YpCbCr8BiPlanarFullRange,
                              kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange};
    for (OSType format : formats) {
        SCOPED_TRACE(format);
        const bool tenBit = format == kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange;
        // The width exceeds the number of codes, so the first luma row meets each code. The extra
        // 35 columns also leave a remainder after the groups of sixteen: 291 = 18 * 16 + 3 and
        // 1059 = 66 * 16 + 3.
        const int codes = tenBit ? 1024 : 256, w = codes + 35, h = 6;
        const PixelBufferRef b = PixelBuffer::create(w, h, format);
        for (size_t p = 0; p < 2; ++p)
            for (int row = 0; row < b->heightOfPlane(p); ++row) {
                auto *line = static_cast<uint8_t *>(b->baseAddressOfPlane(p)) + row * b->bytesPerRowOfPlane(p);
                const int samples = p == 0 ? w : 2 * b->widthOfPlane(1);
                for (int i = 0; i < samples; ++i) {
                    // Luma counts up by 1 and chroma by 5. In the first chroma row, Cb, at even
                    // indices, gets the even codes and Cr the odd ones; the row offset of 97 is
                    // odd, so the next row swaps them and both components meet each code.
                    const int v = (i * (p ? 5 : 1) + row * 97) % codes;
                    if (tenBit)
                        reinterpret_cast<uint16_t *>(line)[i] = uint16_t(v << 6);
                    else
                        line[i] = uint8_t(v);
                }
            }
        // Starting at column 1 shifts the groups of sixteen by one pixel and makes the first pixel
        // one whose chroma lies between two columns.
        for (const int first : {0, 1}) {
            const int count = w - first;
            std::vector<float> planes(size_t(count) * h * 3);
            // The three planes lie one after another in a single vector, each of count * h floats,
            // and share the stride of count floats.
            float *red = planes.data(), *green = red + size_t(count) * h, *blue = green + size_t(count) * h;
            ASSERT_TRUE(PixelBufferIO::readRectPlanes(*b, first, count, 0, h, red, green, blue, count));
            std::vector<float> rows(size_t(count) * h * 4);
            ASSERT_TRUE(PixelBufferIO::readRect(*b, first, count, 0, h, rows.data(), size_t(count) * 4));
            for (int i = 0; i < count; ++i) {
                // One pixel in each of the 6 rows, with a stride of 4 floats. A read one column
                // wide cannot take the wide path, so it serves as the reference for both reads
                // above.
                float column[6 * 4];
                ASSERT_TRUE(PixelBufferIO::readRect(*b, first + i, 1, 0, h, column, 4));
                for (int j = 0; j < h; ++j)
                    for (int c = 0; c < 3; ++c) {
                        const float want = column[4 * j + c];
                        const float *plane = c == 0 ? red : (c == 1 ? green : blue);
                        ASSERT_EQ(plane[size_t(j) * count + size_t(i)], want)
                            << "first " << first << " column " << i << " row " << j << " channel " << c;
                        ASSERT_EQ(rows[(size_t(j) * count + size_t(i)) * 4 + size_t(c)], want)
                            << "first " << first << " column " << i << " row " << j << " channel " << c;
                    }
            }
        }
    }
}

TEST(PixelBufferIO, ChromaApartReadsAsItsInterleavedPlane)
{
    // A decoder's picture with its Cb and Cr planes apart reads, rows and planes, whole and in
    // parts from odd columns, with the bits of the same codes interleaved, every code of
    // both ranges taking the wide path and the narrow one; its interleaved plane, made when
    // asked for, holds those codes, laid out as the format's own. The frame's memory comes
    // back once, also from a refused wrap.
    const struct
    {
        int x, width, y, height;
    } parts[] = {{0, -1, 0, -1}, {1, -1, 1, 3}, {3, 7, 2, 4}, {5, 31, 0, 1}};
    for (const OSType format : {kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
                                kCVPixelFormatType_420YpCbCr8BiPlanarFullRange})
        for (const auto &[w, h] : {std::pair{256 + 35, 6}, {37, 9}}) {
            SCOPED_TRACE(testing::Message() << format << " " << w << "x" << h);
            const PixelBufferRef interleaved = PixelBuffer::create(w, h, format);
            ASSERT_TRUE(interleaved);
            const int cw = interleaved->widthOfPlane(1), ch = interleaved->heightOfPlane(1);
            // The three strides differ from one another and from their row lengths: for a width of
            // 37 they are 42, 22 and 28. Using one plane's stride for another would therefore read
            // the wrong codes.
            const size_t lumaRow = size_t(w) + 5, cbRow = size_t(cw) + 3, crRow = size_t(cw) + 9;
            std::vector<uint8_t> luma(lumaRow * size_t(h)), cb(cbRow * size_t(ch)), cr(crRow * size_t(ch));
            auto *y = static_cast<uint8_t *>(interleaved->baseAddressOfPlane(0));
            // Writes each luma code to both layouts in one assignment, so they cannot drift apart.
            // The codes wrap past 255, and the 97 per row keeps neighbouring rows distinct.
            for (int row = 0; row < h; ++row)
                for (int i = 0; i < w; ++i)
                    luma[size_t(row) * lumaRow + size_t(i)] = y[size_t(row) * interleaved->bytesPerRowOfPlane(0) + size_t(i)] =
                        uint8_t(i + row * 97);
            // The wide picture has 146 chroma columns and 3 rows, 438 samples, so the count passes
            // 255 and wraps; the small one has 19 * 5 = 95 and stops at 94. Cr is 255 minus Cb, so
            // a swap of the two planes changes the result.
            auto *pairs = static_cast<uint8_t *>(interleaved->baseAddressOfPlane(1));
            for (int row = 0; row < ch; ++row)
                for (int i = 0; i < cw; ++i) {
                    // Every code, Cb counting up and Cr down.
                    const uint8_t code = uint8_t(i + row * cw);
                    cb[size_t(row) * cbRow + size_t(i)] = code;
                    cr[size_t(row) * crRow + size_t(i)] = uint8_t(255 - code);
                    pairs[size_t(row) * interleaved->bytesPerRowOfPlane(1) + 2 * size_t(i)] = code;
                    pairs[size_t(row) * interleaved->bytesPerRowOfPlane(1) + 2 * size_t(i) + 1] = uint8_t(255 - code);
                }
            int released = 0;
            PixelBufferRef apart = PixelBuffer::createWithChromaPlanes(
                w, h, format, {luma.data(), lumaRow}, {cb.data(), cr.data(), cbRow, crRow}, [&] { ++released; });
            ASSERT_TRUE(apart);
            // Both frames have to carry the same attachments, because the matrix used for decoding
            // is read from them.
            PixelBuffer::propagateAttachments(*interleaved, *apart);
            // The frame exposes its separate planes and yet reports two planes, as its format has,
            // so code that knows only the format's layout can still use it.
            ASSERT_TRUE(apart->chromaPlanes());
            EXPECT_EQ(apart->planeCount(), 2u);
            for (const auto &part : parts) {
                const int width = part.width < 0 ? w - part.x : part.width;
                const int height = part.height < 0 ? h - part.y : part.height;
                SCOPED_TRACE(testing::Message() << part.x << "+" << width << ", " << part.y << "+" << height);
                const size_t n = size_t(width) * size_t(height);
                // Results start at -1, so a float that the reader skips does not match by chance
                // with a zero in the expected vector. The expected values come from the
                // interleaved frame, read with the same arguments.
                std::vector<float> want(4 * n), got(4 * n, -1.0f), wantPlanes(3 * n), gotPlanes(3 * n, -1.0f);
                ASSERT_TRUE(PixelBufferIO::readRect(*interleaved, part.x, width, part.y, height, want.data(),
                                                    size_t(width) * 4));
                ASSERT_TRUE(PixelBufferIO::readRect(*apart, part.x, width, part.y, height, got.data(), size_t(width) * 4));
                EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size() * sizeof(float)), 0);
                // Runs the same planar read on both frames. The planes start n floats apart and
                // are packed, with a stride of exactly the part's width.
                for (const auto &[b, planes] : {std::pair{interleaved, &wantPlanes}, {apart, &gotPlanes}}) {
                    float *red = planes->data();
                    ASSERT_TRUE(PixelBufferIO::readRectPlanes(*b, part.x, width, part.y, height, red, red + n,
                                                              red + 2 * n, width));
                }
                EXPECT_EQ(std::memcmp(gotPlanes.data(), wantPlanes.data(), wantPlanes.size() * sizeof(float)), 0);
            }
            // The test asks for this frame's interleaved plane here for the first time, after the
            // reads. The second request has to return the same address, so a pointer taken earlier
            // stays valid while the frame lives.
            const auto *made = static_cast<const uint8_t *>(apart->baseAddressOfPlane(1));
            ASSERT_TRUE(made);
            EXPECT_EQ(apart->baseAddressOfPlane(1), made);
            EXPECT_EQ(apart->bytesPerRowOfPlane(1), interleaved->bytesPerRowOfPlane(1));
            for (int row = 0; row < ch; ++row)
                EXPECT_EQ(std::memcmp(made + size_t(row) * apart->bytesPerRowOfPlane(1),
                                      pairs + size_t(row) * interleaved->bytesPerRowOfPlane(1), 2 * size_t(cw)),
                          0)
                    << "row " << row;
            // Drops the only reference to the frame. The foreign planes are given back now and
            // once, although the frame had also built a plane of its own.
            apart.reset();
            EXPECT_EQ(released, 1);
        }
    std::vector<uint8_t> plane(64 * 8);
    int released = 0;
    // Refused in turn are a ten-bit format, a missing Cr plane, and a Cb stride of 3 for the 4
    // chroma samples that a width of 8 needs. Each refusal runs its callback, which makes 3.
    EXPECT_FALSE(PixelBuffer::createWithChromaPlanes(8, 4, kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange,
                                                     {plane.data(), 64}, {plane.data(), plane.data(), 8, 8},
                                                     [&] { ++released; }));
    EXPECT_FALSE(PixelBuffer::createWithChromaPlanes(8, 4, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
                                                     {plane.data(), 64}, {plane.data(), nullptr, 8, 8},
                                                     [&] { ++released; }));
    EXPECT_FALSE(PixelBuffer::createWithChromaPlanes(8, 4, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
                                                     {plane.data(), 64}, {plane.data(), plane.data(), 3, 8},
                                                     [&] { ++released; }));
    EXPECT_EQ(released, 3);
}

TEST(PixelBufferIO, PlanarWritesGiveTheCodesOfInterleavedOnes)
{
    // Over widths whose rows the wide path covers whole, in part and not at all (and an odd
    // width's last column), and heights even and odd (a last row of its own): greys whose
    // luma lies half a step between two codes in the top rows, and colours in and out of
    // range and NaN below.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        OSType format;
        // The number of code steps from black to white, by which a grey level is divided to land
        // at a chosen place between two codes.
        float range; // of the luma codes
    } formats[] = {{kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 219},
                   {kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, 255},
                   {kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange, 876}};
    for (const auto &f : formats)
        for (const auto &[w, h] : {std::pair{7, 4}, {32, 4}, {50, 5}, {75, 4}, {75, 5}}) {
            const OSType format = f.format;
            SCOPED_TRACE(testing::Message() << format << " " << w << "x" << h);
            std::vector<float> rgba(size_t(w) * h * 4), planes(size_t(w) * h * 3);
            uint32_t x = 11;
            for (size_t i = 0; i < size_t(w) * h; ++i)
                for (size_t c = 0; c < 3; ++c) {
                    x = x * 1664525u + 1013904223u;
                    // Spreads the colours from -0.2 to 1.2, so some have to be clamped at either
                    // end of the range.
                    float v = float(x >> 8) / float(1 << 24) * 1.4f - 0.2f;
                    // In the top two rows the three components are equal and lie midway between
                    // two codes: pixel 3 has 3.5 / 219 in eight-bit video range, between codes 19
                    // and 20. Both writers must settle such ties the same way. Below these rows, a
                    // value is replaced by NaN whenever the generator's number divides by 53.
                    if (i < size_t(w) * 2)
                        v = (float(i % 200) + 0.5f) / f.range;
                    else if (x % 53 == 0)
                        v = nan;
                    rgba[4 * i + c] = v;
                    // The same value goes to the interleaved pixel and to the plane of its
                    // component, so any difference in the buffers comes from the writers.
                    planes[c * size_t(w) * h + i] = v;
                }
            const PixelBufferRef interleaved = PixelBuffer::create(w, h, format);
            const PixelBufferRef planar = PixelBuffer::create(w, h, format);
            ASSERT_TRUE(PixelBufferIO::writeRows(*interleaved, 0, h, rgba.data(), size_t(w) * 4));
            const float *red = planes.data(), *green = red + size_t(w) * h, *blue = green + size_t(w) * h;
            ASSERT_TRUE(PixelBufferIO::writeRowsPlanes(*planar, 0, h, red, green, blue, w));
            for (size_t p = 0; p < 2; ++p)
                for (int row = 0; row < interleaved->heightOfPlane(p); ++row) {
                    // Compares the picture's bytes and leaves out the padding, which the writers
                    // need not fill alike. An odd width of 75 has 38 chroma pairs, so 76 samples,
                    // or 152 bytes in ten bits.
                    const size_t bytes = size_t(p == 0 ? w : 2 * interleaved->widthOfPlane(1))
                                         * (format == kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange ? 2 : 1);
                    EXPECT_EQ(std::memcmp(static_cast<uint8_t *>(planar->baseAddressOfPlane(p))
                                              + row * planar->bytesPerRowOfPlane(p),
                                          static_cast<uint8_t *>(interleaved->baseAddressOfPlane(p))
                                              + row * interleaved->bytesPerRowOfPlane(p),
                                          bytes),
                              0)
                        << "plane " << p << " row " << row;
                }
        }
}

} // namespace
