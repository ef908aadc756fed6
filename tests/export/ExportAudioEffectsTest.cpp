// What the audio effects do to the movie's sound, heard two ways: played by the player to an
// output that runs at 44.1 kHz, as a sound device may, and written by a real export at the
// movie's 48 kHz while that player keeps the effects' taps open. Both must give each tone
// the level the effects ask for, inside their range and outside it.
#include "ExportTestMedia.h"

#include "audio/PlayerAudioTap.h"
#include "audio/PlayerTapFeed.h"
#include "effects/audio/MusicFilter.h"
#include "effects/audio/OmbrelAudioEQFilter.h"
#include "effects/audio/OmbrelAudioFilter.h"
#include "platform/media/ManualPlayerClock.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "playback/ChainFrameStep.h"
#include "support/RecordingAudioOutput.h"
#include "support/ToneLevels.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <optional>

namespace exportaudioeffectstest {

using namespace exporttest;

constexpr double kMovieSeconds = 3;
constexpr double kMusicTone = 3000;
constexpr double kPreviewRate = 44100;

// 3 s of a small test picture with two tones of amplitude 1/4, at 250 Hz and 1 kHz (the
// centres of two of the equaliser's bands), 48 kHz stereo.
QString toneMovie()
{
    const QString path = QDir(MediaFixtures::directory()).filePath(QStringLiteral("two-tones.mov"));
    if (!QFile::exists(path)
        && !MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x90:r=25:d=3", "-f", "lavfi", "-i",
                                      "aevalsrc=0.25*sin(2*PI*250*t)+0.25*sin(2*PI*1000*t):s=48000:d=3", "-ac", "2",
                                      "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                      "-b:a", "320k", "-shortest", path}))
        return {};
    return path;
}

// 3 s of a 3 kHz tone of amplitude 1/4, 48 kHz stereo: the music.
QString musicFile()
{
    const QString path = QDir(MediaFixtures::directory()).filePath(QStringLiteral("music-tone.m4a"));
    if (!QFile::exists(path)
        && !MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", "sine=f=3000:r=48000:d=3", "-ac", "2", "-c:a", "aac",
                                      "-b:a", "320k", path}))
        return {};
    return path;
}

// The window around the movie: its composition with the player tap on the clips' track,
// reading the flag the playback raises where a soundtrack or equaliser effect plays, and
// its chain.
struct Window
{
    ComposedSource source = compose(toneMovie());
    RecordingExportWindow export_;
    EffectChain chain;
    QList<FilterEntryRef> entries;
    std::shared_ptr<int> flagsOwner = std::make_shared<int>(0);

    Window()
    {
        source.audioParameters->setAudioTapProcessor(PlayerAudioTap::create(std::make_shared<PlayerTapFeed>(
            PlayerTapFeed::WindowFlags{&export_.playback.audioTapSwitches().assetAudioTrackDisabled, nullptr, flagsOwner})));
        export_.source = exportSourceOf(source, QString());
    }

    // The context the window gives an effect of the family, over [start, end] s.
    template <class Effect>
    std::shared_ptr<Effect> add(double start, double end)
    {
        auto effect = std::make_shared<Effect>();
        effect->setDefaults();
        effect->setCurrentComposition(source.composition);
        effect->setCurrentAudioMix(source.audioMix);
        effect->setCompositionStartTime(0);
        effect->setTimeScale(600);
        effect->setAnimationStart(MediaTime::makeWithSeconds(start, 600));
        effect->setAnimationEnd(MediaTime::makeWithSeconds(end, 600));
        effect->setTrackID(-1);
        entries.append(entryOf(effect, start, end));
        return effect;
    }
    void lay(SoundtrackEffect &effect)
    {
        effect.setPlayerAsset(source.asset);
        effect.setAudioTrack(source.asset->tracksWithMediaType(MediaTypeAudio).front());
        effect.resetAppliedValues();
        effect.setVolumeMix(-1.0); // as the reload leaves it
        effect.addTrackToCompositionAndMixAudio();
    }
};

// What the player sends to its output while it plays the window's composition through, the
// playback raising the clips' silence from the time played as the preview's frame step does.
// The player is left paused with its item, its taps still open.
std::vector<float> playThrough(Window &w, Player &player, const ManualPlayerClockRef &clock,
                               RecordingAudioOutput *output)
{
    const PlayerItemRef item = PlayerItem::playerItemWithAsset(w.source.composition->copy());
    item->setAudioMix(w.source.audioMix->copy());
    item->setVideoComposition(w.source.videoComposition->copy());
    player.replaceCurrentItemWithPlayerItem(item);
    if (!testenv::waitUntil([&] { return item->status() == PlayerItem::StatusReadyToPlay; }, 30000))
        return {};
    player.play();
    std::atomic<bool> &disabled = w.export_.playback.audioTapSwitches().assetAudioTrackDisabled;
    const double lead = 0.2 * kPreviewRate;
    const double end = item->duration().seconds();
    for (int step = 0; step < 1000 && player.currentTime().seconds() < end - 0.01; ++step) {
        disabled = ChainFrameStep::activeEffectsAtTime(w.entries, player.currentTime(), 0, 600, true).soundtrackActive;
        testenv::waitUntil([&] {
            const double left = (end - player.currentTime().seconds()) * kPreviewRate;
            const double ahead = double(output->ring().writePosition() - output->playedFrames());
            return ahead >= lead || ahead >= left - 4;
        }, 15000);
        clock->advance(0.01);
        testenv::spin(1);
    }
    testenv::waitUntil([&] { return output->ring().readPosition() >= output->playedFrames(); }, 15000);
    player.pause();
    disabled = false;
    const std::vector<float> frames = output->frames();
    std::vector<float> left(frames.size() / 2);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = frames[2 * i];
    return left;
}

struct Expected
{
    // dB against the movie's own level of its 250 Hz and 1 kHz tones, before the range
    // [1, 2] s, inside it and after it; and the music's tone inside, against the music's
    // own level (none: no music anywhere).
    std::array<std::array<double, 2>, 3> tones;
    std::optional<double> music;
};

struct Case
{
    const char *name;
    std::function<void(Window &)> effects;
    Expected expected;
};

// Two copies of the sound add up: twice the amplitude of one tone, or one and a quarter.
const double kTwice = 20 * std::log10(2.0);
const double kOneAndAQuarter = 20 * std::log10(1.0 + std::pow(10.0, -12.0 / 20));

const Case kCases[] = {
    {"an equaliser at its defaults changes nothing",
     [](Window &w) { w.lay(*w.add<OmbrelAudioEQFilter>(0, kMovieSeconds)); },
     {{{{0, 0}, {0, 0}, {0, 0}}}, std::nullopt}},
    {"a band at -12 dB lowers its tone by 12 dB",
     [](Window &w) {
         auto eq = w.add<OmbrelAudioEQFilter>(0, kMovieSeconds);
         w.lay(*eq);
         eq->setValue(QStringLiteral("inputGain1K"), -12.0);
         eq->updateAudioMixState();
     },
     {{{{0, -12}, {0, -12}, {0, -12}}}, std::nullopt}},
    {"outside the equaliser's range the movie's sound plays as before",
     [](Window &w) {
         auto eq = w.add<OmbrelAudioEQFilter>(1, 2);
         eq->setValue(QStringLiteral("inputGain1K"), -12.0);
         w.lay(*eq);
     },
     {{{{0, 0}, {0, -12}, {0, 0}}}, std::nullopt}},
    {"a soundtrack and an equaliser each play their copy",
     [](Window &w) {
         w.lay(*w.add<OmbrelAudioFilter>(0, kMovieSeconds));
         auto eq = w.add<OmbrelAudioEQFilter>(1, 2);
         eq->setValue(QStringLiteral("inputGain1K"), -12.0);
         w.lay(*eq);
     },
     {{{{0, 0}, {kTwice, kOneAndAQuarter}, {0, 0}}}, std::nullopt}},
    {"a music effect adds its music over its range only",
     [](Window &w) {
         auto music = w.add<MusicFilter>(1, 2);
         const AssetRef file = Asset::assetWithURL(QUrl::fromLocalFile(musicFile()));
         music->setMainAudioTrackSampleRate(48000);
         music->setAudioScaleFactor(1.0);
         music->setPlayerAsset(file);
         music->setAudioTrack(file->tracksWithMediaType(MediaTypeAudio).front());
         music->setCurrentTimeRange(TimeRange::make(MediaTime::zero(), file->duration()));
         music->resetAppliedValues();
         music->setVolumeMix(-1.0);
         music->addTrackToCompositionAndMixAudio();
     },
     // At the effect's volume, one half.
     {{{{0, 0}, {0, 0}, {0, 0}}}, -kTwice}},
};

class ExportAudioEffectsTest : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        if (!haveTools())
            GTEST_SKIP() << "ffmpeg is needed to make the media";
        FilterClassRegistry::registerEffectTraits();
    }
};

// Each tone's level in the three stretches, against the movie's own (and the music's
// against the music file's), within 1 dB of what the case expects.
void checkLevels(const std::vector<float> &sound, double rate, const Expected &expected, const char *heard)
{
    const std::vector<float> movie = tonelevels::decodedSound(toneMovie(), rate);
    const std::vector<float> music = tonelevels::decodedSound(musicFile(), rate);
    ASSERT_GE(sound.size(), size_t(2.9 * rate)) << heard;
    // Clear of the range's ends by more than the preview's lead of sound over picture.
    const std::pair<double, double> stretches[] = {{0.25, 0.85}, {1.35, 1.85}, {2.35, 2.85}};
    const char *names[] = {"before", "inside", "after"};
    for (size_t s = 0; s < 3; ++s) {
        const auto [from, to] = stretches[s];
        for (size_t t = 0; t < 2; ++t) {
            const double frequency = t == 0 ? 250 : 1000;
            EXPECT_NEAR(tonelevels::toneLevel(sound, rate, frequency, from, to),
                        tonelevels::toneLevel(movie, rate, frequency, from, to) + expected.tones[s][t], 1.0)
                << heard << ", " << frequency << " Hz " << names[s] << " the range";
        }
        const double own = tonelevels::toneLevel(music, rate, kMusicTone, from, to);
        const double level = tonelevels::toneLevel(sound, rate, kMusicTone, from, to);
        if (expected.music && s == 1)
            EXPECT_NEAR(level, own + *expected.music, 1.0) << heard << ", the music inside its range";
        else
            EXPECT_LT(level, own - 40) << heard << ", the music " << names[s] << " the range";
    }
}

TEST_P(ExportAudioEffectsTest, ThePreviewAndTheExportGiveEachToneItsLevel)
{
    const Case &c = GetParam();
    ASSERT_FALSE(toneMovie().isEmpty() || musicFile().isEmpty());
    Window w;
    ASSERT_TRUE(w.source.ok());
    c.effects(w);
    w.chain.setEntries(w.entries, ChainChange::EntriesChange::Added);

    const ManualPlayerClockRef clock = ManualPlayerClock::create(0.0);
    auto recording = std::make_unique<RecordingAudioOutput>(clock, kPreviewRate);
    RecordingAudioOutput *output = recording.get();
    Player player(std::move(recording));
    checkLevels(playThrough(w, player, clock, output), kPreviewRate, c.expected, "the preview");

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("exported.mov"));
    VideoExporter exporter{w.chain, w.export_, w.export_, w.export_.playback};
    ASSERT_TRUE(runExport(exporter, {QUrl::fromLocalFile(file)}));
    checkLevels(tonelevels::decodedSound(file, 48000), 48000, c.expected, "the export");
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportAudioEffectsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             QString name = QString::fromLatin1(info.param.name);
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
                             return name.toStdString();
                         });

} // namespace exportaudioeffectstest
