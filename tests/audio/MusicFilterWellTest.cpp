// The music effect and its audio well: the file it takes (replacing the music before, never
// two tracks), the trim range the panel's fields edit and what each change tells, the kept
// range of a stored set, and speed and repeat heard in the offline mix.

#include <gtest/gtest.h>

#include "effects/audio/MusicFilter.h"
#include "model/capabilities/AudioFileWell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderAudioMixOutput.h"
#include "platform/media/AssetReaderOutputSettings.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/SampleBuffer.h"
#include "support/MediaFixtures.h"

#include <QObject>

#include <cmath>

namespace musicfilterwelltest {
namespace {

// Runs ffmpeg to write a 440 Hz sine as 16-bit PCM. An empty string means ffmpeg failed, so a
// caller can assert on the path. The -y switch overwrites, so several tests can make the same
// ten.wav.
QString tone(const QString &name, double seconds, int rate)
{
    const QString path = MediaFixtures::directory() + QLatin1Char('/') + name;
    const QString source = QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(rate).arg(seconds);
    return MediaFixtures::runFfmpeg({"-y", "-f", "lavfi", "-i", source, "-c:a", "pcm_s16le", path}) ? path : QString();
}

// A well as the effect reads it: the test sets its asset and posts as the panel's well does.
class FakeWell : public QObject, public AudioFileWell
{
public:
    // Null until take() is called, and mediaURL() is then an empty URL.
    std::shared_ptr<Asset> asset;
    QUrl mediaURL() const override { return asset ? asset->URL() : QUrl(); }
    QByteArray mediaBookmarkData() const override { return {}; }
    std::shared_ptr<Asset> mediaAsset() const override { return asset; }
    void take(const QString &path)
    {
        // The asset is set before the post, because an observer may read the well while the
        // notification is being delivered and would otherwise find the previous file. The well
        // posts itself as the object, which is how an effect can tell its own well from another.
        asset = Asset::assetWithURL(QUrl::fromLocalFile(path));
        NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("setupNewPlayerAsset"), this);
    }
};

// The effect's notifications, in order.
struct Heard : QObject
{
    // Grows across steps, so a test clears it before each step it wants to check alone.
    QStringList names;
    explicit Heard(const QObject *effect)
    {
        // Only these four names are recorded, and only when this effect posts them. The lambda
        // keeps a pointer to a string literal, which outlives the loop.
        for (const char *name : {"updatePlayerWithComposition", "updateFilterTimeLabel",
                                 "updateFilterTimeLabelWithNewTime", "resetFilterTimeLabel"})
            NotificationCenter::defaultCenter().addObserver(
                this, QLatin1String(name), effect, [this, name](const Notification &) { names.append(QLatin1String(name)); });
    }
};

// Timescale 600 is also the one given to the effect, and it holds the half seconds used here
// exactly: 10.5 s is 6300/600.
MediaTime at(double s)
{
    return MediaTime::makeWithSeconds(s, 600);
}

struct Window
{
    MutableCompositionRef composition = MutableComposition::composition();
    MutableAudioMixRef mix = MutableAudioMix::audioMix();
    explicit Window(double seconds)
    {
        // An empty video range gives the composition its length without any media file behind it.
        composition->addMutableTrackWithMediaType(MediaTypeVideo)
            ->insertEmptyTimeRange(TimeRange::make(MediaTime::zero(), at(seconds)));
    }
};

// The effect shares the window's composition and mix, so a test sees the tracks and parameters it
// adds through w. No music track is laid here: that takes a file first, then
// addTrackToCompositionAndMixAudio().
std::unique_ptr<MusicFilter> effectIn(const Window &w, double start, double end)
{
    auto effect = std::make_unique<MusicFilter>();
    effect->setDefaults();
    effect->setCurrentComposition(w.composition);
    effect->setCurrentAudioMix(w.mix);
    effect->setTimeScale(600);
    effect->setAnimationStart(at(start));
    effect->setAnimationEnd(at(end));
    return effect;
}

TEST(MusicFilterWell, TakesTheWellsFileAndReplacesTheMusicBefore)
{
    const QString ten = tone(QStringLiteral("ten.wav"), 10, 48000);
    const QString four = tone(QStringLiteral("four.wav"), 4, 22050);
    ASSERT_FALSE(ten.isEmpty() || four.isEmpty());
    Window w(30);
    auto effect = effectIn(w, 0, 30);
    FakeWell well;
    effect->setImageView(&well);
    Heard heard(effect.get());

    well.take(ten);
    EXPECT_EQ(heard.names, (QStringList{"updatePlayerWithComposition", "updateFilterTimeLabel"}));
    EXPECT_EQ(effect->audioTrackSampleRate(), 48000.0);
    EXPECT_DOUBLE_EQ(effect->currentTimeRange().duration.seconds(), 10.0);
    effect->addTrackToCompositionAndMixAudio(); // the reload
    // Kept because the effect forgets its ID when the next file is taken, while the composition
    // must still be searched for the old track.
    const int32_t first = effect->trackID();
    ASSERT_NE(first, -1);

    // A second file: the first track goes before the new music is taken.
    heard.names.clear();
    well.take(four);
    // The reset comes first, and only now: the first file had no earlier music to clear and told
    // just the other two.
    EXPECT_EQ(heard.names,
              (QStringList{"resetFilterTimeLabel", "updatePlayerWithComposition", "updateFilterTimeLabel"}));
    EXPECT_FALSE(w.composition->trackWithTrackID(first));
    // The old track's mix parameters go with it; left behind, they would name a track that no
    // longer exists.
    EXPECT_EQ(w.mix->inputParameters().size(), 0u);
    // Taking a file does not lay its track. The ID stays -1 until the next reload adds one.
    EXPECT_EQ(effect->trackID(), -1);
    EXPECT_EQ(effect->audioTrackSampleRate(), 22050.0);
    effect->addTrackToCompositionAndMixAudio();
    EXPECT_EQ(w.composition->tracksWithMediaType(MediaTypeAudio).size(), 1u);

    // A movie without sound is no music: nothing changes, nothing is told.
    heard.names.clear();
    well.take(MediaFixtures::noAudio());
    EXPECT_TRUE(heard.names.isEmpty());
    // The well already holds the silent movie at this point, but the effect still answers with the
    // last file it accepted.
    EXPECT_EQ(effect->playerAssetURL(), QUrl::fromLocalFile(four));

    // Another well's news is not this effect's.
    FakeWell other;
    other.take(ten);
    EXPECT_TRUE(heard.names.isEmpty());
}

TEST(MusicFilterWell, AStoredTrimIsKeptThenResetByTheNextFile)
{
    const QString ten = tone(QStringLiteral("ten.wav"), 10, 48000);
    Window w(30);
    auto effect = effectIn(w, 0, 30);
    FakeWell well;
    effect->setImageView(&well);
    Heard heard(effect.get());
    // As a project load does it.
    effect->setUpdateTimeRangeFromPreset(true);
    // Start 2 s and duration 3 s, so the kept range ends at 5 s. It is set before the file
    // arrives, and the flag is what stops the take from widening it to the whole 10 s.
    effect->setCurrentTimeRange(TimeRange::make(at(2), at(3)));
    well.take(ten);
    effect->setUpdateTimeRangeFromPreset(false);
    // A kept range is told with the new-time label notification, where a fresh file uses the plain
    // one.
    EXPECT_EQ(heard.names, (QStringList{"updatePlayerWithComposition", "updateFilterTimeLabelWithNewTime"}));
    EXPECT_EQ(effect->currentTimeRange(), TimeRange::make(at(2), at(3)));
    // The same file again, now with the flag off: even an unchanged file resets the range to 0–10
    // s.
    well.take(ten);
    EXPECT_DOUBLE_EQ(effect->currentTimeRange().start.seconds(), 0.0);
    EXPECT_DOUBLE_EQ(effect->currentTimeRange().duration.seconds(), 10.0);
}

TEST(MusicFilterWell, TrimEditsKeepASecondInsideTheFile)
{
    const QString ten = tone(QStringLiteral("ten.wav"), 10, 48000);
    Window w(30);
    auto effect = effectIn(w, 0, 30);
    FakeWell well;
    effect->setImageView(&well);
    well.take(ten);
    Heard heard(effect.get());

    struct Case
    {
        // 0 moves the start and 1 moves the end.
        int edge;
        double time;
        bool taken;
        double start, end; // the range afterwards
        const char *why;
    };
    // The rows run in order on one effect, so each starts from the range the row before left. With
    // the end at 6, a start of 6 would leave nothing and is refused, while a start of 2 leaves 4 s
    // and is taken. Reordering the rows changes the expected results.
    const Case cases[] = {
        {1, 0.5, false, 0, 10, "half a second"},
        {1, 1.0, true, 0, 1, "one second is enough"},
        {1, 1.0, false, 0, 1, "the same value again"},
        {1, 6.0, true, 0, 6, ""},
        {0, 6.0, false, 0, 6, "start at the end"},
        {1, 10.5, false, 0, 6, "past the file"},
        {0, 2.0, true, 2, 6, ""},
        {0, -1.0, false, 2, 6, "before the file"},
        {2, 3.0, false, 2, 6, "no such edge"},
    };
    for (const Case &c : cases) {
        heard.names.clear();
        effect->updatePlayerAssetTimeRange(c.edge, at(c.time));
        // A refused edit must be silent, so the count is checked for both outcomes and the names
        // only for a taken one.
        EXPECT_EQ(heard.names.size(), c.taken ? 2 : 0) << c.edge << " " << c.time << " " << c.why;
        if (c.taken) {
            EXPECT_EQ(heard.names, (QStringList{"updatePlayerWithComposition", "updateFilterTimeLabelWithNewTime"}));
        }
        // Checked after refusals too: a refused edit leaves both edges where they were.
        EXPECT_DOUBLE_EQ(effect->currentTimeRange().start.seconds(), c.start) << c.why;
        EXPECT_DOUBLE_EQ(effect->currentTimeRange().end().seconds(), c.end) << c.why;
    }
    // The stored form: [edge, time]; any other length does nothing.
    effect->updatePlayerAssetTimeRange(QVariantList{qulonglong(1), QVariant::fromValue(at(8))});
    // The loop left 2–6 s, so moving the end to 8 stays inside the 10 s file and is accepted.
    EXPECT_DOUBLE_EQ(effect->currentTimeRange().end().seconds(), 8.0);
    effect->updatePlayerAssetTimeRange(QVariantList{qulonglong(1)});
    EXPECT_DOUBLE_EQ(effect->currentTimeRange().end().seconds(), 8.0);
}

// The effect track read back at 48 kHz mono; the peak level over [from, to) seconds.
struct Mix
{
    // One value per sample, so a time in seconds times 48000 is its index: 0.1 s is sample 4800.
    std::vector<float> sound;
    double peak(double from, double to) const
    {
        double p = 0;
        // The end is clamped to what was read, so a span beyond the sound gives 0, the same as
        // silence. Tests therefore assert the length before they expect silence.
        for (size_t i = size_t(from * 48000); i < std::min(size_t(to * 48000), sound.size()); ++i)
            p = std::max(p, double(std::fabs(sound[i])));
        return p;
    }
};

// Returns an empty Mix when the effect has no track or the reader cannot start, which the callers'
// length check then catches.
Mix mixOf(const Window &w, const MusicFilter &effect)
{
    Mix mix;
    const auto track = w.composition->trackWithTrackID(effect.trackID());
    if (!track)
        return mix;
    AssetReaderRef reader = AssetReader::assetReaderWithAsset(w.composition);
    auto output = AssetReaderAudioMixOutput::assetReaderAudioMixOutputWithAudioTracks(
        {track}, {{SampleRateKey, 48000.0}, {NumberOfChannelsKey, 1}});
    if (!output || !reader->canAddOutput(output))
        return mix;
    // The mix carries the effect's parameters for the track; without it the reader would give the
    // track without them. It is set before reading starts.
    output->setAudioMix(w.mix);
    reader->addOutput(output);
    if (!reader->startReading())
        return mix;
    // A null buffer ends the loop. Buffers may differ in length, so each is appended by its own
    // sample count.
    while (SampleBufferRef buffer = output->copyNextSampleBuffer()) {
        const float *data = buffer->audioChannelData(0);
        mix.sound.insert(mix.sound.end(), data, data + buffer->numSamples());
    }
    return mix;
}

TEST(MusicFilterWell, SpeedAndRepeatHeardInTheOfflineMix)
{
    const QString two = tone(QStringLiteral("two.wav"), 2, 48000);
    FakeWell well;
    {
        // A 2 s file, repeat 2, over 6 s: sound 0–4 s, silence to 6 s.
        Window w(6);
        auto effect = effectIn(w, 0, 6);
        effect->setImageView(&well);
        well.take(two);
        effect->setValue(QStringLiteral("inputRepeat"), 2.0);
        effect->setVolumeMix(-1.0);
        effect->addTrackToCompositionAndMixAudio();
        const Mix mix = mixOf(w, *effect);
        ASSERT_GE(mix.sound.size(), size_t(5.9 * 48000));
        // The spans stay 0.1 s away from each expected edge, so the exact sample where sound
        // starts or stops does not matter.
        EXPECT_GT(mix.peak(0.1, 3.9), 0.05);
        EXPECT_EQ(mix.peak(4.1, 5.9), 0.0);
        effect->setImageView(nullptr);
    }
    {
        // At speed 2 a play lasts 1 s: repeat 2 sounds for 2 s of the 6.
        Window w(6);
        auto effect = effectIn(w, 0, 6);
        effect->setImageView(&well);
        well.take(two);
        effect->setValue(QStringLiteral("inputRepeat"), 2.0);
        effect->setValue(QStringLiteral("inputSpeed"), 2.0);
        effect->setVolumeMix(-1.0);
        effect->addTrackToCompositionAndMixAudio();
        const Mix mix = mixOf(w, *effect);
        ASSERT_GE(mix.sound.size(), size_t(5.9 * 48000));
        EXPECT_GT(mix.peak(0.1, 1.9), 0.05);
        // With the speed ignored, two plays would sound until 4 s and this span would not be
        // silent.
        EXPECT_EQ(mix.peak(2.1, 5.9), 0.0);
    }
}

} // namespace
} // namespace musicfilterwelltest
