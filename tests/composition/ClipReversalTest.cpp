// Clip reversal: the reversed copy of a generated source whose frames carry their index and
// whose channels differ (order, batches, channels, length, a first frame not at 0), and the
// command around it: the question, the sheet, the library and the index, reuse by another
// window, a deleted copy, stop, a failing writer, undo and redo.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>

#include "FakeCompositionHost.h"
#include "controls/ProcessingSheet.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "composition/ReversedFileIndex.h"
#include "composition/ReversedMovieWriter.h"
#include "composition/VideoCompositionBrowserView.h"
#include "composition/VideoCompositionController.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/NamedImageTable.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AssetReaderOutputSettings.h"
#include "platform/media/AssetReaderTrackOutput.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/AssetWriterInput.h"
#include "platform/media/MediaFormat.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/SampleCursor.h"
#include "platform/media/SampleTable.h"

namespace clipreversaltest {

// 32x32 at 100 fps, 1000 frames; frame n is grey with luma 16 + n mod 200 (lossless);
// the left channel a 440 Hz tone rising from silence, the right a steady 1 kHz tone; the
// picture starts 0.25 s after the sound.
QString indexedSource()
{
    const QString path = QDir(MediaFixtures::directory()).filePath("reverse-source.mov");
    if (QFile::exists(path))
        return path;
    const bool made = MediaFixtures::runFfmpeg(
        {"-itsoffset", "0.25", "-f", "lavfi", "-i", "color=c=black:s=32x32:r=100:d=10,format=yuv420p,geq=lum='16+mod(N,200)':cb=128:cr=128",
         "-f", "lavfi", "-i", "aevalsrc=exprs='(t/10)*sin(2*PI*440*t)|0.5*sin(2*PI*1000*t)':s=48000:d=10",
         "-c:v", "libx264", "-qp", "0", "-preset", "ultrafast", "-g", "250", "-pix_fmt", "yuv420p",
         "-fps_mode", "passthrough", "-frames:v", "1000", "-c:a", "aac", "-b:a", "192k", path});
    return made ? path : QString();
}

// 32x32 at 10 fps, 1 s, with or without a tone: the command's tests.
QString shortSource(bool withSound)
{
    const QString path = QDir(MediaFixtures::directory()).filePath(withSound ? "short-sound.mov" : "short-silent.mov");
    if (QFile::exists(path))
        return path;
    QStringList args{"-f", "lavfi", "-i", "testsrc2=s=32x32:r=10:d=1"};
    if (withSound)
        args << "-f" << "lavfi" << "-i" << "sine=f=440:d=1:sample_rate=48000" << "-ac" << "2" << "-c:a" << "aac";
    args << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt" << "yuv420p" << path;
    return MediaFixtures::runFfmpeg(args) ? path : QString();
}

std::shared_ptr<Asset> loadedAsset(const QString &path)
{
    std::shared_ptr<Asset> asset = Asset::assetWithURL(QUrl::fromLocalFile(path));
    if (asset)
        asset->duration(); // loads what it needs on this thread
    return asset;
}

// Runs the writer to its end; the outcome, or -1 when it never ended.
int runToEnd(const std::shared_ptr<ReversedMovieWriter> &writer, int *outcome)
{
    writer->start();
    testenv::waitUntil([&] { return *outcome >= 0; }, 120000);
    return *outcome;
}

// The luma of the middle pixel of every frame of the file, in order.
std::vector<int> lumaOfFrames(const QString &path)
{
    std::vector<int> luma;
    const auto asset = loadedAsset(path);
    const auto tracks = asset->tracksWithMediaType(MediaTypeVideo);
    if (tracks.empty())
        return luma;
    auto reader = AssetReader::assetReaderWithAsset(asset);
    auto output = AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
        tracks.front(), {{QString::fromLatin1(kCVPixelBufferPixelFormatTypeKey),
                          qulonglong(kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange)}});
    reader->addOutput(output);
    if (!reader->startReading())
        return luma;
    while (SampleBufferRef sample = output->copyNextSampleBuffer()) {
        const PixelBufferRef picture = sample->imageBuffer();
        const auto *y = static_cast<const uint8_t *>(picture->baseAddressOfPlane(0));
        luma.push_back(y[16 * picture->bytesPerRowOfPlane(0) + 16]);
    }
    return luma;
}

// The sound of the file's first audio track, 2 channels at 48 kHz.
std::vector<std::vector<float>> soundOf(const QString &path)
{
    std::vector<std::vector<float>> channels(2);
    const auto asset = loadedAsset(path);
    const auto tracks = asset->tracksWithMediaType(MediaTypeAudio);
    if (tracks.empty())
        return {};
    auto reader = AssetReader::assetReaderWithAsset(asset);
    auto output = AssetReaderTrackOutput::assetReaderTrackOutputWithTrack(
        tracks.front(), {{SampleRateKey, 48000.0}, {NumberOfChannelsKey, 2}});
    reader->addOutput(output);
    if (!reader->startReading())
        return {};
    while (SampleBufferRef buffer = output->copyNextSampleBuffer())
        for (int c = 0; c < 2; ++c)
            channels[size_t(c)].insert(channels[size_t(c)].end(), buffer->audioChannelData(c),
                                       buffer->audioChannelData(c) + buffer->numSamples());
    return channels;
}

double rms(const std::vector<float> &samples, size_t from, size_t count)
{
    double sum = 0;
    for (size_t i = from; i < from + count && i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(count));
}

// Crossings of zero per second over the middle of the channel: twice its frequency.
double frequencyOf(const std::vector<float> &samples)
{
    const size_t from = samples.size() / 4, to = samples.size() * 3 / 4;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    return crossings / 2.0 / (double(to - from) / 48000.0);
}

// A writer that refuses its video samples from the fourth on.
struct FailingWriter : ReversedMovieWriter
{
    FailingWriter(Source source, const QUrl &url, const FileType &type, Observer observer)
        : ReversedMovieWriter(std::move(source), url, type, std::move(observer))
    {
    }
    bool appendVideoSample(AssetWriterInput &input, const SampleBufferRef &sample) override
    {
        return ++appended <= 3 && ReversedMovieWriter::appendVideoSample(input, sample);
    }
    int appended = 0;
};

// One window holding one clip of `path`.
struct ReversalWindow
{
    enum class Clip { Added, MainTrack };
    ReversalWindow(const QString &folder, const QString &path, Clip kind = Clip::Added) : clips(names)
    {
        clips.reversal().setReversedFilesPath(folder);
        clips.reversal().setWriterMaker([this](ReversedMovieWriter::Source source, const QUrl &url,
                                               const FileType &type, ReversedMovieWriterObserver observer) {
            if (!failing)
                return ReversedMovieWriter::make(std::move(source), url, type, std::move(observer));
            source.description = QStringLiteral("failing");
            return std::shared_ptr<ReversedMovieWriter>(
                std::make_shared<FailingWriter>(std::move(source), url, type, std::move(observer)));
        });
        auto fake = std::make_unique<FakeCompositionHost>();
        host = fake.get();
        ClipListNeighbours neighbours{nullptr, &undo};
        neighbours.library = &library;
        clips.setHost(std::move(fake), neighbours);
        clips.awakeFromNib();
        // What the sheet shows, in order; with `stopAtOnce` its button is pressed as it opens.
        QObject::connect(&clips.reversal(), &ClipReversal::reversalProgressChanged,
                         [this](const QString &caption, const QString &percent) {
                             if (!caption.isEmpty())
                                 texts << caption;
                             if (!percent.isEmpty())
                                 percents << percent;
                             if (caption != QLatin1String("Percent Completed:"))
                                 return;
                             ++sheetsBegun;
                             if (stopAtOnce)
                                 clips.reversal().processingSheet()->stopButton()->click();
                         });
        if (kind == Clip::MainTrack) {
            // The document's own medium, made as the window's player set-up makes it.
            clips.setMainTrackRenderSize(Size{32, 32});
            clips.setupMainTrackWithAsset(loadedAsset(path));
            clip = clips.videoImages().value(0);
            clips.setIndexOfMenuItem(0);
            return;
        }
        clip = std::make_shared<VideoImage>();
        clip->asset = loadedAsset(path);
        clip->assetURL = QUrl::fromLocalFile(path);
        clip->bookmarkData = BookmarkData::bookmarkDataWithPath(path);
        clip->audioSampleRate = 48000;
        clip->scaleFactor = 1;
        clips.setVideoImages({clip});
        clips.setIndexOfMenuItem(0);
    }
    // The sheet has been shown and taken down again.
    bool sheetClosed() { return clips.reversal().processingSheet() && clips.reversal().processingSheet()->isHidden(); }
    // Reverses the clip and waits until the command is over.
    void reverse()
    {
        const int rebuilds = host->rebuilds;
        clips.reversal().invertVideo(static_cast<QObject *>(nullptr));
        testenv::waitUntil([&] { return !clips.videoCompositionIsWorking() && host->rebuilds > rebuilds; }, 60000);
        testenv::waitUntil([&] { return !clips.videoCompositionIsWorking(); }, 60000);
        testenv::spin(50);
    }
    NamedImageTable names;
    UndoManager undo;
    FakeMediaLibrary library;
    VideoCompositionController clips;
    // With it the writer refuses its video samples from the fourth on.
    bool failing = false;
    FakeCompositionHost *host = nullptr;
    QStringList texts, percents;
    int sheetsBegun = 0;
    bool stopAtOnce = false;
    VideoImageRef clip;
};

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace clipreversaltest

using namespace clipreversaltest;

TEST(ReversedMovieWriter, WritesTheSourceBackwardsInBatchesWithItsChannelsReversed)
{
    const QString source = indexedSource();
    ASSERT_FALSE(source.isEmpty());
    const auto asset = loadedAsset(source);
    const auto track = asset->tracksWithMediaType(MediaTypeVideo).front();
    ASSERT_EQ(track->sampleTable()->count(), 1000u);
    ASSERT_GT(track->makeSampleCursorAtFirstSampleInDecodeOrder()->presentationTimeStamp().seconds(), 0.2);

    QTemporaryDir dir;
    const QString path = dir.filePath("reverse-source_reverse.mov");
    int outcome = -1;
    QStringList phases;
    QList<int> percents;
    ReversedMovieWriterObserver observer;
    observer.percent = [&](int p) { percents << p; };
    observer.phase = [&](const QString &text) { phases << text; };
    observer.finished = [&](int o) { outcome = o; };
    const auto writer = ReversedMovieWriter::make({asset, 48000, "indexed"}, QUrl::fromLocalFile(path),
                                                  FileTypeQuickTimeMovie, observer);
    ASSERT_EQ(runToEnd(writer, &outcome), int(ReversedMovieWriter::Outcome::Completed));
    EXPECT_EQ(writer->batchSizes(), (std::vector<int64_t>{301, 301, 301, 97}));
    EXPECT_EQ(phases, QStringList{"Processing Audio"});
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_EQ(percents.back(), 100);

    // Frame k of the copy is source frame 999 - k: none skipped, none doubled.
    const std::vector<int> luma = lumaOfFrames(path);
    ASSERT_EQ(luma.size(), 1000u);
    int wrong = 0;
    for (int k = 0; k < 1000; ++k)
        wrong += std::abs(luma[size_t(k)] - (16 + (999 - k) % 200)) > 1;
    EXPECT_EQ(wrong, 0);
    EXPECT_NEAR(loadedAsset(path)->tracksWithMediaType(MediaTypeVideo).front()->makeSampleCursorAtFirstSampleInDecodeOrder()
                    ->presentationTimeStamp().seconds(),
                0.0, 0.03);

    // The sound: as long as the source's, each channel its own, the rising tone now falling.
    const auto back = soundOf(path);
    const auto forth = soundOf(source);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_NEAR(double(back[0].size()), double(forth[0].size()), 2048);
    EXPECT_NEAR(frequencyOf(back[0]), 440, 10);
    EXPECT_NEAR(frequencyOf(back[1]), 1000, 10);
    EXPECT_GT(rms(back[0], 0, 48000), 4 * rms(back[0], back[0].size() - 48000, 48000));
    EXPECT_GT(rms(forth[0], forth[0].size() - 48000, 48000), 4 * rms(forth[0], 0, 48000));
}

TEST(ClipReversal, FirstReversalAsksWritesRecordsAndUndoFlipsWithoutTheDisk)
{
    const QString source = shortSource(true);
    ASSERT_FALSE(source.isEmpty());
    QTemporaryDir folder;
    ReversalWindow w(folder.path(), source);
    w.reverse();
    EXPECT_EQ(w.host->questions, QStringList{"A reversed version of the video will be created and it will be added to the "
                                             "Library. / This has to be done only once per video file. Continue?"});
    EXPECT_EQ(w.texts, (QStringList{"Percent Completed:", "Processing Audio", "Completing..."}));
    EXPECT_EQ(w.percents.front(), "0%");
    EXPECT_EQ(w.percents.back(), "100%");
    EXPECT_EQ(w.sheetsBegun, 1);
    EXPECT_TRUE(w.sheetClosed());
    const QString copy = folder.filePath("short-sound_reverse.mov");
    EXPECT_EQ(filesIn(folder.path()), (QStringList{"references", "short-sound_reverse.mov"}));
    ASSERT_EQ(w.library.imports.size(), 1);
    EXPECT_EQ(w.library.imports.front(), QList<QUrl>{QUrl::fromLocalFile(copy)});
    const auto entries = ReversedFileIndex::read(ReversedFileIndex::indexPath(folder.path()));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.firstKey(), w.clip->bookmarkData);
    EXPECT_EQ(BookmarkData::resolve(entries.first()), copy);
    EXPECT_TRUE(w.clip->isReversed);
    ASSERT_TRUE(w.clip->reversedAsset);
    EXPECT_EQ(w.host->rebuilds, 1);
    EXPECT_TRUE(w.host->alerts.isEmpty());

    // Undo and redo flip the clip and touch nothing on disk.
    const auto modified = QFileInfo(copy).lastModified();
    for (int round = 0; round < 2; ++round) {
        w.undo.undo();
        testenv::spin();
        EXPECT_FALSE(w.clip->isReversed);
        w.undo.redo();
        testenv::spin();
        EXPECT_TRUE(w.clip->isReversed);
    }
    EXPECT_EQ(w.host->questions.size(), 1);
    EXPECT_EQ(QFileInfo(copy).lastModified(), modified);
    EXPECT_EQ(filesIn(folder.path()).size(), 2);

    // Another window's clip of the same file reuses the copy without asking.
    ReversalWindow other(folder.path(), source);
    other.reverse();
    EXPECT_TRUE(other.host->questions.isEmpty());
    EXPECT_EQ(other.sheetsBegun, 0);
    EXPECT_TRUE(other.clip->isReversed);
    EXPECT_EQ(other.host->rebuilds, 1);
    EXPECT_EQ(filesIn(folder.path()).size(), 2);
    other.undo.undo();
    testenv::spin();
    EXPECT_FALSE(other.clip->isReversed);

    // A copy deleted by hand drops its entry and the question comes again.
    ASSERT_TRUE(QFile::remove(copy));
    ReversalWindow third(folder.path(), source);
    third.host->answer = false; // "Cancel"
    third.clips.reversal().invertVideo(static_cast<QObject *>(nullptr));
    EXPECT_EQ(third.host->questions.size(), 1);
    EXPECT_FALSE(third.clips.videoCompositionIsWorking());
    EXPECT_FALSE(third.clip->isReversed);
    EXPECT_TRUE(ReversedFileIndex::read(ReversedFileIndex::indexPath(folder.path())).isEmpty());
    EXPECT_EQ(filesIn(folder.path()), QStringList{"references"});
}

// What a project keeps of a clip's reversal: the copy's bookmark, whether a copy is attached,
// and whether the clip plays it.
struct ReversalState
{
    QByteArray bookmark;
    bool attached = false;
    bool reversed = false;
    bool operator==(const ReversalState &) const = default;
};

std::ostream &operator<<(std::ostream &out, const ReversalState &state)
{
    return out << "{copy " << BookmarkData::resolve(state.bookmark).toStdString() << ", attached " << state.attached
               << ", reversed " << state.reversed << "}";
}

// The undo of the reversal that attached a copy takes the copy off the clip again, so that the
// project names no file its clips do not play; the redo attaches the same copy again. Whether
// the copy was written, reused from the index, or replaces a copy the clip had lost.
TEST(ClipReversal, UndoTakesOffTheCopyTheReversalAttachedAndRedoPutsItBack)
{
    const QString source = shortSource(false);
    ASSERT_FALSE(source.isEmpty());
    QTemporaryDir folder;
    const QString copy = folder.filePath("short-silent_reverse.mov");
    const QByteArray lost = BookmarkData::bookmarkDataWithPath(folder.filePath("lost_reverse.mov"));
    struct Case
    {
        const char *name;
        QByteArray bookmarkBefore;
        bool reversedBefore;
    };
    for (const Case &k : {Case{"written", {}, false}, Case{"reused", {}, false}, Case{"in place of a lost copy", lost, true}}) {
        SCOPED_TRACE(k.name);
        ReversalWindow w(folder.path(), source);
        w.clip->reversedBookmarkData = k.bookmarkBefore;
        w.clip->isReversed = k.reversedBefore;
        const auto state = [&w] {
            return ReversalState{w.clip->reversedBookmarkData, w.clip->reversedAsset != nullptr, w.clip->isReversed};
        };
        const ReversalState before = state();
        w.reverse();
        const ReversalState after = state();
        ASSERT_EQ(after, (ReversalState{after.bookmark, true, true}));
        EXPECT_EQ(BookmarkData::resolve(after.bookmark), copy);
        for (int round = 0; round < 2; ++round) {
            const int rebuilds = w.host->rebuilds;
            w.undo.undo();
            testenv::spin();
            EXPECT_EQ(state(), before);
            w.undo.redo();
            testenv::spin();
            EXPECT_EQ(state(), after);
            EXPECT_EQ(w.host->rebuilds, rebuilds + 2);
        }
        // A plain flip of the copy, undone: the copy stays, only the direction changes.
        w.clips.reversal().invertVideo(static_cast<QObject *>(nullptr));
        testenv::spin();
        EXPECT_EQ(state(), (ReversalState{after.bookmark, true, false}));
        w.undo.undo();
        testenv::spin();
        EXPECT_EQ(state(), after);
    }
    EXPECT_EQ(filesIn(folder.path()), (QStringList{"references", "short-silent_reverse.mov"}));
}

// The strip shows a reversed clip at once: its cell takes the reversed copy's first picture
// (the source's last), where the forward picture stayed until something else redrew the
// strip; undo shows the forward one again.
TEST(ClipReversal, TheStripShowsTheReversedClipAtOnce)
{
    const QString source = shortSource(false);
    ASSERT_FALSE(source.isEmpty());
    QTemporaryDir folder;
    ReversalWindow w(folder.path(), source);
    const auto filled = [](QColor colour) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    };
    const QList<QImage> forward{filled(Qt::red), filled(Qt::green), filled(Qt::blue)};
    w.clip->image = std::make_shared<const QImage>(forward.first());
    w.clip->videoFrames = ClipFrameList::withPictures(forward);
    w.clip->reversedVideoFrames = w.clip->videoFrames->reversed();
    w.clip->videoTimes = std::make_shared<QList<MediaTime>>(QList<MediaTime>(3, MediaTime::zero()));
    w.clip->reversedAsset = loadedAsset(source);
    w.clip->duration = 1;
    w.clip->currentDuration = 1;
    VideoCompositionBrowserView strip;
    w.clips.setUpClipStrip(&strip);
    strip.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip.resize(330, 100);
    strip.show();
    strip.setCellSize({100, 80});
    strip.setIntercellSpacing({10, 0});
    strip.reloadData();
    const auto shown = [&] {
        const QPoint middle = strip.viewportRectOf(strip.cellForItemAtIndex(0).imageFrame).center().toPoint();
        return QColor(strip.viewport()->grab().toImage().pixel(middle));
    };
    ASSERT_EQ(shown(), QColor(Qt::red));

    w.clips.reversal().invertVideo(static_cast<QObject *>(nullptr));
    testenv::spin(50);
    ASSERT_TRUE(w.clip->isReversed);
    EXPECT_EQ(shown(), QColor(Qt::blue));
    w.undo.undo();
    testenv::spin(50);
    EXPECT_FALSE(w.clip->isReversed);
    EXPECT_EQ(shown(), QColor(Qt::red));

    // A clip read reversed from a project (or reverted to one) gets its reversed copy after
    // the strip has drawn it: the strip shows the copy's picture once it is there.
    w.clip->reversedAsset.reset();
    w.clip->isReversed = false;
    strip.reloadData();
    ASSERT_EQ(shown(), QColor(Qt::red));
    const DispatchSemaphoreRef loaded = DispatchSemaphore::create(0);
    ASSERT_TRUE(w.clips.loading().setupReversedAssetWithURL(QUrl::fromLocalFile(source), "reversed", w.clip, true, loaded));
    ASSERT_TRUE(testenv::waitUntil([&] { return w.clip->reversedAsset != nullptr; }));
    testenv::spin(50);
    EXPECT_EQ(shown(), QColor(Qt::blue));
}

// The clip of the document's own medium, the one every window starts with, reverses as an
// added clip does: it carries the bookmark of its file from the start.
TEST(ClipReversal, TheMainTrackClipIsReversedLikeAnAddedOne)
{
    const QString source = shortSource(true);
    ASSERT_FALSE(source.isEmpty());
    QTemporaryDir folder;
    ReversalWindow w(folder.path(), source, ReversalWindow::Clip::MainTrack);
    ASSERT_TRUE(w.clip && w.clip->isMainTrack);
    w.reverse();
    EXPECT_EQ(w.host->questions.size(), 1);
    EXPECT_EQ(w.sheetsBegun, 1);
    EXPECT_TRUE(w.clip->isReversed);
    EXPECT_TRUE(w.clip->reversedAsset);
    EXPECT_EQ(filesIn(folder.path()), (QStringList{"references", "short-sound_reverse.mov"}));
    EXPECT_TRUE(w.host->alerts.isEmpty());
}

TEST(ClipReversal, StopOrAFailingWriterLeavesNothingBehind)
{
    const QString source = shortSource(false);
    ASSERT_FALSE(source.isEmpty());
    for (bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stop" : "failing writer");
        QTemporaryDir folder;
        ReversalWindow w(folder.path(), source);
        w.stopAtOnce = stop;
        w.failing = !stop;
        w.clips.reversal().invertVideo(static_cast<QObject *>(nullptr));
        ASSERT_TRUE(testenv::waitUntil([&] { return w.sheetClosed(); }, 60000));
        EXPECT_FALSE(w.clips.videoCompositionIsWorking());
        EXPECT_TRUE(filesIn(folder.path()).isEmpty());
        EXPECT_TRUE(w.library.imports.isEmpty());
        EXPECT_FALSE(w.clip->isReversed);
        EXPECT_FALSE(w.clip->reversedAsset);
        EXPECT_EQ(w.host->rebuilds, 0);
        EXPECT_FALSE(w.undo.canUndo());
        EXPECT_EQ(w.host->alerts, stop ? QStringList() : QStringList{"The reversed video could not be created."});
        EXPECT_FALSE(w.texts.contains("Processing Audio"));
    }
}

TEST(ClipReversal, ASourceWithoutSoundGivesACopyWithoutSound)
{
    const QString source = shortSource(false);
    ASSERT_FALSE(source.isEmpty());
    QTemporaryDir folder;
    ReversalWindow w(folder.path(), source);
    w.reverse();
    EXPECT_EQ(w.texts, (QStringList{"Percent Completed:", "Completing..."}));
    ASSERT_TRUE(w.clip->reversedAsset);
    EXPECT_TRUE(w.clip->reversedAsset->tracksWithMediaType(MediaTypeAudio).empty());
    EXPECT_EQ(w.clip->reversedAsset->tracksWithMediaType(MediaTypeVideo).front()->sampleTable()->count(), 10u);
}
