// The second video of a layer effect around its frames: taking it from the well, its sound
// in the window's composition and its volume, its trimmed range, and its thumbnails with the
// timeline row they fill.

#include "LayerTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

#include "platform/media/AssetTrack.h"
#include "platform/media/AudioMixInputParameters.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"

namespace layermediatest {
namespace {

using namespace layertest;

// Notifications posted by `object`, by name, in order.
struct Posts : QObject
{
    QStringList names;
    Posts(const QObject *object, const QStringList &watched)
    {
        for (const QString &name : watched)
            NotificationCenter::defaultCenter().addObserver(this, name, object,
                                                            [this, name](const Notification &) { names.append(name); });
    }
};

const QStringList kEffectNotifications{"updatePlayerWithComposition", "updateFilterTimeLabel",
                                       "updateFilterTimeLabelWithNewTime", "resetFilterTimeLabel"};

// Made once: 16 × 16 at 1 frame a second, with or without a 440 Hz tone.
QString tinyMovie(int seconds, bool sound)
{
    const QString path = MediaFixtures::directory() + QStringLiteral("/tiny-%1%2.mp4").arg(seconds).arg(sound ? "a" : "");
    if (QFileInfo::exists(path))
        return path;
    QStringList args{"-f", "lavfi", "-i", QStringLiteral("color=black:s=16x16:r=1:d=%1").arg(seconds)};
    if (sound)
        args += QStringList{"-f", "lavfi", "-i", QStringLiteral("sine=f=440:d=%1").arg(seconds), "-c:a", "aac", "-shortest"};
    args += QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path};
    MediaFixtures::runFfmpeg(args);
    return path;
}

TEST(LayerMedia, TakingAVideoFromTheWell)
{
    Layered<> l;
    Posts posts(l.effect.get(), kEffectNotifications);
    l.well.takeVideo(MediaFixtures::indexedFrames());
    ASSERT_TRUE(l.effect->hasPlayerAsset());
    EXPECT_EQ(posts.names, (QStringList{"updatePlayerWithComposition", "updateFilterTimeLabel"}));
    EXPECT_EQ(l.effect->trackID(), -1);
    EXPECT_EQ(l.effect->videoReader().audioTimeScale(), 48000);
    EXPECT_EQ(l.effect->currentTimeRange(), TimeRange::make(MediaTime::zero(), l.effect->playerAssetDuration()));
    EXPECT_EQ(l.effect->videoTimeScale(), 600) << "the layer keeps the document's time scale";

    // A project's range stays, and the label is filled from it.
    posts.names.clear();
    const TimeRange stored = TimeRange::make(at(0.5), at(1));
    l.effect->setUpdateTimeRangeFromPreset(true);
    l.effect->setCurrentTimeRange(stored);
    l.well.takeVideo(MediaFixtures::indexedFrames());
    EXPECT_EQ(l.effect->currentTimeRange(), stored);
    EXPECT_EQ(posts.names, (QStringList{"resetFilterTimeLabel", "updatePlayerWithComposition",
                                        "updateFilterTimeLabelWithNewTime"}));

    // A picture over the video clears it ("--"); without an asset nothing more is posted.
    posts.names.clear();
    l.well.takePicture(filled(10, 10, Qt::red));
    EXPECT_FALSE(l.effect->hasPlayerAsset());
    EXPECT_EQ(posts.names, QStringList{"resetFilterTimeLabel"});
    l.effect->setupPlayerAssetWithAsset(nullptr);
    EXPECT_EQ(posts.names, QStringList{"resetFilterTimeLabel"});
    // Another well's notifications are not this effect's business.
    FakeMediaWell other;
    other.takeVideo(MediaFixtures::indexedFrames());
    EXPECT_FALSE(l.effect->hasPlayerAsset());
}

// The window's composition: a 60 s picture; the effect from 10 to 20 s carries a 40 s movie
// with sound trimmed to [5, 35).
struct Mixed
{
    Layered<> l;
    MutableCompositionRef composition = MutableComposition::composition();
    MutableAudioMixRef mix = MutableAudioMix::audioMix();
    Mixed()
    {
        const auto picture = Asset::assetWithURL(QUrl::fromLocalFile(tinyMovie(60, false)));
        composition->addMutableTrackWithMediaType(MediaTypeVideo)
            ->insertTimeRange(TimeRange::make(at(0), at(60)), picture->tracksWithMediaType(MediaTypeVideo).front(), at(0));
        l.effect->setCurrentComposition(composition);
        l.effect->setCurrentAudioMix(mix);
        l.effect->setAnimationStart(at(10));
        l.effect->setAnimationEnd(at(20));
        l.well.takeVideo(tinyMovie(40, true));
        l.effect->updatePlayerAssetWithTimeRange(TimeRange::make(at(5), at(30)));
        l.effect->createNewAssetReaderForTime(MediaTime::zero());
    }
    MutableCompositionTrackRef track() const { return composition->trackWithTrackID(l.effect->trackID()); }
    float volumeAt(double seconds) const
    {
        for (const auto &parameters : mix->inputParameters()) {
            float start = -1, end = -1;
            TimeRange ramp;
            if (parameters->trackID() == l.effect->trackID() && parameters->getVolumeRampForTime(at(seconds), &start, &end, &ramp))
                return start;
        }
        return -1;
    }
};

TEST(LayerMedia, ItsSoundJoinsTheComposition)
{
    Mixed m;
    m.l.set("inputAudioMix", 0.8);
    m.l.effect->addTrackToCompositionAndMixAudio();
    ASSERT_TRUE(m.track());
    const auto segments = m.track()->segments();
    ASSERT_EQ(segments.size(), 2u) << "a gap, then the sound";
    EXPECT_EQ(segments.back().timeMapping().target, TimeRange::make(at(10), at(10)));
    EXPECT_EQ(segments.back().timeMapping().source, TimeRange::make(at(5), at(10)));
    EXPECT_EQ(m.volumeAt(9), 0.0f);
    EXPECT_FLOAT_EQ(m.volumeAt(10), 0.8f);

    // The composition begins at 12 s: the sound that had played is skipped.
    Mixed later;
    later.l.effect->setCompositionStartTime(12);
    later.l.effect->addTrackToCompositionAndMixAudio();
    ASSERT_TRUE(later.track());
    EXPECT_EQ(later.track()->segments().front().timeMapping().target, TimeRange::make(at(0), at(8)));
    EXPECT_EQ(later.track()->segments().front().timeMapping().source, TimeRange::make(at(7), at(8)));
    EXPECT_FLOAT_EQ(later.volumeAt(0), 0.5f);

    // An effect that ends before the composition begins has no track.
    Mixed ended;
    ended.l.effect->setCompositionStartTime(25);
    ended.l.effect->addTrackToCompositionAndMixAudio();
    EXPECT_EQ(ended.l.effect->trackID(), -1);
    EXPECT_EQ(ended.composition->tracksWithMediaType(MediaTypeAudio).size(), 0u);

    // Removed: the track and its volume go; paused: silent from 0, back on resume.
    m.l.effect->muteFilter();
    EXPECT_EQ(m.volumeAt(15), 0.0f);
    m.l.effect->updateAudioMixState();
    EXPECT_FLOAT_EQ(m.volumeAt(15), 0.8f);
    m.l.effect->removeTrackFromComposition();
    EXPECT_EQ(m.l.effect->trackID(), -1);
    EXPECT_TRUE(m.mix->inputParameters().empty());
    EXPECT_EQ(m.composition->tracksWithMediaType(MediaTypeAudio).size(), 0u);
}

TEST(LayerMedia, AHeldSliderSetsTheVolumeOnceReleased)
{
    Mixed m;
    m.l.effect->addTrackToCompositionAndMixAudio();
    bool held = true;
    LayerEffect::setLeftButtonProbe([&held] { return held; });
    for (const double v : {0.6, 0.7, 0.9}) {
        m.l.set("inputAudioMix", v);
        m.l.effect->updateAudioMixState();
        EXPECT_FLOAT_EQ(m.volumeAt(15), 0.5f) << "nothing while the button is held";
    }
    held = false;
    m.l.effect->updateAudioMixState();
    EXPECT_FLOAT_EQ(m.volumeAt(15), 0.9f);
    LayerEffect::setLeftButtonProbe({});
}

TEST(LayerMedia, TheTrimmedRange)
{
    using L = LayerEffect;
    const TimeRange from0 = TimeRange::make(at(0), at(10));
    const MediaTime V = at(10);
    EXPECT_FALSE(L::trimmedRange(from0, 1, at(0.5), V)) << "shorter than a second";
    EXPECT_FALSE(L::trimmedRange(from0, 0, at(10), V)) << "a start at the end";
    EXPECT_FALSE(L::trimmedRange(from0, 1, at(11), V)) << "past the video";
    EXPECT_FALSE(L::trimmedRange(from0, 2, at(3), V));
    EXPECT_EQ(*L::trimmedRange(from0, 0, at(3), V), TimeRange::make(at(3), at(7)));
    EXPECT_EQ(*L::trimmedRange(from0, 1, at(4), V), TimeRange::make(at(0), at(4)));

    Layered<> l;
    l.well.takeVideo(MediaFixtures::indexedFrames()); // 2 s
    Posts posts(l.effect.get(), kEffectNotifications);
    l.effect->updatePlayerAssetTimeRange(QVariantList{0, QVariant::fromValue(at(0.5)), 1});
    l.effect->updatePlayerAssetWithTimeRange(l.effect->currentTimeRange());
    EXPECT_TRUE(posts.names.isEmpty()) << "three entries are ignored, the same range is silent";
    l.effect->updatePlayerAssetTimeRange(QVariantList{1, QVariant::fromValue(at(1.5))});
    EXPECT_EQ(l.effect->currentTimeRange(), TimeRange::make(at(0), at(1.5)));
    EXPECT_EQ(posts.names, (QStringList{"updatePlayerWithComposition", "updateFilterTimeLabelWithNewTime"}));
    // A clip's range beyond the video is cut at its end.
    l.effect->updatePlayerAssetWithTimeRange(TimeRange::make(at(1), at(5)));
    EXPECT_EQ(l.effect->currentTimeRange(), TimeRange::make(at(1), at(1)));
}

TEST(LayerMedia, ThumbnailsAndTheTimelineRow)
{
    for (const auto &[fps, count] : {std::pair{25.0f, 50}, {29.97f, 60}, {12.0f, 24}, {0.0f, 60}, {0.3f, 1}})
        EXPECT_EQ(LayerEffect::thumbnailCount(fps), count) << fps;

    // A 500 × 50 bar, thumbnails 320 × 180 every 0.2 s of a 10 s video: six slots.
    QList<QSize> sizes;
    QList<MediaTime> times;
    for (int i = 0; i < 50; ++i) {
        sizes.append(QSize(320, 180));
        times.append(at(i * 0.2));
    }
    const TimeRange tenSeconds = TimeRange::make(at(0), at(10));
    const auto secondsOf = [&](const LayerEffect::FrameSlots &s) {
        QList<double> seconds;
        for (int i : s.thumbnails)
            seconds.append(std::round(times.at(i).seconds() * 100) / 100);
        return seconds;
    };
    const auto fourSeconds = LayerEffect::frameSlots(sizes, times, tenSeconds, 4, QSizeF(500, 50));
    ASSERT_TRUE(fourSeconds);
    EXPECT_NEAR(fourSeconds->slotWidth, 88.89, 0.01);
    EXPECT_EQ(secondsOf(*fourSeconds), (QList<double>{0, 0.8, 1.4, 2, 2.8, 3.4}));
    // An effect of 20 s: the video covers three slots, its last frame the rest.
    const auto twenty = LayerEffect::frameSlots(sizes, times, tenSeconds, 20, QSizeF(500, 50));
    ASSERT_TRUE(twenty);
    EXPECT_EQ(secondsOf(*twenty), (QList<double>{0, 3.4, 6.8, 6.8, 6.8, 6.8}));
    // A range trimmed to start at 4 s never shows what lies before.
    const auto trimmed = LayerEffect::frameSlots(sizes, times, TimeRange::make(at(4), at(6)), 2, QSizeF(500, 50));
    ASSERT_TRUE(trimmed);
    EXPECT_GE(secondsOf(*trimmed).first(), 4);
    EXPECT_FALSE(LayerEffect::frameSlots(sizes, times, TimeRange::make(at(11), at(1)), 2, QSizeF(500, 50)));
    EXPECT_FALSE(LayerEffect::frameSlots(sizes, times, tenSeconds, 2, QSizeF(0, 50)));

    // Dragging the start of a bar ending at 20 s to 12 s: 8 s to draw, before any change.
    Layered<> l;
    const ProposedFrameTimes startAt12{12.0, std::nullopt, l.effect.get()}, endAt30{std::nullopt, 30.0, l.effect.get()};
    EXPECT_EQ(l.effect->proposedDuration(&startAt12), 8);
    EXPECT_EQ(l.effect->proposedDuration(&endAt30), 30);
    EXPECT_EQ(l.effect->proposedDuration(nullptr), 20);
}

TEST(LayerMedia, ThumbnailsOfTheVideoTakenOnly)
{
    // 25 fps, 4 s: 50 thumbnails, and the panel's player once they are there.
    Layered<> l;
    l.well.takeVideo(MediaFixtures::colourPatternWithTone());
    ASSERT_TRUE(QTest::qWaitFor([&] { return l.effect->framesAvailable(); }, 20000));
    EXPECT_EQ(l.effect->framesArray().size(), 50);
    EXPECT_EQ(l.effect->timesArray().size(), 50);
    const QList<MediaTime> times = l.effect->timesArray();
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_LE(l.effect->framesArray().first().width(), 320);
    ASSERT_NE(l.effect->panelPlayer(), nullptr);

    // Cleared while its thumbnails are being made: none of them arrives.
    Layered<> cleared;
    cleared.well.takeVideo(MediaFixtures::colourPatternWithTone());
    cleared.well.takePicture(filled(8, 8, Qt::white));
    QTest::qWait(1500);
    EXPECT_TRUE(cleared.effect->framesArray().isEmpty());
    EXPECT_FALSE(cleared.effect->framesAvailable());
    EXPECT_EQ(cleared.effect->panelPlayer(), nullptr);
}

} // namespace
} // namespace layermediatest
