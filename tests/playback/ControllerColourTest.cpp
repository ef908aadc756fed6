// The colour decision of the set-up on described tracks, and on a real 10-bit HLG clip.

#include <gtest/gtest.h>

#include "ControllerTestSupport.h"
#include "app/GLVideoController.h"
#include "PreviewTestSupport.h"
#include "model/ProjectSettings.h"
#include "platform/media/AVSettings.h"
#include "platform/media/MutableVideoComposition.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "playback/PlaybackEngine.h"
#include "playback/PlayerColourSetup.h"
#include "playback/MediumOpening.h"

namespace {

using namespace controllertest;

// These strings tag the described tracks and are also the tags expected back, so a recognised tag
// has to come through the set-up with its spelling unchanged.
const QString k709 = "ITU_R_709_2";
const QString k2020 = "ITU_R_2020";
const QString kHLG = "ITU_R_2100_HLG";
constexpr OSType BGRA = kCVPixelFormatType_32BGRA;
constexpr OSType X420 = kCVPixelFormatType_420YpCbCr10BiPlanarVideoRange;
constexpr OSType RGHA = kCVPixelFormatType_64RGBAHalf;

// Each row runs the set-up on a synthetic track with a scripted decode host. The host answers the
// first-frame question from the row and counts how often it is asked, so no media file is needed
// and an unnecessary decode fails the row.
TEST(ControllerColour, PixelFormatCompositorAndColourProperties)
{
    struct Case
    {
        const char *name;
        TrackDescription track;
        // Absent leaves the project settings as constructed. A number turns custom settings on and
        // is stored as the colour space: 1 expects the 709 tags, 3 the 2020 HLG tags, and 8 no
        // tags at all.
        std::optional<unsigned> customSpace;
        std::optional<QStringList> decoded; // the first frame's tags, when decoded
        OSType format;
        // Reading a frame is expected once for a track without tags, and not at all when the track
        // is tagged.
        int decodes;
        // An empty string means the composition carries no custom compositor class.
        QString compositor;
        bool toEightBit, proRes;
        QStringList tags; // the composition's tags and C; empty: cleared, no C
    };
    // The order is primaries, transfer function, matrix; the checks at the end of the loop index
    // the list by that order.
    const QStringList tags709{k709, k709, k709};
    const QStringList tagsHLG{k2020, kHLG, k2020};
    // Several rows differ in one thing from a neighbour. The two 12-bit rows share a format, but
    // the one whose decoded transfer is "linear" also needs the ProRes compositor. The two
    // untagged 8-bit rows show that a frame with empty tags and no frame at all lead to the same
    // result.
    const Case cases[] = {
        {"8-bit tagged 709", {k709, k709, k709, 8}, {}, {}, BGRA, 0, {}, false, false, tags709},
        {"10-bit HLG", {k2020, kHLG, k2020, 10}, {}, {}, X420, 0, {}, false, false, tagsHLG},
        {"HLG into Rec. 709", {k2020, kHLG, k2020, 10}, 1u, {}, BGRA, 0, "GLVideoCompositor8Bit", true, false,
         tags709},
        {"HLG without depth", {k2020, kHLG, k2020, 0}, {}, {}, X420, 0, {}, false, false, tagsHLG},
        {"12-bit unrecognised", {{}, {}, {}, 12}, {}, QStringList{"", "linear", ""}, RGHA, 1,
         "GLVideoCompositorProRes", false, true, {}},
        {"12-bit known tags", {k709, k709, k709, 12}, {}, {}, RGHA, 0, {}, false, false, tags709},
        {"untagged 8-bit", {{}, {}, {}, 8}, {}, QStringList{"", "", ""}, BGRA, 1, {}, false, false, {}},
        {"untagged, no frame", {{}, {}, {}, 8}, {}, std::nullopt, BGRA, 1, {}, false, false, {}},
        {"HLG into Rec. 2020 HLG at 12 bits", {k2020, kHLG, k2020, 12}, 3u, {}, RGHA, 0, {}, false, false, tagsHLG},
        {"space outside the table", {k709, k709, k709, 8}, 8u, {}, BGRA, 0, {}, false, false, {}},
        {"wide gamut, 8 bits", {k2020, k709, k2020, 8, 1920, 1080, 30, true}, {}, {}, X420, 0, {}, false, false,
         {k2020, k709, k2020}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rig, settings and host are made anew for each row, so the decode count starts afresh
        // and no custom space carries over.
        PreviewRig rig;
        ProjectSettings settings;
        ScriptedDecode host;
        host.decodedTags = c.decoded;
        if (c.customSpace) {
            settings.preferencesWantsCustomSettings = true;
            settings.preferencesColorSpace = c.customSpace;
        }
        const auto asset = SyntheticAsset::create(c.track);
        const MutableVideoCompositionRef composition = MutableVideoComposition::videoComposition();
        // The seeded value shows whether the set-up really clears or overwrites the primaries; if
        // it left the composition alone, "stale" would still be there.
        composition->setColorPrimaries("stale");
        const PlayerColourSetupResult colour = PlayerColourSetup(rig.playback(), settings, &host)
                                                   .setupColorPropertiesForTrack(asset, asset->tracks().front(), *composition);
        const std::optional<QVariantMap> &C = colour.colorProperties;
        EXPECT_EQ(colour.pixelFormatType, QList<OSType>{c.format});
        EXPECT_EQ(host.decodes, c.decodes);
        EXPECT_EQ(composition->customVideoCompositorClass(), c.compositor);
        EXPECT_EQ(colour.needsConversionFromHDRTo8Bit, c.toEightBit);
        EXPECT_EQ(colour.needsProResCompositor, c.proRes);
        if (c.tags.isEmpty()) {
            EXPECT_FALSE(C.has_value());
            // For a custom space outside the table just the absence of colour properties is
            // checked, not what becomes of the seeded primaries.
            if (!c.customSpace) {
                EXPECT_TRUE(composition->colorPrimaries().isEmpty());
            }
        } else {
            // The optional is dereferenced below, so a missing value has to end the test here.
            ASSERT_TRUE(C.has_value());
            EXPECT_EQ(C->value(VideoColorPrimariesKey).toString(), c.tags[0]);
            EXPECT_EQ(C->value(VideoTransferFunctionKey).toString(), c.tags[1]);
            EXPECT_EQ(C->value(VideoYCbCrMatrixKey).toString(), c.tags[2]);
            EXPECT_EQ(composition->colorPrimaries(), c.tags[0]);
            EXPECT_EQ(composition->colorTransferFunction(), c.tags[1]);
            EXPECT_EQ(composition->colorYCbCrMatrix(), c.tags[2]);
        }
    }
}

TEST(ControllerColour, ARealHLGClipAndARealUntaggedClip)
{
    {
        GLVideoController controller;
        const DispatchSemaphoreRef semaphore = DispatchSemaphore::create();
        ASSERT_TRUE(controller.assembly().opening().setupVideoPlayerWithURL(QUrl::fromLocalFile(MediaFixtures::hevc10Hlg()), semaphore));
        // The opening reports through the semaphore, so the player state is read after it is
        // signalled. The zero timeout makes each poll return at once.
        ASSERT_TRUE(testenv::waitUntil([&] { return semaphore->wait(0); }, 30000));
        ASSERT_TRUE(controller.playback().playerState().player);
        EXPECT_EQ(controller.playback().colourSetup().pixelFormatType, QList<OSType>{X420});
        ASSERT_TRUE(controller.playback().colourSetup().colorProperties.has_value());
        EXPECT_EQ(controller.playback().colourSetup().colorProperties->value(VideoTransferFunctionKey).toString(), kHLG);
        EXPECT_EQ(controller.getColorSpaceInfoName(), "Rec. 2020 HLG (HDR)");
        // HLG is played without conversion here, which matches the "10-bit HLG" row above.
        EXPECT_TRUE(controller.playback().played().videoComposition->customVideoCompositorClass().isEmpty());
    }
    {
        // The first frame of an untagged clip is really decoded, and tells nothing more.
        GLVideoController controller;
        const auto assetTracks = Asset::assetWithURL(QUrl::fromLocalFile(untaggedMovie()));
        ASSERT_TRUE(assetTracks);
        const AssetTrackRef video = assetTracks->tracksWithMediaType(MediaTypeVideo).front();
        // No opening has run on this controller, so the track size is supplied by hand before the
        // set-up is used.
        controller.playback().setMediumSizes({.track = {160, 120}});
        // The strings start non-empty, so an empty one afterwards was written by the decode and
        // not left over.
        QString p = "x", t = "x", m = "x";
        PlayerColourSetup colour(controller.playback(), controller.projectSettings());
        EXPECT_TRUE(colour.decodeFirstFrameColorTags(assetTracks, video, &p, &t, &m));
        const MutableVideoCompositionRef composition = MutableVideoComposition::videoComposition();
        const PlayerColourSetupResult decided = colour.setupColorPropertiesForTrack(assetTracks, video, *composition);
        const std::optional<QVariantMap> &C = decided.colorProperties;
        EXPECT_EQ(decided.pixelFormatType, QList<OSType>{BGRA});
        // One missing tag of the three is enough for the set-up to give no colour properties.
        if (p.isEmpty() || t.isEmpty() || m.isEmpty()) {
            EXPECT_FALSE(C.has_value());
        }
    }
}

} // namespace
