/*
 * Checks that a pixel buffer and a video format description must agree before a sample buffer
 * joins them, and that retiming a sample buffer gives a separate one with the same contents. The
 * first test derives a description from one tagged buffer and offers it variants; matching and
 * sample creation must reach the same verdict. The second follows a video and an audio sample
 * through a timing copy, then tries input that creation refuses with null.
 */
#include <gtest/gtest.h>

#include "platform/media/SampleBuffer.h"
#include "platform/media/VideoFormatDescription.h"

namespace {

PixelBufferRef taggedBuffer(int w, int h, OSType format, const char *matrix)
{
    PixelBufferRef b = PixelBuffer::create(w, h, format);
    // With a null matrix the attachment stays absent, which the cases below treat differently from
    // a tag with another value.
    if (b && matrix)
        b->setAttachment(kCVImageBufferYCbCrMatrixKey, QString::fromLatin1(matrix), AttachmentMode::ShouldPropagate);
    return b;
}

TEST(VideoFormatDescription, MatchesBuffersOfTheSameShapeAndTags)
{
    const PixelBufferRef base = taggedBuffer(64, 32, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, "ITU_R_709_2");
    ASSERT_TRUE(base);
    const FormatDescriptionRef d = VideoFormatDescription::createForImageBuffer(base);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->mediaSubType(), kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
    EXPECT_EQ(d->extension("FullRangeVideo").toBool(), false);
    EXPECT_EQ(d->extension("BitsPerComponent").toInt(), 8);

    struct Case { const char *what; PixelBufferRef buffer; bool matches; };
    // An absent tag is no conflict, so the untagged buffer still matches a description made from a
    // tagged one; a different tag is.
    const Case cases[] = {
        {"same", taggedBuffer(64, 32, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, "ITU_R_709_2"), true},
        {"untagged", taggedBuffer(64, 32, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, nullptr), true},
        {"other tag", taggedBuffer(64, 32, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, "ITU_R_2020"), false},
        {"other size", taggedBuffer(64, 34, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, "ITU_R_709_2"), false},
        {"full range", taggedBuffer(64, 32, kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, "ITU_R_709_2"), false},
        {"BGRA", taggedBuffer(64, 32, kCVPixelFormatType_32BGRA, nullptr), false},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(c.buffer) << c.what;
        EXPECT_EQ(VideoFormatDescription::matchesImageBuffer(*d, *c.buffer), c.matches) << c.what;
        const SampleBufferRef s = SampleBuffer::createForImageBuffer(c.buffer, d, {});
        EXPECT_EQ(bool(s), c.matches) << c.what;
    }
    EXPECT_FALSE(VideoFormatDescription::createForImageBuffer(PixelBufferRef()));
    EXPECT_FALSE(SampleBuffer::createForImageBuffer(base, nullptr, {}));
}

TEST(SampleBuffer, NewTimingSharesContentsAndKeepsAudioRate)
{
    const PixelBufferRef pixels = PixelBuffer::create(16, 16, kCVPixelFormatType_32BGRA);
    const SampleTimingInfo timing{MediaTime::make(1, 30), MediaTime::make(10, 30), MediaTime::make(9, 30)};
    const SampleBufferRef video =
        SampleBuffer::createForImageBuffer(pixels, VideoFormatDescription::createForImageBuffer(pixels), timing);
    ASSERT_TRUE(video);
    video->setAttachment(kSampleAttachmentKey_DoNotDisplay, true);
    // The times are duration, presentation and decode: the sample moves from 10/30 s to 2 s and
    // loses its decode time.
    const SampleBufferRef moved = video->createCopyWithNewTiming(
        {MediaTime::make(1, 30), MediaTime::make(2, 1), MediaTime::invalid()});
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->imageBuffer(), pixels);
    EXPECT_EQ(moved->presentationTimeStamp(), MediaTime::make(2, 1));
    // No output time was set, so it has to follow the new presentation time and not stay at 10/30.
    EXPECT_EQ(moved->outputPresentationTimeStamp(), MediaTime::make(2, 1));
    EXPECT_TRUE(moved->attachment(kSampleAttachmentKey_DoNotDisplay).toBool());
    EXPECT_EQ(video->presentationTimeStamp(), MediaTime::make(10, 30)); // the original stays
    EXPECT_FALSE(video->createCopyWithNewTiming({}));

    // Audio: one buffer per channel, kept apart through a copy.
    const SampleBufferRef audio =
        SampleBuffer::createForAudio({{1, 2, 3, 4}, {-1, -2, -3, -4}}, 48000, MediaTime::make(480, 48000));
    ASSERT_TRUE(audio);
    // Samples are counted per channel: eight floats in two channels make 4, which at 48000 Hz last
    // 4/48000 s.
    EXPECT_EQ(audio->numSamples(), 4);
    EXPECT_EQ(audio->duration(), MediaTime::make(4, 48000));
    EXPECT_EQ(audio->formatDescription()->streamBasicDescription(),
              AudioStreamBasicDescription::floatNonInterleaved(48000, 2));
    // The invalid duration does not wipe out the audio's length; only the start moves, from
    // 480/48000 s to 1 s.
    const SampleBufferRef later = audio->createCopyWithNewTiming({MediaTime::invalid(), MediaTime::make(1, 1), {}});
    ASSERT_TRUE(later);
    EXPECT_EQ(later->presentationTimeStamp(), MediaTime::make(1, 1));
    EXPECT_EQ(later->duration(), MediaTime::make(4, 48000));
    EXPECT_EQ(later->sampleRate(), 48000);
    ASSERT_EQ(later->channelCount(), 2);
    EXPECT_EQ(later->audioChannelData(1)[3], -4.0f);
    EXPECT_EQ(later->audioChannelData(2), nullptr);

    // Refused are channels of unequal length, no channels at all, and a zero rate, which could
    // give no duration.
    EXPECT_FALSE(SampleBuffer::createForAudio({{1, 2}, {1}}, 48000, MediaTime::zero()));
    EXPECT_FALSE(SampleBuffer::createForAudio({}, 48000, MediaTime::zero()));
    EXPECT_FALSE(SampleBuffer::createForAudio({{1}}, 0, MediaTime::zero()));
}

} // namespace
