// The export's frame step and the switching of the effects around an export, with effects
// that record what they are told: active ranges with both ends, the composition's start,
// fades, keyframes for the export alone, the black ground, the scalings, the colour tags,
// and the class tables of the set-up and the restore.
#include "ExportTestSupport.h"

#include "model/KeyFrame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace exportframesteptest {

using namespace exporttest;

// The tests drive one exporter through a window and effects that share a single call log, so calls
// to both can be checked in one sequence. A test adjusts window.source, calls setUp to hand it to
// the exporter, and then either renders single frames through a list of entries or switches a
// whole chain to export and back. Rendering is judged by pixels and tags read from the returned
// buffer, switching by the text taken from the log. The source has to be complete before setUp,
// while some export settings are changed between frames.
class ExportFrameStepTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp runs before each test of the fixture, so the registration is repeated within one
        // process and must tolerate that.
        FilterClassRegistry::registerEffectTraits();
        // The window writes into the log the effects write into, which is what lets a test check
        // that a window call comes after the last effect's call.
        window.log = &log;
        window.source.currentComposition = compositionOfLength(10);
        window.source.videoTimeScale = 600;
    }

    // The exporter as the set-up leaves it, for frames of the source's size unless told.
    void setUp(const Size &saving = {64, 36})
    {
        exporter.setUpForTesting(window.source, saving, 25);
    }

    // Runs one frame of `source` through `filters` into a `dw` × `dh` buffer.
    PixelBufferRef frame(const PixelBufferRef &source, double seconds, const QList<FilterEntryRef> &filters,
                         int dw = 64, int dh = 36, bool *drawn = nullptr)
    {
        PixelBufferRef destination = PixelBuffer::create(dw, dh, kCVPixelFormatType_32BGRA);
        // Starts out true, so only processVideoSample can have cleared it. A cleared flag means
        // the destination was drawn into, which is why `drawn` is its opposite.
        bool spare = true;
        // EXPECT rather than ASSERT: a fatal assertion returns without a value and cannot be used
        // in a function that returns a buffer.
        EXPECT_TRUE(exporter.processVideoSample(sampleOf(source, seconds), destination, filters, &spare));
        if (drawn)
            *drawn = !spare;
        return destination;
    }

    // By default the effect hands its input on unchanged, which suits tests that look at calls,
    // times or scaling. Solid covers the frame with `colour`, so one pixel tells whether the
    // effect took part.
    std::shared_ptr<RecordingEffect> effect(const QString &className, RecordingEffect::Output output = RecordingEffect::Output::Input,
                                            const Color &colour = Color())
    {
        return std::make_shared<RecordingEffect>(className, &log, output, colour);
    }

    // Members are destroyed in reverse order, so the log outlives the window that points to it,
    // and the exporter goes before the chain and the window it was built with. Keep this order
    // when adding members.
    CallLog log;
    RecordingExportWindow window;
    EffectChain chain;
    VideoExporter exporter{chain, window, window, window.playback};
};

TEST_F(ExportFrameStepTest, AnEffectIsActiveAtBothEndsOfItsRange)
{
    setUp();
    const auto white = effect(QStringLiteral("WhiteEffect"), RecordingEffect::Output::Solid, Color(1, 1, 1, 1));
    const QList<FilterEntryRef> filters{entryOf(white, 2, 4)};
    const PixelBufferRef black = solidFrame(64, 36, 0, 0, 0);
    // White over black gives 255 where the effect is active and 0 where it is not. The times 2.0
    // and 4.0 are the ends themselves; 1.9 and 4.1 lie just outside them.
    const std::pair<double, int> cases[] = {{1.9, 0}, {2.0, 255}, {3.0, 255}, {4.0, 255}, {4.1, 0}};
    for (const auto &[seconds, expected] : cases)
        EXPECT_EQ(pixelAt(frame(black, seconds, filters), 10, 10)[1], expected) << seconds;
}

TEST_F(ExportFrameStepTest, TheCompositionStartShiftsRangesAndEffectTimes)
{
    window.source.compositionStartTime = 3;
    setUp();
    const auto byMedia = effect(QStringLiteral("MaskFilter"));     // takes media times
    const auto bySeconds = effect(QStringLiteral("MoveAroundFilter")); // takes seconds
    const auto none = effect(QStringLiteral("PlainEffect"));       // takes no time
    const QList<FilterEntryRef> filters{entryOf(byMedia, 5, 8), entryOf(bySeconds, 5, 8), entryOf(none, 5, 8)};
    const PixelBufferRef source = solidFrame(64, 36, 0, 0, 0);
    // With the start of 3 s added these become 4.9, 5.0, 6.5, 8.0 and 8.1 s. Ranges of 5 to 8 s
    // therefore take the middle three frames and leave out the first and the last.
    for (const double seconds : {1.9, 2.0, 3.5, 5.0, 5.1})
        frame(source, seconds, filters);
    // Fatal, because the lines below index three elements.
    ASSERT_EQ(byMedia->mediaTimes.size(), 3);
    EXPECT_DOUBLE_EQ(byMedia->mediaTimes.at(0).seconds(), 5.0);
    EXPECT_DOUBLE_EQ(byMedia->mediaTimes.at(1).seconds(), 6.5);
    EXPECT_DOUBLE_EQ(byMedia->mediaTimes.at(2).seconds(), 8.0);
    EXPECT_TRUE(byMedia->secondsTimes.isEmpty());
    EXPECT_EQ(bySeconds->secondsTimes, (QList<double>{5.0, 6.5, 8.0}));
    EXPECT_TRUE(none->mediaTimes.isEmpty() && none->secondsTimes.isEmpty());
    // Keyframes are evaluated for the export, at the frame's own time.
    ASSERT_EQ(window.keyFrameCalls.size(), 9);
    for (const auto &[filter, use] : window.keyFrameCalls)
        EXPECT_EQ(use, EffectFrameSteps::KeyFrameFrame::Export);
    // Within a frame the calls follow the order of the filter list.
    EXPECT_EQ(window.keyFrameCalls.at(0).first, byMedia.get());
    EXPECT_EQ(window.keyFrameCalls.at(1).first, bySeconds.get());
    // The keyframes get 2.0 s, the unshifted time of the frame, where the effect itself was given
    // 5.0 s for the same frame. The two clocks must not be mixed up.
    EXPECT_DOUBLE_EQ(window.keyFrameTimes.at(0).seconds(), 2.0);
}

TEST_F(ExportFrameStepTest, AnEffectRendersWithItsKeyframesValuesForTheFrameAlone)
{
    setUp();
    std::shared_ptr<Filter> hue(Filter::filterWithName(QStringLiteral("CIHueAdjust")));
    ASSERT_TRUE(hue);
    hue->setDefaults();
    const QList<FilterEntryRef> filters{entryOf(hue, 0, 4)};
    // Half a turn from 1 s on, and from 3 s a fade-out over the second half of the range.
    window.keyFrameValues = [](Filter *, const MediaTime &time) {
        EffectFrameValues values;
        if (time.seconds() >= 1.0)
            values.inputs.insert(QStringLiteral("inputAngle"), M_PI);
        if (time.seconds() >= 3.0)
            values.fades = QList<double>{0.0, 50.0};
        return values;
    };
    const PixelBufferRef red = solidFrame(64, 36, 0, 0, 255);
    // The same pictures as an effect whose own values and fades they are.
    std::shared_ptr<Filter> stored(Filter::filterWithName(QStringLiteral("CIHueAdjust")));
    stored->setDefaults();
    stored->setValue(QStringLiteral("inputAngle"), M_PI);
    const QList<FilterEntryRef> turnedFilters{entryOf(stored, 0, 4)}, fadingFilters{entryOf(stored, 0, 4, 0, 50)};
    // Pixels are in BGRA order, so index 2 is red.
    const auto unturned = pixelAt(frame(red, 0.5, filters), 5, 5);
    EXPECT_GT(unturned[2], 200); // red stays red
    const auto turned = pixelAt(frame(red, 1.5, filters), 5, 5);
    EXPECT_LT(turned[2], 60);
    // Compared exactly, not within a tolerance: values from keyframes have to go through the same
    // rendering as values stored in the effect.
    EXPECT_EQ(turned, pixelAt(frame(red, 1.5, turnedFilters), 5, 5));
    // 3 s is halfway through the keyframes' fade-out.
    const auto fading = pixelAt(frame(red, 3.0, filters), 5, 5);
    EXPECT_NE(fading, turned);
    EXPECT_EQ(fading, pixelAt(frame(red, 3.0, fadingFilters), 5, 5));
    // The effect holds none of it, nor the frame's picture.
    EXPECT_DOUBLE_EQ(hue->numberForKey(QStringLiteral("inputAngle")), 0.0);
    EXPECT_FALSE(hue->values().contains(QStringLiteral("inputImage")));
    // The entry is shared through its reference, so fades written into it would outlast the frame.
    EXPECT_EQ(filters.first()->filterTransition, (QList<double>{0.0, 0.0}));
}

TEST_F(ExportFrameStepTest, FadesMixTheOutputOverTheInput)
{
    setUp();
    const PixelBufferRef black = solidFrame(64, 36, 0, 0, 0);
    struct Case {
        double fade, seconds, weight;
    };
    // The range is 2 to 6 s. A fade of 25% lasts 1 s, so it rises from 2 to 3 and falls from 5 to
    // 6: 2.5 and 5.5 give one half, and 6.0 is still in the range but weighs 0. Fades of 50% last
    // 2 s and meet at 4 s with full weight; at 4.5 a quarter of the fall is done, leaving 0.75.
    const Case cases[] = {{25, 2.5, 0.5}, {25, 3.0, 1.0}, {25, 4.0, 1.0}, {25, 5.5, 0.5},
                          {25, 6.0, 0.0}, {50, 4.0, 1.0}, {50, 4.5, 0.75}};
    for (const Case &c : cases) {
        const auto white = effect(QStringLiteral("WhiteEffect"), RecordingEffect::Output::Solid, Color(1, 1, 1, 1));
        const QList<FilterEntryRef> filters{entryOf(white, 2, 6, c.fade, c.fade)};
        // Half of 255 is 127.5, which no 8-bit code can hold, hence the tolerance of 1.
        EXPECT_NEAR(pixelAt(frame(black, c.seconds, filters), 5, 5)[2], 255 * c.weight, 1.0)
            << "fades of " << c.fade << "% at " << c.seconds << " s";
    }
}

TEST_F(ExportFrameStepTest, WithoutActiveEffectsTheFrameIsStillRenderedOverBlackWithTheExportTags)
{
    exporter.settings().savingColorSpaceType = 4;
    setUp();
    const auto later = effect(QStringLiteral("WhiteEffect"), RecordingEffect::Output::Solid, Color(1, 1, 1, 1));
    bool drawn = false;
    // The list is not empty, but its one effect starts at 5 s and the frame is at 1 s. That still
    // renders into the buffer, unlike the empty list at the end of this test.
    const PixelBufferRef out = frame(solidFrame(64, 36, 10, 20, 30, true), 1.0, {entryOf(later, 5, 6)}, 64, 36, &drawn);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(pixelAt(out, 3, 3)[3], 255);
    EXPECT_EQ(out->attachment(QLatin1String(kCVImageBufferTransferFunctionKey)).toString(),
              QLatin1String(kCVImageBufferTransferFunction_SMPTE_ST_2084_PQ));
    EXPECT_EQ(out->attachment(QLatin1String(kCVImageBufferColorPrimariesKey)).toString(),
              QLatin1String(kCVImageBufferColorPrimaries_ITU_R_2020));
    EXPECT_TRUE(out->attachment(QLatin1String(kCVImageBufferCGColorSpaceKey)).isValid());

    // The source's own tags for type 0.
    exporter.settings().savingColorSpaceType = 0;
    const PixelBufferRef own = frame(solidFrame(64, 36, 10, 20, 30, true), 1.0, {entryOf(later, 5, 6)});
    EXPECT_EQ(own->attachment(QLatin1String(kCVImageBufferTransferFunctionKey)).toString(),
              QLatin1String(kCVImageBufferTransferFunction_ITU_R_709_2));

    // No sample, no buffer: nothing to write; an empty array: the sample's own picture.
    bool spare = true;
    EXPECT_FALSE(exporter.processVideoSample(nullptr, out, {entryOf(later, 0, 9)}, &spare));
    EXPECT_FALSE(exporter.processVideoSample(sampleOf(out, 0), nullptr, {entryOf(later, 0, 9)}, &spare));
    // With an empty list no destination is needed, and `spare` stays true because nothing was
    // drawn.
    EXPECT_TRUE(exporter.processVideoSample(sampleOf(out, 0), nullptr, {}, &spare));
    EXPECT_TRUE(spare);
}

TEST_F(ExportFrameStepTest, AnEffectWithoutOutputLeavesTheFrameToTheNext)
{
    setUp();
    const auto nothing = effect(QStringLiteral("EmptyEffect"), RecordingEffect::Output::Nothing);
    const PixelBufferRef grey = solidFrame(64, 36, 90, 90, 90);
    EXPECT_EQ(pixelAt(frame(grey, 1, {entryOf(nothing, 0, 9)}), 4, 4)[0], 90);
    const auto red = effect(QStringLiteral("RedEffect"), RecordingEffect::Output::Solid, Color(1, 0, 0, 1));
    // The red effect alone would give 255 here. The expected 90 is the source's grey, so an effect
    // without output also drops what the effects before it drew in this frame.
    EXPECT_EQ(pixelAt(frame(grey, 1, {entryOf(red, 0, 9), entryOf(nothing, 0, 9)}), 4, 4)[2], 90);
}

TEST_F(ExportFrameStepTest, SizesAreLetterboxedForTheCustomSizeAndAreaScaledOtherwise)
{
    // 1440 × 1080 into a custom 1920 × 1080: unscaled, centred, 240-pixel bands.
    exporter.settings().assetWriterOutputSizeType = ExportSettings::CustomSize;
    setUp({1440, 1080});
    const auto pass = effect(QStringLiteral("PassEffect"));
    const PixelBufferRef white = solidFrame(1440, 1080, 255, 255, 255);
    // The bands are (1920 − 1440) / 2 = 240 wide, so the picture covers columns 240 to 1679. The
    // checks below take the pixels on both sides of each edge, where a shift by one would show.
    // The bands are expected with alpha 0, not as opaque black.
    const PixelBufferRef boxed = frame(white, 1, {entryOf(pass, 0, 9)}, 1920, 1080);
    EXPECT_EQ(pixelAt(boxed, 239, 540)[3], 0) << "left band";
    EXPECT_EQ(pixelAt(boxed, 240, 540)[0], 255);
    EXPECT_EQ(pixelAt(boxed, 1679, 540)[0], 255);
    EXPECT_EQ(pixelAt(boxed, 1680, 540)[3], 0) << "right band";

    // 1920 × 1080 at 1280 × 720: a scale of 2/3 from the lower-left corner; an edge at
    // x = 960 lands at x = 640.
    exporter.settings().assetWriterOutputSizeType = ExportSettings::Size720p;
    PixelBufferRef halves = solidFrame(1920, 1080, 0, 0, 0);
    auto *base = static_cast<uint8_t *>(halves->baseAddress());
    for (int y = 0; y < 1080; ++y)
        std::memset(base + size_t(y) * halves->bytesPerRow() + 960 * 4, 255, 960 * 4);
    const PixelBufferRef scaled = frame(halves, 1, {entryOf(pass, 0, 9)}, 1280, 720);
    // Both samples lie ten pixels from the edge at 640, clear of the blending that scaling causes
    // there.
    EXPECT_LT(pixelAt(scaled, 630, 360)[0], 10);
    EXPECT_GT(pixelAt(scaled, 650, 360)[0], 245);
    // The last column is opaque, so the scaled picture reaches the edge of the buffer.
    EXPECT_EQ(pixelAt(scaled, 1279, 0)[3], 255);
}

TEST_F(ExportFrameStepTest, SetUpAndRestoreSwitchTheEffectsByClassInOrder)
{
    // These values return in the expected calls: start 5 less the effects' 2 gives the reader time
    // 3, the preview scaling of 0.5 gives the spot light's 2 and later 0.5, and the preview size
    // is what the restore goes back to. The rate of 2 is what makes the music change its scale
    // factor.
    window.source.compositionStartTime = 5;
    window.source.previewScaling = 0.5;
    window.source.currentPreviewSize = {320, 180};
    window.source.videoRate = 2;
    setUp({1920, 1080});
    const QStringList classes{"CompositingFilter", "DObjectFilter", "MaskFilter", "AnimationFilter",
                              "VignetteEffectFilter", "MaskedVariableBlurFilter", "TextFilter", "MusicFilter",
                              "OmbrelAudioFilter", "SpotLight", "PlainEffect"};
    QList<FilterEntryRef> entries;
    for (const QString &name : classes)
        entries.append(entryOf(effect(name), 2, 20));
    // Paused, or wholly outside the video: never switched.
    entries.append(entryOf(effect(QStringLiteral("TextFilter")), 2, 20, 0, 0, false));
    // The composition is 10 s long and starts at 5, so the video covers 5 to 15 on the effects'
    // clock and a range from 16 lies past its end.
    entries.append(entryOf(effect(QStringLiteral("MaskFilter")), 16, 20));
    chain.setEntries(entries, ChainChange::EntriesChange::Added);
    auto keyFrame = std::make_shared<KeyFrame>();
    keyFrame->filterKeyFrameUpdated = true;
    chain.setKeyFrames({keyFrame}, nullptr);

    const QList<FilterEntryRef> filters = exporter.setupActiveFilters();
    // The first eleven entries in chain order. PlainEffect is among them although the set-up calls
    // nothing on it: being active and being switched are separate matters.
    EXPECT_EQ(filters, entries.mid(0, classes.size()));
    // Which keyframe the preview's effects hold is the playhead's: the export leaves it.
    EXPECT_TRUE(keyFrame->filterKeyFrameUpdated);
    // The order within a class matters as well. Where parameters are blocked, that comes first;
    // the copy precedes the changes of scaling, size, scene and reader, so it is taken with the
    // preview's values still in place. SpotLight has no copy and is rescaled instead.
    const QStringList setUpCalls{
        "CompositingFilter.copyFilterParameters", "CompositingFilter.setPreviewScaling(1)",
        "DObjectFilter.copyFilterParameters", "DObjectFilter.setPreviewScaling(1)",
        "DObjectFilter.setupInitialSceneWithSize(1920x1080)",
        "MaskFilter.setFilterHasBlockedParameters(1)", "MaskFilter.copyFilterParameters",
        "MaskFilter.setPreviewScaling(1)",
        "AnimationFilter.setFilterHasBlockedParameters(1)", "AnimationFilter.copyFilterParameters",
        "AnimationFilter.setPreviewScaling(1)", "AnimationFilter.createNewAssetReaderForTime(3)",
        "VignetteEffectFilter.setFilterHasBlockedParameters(1)", "VignetteEffectFilter.copyFilterParameters",
        "VignetteEffectFilter.setDrawingSize(1920x1080)",
        "MaskedVariableBlurFilter.setFilterHasBlockedParameters(1)", "MaskedVariableBlurFilter.copyFilterParameters",
        "MaskedVariableBlurFilter.setDrawingSize(1920x1080)", "MaskedVariableBlurFilter.setPreviewScaling(1)",
        "TextFilter.setFilterHasBlockedParameters(1)", "TextFilter.copyFilterParameters",
        "TextFilter.setPreviewScaling(1)",
        "MusicFilter.copyFilterParameters", "MusicFilter.setAudioScaleFactor(0.5)",
        "MusicFilter.updateContextScaleFactor",
        "OmbrelAudioFilter.copyFilterParameters",
        "SpotLight.updateInputForScaling(2)",
        "window.createCGLayerWithSize(1920x1080)"};
    // Taking the log also empties it, so the check after the restore sees the restore's calls
    // alone.
    EXPECT_EQ(log.taken(), setUpCalls);

    // A chain edited in between: the restore switches back exactly what was switched.
    chain.removeEntryAt(0);
    chain.appendEntry(entryOf(effect(QStringLiteral("MaskFilter")), 0, 9));
    exporter.restoreAllFilterParameters();
    EXPECT_TRUE(keyFrame->filterKeyFrameUpdated);
    // SpotLight's 0.5 undoes the set-up's 2, as the product is 1. The scene and the window's layer
    // return to the preview size of 320 × 180.
    const QStringList restoreCalls{
        "CompositingFilter.restoreFilterParameters",
        "DObjectFilter.restoreFilterParameters", "DObjectFilter.setupInitialSceneWithSize(320x180)",
        "MaskFilter.setFilterHasBlockedParameters(0)", "MaskFilter.restoreFilterParameters",
        "AnimationFilter.setFilterHasBlockedParameters(0)", "AnimationFilter.restoreFilterParameters",
        "VignetteEffectFilter.setFilterHasBlockedParameters(0)", "VignetteEffectFilter.restoreFilterParameters",
        "MaskedVariableBlurFilter.setFilterHasBlockedParameters(0)", "MaskedVariableBlurFilter.restoreFilterParameters",
        "TextFilter.setFilterHasBlockedParameters(0)", "TextFilter.restoreFilterParameters",
        "MusicFilter.restoreFilterParameters",
        "OmbrelAudioFilter.restoreFilterParameters",
        "SpotLight.updateInputForScaling(0.5)",
        "window.createCGLayerWithSize(320x180)"};
    EXPECT_EQ(log.taken(), restoreCalls);
    EXPECT_FALSE(exporter.settings().saveWithCurrentTimeRange);
}

TEST_F(ExportFrameStepTest, AVideoEffectStartsItsMediumWhereTheCompositionStarts)
{
    // Stored start 2 s, composition start 5 s: its reader starts 3 s into its medium; with
    // a stored start of 6 s, at its beginning.
    window.source.compositionStartTime = 5;
    setUp();
    chain.setEntries({entryOf(effect(QStringLiteral("ChromaKeyVideoFilter")), 2, 9),
                      entryOf(effect(QStringLiteral("AnimationFilter")), 6, 9)},
                     ChainChange::EntriesChange::Added);
    exporter.setupActiveFilters();
    // Keeps the reader calls only, since both effects also log their other set-up calls. Taking
    // the log leaves it empty for the music check below.
    const QStringList calls = log.taken().filter(QStringLiteral("createNewAssetReaderForTime"));
    // 5 − 2 = 3, while 5 − 6 would be −1 and is held at 0, since a medium has nothing before its
    // beginning.
    EXPECT_EQ(calls, (QStringList{"ChromaKeyVideoFilter.createNewAssetReaderForTime(3)",
                                  "AnimationFilter.createNewAssetReaderForTime(0)"}));
    // At speed 1 the music keeps its scale factor.
    window.source.videoRate = 1;
    chain.setEntries({entryOf(effect(QStringLiteral("MusicFilter")), 5, 9)}, ChainChange::EntriesChange::Added);
    setUp();
    exporter.setupActiveFilters();
    // The whole log is compared, so this also rules out setAudioScaleFactor and
    // updateContextScaleFactor, which the music gets at a rate of 2.
    EXPECT_EQ(log.taken(), (QStringList{"MusicFilter.copyFilterParameters"}));
}

} // namespace exportframesteptest
