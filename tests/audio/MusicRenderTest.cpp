// The music rendered for an export: when it is needed, the file's name and form, two effects
// swapped into one export composition, the tap's treatments only in the file (range and
// volume left to the export), and everything given back by the restore.

#include <gtest/gtest.h>

#include "effects/audio/MusicFilter.h"
#include "platform/foundation/AppFolders.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderTrackOutput.h"
#include "platform/media/AssetReaderOutputSettings.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/FormatDescription.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/SampleBuffer.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cmath>

namespace musicrendertest {
namespace {

// Two channels, in the format ffmpeg picks from the name's extension. The default 3 s is the
// length the rendered file is later checked against. An empty string means ffmpeg failed.
QString song(const QString &name, int rate, double seconds = 3)
{
    const QString path = MediaFixtures::directory() + QLatin1Char('/') + name;
    const QString source = QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(rate).arg(seconds);
    return MediaFixtures::runFfmpeg({"-y", "-f", "lavfi", "-i", source, "-ac", "2", path}) ? path : QString();
}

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
        composition->addMutableTrackWithMediaType(MediaTypeVideo)
            ->insertEmptyTimeRange(TimeRange::make(MediaTime::zero(), at(seconds)));
    }
};

// A music effect playing `file` over [start, end], its track laid, snapshot taken.
std::unique_ptr<MusicFilter> musicIn(const Window &w, const QString &file, double start, double end,
                                     double mainRate = 44100)
{
    // The file is handed over directly, with no well in between. A test that renders then calls
    // addTrackToCompositionAndMixAudio() and copyFilterParameters() itself, in that order.
    auto effect = std::make_unique<MusicFilter>();
    effect->setDefaults();
    effect->setCurrentComposition(w.composition);
    effect->setCurrentAudioMix(w.mix);
    effect->setTimeScale(600);
    effect->setAnimationStart(at(start));
    effect->setAnimationEnd(at(end));
    // The soundtrack's rate counts in needsRendering() beside the music's own, so a test can vary
    // either one.
    effect->setMainAudioTrackSampleRate(mainRate);
    effect->setupPlayerAssetWithAsset(Asset::assetWithURL(QUrl::fromLocalFile(file)));
    effect->resetAppliedValues();
    return effect;
}

// False if the effect does not start, or if the group is not empty again within 30 s.
bool render(MusicFilter &effect, const DispatchGroupRef &group)
{
    if (!effect.createAudioAssetWithAudioFiltersAndSignalGroup(group))
        return false;
    // The group is left on the main thread.
    return QTest::qWaitFor([&] { return group->count() == 0; }, 30000);
}

// Gives -1 for a file without an audio track, so that a broken or empty file is not mistaken for a
// silent one, which gives 0.
double peakOf(const QString &file)
{
    const AssetRef asset = Asset::assetWithURL(QUrl::fromLocalFile(file));
    const auto tracks = asset ? asset->tracksWithMediaType(MediaTypeAudio) : std::vector<AssetTrackRef>();
    if (tracks.empty())
        return -1;
    const AssetReaderRef reader = AssetReader::assetReaderWithAsset(asset);
    auto output = AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(tracks.front(), {});
    reader->addOutput(output);
    reader->startReading();
    double peak = 0;
    while (SampleBufferRef buffer = output->copyNextSampleBuffer()) {
        // The first channel is enough: the test files are one sine spread over both.
        const float *data = buffer->audioChannelData(0);
        for (int64_t i = 0; i < buffer->numSamples(); ++i)
            peak = std::max(peak, double(std::fabs(data[i])));
    }
    return peak;
}

TEST(MusicRender, WhenTheMusicMustBeRendered)
{
    const QString cd = song(QStringLiteral("cd.wav"), 44100);
    const QString dat = song(QStringLiteral("dat.wav"), 48000);
    Window w(10);
    struct Case
    {
        // A reference, so the paths cd and dat must outlive the table.
        const QString &file;
        double mainRate, speed, reverb, pitch;
        bool renders;
        const char *why;
    };
    // Neutral means speed 1, reverb 0 and pitch 1. Rows one and four differ only in the
    // soundtrack's rate: reverb 40 needs no rendering with both at 44100, but does once the
    // soundtrack is at 48000. Speed 2 needs it even with both at 44100.
    const Case cases[] = {
        {cd, 44100, 1, 40, 1, false, "both at 44100, even with reverb"},
        {dat, 48000, 1, 0, 1, false, "every treatment neutral"},
        {dat, 48000, 1, 0, 300, true, "a pitch at 48 kHz"},
        {cd, 48000, 1, 40, 1, true, "the soundtrack at another rate"},
        {cd, 44100, 2, 0, 1, true, "speed 2, whatever else"},
    };
    for (const Case &k : cases) {
        // A new effect for each row, so no value carries over from the one before.
        auto effect = musicIn(w, k.file, 0, 10, k.mainRate);
        effect->setValue(QStringLiteral("inputSpeed"), k.speed);
        effect->setValue(QStringLiteral("inputReverbWetDryMix"), k.reverb);
        effect->setValue(QStringLiteral("inputPitch"), k.pitch);
        EXPECT_EQ(effect->needsRendering(), k.renders) << k.why;
        // Without a track nothing is started, and the group is never entered.
        const DispatchGroupRef group = DispatchGroup::create();
        // This holds for the rows that need rendering as well, since no track was laid. A group
        // entered here would never be left, and an export waiting on it would hang.
        EXPECT_FALSE(effect->createAudioAssetWithAudioFiltersAndSignalGroup(group));
        EXPECT_EQ(group->count(), 0);
    }
}

TEST(MusicRender, TheFileTakesTheFirstFreeNumber)
{
    const QDir folder(AppFolders::convertedFilesPath());
    for (const QString &name : {QStringLiteral("song.m4a"), QStringLiteral("song 2.m4a")}) {
        QFile file(folder.filePath(name));
        // Opening for writing is enough to create the file; it may stay empty, because only the
        // name has to be occupied.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The source does not have to exist, as only its base name is used. Counting starts at 2:
    // song.m4a and song 2.m4a are taken, so song 3.m4a is next.
    EXPECT_EQ(MusicFilter::convertedFilePath(QUrl::fromLocalFile(QStringLiteral("/music/song.mp3"))),
              folder.filePath(QStringLiteral("song 3.m4a")));
    // The folder is shared with the other tests and with later runs, so the names are freed again.
    QFile::remove(folder.filePath(QStringLiteral("song.m4a")));
    QFile::remove(folder.filePath(QStringLiteral("song 2.m4a")));
}

TEST(MusicRender, TwoEffectsInOneExportCompositionThenRestored)
{
    const QString first = song(QStringLiteral("first.wav"), 44100);
    const QString second = song(QStringLiteral("second.wav"), 48000);
    Window w(20);
    auto a = musicIn(w, first, 0, 8);
    auto b = musicIn(w, second, 30, 40); // starts after the video: its music is rendered all the same
    // Speed 2 alone makes rendering necessary; the first file and the soundtrack are both at 44100
    // and would otherwise need none.
    a->setValue(QStringLiteral("inputSpeed"), 2.0);
    b->setValue(QStringLiteral("inputSpeed"), 2.0);
    b->setValue(QStringLiteral("inputAudioMix"), 0.5);
    for (MusicFilter *effect : {a.get(), b.get()}) {
        effect->addTrackToCompositionAndMixAudio();
        // The snapshot is copied after the track is laid. The swap later writes the export's track
        // ID into this copy, not into the effect's own trackID().
        effect->copyFilterParameters();
    }
    // The live IDs are needed twice: the export must not contain them, and the restore must bring
    // them back.
    const int32_t liveA = a->trackID(), liveB = b->trackID();
    const DispatchGroupRef group = DispatchGroup::create();
    ASSERT_TRUE(render(*a, group));
    ASSERT_TRUE(render(*b, group));
    const QString fileA = a->temporaryAssetURL().toLocalFile();
    const QString fileB = b->temporaryAssetURL().toLocalFile();
    EXPECT_EQ(QFileInfo(fileA).fileName(), QStringLiteral("first.m4a"));
    EXPECT_EQ(QFileInfo(fileA).dir().dirName(), QStringLiteral("Converted Files"));

    // AAC stereo at the music's own rate, the whole file, at full level (the volume is the
    // export's to apply).
    const AssetRef renderedB = Asset::assetWithURL(QUrl::fromLocalFile(fileB));
    ASSERT_TRUE(renderedB);
    const auto tracks = renderedB->tracksWithMediaType(MediaTypeAudio);
    ASSERT_EQ(tracks.size(), 1u);
    const AudioStreamBasicDescription format = tracks.front()->formatDescriptions().front()->streamBasicDescription();
    // The music's 48000, not the 44100 given to musicIn as the soundtrack's rate.
    EXPECT_EQ(format.mSampleRate, 48000.0);
    EXPECT_EQ(format.mChannelsPerFrame, 2u);
    // Speed 2 is not in the file either: a 3 s song played at double speed would last 1.5 s.
    EXPECT_NEAR(renderedB->duration().seconds(), 3.0, 0.1);
    // Compared with the source's own peak although inputAudioMix is 0.5 for this effect. The
    // tolerance leaves room for AAC, which does not return the exact samples.
    EXPECT_NEAR(peakOf(fileB), peakOf(second), 0.05);

    // Both swapped into one export composition; the parameters name the new tracks.
    MutableCompositionRef exported = a->updateContextStateWithNewAsset(Asset::assetWithURL(QUrl::fromLocalFile(fileA)), nullptr);
    ASSERT_TRUE(exported);
    // Passing the composition from the first call adds this swap to it, where the null before
    // asked for a new one. With null here too, the first effect's swap would be missing from the
    // result.
    exported = b->updateContextStateWithNewAsset(renderedB, exported);
    ASSERT_TRUE(exported);
    EXPECT_FALSE(exported->trackWithTrackID(liveA));
    EXPECT_FALSE(exported->trackWithTrackID(liveB));
    // -1 would mean that no track was swapped in.
    const int32_t swappedA = a->filterParameters()->temporaryTrackID;
    ASSERT_NE(swappedA, -1);
    EXPECT_TRUE(exported->trackWithTrackID(swappedA));
    EXPECT_TRUE(exported->trackWithTrackID(b->filterParameters()->temporaryTrackID));
    EXPECT_TRUE(w.composition->trackWithTrackID(liveA)) << "the live composition keeps its tracks";
    EXPECT_EQ(a->audioMixParameters(), nullptr) << "the parameters name the export's track now";

    // The restore deletes the rendered file, clears its URL and puts the live track ID back, so
    // the mix parameters can be found again. The files must have been read before this point.
    a->restoreFilterParameters();
    b->restoreFilterParameters();
    EXPECT_FALSE(QFileInfo::exists(fileA));
    EXPECT_FALSE(QFileInfo::exists(fileB));
    ASSERT_TRUE(a->audioMixParameters());
    EXPECT_EQ(a->audioMixParameters()->trackID(), liveA);
    EXPECT_FALSE(a->temporaryAssetURL().isValid());
}

TEST(MusicRender, TwoRenderingsOfOneMusicStartedTogetherTakeTwoNames)
{
    const QString file = song(QStringLiteral("twice.wav"), 44100);
    Window w(10);
    auto a = musicIn(w, file, 0, 8);
    auto b = musicIn(w, file, 0, 8);
    const DispatchGroupRef group = DispatchGroup::create();
    // Both are started in one loop with no wait between them, so the second picks its name while
    // the first may still be writing. render() would wait for each in turn and miss this.
    for (MusicFilter *effect : {a.get(), b.get()}) {
        effect->setValue(QStringLiteral("inputSpeed"), 2.0);
        effect->addTrackToCompositionAndMixAudio();
        effect->copyFilterParameters();
        ASSERT_TRUE(effect->createAudioAssetWithAudioFiltersAndSignalGroup(group));
    }
    // Both renderings entered the same group, so it reaches 0 only when the two are finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return group->count() == 0; }, 30000));
    EXPECT_EQ(a->temporaryAssetURL().fileName(), QStringLiteral("twice.m4a"));
    EXPECT_EQ(b->temporaryAssetURL().fileName(), QStringLiteral("twice 2.m4a"));
    // The name alone would also pass for a placeholder; peakOf() gives -1 for a file without audio
    // and so fails here.
    EXPECT_GT(peakOf(b->temporaryAssetURL().toLocalFile()), 0.05) << "the music, not an empty reservation";
    a->restoreFilterParameters();
    b->restoreFilterParameters();
}

TEST(MusicRender, AWriterThatCannotStartEntersNothing)
{
    const QString file = song(QStringLiteral("blocked.wav"), 44100);
    // A folder where the file would go.
    const QString folder = QDir(AppFolders::convertedFilesPath()).filePath(QStringLiteral("blocked.m4a"));
    // The directory takes the very name the rendering of blocked.wav would use.
    QDir().mkpath(folder);
    Window w(10);
    auto effect = musicIn(w, file, 0, 8);
    effect->setValue(QStringLiteral("inputSpeed"), 2.0);
    // With a track laid and speed 2 set, the refusal below cannot come from a missing track or
    // from music that needs no rendering.
    effect->addTrackToCompositionAndMixAudio();
    effect->copyFilterParameters();
    const DispatchGroupRef group = DispatchGroup::create();
    EXPECT_FALSE(effect->createAudioAssetWithAudioFiltersAndSignalGroup(group));
    // A failed start must leave the group balanced, or whoever waits on it would wait forever.
    EXPECT_EQ(group->count(), 0);
    EXPECT_TRUE(effect->temporaryAssetURL().isEmpty());
    // With nothing rendered there is nothing to swap in, so no composition comes back even though
    // a valid asset is passed.
    EXPECT_FALSE(effect->updateContextStateWithNewAsset(Asset::assetWithURL(QUrl::fromLocalFile(file)), nullptr));
    effect->restoreFilterParameters();
    EXPECT_TRUE(QFileInfo(folder).isDir()) << "a folder is not the export's to delete";
    // The restore left the folder alone, so the test removes it; otherwise it would still occupy
    // the name on later runs.
    QDir(folder).removeRecursively();
}

} // namespace
} // namespace musicrendertest
