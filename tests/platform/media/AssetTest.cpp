/*
 * Runs Asset and its tracks against real media files and checks what they report, from refusing to
 * open a path to the artwork found in the metadata. The fixtures supply file paths, assetFor turns
 * a path into an asset, and loadAll requests the keys and waits for the handler. Opening and
 * loading are separate stages: a damaged file still yields an asset, and the damage shows only in
 * the status of its keys. Some tests load first and then read, while others call the accessors
 * directly and so rely on these to fetch what they need. The tests share the key list and the
 * fixture directory, where some also create files of their own.
 */
#include <gtest/gtest.h>

#include "support/MediaFixtures.h"

#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/FormatDescription.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <sys/stat.h>

#include <atomic>

namespace {

// Shared by loadAll, the damaged-file test and the cancellation test, so a key added here must
// fail on damaged files and load on the video-only fixture.
const QStringList kAllKeys = {"playable", "hasProtectedContent", "tracks", "duration", "commonMetadata"};

// The result is null when the path is refused, so callers assert on it before the first
// dereference.
AssetRef assetFor(const QString &path)
{
    return Asset::assetWithURL(QUrl::fromLocalFile(path));
}

// Loads every key asynchronously; true when the handler ran exactly once, off the main
// thread, within the time-out.
bool loadAll(const AssetRef &asset)
{
    // Atomic because the handler writes them from another thread while this one polls.
    std::atomic<int> calls{0};
    std::atomic<bool> onMain{false};
    QThread *main = QThread::currentThread();
    asset->loadValuesAsynchronouslyForKeys(kAllKeys, [&] {
        // Stored before the counter is raised: once the waiting thread sees a call counted, the
        // thread check is already in place. Swapped, the wait could end with onMain still at its
        // initial false.
        onMain = QThread::currentThread() == main;
        ++calls;
    });
    const bool done = testenv::waitUntil([&] { return calls.load() > 0; }, 20000);
    testenv::spin(20); // a second call would show up here
    // Says nothing about whether the keys loaded; a file whose every key fails still gives true,
    // as the damaged-file test requires. Callers check the status of the keys separately.
    return done && calls.load() == 1 && !onMain.load();
}

TEST(Asset, OpensOnlyRegularFiles)
{
    // A directory exists but is not a regular file, the next path does not exist, and the third
    // URL is not local. Each has to give a null asset at once, with no key loading involved.
    EXPECT_FALSE(Asset::assetWithURL(QUrl::fromLocalFile(QDir::tempPath())));
    EXPECT_FALSE(Asset::assetWithURL(QUrl::fromLocalFile(MediaFixtures::directory() + "/missing.mov")));
    EXPECT_FALSE(Asset::assetWithURL(QUrl(QStringLiteral("https://example.com/movie.mov"))));
    const QString fifo = MediaFixtures::directory() + "/pipe.mov";
    // mkfifo fails when the name already exists, so a pipe left by an earlier run has to go first.
    QFile::remove(fifo);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    // The file type therefore has to be checked before any open, or the test would hang instead of
    // failing.
    EXPECT_FALSE(Asset::assetWithURL(QUrl::fromLocalFile(fifo)));
    EXPECT_FALSE(Asset::isAudiovisualFile(fifo));
}

TEST(Asset, AudiovisualTypesHoldContainersAndNoPictures)
{
    const QStringList types = Asset::audiovisualTypes();
    // Entries are bare lower-case suffixes without a dot.
    for (const char *e : {"mov", "mp4", "m4v", "m4a", "mkv", "mp3", "wav", "flac"})
        EXPECT_TRUE(types.contains(QLatin1String(e))) << e;
    for (const char *e : {"png", "jpg", "jpeg", "tiff", "bmp", "txt", "srt", "gif"})
        EXPECT_FALSE(types.contains(QLatin1String(e))) << e;
    EXPECT_TRUE(Asset::isAudiovisualFile(MediaFixtures::noAudio()));
    EXPECT_FALSE(Asset::isAudiovisualFile(MediaFixtures::directory() + "/cover.png"));
}

// Holds the fixture function rather than its path, so a fixture is requested only when the loop
// reaches its case.
struct BadFile { const char *name; QString (*path)(); };

TEST(Asset, DamagedAndForeignFilesFailEveryKey)
{
    const BadFile cases[] = {
        {"zero length", MediaFixtures::zeroLength},
        {"random bytes", MediaFixtures::randomBytes},
        {"truncated", MediaFixtures::truncated},
        {"text named .mov", MediaFixtures::textRenamedMov},
    };
    for (const auto &c : cases) {
        // Adds the case name to any failure below, which would otherwise not tell which of the
        // files caused it.
        SCOPED_TRACE(c.name);
        const QString path = c.path();
        ASSERT_FALSE(path.isEmpty());
        AssetRef asset = assetFor(path);
        // All of these are regular files, so opening succeeds even for the one with no bytes;
        // content is judged only on loading.
        ASSERT_TRUE(asset);
        ASSERT_TRUE(loadAll(asset));
        for (const QString &key : kAllKeys) {
            QString error;
            EXPECT_EQ(asset->statusOfValueForKey(key, &error), Asset::KeyValueStatus::Failed) << key.toStdString();
            EXPECT_FALSE(error.isEmpty());
            // Messages must stay on a single line, whatever the file contained.
            EXPECT_FALSE(error.contains(u'\n'));
        }
        // After a failed load the accessors fall back to false, an empty list and an invalid time.
        EXPECT_FALSE(asset->playable());
        EXPECT_TRUE(asset->tracks().empty());
        EXPECT_FALSE(asset->duration().isValid());
    }
}

TEST(Asset, LoadingReportsOnceOnAWorkerAndCanBeCancelled)
{
    AssetRef asset = assetFor(MediaFixtures::noAudio());
    ASSERT_TRUE(asset);
    // Opening alone starts no load that would change the status.
    EXPECT_EQ(asset->statusOfValueForKey("tracks"), Asset::KeyValueStatus::Unknown);

    std::atomic<int> calls{0};
    asset->loadValuesAsynchronouslyForKeys(kAllKeys, [&] { ++calls; });
    // Cancelling does not swallow the handler: it still runs, and only once. The wait below
    // depends on that.
    asset->cancelLoading();
    ASSERT_TRUE(testenv::waitUntil([&] { return calls.load() > 0; }, 20000));
    testenv::spin(20);
    EXPECT_EQ(calls.load(), 1);
    QString error;
    EXPECT_EQ(asset->statusOfValueForKey("tracks", &error), Asset::KeyValueStatus::Cancelled);
    EXPECT_FALSE(error.isEmpty());

    // A later request loads normally; an unknown key fails on its own.
    ASSERT_TRUE(loadAll(asset));
    // Cancelled is not final; a new request takes the same asset on to Loaded.
    for (const QString &key : kAllKeys)
        EXPECT_EQ(asset->statusOfValueForKey(key), Asset::KeyValueStatus::Loaded) << key.toStdString();
    std::atomic<int> more{0};
    asset->loadValuesAsynchronouslyForKeys({"noSuchKey"}, [&] { ++more; });
    ASSERT_TRUE(testenv::waitUntil([&] { return more.load() == 1; }, 20000));
    EXPECT_EQ(asset->statusOfValueForKey("noSuchKey"), Asset::KeyValueStatus::Failed);
}

TEST(Asset, MovieFacts)
{
    AssetRef asset = assetFor(MediaFixtures::h264Aac1080p30());
    ASSERT_TRUE(asset);
    ASSERT_TRUE(loadAll(asset));
    EXPECT_TRUE(asset->playable());
    EXPECT_FALSE(asset->hasProtectedContent());
    // The margin is wider than for the video track below because audio comes in whole packets.
    // With the usual 1024 samples per AAC packet at 48000 Hz, half a second is 23.4 packets, and
    // 24 of them last 0.512 s.
    EXPECT_NEAR(asset->duration().seconds(), 0.5, 0.05);
    EXPECT_EQ(asset->URL(), QUrl::fromLocalFile(MediaFixtures::h264Aac1080p30()));

    const auto video = asset->tracksWithMediaType(MediaTypeVideo);
    const auto audio = asset->tracksWithMediaType(MediaTypeAudio);
    ASSERT_EQ(video.size(), 1u);
    ASSERT_EQ(audio.size(), 1u);
    const AssetTrackRef v = video.front();
    // Looking a track up by its own ID must lead back to the same track, while the invalid ID
    // gives null.
    EXPECT_EQ(asset->trackWithTrackID(v->trackID()), v);
    EXPECT_FALSE(asset->trackWithTrackID(kPersistentTrackID_Invalid));
    EXPECT_EQ(v->asset(), asset);
    EXPECT_GE(v->streamIndex(), 0);
    EXPECT_EQ(v->naturalSize(), (Size{1920, 1080}));
    EXPECT_TRUE(v->preferredTransform().isIdentity());
    EXPECT_FLOAT_EQ(v->nominalFrameRate(), 30.0f);
    // At a constant rate the shortest frame is the reciprocal of the nominal rate, here 1/30 s for
    // 30 frames per second.
    EXPECT_EQ(v->minFrameDuration(), MediaTime::make(1, 30));
    EXPECT_GT(v->estimatedDataRate(), 0.0f);
    EXPECT_TRUE(v->timeRange().isValid());
    EXPECT_NEAR(v->timeRange().duration.seconds(), 0.5, 0.01);
    EXPECT_GT(v->naturalTimeScale(), 0);
    EXPECT_FALSE(v->hasMediaCharacteristic(MediaCharacteristicUsesWideGamutColorSpace));
    EXPECT_TRUE(v->hasMediaCharacteristic(MediaCharacteristicVisual));
    // Asserted rather than expected, since front() on an empty list is undefined.
    ASSERT_EQ(v->formatDescriptions().size(), 1u);
    const FormatDescriptionRef vf = v->formatDescriptions().front();
    EXPECT_EQ(vf->mediaSubType(), kVideoCodecType_H264);
    EXPECT_EQ(vf->extension("CVImageBufferColorPrimaries").toString(), "ITU_R_709_2");
    EXPECT_EQ(vf->extension("CVImageBufferTransferFunction").toString(), "ITU_R_709_2");
    EXPECT_EQ(vf->extension("CVImageBufferYCbCrMatrix").toString(), "ITU_R_709_2");
    EXPECT_EQ(vf->extension("BitsPerComponent").toInt(), 8);

    const AssetTrackRef a = audio.front();
    EXPECT_NE(a->trackID(), v->trackID());
    ASSERT_EQ(a->formatDescriptions().size(), 1u);
    const AudioStreamBasicDescription asbd = a->formatDescriptions().front()->streamBasicDescription();
    EXPECT_EQ(asbd.mSampleRate, 48000);
    EXPECT_EQ(asbd.mChannelsPerFrame, 2u);
    EXPECT_EQ(asbd.mFormatID, kAudioFormatMPEG4AAC);
    EXPECT_GT(a->estimatedDataRate(), 0.0f);
    EXPECT_TRUE(a->hasMediaCharacteristic(MediaCharacteristicAudible));
}

TEST(Asset, TrackFactsPerFixture)
{
    // Colours and depth named only inside the H.264 stream (no colour box in the container):
    // the probe still learns them from the stream's first picture.
    {
        const QString path = QDir(MediaFixtures::directory()).filePath(QStringLiteral("h264-10bit-stream-colours.mp4"));
        // ffmpeg runs only when the file is absent. An existing file is reused as it is, so
        // changed arguments take effect only after it is deleted or renamed. The minus in
        // -write_colr switches the colour box off, leaving the x264 parameters as the source of
        // the colours.
        ASSERT_TRUE(QFile::exists(path)
                    || MediaFixtures::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=30:d=0.2", "-c:v", "libx264",
                                                 "-preset", "ultrafast", "-pix_fmt", "yuv420p10le", "-x264-params",
                                                 "colorprim=bt2020:transfer=arib-std-b67:colormatrix=bt2020nc",
                                                 "-movflags", "-write_colr", path}));
        AssetRef asset = assetFor(path);
        ASSERT_TRUE(asset);
        // No load was requested, so the accessor has to obtain the tracks by itself.
        const auto video = asset->tracksWithMediaType(MediaTypeVideo);
        ASSERT_EQ(video.size(), 1u);
        const FormatDescriptionRef f = video.front()->formatDescriptions().front();
        EXPECT_EQ(f->extension("BitsPerComponent").toInt(), 10);
        EXPECT_EQ(f->extension("CVImageBufferColorPrimaries").toString(), "ITU_R_2020");
        // arib-std-b67 in the encoder arguments is ffmpeg's name for the HLG transfer curve.
        EXPECT_EQ(f->extension("CVImageBufferTransferFunction").toString(), "ITU_R_2100_HLG");
    }
    // HEVC 10-bit HLG: depth, tags, wide gamut.
    {
        AssetRef asset = assetFor(MediaFixtures::hevc10Hlg());
        ASSERT_TRUE(asset);
        const auto video = asset->tracksWithMediaType(MediaTypeVideo);
        ASSERT_EQ(video.size(), 1u);
        const FormatDescriptionRef f = video.front()->formatDescriptions().front();
        EXPECT_EQ(f->mediaSubType(), kVideoCodecType_HEVC);
        EXPECT_EQ(f->extension("BitsPerComponent").toInt(), 10);
        EXPECT_EQ(f->extension("CVImageBufferColorPrimaries").toString(), "ITU_R_2020");
        EXPECT_EQ(f->extension("CVImageBufferTransferFunction").toString(), "ITU_R_2100_HLG");
        EXPECT_EQ(f->extension("CVImageBufferYCbCrMatrix").toString(), "ITU_R_2020");
        EXPECT_TRUE(video.front()->hasMediaCharacteristic(MediaCharacteristicUsesWideGamutColorSpace));
        // The search by characteristic must agree with the track's own answer above.
        EXPECT_EQ(asset->tracksWithMediaCharacteristic(MediaCharacteristicUsesWideGamutColorSpace).size(), 1u);
        EXPECT_TRUE(asset->tracksWithMediaType(MediaTypeAudio).empty());
    }
    // Portrait: the stored matrix, whole; the natural size stays untransformed.
    {
        AssetRef asset = assetFor(MediaFixtures::portrait());
        ASSERT_TRUE(asset);
        const auto video = asset->tracksWithMediaType(MediaTypeVideo);
        ASSERT_EQ(video.size(), 1u);
        // Read as a, b, c, d, tx, ty, this maps (x, y) to (120 - y, x). The corner (0, 0) goes to
        // (120, 0) and (160, 120) to (0, 160), so the 160x120 picture turns into one 120 wide and
        // 160 high with no negative coordinates. Dropping the 120 would move it out of view to the
        // left.
        EXPECT_EQ(video.front()->preferredTransform(), (AffineTransform{0, 1, -1, 0, 120, 0}));
        EXPECT_EQ(video.front()->naturalSize(), (Size{160, 120}));
    }
    // Variable frame rate: the shortest frame, and a nominal rate between the two.
    {
        AssetRef asset = assetFor(MediaFixtures::vfr());
        ASSERT_TRUE(asset);
        const auto video = asset->tracksWithMediaType(MediaTypeVideo);
        ASSERT_EQ(video.size(), 1u);
        EXPECT_EQ(video.front()->minFrameDuration(), MediaTime::make(1, 30));
        EXPECT_GT(video.front()->nominalFrameRate(), 10.0f);
        EXPECT_LT(video.front()->nominalFrameRate(), 30.0f);
        // At 600 ticks per second a frame of 1/30 s is exactly 20 ticks, so the shortest duration
        // above needs no rounding.
        EXPECT_EQ(video.front()->naturalTimeScale(), 600);
        EXPECT_NEAR(asset->duration().seconds(), 2.267, 0.01);
    }
    // 5.1 and no audio.
    {
        AssetRef asset = assetFor(MediaFixtures::surround51());
        ASSERT_TRUE(asset);
        const auto audio = asset->tracksWithMediaType(MediaTypeAudio);
        ASSERT_EQ(audio.size(), 1u);
        // Six counts the low-frequency channel along with the five main ones.
        EXPECT_EQ(audio.front()->formatDescriptions().front()->streamBasicDescription().mChannelsPerFrame, 6u);
        EXPECT_TRUE(asset->tracksWithMediaType(MediaTypeVideo).empty());
        // A file without video is still playable.
        EXPECT_TRUE(asset->playable());
    }
    {
        AssetRef asset = assetFor(MediaFixtures::noAudio());
        ASSERT_TRUE(asset);
        EXPECT_TRUE(asset->playable());
        EXPECT_EQ(asset->tracksWithMediaType(MediaTypeVideo).size(), 1u);
        EXPECT_TRUE(asset->tracksWithMediaType(MediaTypeAudio).empty());
    }
    // Encrypted: protected content, and nothing we could play.
    {
        AssetRef asset = assetFor(MediaFixtures::encryptedMp4());
        ASSERT_TRUE(asset);
        ASSERT_TRUE(loadAll(asset));
        // Protection is a fact that was read successfully, not a load error: the key is Loaded
        // with the value true, unlike the Failed keys of a damaged file.
        EXPECT_EQ(asset->statusOfValueForKey("hasProtectedContent"), Asset::KeyValueStatus::Loaded);
        EXPECT_TRUE(asset->hasProtectedContent());
        EXPECT_FALSE(asset->playable());
    }
}

// Compares the eight-byte PNG signature. It contains no zero byte, so a plain string literal
// covers all of it, and empty or shorter data gives false.
bool isPng(const QByteArray &bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1a\n");
}

TEST(Asset, ArtworkInTheKeySpaceOfItsContainer)
{
    {
        AssetRef asset = assetFor(MediaFixtures::m4aWithCover());
        ASSERT_TRUE(asset);
        ASSERT_TRUE(loadAll(asset));
        // The picture is metadata, not a video track.
        EXPECT_TRUE(asset->tracksWithMediaType(MediaTypeVideo).empty());
        QList<MetadataItem> art;
        for (const MetadataItem &item : asset->commonMetadata())
            if (item.commonKey() == MetadataCommonKeyArtwork)
                art.append(item);
        ASSERT_EQ(art.size(), 1);
        EXPECT_EQ(art[0].keySpace(), MetadataKeySpaceiTunes);
        // In the iTunes key space the value is the picture's bytes themselves.
        EXPECT_EQ(art[0].value().typeId(), QMetaType::QByteArray);
        EXPECT_TRUE(isPng(art[0].value().toByteArray()));
    }
    {
        AssetRef asset = assetFor(MediaFixtures::mp3WithApic());
        ASSERT_TRUE(asset);
        QList<MetadataItem> art;
        for (const MetadataItem &item : asset->commonMetadata())
            if (item.commonKey() == MetadataCommonKeyArtwork)
                art.append(item);
        ASSERT_EQ(art.size(), 1);
        EXPECT_EQ(art[0].keySpace(), MetadataKeySpaceID3);
        // In the ID3 key space the value is a map with the picture under "data". dataValue() has
        // to return the picture bytes directly, so its callers need not know the map.
        ASSERT_EQ(art[0].value().typeId(), QMetaType::QVariantMap);
        EXPECT_TRUE(isPng(art[0].value().toMap().value("data").toByteArray()));
        EXPECT_TRUE(isPng(art[0].dataValue()));
    }
    {
        AssetRef asset = assetFor(MediaFixtures::noAudio());
        ASSERT_TRUE(asset);
        // Other metadata may be present, but none of it may pass for artwork.
        for (const MetadataItem &item : asset->commonMetadata())
            EXPECT_NE(item.commonKey(), MetadataCommonKeyArtwork);
    }
}

} // namespace
