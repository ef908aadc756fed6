// The export's settings as tables: sizes, bit rates and qualities by codec, colour triples,
// audio rates, the estimate and its label, containers and the strip selection's range.
#include "export/ExportSettings.h"

#include "platform/image/ColorSpace.h"
#include "platform/media/AssetWriter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace exportsettingstest {

namespace {

// The largest size given to each size rule below. It limits area rather than each side: type 0
// turns 8192x4320 into 7932x4183, which is wider than 7680 but covers about the same 33.2 million
// pixels.
const Size kMax{7680, 4320};
const QStringList kAllCodecs{VideoCodecH264, VideoCodecHEVC, VideoCodecTypeProRes422HQ};

// The defaults pick H.264 at quality 1, which carries no compression properties, colour type 0,
// which follows the source, and audio type 2 at 192000 bits a second. A test therefore names only
// the choices it is about.
ExportSettings settings(quint64 size, quint64 quality = 1, quint64 codec = 0, quint64 colour = 0, quint64 audio = 2)
{
    ExportSettings s;
    s.assetWriterOutputSizeType = size;
    s.savingQualityType = quality;
    s.savingCodecType = codec;
    s.savingColorSpaceType = colour;
    s.savingAudioQualityType = audio;
    return s;
}

} // namespace

// Each type stands for a target area, and both sides are scaled by the square root of target area
// over source area, then rounded. For 1440x1080 at type 4 the target is 1920x1080, so the factor
// is about 1.1547 and the result 1663x1247. Type 0 keeps the source unless its area is beyond the
// maximum, so 320x180 is not enlarged.
TEST(ExportSettings, OutputSizesFollowTheAreaRules)
{
    struct Case {
        Size source;
        quint64 type;
        Size expected;
    };
    const Case cases[] = {
        {{1920, 1080}, 1, {854, 480}},   {{1920, 1080}, 4, {1920, 1080}}, {{1920, 1080}, 5, {3840, 2160}},
        {{1920, 1080}, 0, {1920, 1080}}, {{1440, 1080}, 4, {1663, 1247}}, // odd sides stay odd
        {{8192, 4320}, 0, {7932, 4183}}, {{1080, 1920}, 3, {720, 1280}},  // a portrait source stays portrait
        {{8192, 4320}, 9, {7932, 4183}},                                // unknown types are type 0
        {{320, 180}, 0, {320, 180}},
    };
    for (const Case &c : cases) {
        const Size got = settings(c.type).outputSize(c.source, kMax);
        EXPECT_EQ(got, c.expected) << c.source.width << "x" << c.source.height << " type " << c.type << " gave "
                                   << got.width << "x" << got.height;
    }
    // The custom size is taken as entered: neither the source nor the maximum changes it, so
    // 8192x4320 survives here although type 0 would shrink it.
    ExportSettings custom = settings(ExportSettings::CustomSize);
    custom.savingWidthSize = 8192;
    custom.savingHeightSize = 4320;
    EXPECT_EQ(custom.outputSize({1920, 1080}, kMax), (Size{8192, 4320}));
    // The panel's fields pass through unchanged for the custom type.
    EXPECT_EQ(custom.getResizedVideoSize({333, 111}, {1920, 1080}, kMax), (Size{333, 111}));
    // With any type but the custom one the entered 333x111 is ignored and the size is worked out
    // from the source.
    EXPECT_EQ(settings(1).getResizedVideoSize({333, 111}, {1920, 1080}, kMax), (Size{854, 480}));
    // A NaN area leaves the source alone.
    const Size nan{std::nan(""), 10};
    // NaN compares unequal to itself, so the result has to be tested with isnan; an equality check
    // would fail even when the source is returned untouched.
    EXPECT_TRUE(std::isnan(ExportSettings::resizeVideoToSize(kMax, nan).width));
}

// H.264 is steered by an average bit rate, HEVC by a quality value and a profile level, and ProRes
// by nothing. At quality 0 H.264 takes over the source's estimated data rate, while qualities 2
// and 3 derive one from the pixels per second.
TEST(ExportSettings, CompressionByQualityAndCodec)
{
    ExportSettings::VideoFacts facts;
    facts.compositionRate = 25;
    facts.estimatedDataRate = 5e6;
    facts.availableCodecs = kAllCodecs;
    const Size source{1000, 100};
    // Pixels per second: 1000 x 100 x 25 = 2.5 million. At about 0.07 bits a pixel, quality 3
    // gives about 175000 bits a second and quality 2, with its factor of 2, about 350000.
    const double pixels = 1000.0 * 100 * 25;
    // The constant is single precision, and 0.07f widened to double is not 0.07. The expected
    // rates are also narrowed to float and widened again, because the maps are compared for exact
    // equality.
    const double bpp = double(0.07f);
    struct Case {
        quint64 quality, codec;
        QString codecKey;
        QVariantMap compression; // empty: no compression properties
    };
    const QString main = ProfileLevel_HEVC_Main_AutoLevel, main10 = ProfileLevel_HEVC_Main10_AutoLevel;
    // The last row uses a codec number without a meaning of its own, which is written exactly like
    // H.264 of the same quality.
    const Case cases[] = {
        {0, 0, VideoCodecH264, {{VideoAverageBitRateKey, double(float(5e6))}}},
        {1, 0, VideoCodecH264, {}},
        {2, 0, VideoCodecH264, {{VideoAverageBitRateKey, double(float(pixels * 2 * bpp))}}},
        {3, 0, VideoCodecH264, {{VideoAverageBitRateKey, double(float(pixels * bpp))}}},
        {4, 0, VideoCodecH264, {}},
        {0, 1, VideoCodecHEVC, {{VideoProfileLevelKey, main}}},
        {1, 1, VideoCodecHEVC, {{VideoQualityKey, 0.75}, {VideoProfileLevelKey, main}}},
        {2, 2, VideoCodecHEVC, {{VideoQualityKey, 0.5}, {VideoProfileLevelKey, main10}}},
        {3, 2, VideoCodecHEVC, {{VideoQualityKey, double(0.4f)}, {VideoProfileLevelKey, main10}}},
        {4, 1, VideoCodecHEVC, {}},
        {0, 3, VideoCodecTypeProRes422HQ, {}},
        {2, 3, VideoCodecTypeProRes422HQ, {}},
        {2, 7, VideoCodecH264, {{VideoAverageBitRateKey, double(float(pixels * 2 * bpp))}}},
    };
    for (const Case &c : cases) {
        const QVariantMap out = settings(0, c.quality, c.codec).videoOutputSettings(source, kMax, facts);
        EXPECT_EQ(out.value(VideoCodecKey).toString(), c.codecKey) << c.quality << "/" << c.codec;
        EXPECT_EQ(out.value(VideoCompressionPropertiesKey).toMap(), c.compression) << c.quality << "/" << c.codec;
        // An absent key also reads as an empty map, so the comparison above cannot tell a missing
        // entry from an empty one. This line requires the key to be left out altogether.
        EXPECT_EQ(out.contains(VideoCompressionPropertiesKey), !c.compression.isEmpty());
        EXPECT_EQ(out.value(VideoWidthKey).toDouble(), 1000);
        EXPECT_EQ(out.value(VideoHeightKey).toDouble(), 100);
    }
    // A codec the engine lacks is written as H.264 with H.264's compression.
    facts.availableCodecs = {VideoCodecH264};
    // The bit rate key shows that the fallback happens before the compression is chosen; otherwise
    // H.264 would be given HEVC's quality and profile level.
    const QVariantMap fallback = settings(0, 2, ExportSettings::HEVC).videoOutputSettings(source, kMax, facts);
    EXPECT_EQ(fallback.value(VideoCodecKey).toString(), VideoCodecH264);
    EXPECT_TRUE(fallback.value(VideoCompressionPropertiesKey).toMap().contains(VideoAverageBitRateKey));
    EXPECT_EQ(settings(0, 1, ExportSettings::ProRes422HQ).writtenCodecType(facts.availableCodecs), ExportSettings::H264);
}

// Colours are decided in order: an explicit type wins, then the source's own properties, then for
// ProRes the source's primaries if its transfer is not handled, then the working colours, and at
// last Rec. 709. The facts are changed step by step, so the order of the checks matters.
TEST(ExportSettings, ColourPropertiesByTypeAndSource)
{
    using Tags = ExportSettings::ColourTags;
    const QString p709 = VideoColorPrimaries_ITU_R_709_2, p2020 = VideoColorPrimaries_ITU_R_2020,
                  p3 = VideoColorPrimaries_P3_D65, t709 = VideoTransferFunction_ITU_R_709_2,
                  hlg = VideoTransferFunction_ITU_R_2100_HLG, pq = VideoTransferFunction_SMPTE_ST_2084_PQ,
                  m709 = VideoYCbCrMatrix_ITU_R_709_2, m2020 = VideoYCbCrMatrix_ITU_R_2020;
    // Indexed by colour type. Types 0 and 8 have no tags of their own and fall back to what is
    // known of the source. The P3 rows pair P3 primaries with the Rec. 709 matrix.
    const std::optional<Tags> table[] = {std::nullopt,         Tags{p709, t709, m709}, Tags{p2020, t709, m2020},
                                         Tags{p2020, hlg, m2020}, Tags{p2020, pq, m2020}, Tags{p3, t709, m709},
                                         Tags{p3, hlg, m709},   Tags{p3, pq, m709},     std::nullopt};
    for (quint64 type = 0; type < 9; ++type)
        EXPECT_EQ(ExportSettings::colourTags(type), table[type]) << type;

    ExportSettings::VideoFacts facts;
    facts.compositionRate = 25;
    facts.availableCodecs = kAllCodecs;
    // The facts are captured by reference, so each call sees the changes made to them since the
    // previous one.
    const auto colour = [&](quint64 codec, quint64 type) {
        return settings(0, 1, codec, type).videoOutputSettings({64, 64}, kMax, facts).value(VideoColorPropertiesKey);
    };
    EXPECT_EQ(colour(0, 4).toMap(), (Tags{p2020, pq, m2020}.toMap()));
    facts.colorProperties = Tags{p709, t709, m709}.toMap();
    EXPECT_EQ(colour(0, 0).toMap(), *facts.colorProperties);
    // ProRes of a source without properties whose transfer is not handled: by its primaries.
    facts.colorProperties.reset();
    facts.videoBaseColorPrimaries = p3;
    facts.videoBaseTransferFunction = QStringLiteral("IEC_sRGB");
    EXPECT_EQ(colour(3, 0).toMap(), (Tags{p3, t709, m709}.toMap()));
    // Nothing known of the source: the colours the chain works in, Rec. 709 without them.
    facts.workingColours = Tags{p2020, hlg, m2020};
    // The P3 primaries and the sRGB transfer set above are still in the facts, yet these codecs
    // pass over them and take the working colours. Codec 3 is left out because it would still go
    // by the primaries.
    for (const quint64 codec : {0, 1, 2}) {
        EXPECT_EQ(colour(codec, 0).toMap(), facts.workingColours->toMap()) << codec;
        EXPECT_EQ(colour(codec, 8).toMap(), facts.workingColours->toMap()) << codec;
    }
    facts.videoBaseTransferFunction = hlg; // handled: not by its primaries
    EXPECT_EQ(colour(3, 0).toMap(), facts.workingColours->toMap());
    facts.workingColours.reset();
    EXPECT_EQ(colour(0, 0).toMap(), (Tags{p709, t709, m709}.toMap()));

    // The tags of a working space: a video space's own; an RGB space's curve becomes Rec.
    // 709's; a space without a matrix takes its primaries'.
    const struct
    {
        ColorSpaceRef space;
        Tags tags;
    } spaces[] = {
        {nullptr, {p709, t709, m709}},
        {ColorSpace::named(ColorSpace::Name::GenericRGB), {p709, t709, m709}},
        {ColorSpace::named(ColorSpace::Name::LinearSRGB), {p709, t709, m709}},
        {ColorSpace::named(ColorSpace::Name::ITUR_2100_PQ), {p2020, pq, m2020}},
        {ColorSpace::named(ColorSpace::Name::DisplayP3_HLG), {p3, hlg, m709}},
        {ColorSpace::withTags(p2020, t709), {p2020, t709, m2020}},
        {ColorSpace::withTags(p709, t709, QStringLiteral("ITU_R_601_4")), {p709, t709, QStringLiteral("ITU_R_601_4")}},
    };
    // The first row has a null space, which must give Rec. 709; the message prints -1 for it
    // instead of reading a name through the null pointer.
    for (const auto &row : spaces)
        EXPECT_EQ(ExportSettings::videoTagsOfWorkingSpace(row.space.get()), row.tags)
            << (row.space ? int(row.space->name()) : -1);

    // A transfer function counts as handled only if it is a known name: an empty string and
    // "Linear" are both refused.
    EXPECT_TRUE(ExportSettings::verifyTransferFunction(QStringLiteral("SMPTE_240M_1995")));
    EXPECT_FALSE(ExportSettings::verifyTransferFunction(QString()));
    EXPECT_FALSE(ExportSettings::verifyTransferFunction(QStringLiteral("Linear")));
}

TEST(ExportSettings, AudioRatesAndSettings)
{
    // Indexed by audio type. Types 4 to 7 have no rate of their own and get 192000, the same as
    // type 2; the byte rate is an eighth of it, 24000 a second.
    const int rates[] = {128000, 160000, 192000, 320000, 192000, 192000, 192000, 192000};
    for (quint64 type = 0; type < 8; ++type) {
        EXPECT_EQ(ExportSettings::audioBitRate(type), rates[type]);
        EXPECT_EQ(ExportSettings::audioBytesPerSecond(type), rates[type] / 8);
    }
    const QVariantMap audio = settings(0, 1, 0, 0, 3).audioOutputSettings(48000);
    EXPECT_EQ(audio.value(EncoderBitRateKey).toInt(), 320000);
    EXPECT_EQ(audio.value(NumberOfChannelsKey).toInt(), 2);
    EXPECT_EQ(audio.value(SampleRateKey).toDouble(), 48000);
    EXPECT_EQ(audioChannelLayoutTag(audio.value(ChannelLayoutKey).toByteArray()), kAudioChannelLayoutTag_Stereo);
    EXPECT_EQ(audio.value(ChannelLayoutKey).toByteArray().size(), 32);
    // A source rate of zero, as when none is known, becomes 44100 instead of being written to the
    // settings.
    EXPECT_EQ(settings(0).audioOutputSettings(0).value(SampleRateKey).toDouble(), 44100);
}

// The estimate is video bits a second times the duration over eight, plus the audio bytes. At
// quality 0 that is 8e6 x 10 / 8 = 10000000 bytes, and 240000 of audio make 10240000.
TEST(ExportSettings, EstimateAndItsLabel)
{
    ExportSettings::EstimateFacts facts;
    facts.hasComposition = true;
    facts.nominalFrameRate = 25;
    facts.durationSeconds = 10;
    facts.renderSize = {1920, 1080};
    facts.estimatedDataRate = 8e6;
    const double pixels = 1920.0 * 1080 * 25;
    const double bpp = double(0.07f);
    const double audio = 10.0 * 24000;

    double rate = 0;
    EXPECT_DOUBLE_EQ(settings(0, 0).estimateVideoSize(facts, &rate), 8e6 * 10 * 0.125 + audio);
    EXPECT_EQ(rate, 25);
    // The factor 1.25 is ten seconds over eight bits. Quality 1 is estimated at four times the
    // base rate, about 14.5 million bits a second, although its H.264 output settings name no bit
    // rate.
    EXPECT_DOUBLE_EQ(settings(0, 1).estimateVideoSize(facts), double(float(pixels * 4 * bpp)) * 1.25 + audio);
    EXPECT_DOUBLE_EQ(settings(0, 2, ExportSettings::HEVCMain10).estimateVideoSize(facts),
                     double(float(pixels * 2 * bpp * 2.5)) * 1.25 + audio);
    // A quality without a rate gives zero for the whole estimate; the audio is not added on its
    // own.
    EXPECT_EQ(settings(0, 4).estimateVideoSize(facts), 0);
    // ProRes: one figure whatever the quality, also where the quality has no rate.
    const double prores = settings(0, 0, ExportSettings::ProRes422HQ).estimateVideoSize(facts);
    for (quint64 q = 1; q < 6; ++q)
        EXPECT_EQ(settings(0, q, ExportSettings::ProRes422HQ).estimateVideoSize(facts), prores);
    // Audio quality 7 counts as 24000 bytes a second.
    EXPECT_EQ(settings(0, 0, 0, 0, 7).estimateVideoSize(facts), settings(0, 0, 0, 0, 2).estimateVideoSize(facts));
    // The export size counts, the speed and the range do not.
    EXPECT_LT(settings(1, 1).estimateVideoSize(facts), settings(0, 1).estimateVideoSize(facts));

    facts.hasComposition = false;
    // Without a composition the result is NaN, not zero, and the label shows both as " -- ".
    EXPECT_TRUE(std::isnan(settings(0, 1).estimateVideoSize(facts)));

    EXPECT_EQ(ExportSettings::estimateLabel(std::nan("")), QStringLiteral(" -- "));
    EXPECT_EQ(ExportSettings::estimateLabel(0), QStringLiteral(" -- "));
    // A megabyte is 1048576 bytes, but a gigabyte is 1000 of these megabytes: 1500 MB reads 1.50
    // GB, where a divisor of 1024 would give 1.46. Exactly 1000 MB still stays in megabytes.
    EXPECT_EQ(ExportSettings::estimateLabel(1000.0 * 1048576), QStringLiteral("1000.00 MB"));
    EXPECT_EQ(ExportSettings::estimateLabel(1500.0 * 1048576), QStringLiteral("1.50 GB"));
    EXPECT_EQ(ExportSettings::estimateLabel(1.5 * 1048576), QStringLiteral("1.50 MB"));
}

// The extension is matched without regard to case, and a missing or unknown one means a QuickTime
// movie.
TEST(ExportSettings, ContainerByExtension)
{
    const std::pair<const char *, FileType> cases[] = {
        {"/x/a.mov", FileTypeQuickTimeMovie}, {"/x/a.MOV", FileTypeQuickTimeMovie}, {"/x/a.Mp4", FileTypeMPEG4},
        {"/x/a.mp4", FileTypeMPEG4},          {"/x/a.M4V", FileTypeM4V},            {"/x/a", FileTypeQuickTimeMovie},
        {"/x/a.mkv", FileTypeQuickTimeMovie},
    };
    for (const auto &[path, type] : cases)
        EXPECT_EQ(ExportSettings::fileTypeForURL(QUrl::fromLocalFile(QString::fromLatin1(path))), type) << path;
}

// Positions are mapped clip by clip, not linearly over the whole strip. Each thumbnail is 400 / 20
// = 20 wide, so each group of ten spans 200. Position 100 is half of the 4 second clip, 2 s;
// position 300 is half of the 6 second clip, 4 + 3 = 7 s. A linear mapping would give 2.5 and 7.5.
TEST(ExportSettings, StripSelectionWalksTheClips)
{
    ExportSettings::StripSelection strip;
    strip.stripWidth = 400;
    strip.thumbnailCount = 20;
    strip.groups = {10, 10};
    strip.clipSeconds = {4, 6};
    strip.startX = 100; // a quarter
    strip.endX = 300;   // three quarters
    const std::optional<TimeRange> middle = ExportSettings::selectedRange(strip, 600);
    ASSERT_TRUE(middle);
    EXPECT_DOUBLE_EQ(middle->start.seconds(), 2.0);
    EXPECT_DOUBLE_EQ(middle->end().seconds(), 7.0);

    ExportSettings::StripSelection reversed = strip;
    std::swap(reversed.startX, reversed.endX);
    // Crossed handles give no range; they are not swapped back into order.
    EXPECT_FALSE(ExportSettings::selectedRange(reversed, 600));
    ExportSettings::StripSelection none = strip;
    none.clipSeconds.clear();
    EXPECT_FALSE(ExportSettings::selectedRange(none, 600));
    // Handles beyond the strip are clamped to it.
    ExportSettings::StripSelection wide = strip;
    wide.startX = -50;
    wide.endX = 900;
    const std::optional<TimeRange> whole = ExportSettings::selectedRange(wide, 600);
    ASSERT_TRUE(whole);
    EXPECT_DOUBLE_EQ(whole->duration.seconds(), 10.0);
}

TEST(ExportSettings, EveryCodecTheEngineOffersIsAvailable)
{
    // The panel disables what is missing; here every encoder of the stack is installed.
    const QStringList available = AssetWriter::availableVideoCodecs();
    for (quint64 codec = 0; codec < 4; ++codec)
        EXPECT_TRUE(ExportSettings::codecIsAvailable(codec, available)) << codec;
    // An unknown codec number is not available, even though the output settings would write such a
    // number as H.264.
    EXPECT_FALSE(ExportSettings::codecIsAvailable(4, available));
}

} // namespace exportsettingstest
