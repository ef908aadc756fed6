/*
 * Exercises the way from a stored video sample to a finished picture. The session tests open a
 * generated clip, place a cursor, let a generator read the sample under it, and decode that sample
 * through a session built from the sample's own format description. The generator test stops at
 * the compressed sample and checks it against the track's table. The converter tests need no file:
 * they fill an FFmpeg frame by hand and look at the buffer made from it. ASSERT guards every
 * pointer that later lines follow, because a clip that could not be made must fail the test, not
 * crash it.
 */
#include <gtest/gtest.h>

#include "support/MediaFixtures.h"

#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/DecodedFrameConverter.h"
#include "platform/media/DecompressionSession.h"
#include "platform/media/SampleBufferGenerator.h"
#include "platform/media/SampleTable.h"

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavutil/frame.h>
}

#include <cstring>

namespace {

// A null asset and an asset without video both give a null track, so a caller has one thing to
// assert before going on.
AssetTrackRef firstVideoTrack(const AssetRef &asset)
{
    const auto video = asset ? asset->tracksWithMediaType(MediaTypeVideo) : std::vector<AssetTrackRef>();
    return video.empty() ? AssetTrackRef() : video.front();
}

QVariantMap destination(OSType format, int width, int height)
{
    // The pixel format is wrapped in a list, even for one entry. Callers pass 0 for both sizes
    // where the test does not depend on the picture's dimensions.
    return {{kCVPixelBufferPixelFormatTypeKey, QVariantList{format}},
            {kCVPixelBufferWidthKey, width},
            {kCVPixelBufferHeightKey, height},
            {"MetalCompatibility", true},
            {"IOSurfaceProperties", QVariantMap()},
            {kAllowWideColorKey, true}};
}

// Holds what the last callback delivered, plus how often it ran, so a test can tell a missing or
// repeated callback from a bad picture.
struct Decoded
{
    int calls = 0;
    // Starts at -1 so that a status nobody has set is not mistaken for a result.
    OSStatus status = -1;
    PixelBufferRef image;
    MediaTime pts;
};

// The callback writes into a local by reference and the local is returned straight away, so this
// relies on the callback having run by the time decodeFrame returns. The value decodeFrame returns
// is stored after the callback's, so that is the status the tests see.
Decoded decodeOne(DecompressionSession &session, const SampleBuffer &sample)
{
    Decoded out;
    out.status = session.decodeFrame(sample, [&](OSStatus status, const PixelBufferRef &image, const MediaTime &pts,
                                                 const MediaTime &) {
        ++out.calls;
        out.status = status;
        out.image = image;
        out.pts = pts;
    });
    return out;
}

// The first-frame decode of the colour set-up: cursor → generator → session.
TEST(DecompressionSession, FirstFrameCarriesTheBitstreamColourTags)
{
    AssetRef asset = Asset::assetWithURL(QUrl::fromLocalFile(MediaFixtures::hevc10Hlg()));
    const AssetTrackRef track = firstVideoTrack(asset);
    ASSERT_TRUE(track);
    SampleCursorRef cursor = track->makeSampleCursorAtFirstSampleInDecodeOrder();
    ASSERT_TRUE(cursor);
    SampleBufferRequest request(cursor);
    SampleBufferGenerator generator(asset);
    const SampleBufferRef sample = generator.createSampleBufferForRequest(request);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->kind(), SampleBuffer::Kind::CompressedData);
    EXPECT_EQ(sample->presentationTimeStamp(), cursor->presentationTimeStamp());
    EXPECT_FALSE(sample->attachment(kSampleAttachmentKey_NotSync).toBool());
    ASSERT_TRUE(sample->formatDescription());

    // The clip is 320x240 in 10 bits, so asking for 160x120 makes the session scale as well as
    // decode, while the 10-bit format keeps the depth.
    const DecompressionSessionRef session = DecompressionSession::create(
        sample->formatDescription(), {}, destination(kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange, 160, 120));
    ASSERT_TRUE(session);
    const Decoded d = decodeOne(*session, *sample);
    EXPECT_EQ(d.calls, 1);
    ASSERT_EQ(d.status, kDecompressionNoErr);
    ASSERT_TRUE(d.image);
    EXPECT_EQ(d.image->pixelFormatType(), kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange);
    EXPECT_EQ(d.image->width(), 160);
    EXPECT_EQ(d.image->height(), 120);
    // The clip is encoded with bt2020 primaries, the arib-std-b67 transfer and the bt2020nc
    // matrix; these are the buffer's names for the three. Primaries and matrix share one name, so
    // only the key tells them apart.
    EXPECT_EQ(d.image->attachment(kCVImageBufferColorPrimariesKey).toString(), "ITU_R_2020");
    EXPECT_EQ(d.image->attachment(kCVImageBufferTransferFunctionKey).toString(), "ITU_R_2100_HLG");
    EXPECT_EQ(d.image->attachment(kCVImageBufferYCbCrMatrixKey).toString(), "ITU_R_2020");

    // The sample is the one that has just decoded well, so the new status can only come from the
    // invalidation.
    session->invalidate();
    EXPECT_EQ(decodeOne(*session, *sample).status, kDecompressionInvalidSessionErr);
}

// Decodes one sample from inside the clip into three pixel formats, then goes through the ways a
// decode or a session can fail.
TEST(DecompressionSession, LaterSamplesAndFormats)
{
    AssetRef asset = Asset::assetWithURL(QUrl::fromLocalFile(MediaFixtures::h264Aac1080p30()));
    const AssetTrackRef track = firstVideoTrack(asset);
    ASSERT_TRUE(track);
    // 5/30 s is the sixth frame at 30 frames a second, which may depend on earlier ones. The walk
    // back ends at a sync sample, or when a step moves by 0 because nothing comes before.
    SampleCursorRef cursor = track->makeSampleCursorWithPresentationTimeStamp(MediaTime::make(5, 30));
    ASSERT_TRUE(cursor);
    // Back to the preceding sync sample so the sample decodes on its own.
    while (!cursor->currentSampleIsSync() && cursor->stepInDecodeOrderByCount(-1) != 0) {
    }
    SampleBufferGenerator generator(asset);
    const SampleBufferRef sample = generator.createSampleBufferForRequest(SampleBufferRequest(cursor));
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->presentationTimeStamp(), cursor->presentationTimeStamp());

    const OSType formats[] = {kCVPixelFormatType_32BGRA, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
                              kCVPixelFormatType_64RGBAHalf};
    for (OSType format : formats) {
        SCOPED_TRACE(format);
        // The destination is fixed when a session is created, so each format needs a session of
        // its own.
        const DecompressionSessionRef session =
            DecompressionSession::create(sample->formatDescription(), {}, destination(format, 320, 180));
        ASSERT_TRUE(session);
        const Decoded d = decodeOne(*session, *sample);
        ASSERT_EQ(d.status, kDecompressionNoErr);
        ASSERT_TRUE(d.image);
        EXPECT_EQ(d.image->pixelFormatType(), format);
        EXPECT_EQ(d.image->width(), 320);
        EXPECT_EQ(d.pts, sample->presentationTimeStamp());
        // The tag must survive in the RGB formats too: conversion changes the layout of the
        // samples, not the transfer function they are said to carry.
        EXPECT_EQ(d.image->attachment(kCVImageBufferTransferFunctionKey).toString(), "ITU_R_709_2");
    }

    // Garbage data: one call with an error, no picture.
    const SampleBufferRef junk = SampleBuffer::createForCompressedData(QByteArray(64, '\x5a'),
                                                                       sample->formatDescription(), {});
    // Built from the good sample's description, which the junk carries as well, so creation
    // succeeds and only the data can make the decode fail.
    const DecompressionSessionRef session = DecompressionSession::create(
        sample->formatDescription(), {}, destination(kCVPixelFormatType_32BGRA, 0, 0));
    ASSERT_TRUE(session);
    const Decoded bad = decodeOne(*session, *junk);
    EXPECT_EQ(bad.calls, 1);
    EXPECT_NE(bad.status, kDecompressionNoErr);
    EXPECT_FALSE(bad.image);

    // Sessions are refused for what cannot be decoded into a buffer.
    const auto audio = asset->tracksWithMediaType(MediaTypeAudio);
    // Needed before front() below, which is undefined on an empty list.
    ASSERT_FALSE(audio.empty());
    EXPECT_FALSE(DecompressionSession::create(audio.front()->formatDescriptions().front(), {},
                                              destination(kCVPixelFormatType_32BGRA, 0, 0)));
    EXPECT_FALSE(DecompressionSession::create(sample->formatDescription(), {}, destination(fourCC("none"), 0, 0)));
    EXPECT_FALSE(DecompressionSession::create(nullptr, {}, {}));
}

TEST(SampleBufferGenerator, ReadsTheSampleUnderTheCursorAnywhereInTheTrack)
{
    AssetRef asset = Asset::assetWithURL(QUrl::fromLocalFile(MediaFixtures::vfr()));
    const AssetTrackRef track = firstVideoTrack(asset);
    ASSERT_TRUE(track);
    SampleBufferGenerator generator(asset);
    // The table gives the expected size independently of the generator, by index in decode order.
    const auto table = track->sampleTable();
    ASSERT_TRUE(table);
    // First, middle and last samples in decode order: each read back with its own size,
    // times and sync flag (later samples are reached by seeking, not from the start).
    for (size_t index : {size_t(0), table->count() / 2, table->count() - 1}) {
        SCOPED_TRACE(index);
        SampleCursorRef cursor = track->makeSampleCursorAtFirstSampleInDecodeOrder();
        // The call returns the steps really taken, so a shorter count would mean the cursor hit
        // the end. For 30 samples the indexes are 0, 15 and 29.
        ASSERT_EQ(cursor->stepInDecodeOrderByCount(int64_t(index)), int64_t(index));
        QString error;
        const SampleBufferRef sample = generator.createSampleBufferForRequest(SampleBufferRequest(cursor), &error);
        ASSERT_TRUE(sample) << error.toStdString();
        EXPECT_EQ(sample->dataBuffer().size(), table->sample(index).size);
        EXPECT_EQ(sample->presentationTimeStamp(), cursor->presentationTimeStamp());
        EXPECT_EQ(sample->decodeTimeStamp(), cursor->decodeTimeStamp());
        // The attachment states the opposite of the cursor's flag, hence the negation.
        EXPECT_EQ(sample->attachment(kSampleAttachmentKey_NotSync).toBool(), !cursor->currentSampleIsSync());
    }
    QString error;
    EXPECT_FALSE(generator.createSampleBufferForRequest(SampleBufferRequest(nullptr), &error));
    EXPECT_FALSE(error.isEmpty());
    // A cursor of another asset's track is refused.
    AssetRef other = Asset::assetWithURL(QUrl::fromLocalFile(MediaFixtures::noAudio()));
    const AssetTrackRef otherTrack = firstVideoTrack(other);
    ASSERT_TRUE(otherTrack);
    EXPECT_FALSE(generator.createSampleBufferForRequest(
        SampleBufferRequest(otherTrack->makeSampleCursorAtFirstSampleInDecodeOrder())));
}

TEST(DecodedFrameConverter, WrapsMatchingFramesWithoutCopyingAndOutlivesThem)
{
    AVFrame *frame = av_frame_alloc();
    ASSERT_TRUE(frame);
    // NV12 in video range has the same layout as the '420v' format asked for below, which is what
    // makes wrapping possible.
    frame->format = AV_PIX_FMT_NV12;
    frame->width = 64;
    frame->height = 32;
    frame->color_range = AVCOL_RANGE_MPEG;
    frame->colorspace = AVCOL_SPC_BT709;
    ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
    // Filling by linesize covers the row padding too. The chroma plane has 16 rows for 32 of luma,
    // with U and V interleaved in each row.
    std::memset(frame->data[0], 100, size_t(frame->linesize[0]) * 32);
    std::memset(frame->data[1], 128, size_t(frame->linesize[1]) * 16);
    const uint8_t *luma = frame->data[0];

    // Sizes of 0 keep the frame's own 64x32, so nothing has to be scaled and the memory can be
    // shared.
    DecodedFrameConverter same(kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 0, 0);
    const PixelBufferRef wrapped = same.convert(frame);
    DecodedFrameConverter scaled(kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 32, 16);
    const PixelBufferRef copied = scaled.convert(frame);
    av_frame_free(&frame); // the wrapped buffer keeps the memory alive

    ASSERT_TRUE(wrapped);
    // An equal address shows that nothing was copied. The next line reads the last sample of the
    // first row after the frame is gone.
    EXPECT_EQ(wrapped->baseAddressOfPlane(0), luma);
    EXPECT_EQ(static_cast<const uint8_t *>(wrapped->baseAddressOfPlane(0))[63], 100);
    EXPECT_EQ(wrapped->attachment(kCVImageBufferYCbCrMatrixKey).toString(), "ITU_R_709_2");
    ASSERT_TRUE(copied);
    EXPECT_NE(copied->baseAddressOfPlane(0), luma);
    EXPECT_EQ(copied->width(), 32);
    // A flat plane of 100 should stay flat when halved; the tolerance of 1 leaves room for
    // rounding in the scaler.
    EXPECT_NEAR(static_cast<const uint8_t *>(copied->baseAddressOfPlane(0))[5], 100, 1);

    EXPECT_FALSE(same.convert(nullptr));
}

TEST(DecodedFrameConverter, TagsComeFromTheFrameElseTheContainer)
{
    AVFrame *frame = av_frame_alloc();
    ASSERT_TRUE(frame);
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 16;
    frame->height = 16;
    frame->color_trc = AVCOL_TRC_ARIB_STD_B67; // the bitstream says HLG, nothing else
    ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
    AVCodecParameters *container = avcodec_parameters_alloc();
    ASSERT_TRUE(container);
    // The container fills all three fields and contradicts the frame on the transfer. HLG must win
    // there, while primaries and matrix, unset in the frame, come from here: the choice is made
    // tag by tag.
    container->color_primaries = AVCOL_PRI_BT2020;
    container->color_trc = AVCOL_TRC_BT709;
    container->color_space = AVCOL_SPC_BT2020_NCL;

    DecodedFrameConverter converter(kCVPixelFormatType_32BGRA, 0, 0);
    const PixelBufferRef buffer = converter.convert(frame, container);
    // The same converter and frame without a container: tags borrowed in the call before must not
    // linger.
    const PixelBufferRef bare = converter.convert(frame, nullptr);
    av_frame_free(&frame);
    avcodec_parameters_free(&container);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->attachment(kCVImageBufferTransferFunctionKey).toString(), "ITU_R_2100_HLG");
    EXPECT_EQ(buffer->attachment(kCVImageBufferColorPrimariesKey).toString(), "ITU_R_2020");
    EXPECT_EQ(buffer->attachment(kCVImageBufferYCbCrMatrixKey).toString(), "ITU_R_2020");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->attachment(kCVImageBufferColorPrimariesKey).isValid());
}

} // namespace
