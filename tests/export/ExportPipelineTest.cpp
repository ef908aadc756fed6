// The export pipeline on real files: destinations refused at the set-up, failures and stops
// that keep the file there was and leave none of their own, the sheet's captions with and
// without music to render, the player taps' time factor, the soundtrack's silence at another
// speed and the emptying of "Temp Files".
#include "ExportTestMedia.h"

#include "audio/PlayerAudioTap.h"
#include "audio/PlayerTapFeed.h"
#include "playback/ChainFrameStep.h"
#include "controls/Alert.h"
#include "platform/image/PixelBufferIO.h"
#include "platform/image/PixelBufferPool.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <cmath>

namespace exportpipelinetest {

using namespace exporttest;

// Runs exports on real files and checks what they leave behind: the bytes on disk, the alerts, the
// sheet's captions, the calls made on effects and window, and the sound decoded from the result.
// The fixture's effects and its window write into one shared log, which shows whether effects were
// switched and restored. Failures come from the exporter's testing hooks for pixel buffers and
// frame appending, stops from an effect that presses the button while a frame is drawn. Most tests
// use runExport; those that look at the state while the completion sheet is open start the export
// and confirm the sheet themselves.
QByteArray contentsOf(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, which differs from the 20-byte digest of
    // any file that can, even an empty one.
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1) : QByteArray();
}

// Mono samples at 8 kHz of a movie's sound.
std::vector<float> decodedSound(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-vn", "-ac", "1", "-ar", "8000", "-f", "f32le", "-"});
    p.waitForFinished(120000);
    const QByteArray bytes = p.readAllStandardOutput();
    // The division drops an incomplete sample at the end. No output at all gives an empty vector,
    // so a caller has to check the length before it trusts a level.
    std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

// The root mean square of the samples between two times in seconds. From 5.5 to 6.0 it covers
// samples 44000 to 47999. The end is cut to the length of the sound, and a span that lies wholly
// beyond it gives 0, the same as silence.
double rms(const std::vector<float> &samples, double from, double to)
{
    const size_t a = size_t(from * 8000), b = std::min(samples.size(), size_t(to * 8000));
    double sum = 0;
    for (size_t i = a; i < b; ++i)
        sum += double(samples[i]) * samples[i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

// An effect that presses the sheet's stop button once it draws the frame at `at` seconds.
class StoppingEffect : public RecordingEffect
{
public:
    StoppingEffect(VideoExporter *exporter, double at) : RecordingEffect(QStringLiteral("PlainEffect"), nullptr), m_exporter(exporter), m_at(at) {}
    // Ignores the time it is told; the moment of the stop is found by counting pictures in
    // outputImage.
    void setCurrentTime(double) override {}
    Image outputImage() const override
    {
        // The count goes up once per picture asked for, at 25 a second. With 1.0 s the first 25
        // calls, counted 0 to 24, pass, and the 26th, the frame that starts at 1 s, presses the
        // button. Once a stop is under way the earlier conditions end the test and the count
        // stands still.
        if (!m_stopped && m_exporter->stopVideoProcessing() == false && m_frames++ >= int(m_at * 25)) {
            // Set before the button is pressed, so that the stop is asked for once even if
            // pressing it led back here.
            m_stopped = true;
            m_exporter->stopVideoProcessingFrom(nullptr);
        }
        // The frame during which the stop comes still gets its picture; it is up to the exporter
        // to end after it.
        return RecordingEffect::outputImage();
    }

private:
    VideoExporter *m_exporter;
    double m_at;
    // Mutable because outputImage is const and yet has to count.
    mutable int m_frames = 0;
    mutable bool m_stopped = false;
};

// An effect whose picture is the number of frames it made before, as a shade of grey that
// grows with it: frame n, made n-th, shows 0.2 + 0.016 n (4 steps of 255 or so, apart still
// after the export's colours are applied).
class FrameNumberEffect : public RecordingEffect
{
public:
    FrameNumberEffect() : RecordingEffect(QStringLiteral("PlainEffect"), nullptr) {}
    Image outputImage() const override
    {
        // The 50 frames of the 2 s source run from 0.2 to 0.2 + 0.016 × 49 = 0.984. They stay
        // below 1, so no two of them are clipped to the same white.
        const double v = 0.2 + 0.016 * m_frames++;
        // The plain colour is cut to the input's extent and so takes the size of the picture it
        // replaces.
        return Image::imageWithColor(Color(v, v, v)).imageByCroppingToRect(imageForKey(kCIInputImageKey).extent());
    }

private:
    mutable int m_frames = 0;
};

// Unlike the alerts of the matrix tests, these keep the informative text too, so the exact wording
// can be compared. The log, the alerts and the progress list are declared before the exporter and
// so outlive it, which the callbacks writing into them need.
class ExportPipelineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveTools())
            GTEST_SKIP() << "ffmpeg and ffprobe are needed";
        FilterClassRegistry::registerEffectTraits();
        Alert::setPresenter([this](QWidget *, const QString &message, const QString &informative) {
            // Message and informative text are joined by a slash, the form in which kFailure is
            // written.
            alerts << message + QLatin1Char('/') + informative;
        });
        source = compose(sourceMovie());
        ASSERT_TRUE(source.ok());
        // Must point at the log the effects get from effect(), so that one look at it covers
        // window and effects together.
        window.log = &log;
        window.source = exportSourceOf(source, dir.filePath(QStringLiteral("Temp Files")));
        QDir().mkpath(window.source.tempFilesPath);
        connect();
    }
    void TearDown() override { Alert::setPresenter(nullptr); }

    void connect()
    {
        // Each step is kept as caption, bar, value. A step that changes the value and has no
        // caption reads like "|98%".
        QObject::connect(&exporter, &VideoExporter::progressChanged,
                         [this](const QString &caption, const QString &value) { progress << caption + QLatin1Char('|') + value; });
    }

    // Makes an effect that answers to the given class name and records its calls in the fixture's
    // log.
    std::shared_ptr<RecordingEffect> effect(const QString &className)
    {
        return std::make_shared<RecordingEffect>(className, &log);
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    const QString kFailure = QStringLiteral(
        "Cannot complete video processing./An error occurred. Please try another file or location.");

    QTemporaryDir dir;
    QStringList alerts, progress;
    CallLog log;
    ComposedSource source;
    RecordingExportWindow window;
    EffectChain chain;
    VideoExporter exporter{chain, window, window, window.playback};
};

TEST_F(ExportPipelineTest, DestinationsThatAreSourcesOrFoldersAreRefused)
{
    // An effect whose calls would appear in the log, so that an empty log at the end proves it was
    // left alone.
    chain.appendEntry(entryOf(effect(QStringLiteral("MaskFilter")), 0, 2));
    // A second clip from another file, reached through a link.
    const QString other = sourceMovie(320, 180, 1);
    const AssetRef otherAsset = Asset::assetWithURL(QUrl::fromLocalFile(other));
    ASSERT_TRUE(otherAsset);
    // Appended at the end of the composition, so the second file is a source of the export
    // although source.asset does not name it.
    source.composition->tracksWithMediaType(MediaTypeVideo).front()->insertTimeRange(
        otherAsset->tracksWithMediaType(MediaTypeVideo).front()->timeRange(),
        otherAsset->tracksWithMediaType(MediaTypeVideo).front(), source.composition->duration());
    const QString link = path(QStringLiteral("link.mov"));
    ASSERT_TRUE(QFile::link(other, link));
    // A folder with a movie's name, which passes for a file if only the extension is looked at.
    const QString folder = path(QStringLiteral("folder.mov"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray sourceBytes = contentsOf(source.asset->URL().toLocalFile()), otherBytes = contentsOf(other);

    // The four are a source by its own path, another source through a link, a folder, and the same
    // link by a detour. The folder "sub" is not made here, so the last path leads to the link only
    // after it has been tidied up.
    for (const QString &destination : {source.asset->URL().toLocalFile(), link, folder,
                                       path(QStringLiteral("sub/../link.mov"))}) {
        alerts.clear();
        bool alerted = false;
        EXPECT_FALSE(runExport(exporter, {QUrl::fromLocalFile(destination)}, &alerted)) << destination.toStdString();
        EXPECT_TRUE(alerted);
        // Comparing the whole list also proves that one alert was shown and not several.
        EXPECT_EQ(alerts, QStringList{kFailure});
        EXPECT_FALSE(exporter.isExporting());
    }
    // Both sources must be byte for byte as before. Opening one of them for writing during the
    // set-up would already show here.
    EXPECT_EQ(contentsOf(source.asset->URL().toLocalFile()), sourceBytes);
    EXPECT_EQ(contentsOf(other), otherBytes);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // No sheet was shown and no effect was switched.
    EXPECT_TRUE(log.taken().isEmpty());
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_FALSE(window.busy);
}

TEST_F(ExportPipelineTest, AFailureMidwayKeepsTheFileThatWasThere)
{
    chain.appendEntry(entryOf(effect(QStringLiteral("MaskFilter")), 0, 2));
    // Holds plain text rather than a movie; the test needs only bytes whose change it can detect.
    const QString file = path(QStringLiteral("existing.mov"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the previous export");
    }
    const QByteArray before = contentsOf(file);
    const auto pool = PixelBufferPool::create(kCVPixelFormatType_32BGRA, 320, 180);
    enum class Fault { Writer, Pool };
    for (const Fault fault : {Fault::Writer, Fault::Pool}) {
        SCOPED_TRACE(fault == Fault::Writer ? "writer" : "pool");
        alerts.clear();
        // Counted anew for each fault. The hook below holds a reference to it, so the hook must be
        // gone before this round of the loop ends.
        int buffers = 0;
        if (fault == Fault::Pool)
            exporter.setPixelBufferSourceForTesting([&buffers, pool] {
                // Ten buffers are handed out and the eleventh request gets an empty reference, so
                // the failure comes after frames have already been rendered. The other fault
                // refuses frames from 0.4 s on: 0 to 9 are taken and frame 10 is turned down.
                return ++buffers > 10 ? PixelBufferRef() : pool->createPixelBuffer();
            });
        else
            exporter.setFrameAppenderForTesting([](const PixelBufferRef &, const MediaTime &time) { return time.seconds() < 0.4; });
        bool alerted = false;
        EXPECT_FALSE(runExport(exporter, {QUrl::fromLocalFile(file)}, &alerted));
        EXPECT_TRUE(alerted);
        EXPECT_EQ(alerts, QStringList{kFailure});
        EXPECT_FALSE(exporter.completionSheetIsOpen());
        EXPECT_EQ(contentsOf(file), before);
        // Hidden files are listed too, so a partial file with a leading dot would be found. "Temp
        // Files" is a folder and does not count.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("existing.mov")})
            << "no partial file is left";
        const QStringList calls = log.taken();
        EXPECT_TRUE(calls.contains(QStringLiteral("MaskFilter.restoreFilterParameters"))) << "effects restored";
        EXPECT_FALSE(window.busy);
        // Both hooks are taken out again, so the next round meets its own fault and not this one.
        exporter.setPixelBufferSourceForTesting({});
        exporter.setFrameAppenderForTesting({});
    }
}

TEST_F(ExportPipelineTest, AStopHalfwayLeavesNoFileAndKeepsTheOneThatWasThere)
{
    // Stopped at 1 s of 2, once over a file that was there and once to a new name: the sheet
    // says the export stopped, the file that was there is as it was, nothing is written under
    // the new name and no partial file is left beside them.
    const QString existing = path(QStringLiteral("existing.mp4"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the previous export");
    }
    const QByteArray before = contentsOf(existing);
    for (const QString &file : {existing, path(QStringLiteral("new.mov"))}) {
        SCOPED_TRACE(file.toStdString());
        // Built anew for each destination, since a StoppingEffect that has pressed the button once
        // does not do so again. The text effect behind it is the one whose calls are logged, which
        // lets the test see that effects are restored.
        chain.setEntries({entryOf(std::make_shared<StoppingEffect>(&exporter, 1.0), 0, 2),
                          entryOf(effect(QStringLiteral("TextFilter")), 0, 2)},
                         ChainChange::EntriesChange::Added);
        // The starting values are the opposite of what is expected, so the checks pass only if the
        // signal really came and carried false.
        bool ended = false, completed = true;
        const QMetaObject::Connection c = QObject::connect(&exporter, &VideoExporter::exportEnded, [&](bool ok) {
            ended = true;
            completed = ok;
        });
        exporter.saveVideoToURL({QUrl::fromLocalFile(file)});
        // The export runs on while events are processed, for at most four minutes. The sheet also
        // opens after a stop, so it marks the end here as well.
        ASSERT_TRUE(testenv::waitUntil([&] { return exporter.completionSheetIsOpen(); }, 240000));
        EXPECT_EQ(exporter.completionText().toStdString(), "Export stopped.");
        // Confirms the sheet. The result is checked right after, without waiting, so exportEnded
        // has to have been emitted by the time this returns.
        exporter.videoSavedOkFrom(nullptr);
        // The slot refers to variables of this round of the loop and must be disconnected before
        // they go out of scope.
        QObject::disconnect(c);
        EXPECT_TRUE(ended);
        EXPECT_FALSE(completed);
        EXPECT_TRUE(alerts.isEmpty());
        EXPECT_FALSE(exporter.isExporting());
        EXPECT_FALSE(window.busy);
        EXPECT_TRUE(log.taken().contains(QStringLiteral("TextFilter.restoreFilterParameters")));
        EXPECT_EQ(contentsOf(existing), before);
        // Covers both rounds: over the old file no partial one is left beside it, and after the
        // second stop there is no new.mov either.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString(), "existing.mp4");
    }
}

TEST_F(ExportPipelineTest, FramesReachTheWriterInTheirOrderEachWithItsOwnPicture)
{
    // Each frame renders while the one before is written: every frame of the 2 s source
    // reaches the writer once, in its order, holding the picture the chain made for it.
    chain.appendEntry(entryOf(std::make_shared<FrameNumberEffect>(), 0, 2));
    const auto pool = PixelBufferPool::create(kCVPixelFormatType_32BGRA, 320, 180);
    exporter.setPixelBufferSourceForTesting([pool] { return pool->createPixelBuffer(); });
    QList<float> shades;
    QList<double> times;
    // Takes the place of the writer: notes the shade and time of each frame and accepts it. The
    // pictures are plain grey, so the first value of the first row stands for the whole frame.
    exporter.setFrameAppenderForTesting([&](const PixelBufferRef &buffer, const MediaTime &time) {
        // Room for one row of four floats a pixel, 1280 for a width of 320.
        std::vector<float> row(size_t(buffer->width()) * 4);
        PixelBufferIO::readRows(*buffer, 0, 1, row.data(), row.size());
        shades.append(row[0]);
        times.append(time.seconds());
        return true;
    });
    ASSERT_TRUE(runExport(exporter, {QUrl::fromLocalFile(path(QStringLiteral("ordered.mov")))}));
    // Ends the test on a wrong number of frames, because the loop below reads all 50 positions.
    ASSERT_EQ(shades.size(), 50);
    for (int n = 0; n < 50; ++n) {
        if (n > 0) {
            // Strictly brighter than the frame before. Two frames swapped, or one picture written
            // twice, would break this even if the times were right.
            EXPECT_GT(shades.at(n), shades.at(n - 1)) << "frame " << n;
        }
        EXPECT_NEAR(times.at(n), n / 25.0, 1e-6) << "frame " << n;
    }
}

TEST_F(ExportPipelineTest, CaptionsWithAndWithoutMusicToRender)
{
    // Without music: "Percent Completed:" from the start, up to the last frame's start.
    ASSERT_TRUE(runExport(exporter, {QUrl::fromLocalFile(path(QStringLiteral("plain.mov")))}));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), QStringLiteral("Percent Completed:|0%"));
    // The last of the 50 frames starts at 1.96 s of 2 s, which is 98%; the sheet does not reach
    // 100% through progress steps.
    EXPECT_EQ(progress.last(), QStringLiteral("|98%"));
    EXPECT_EQ(progress.filter(QStringLiteral("Processing Audio Files...")).size(), 0);
    // Below zero, so that the first step of 0% passes the comparison.
    int last = -1;
    for (const QString &step : std::as_const(progress)) {
        // Takes what stands after the bar and drops the percent sign: "|98%" becomes 98.
        const int percent = step.section(QLatin1Char('|'), 1).chopped(1).toInt();
        EXPECT_GE(percent, last) << "never back, never past 100";
        EXPECT_LE(percent, 100);
        last = percent;
    }

    // Two music effects of which the first renders: its caption until it is done, then the
    // composition carrying its file.
    progress.clear();
    const auto rendering = effect(QStringLiteral("MusicFilter"));
    // Set on the first effect only. The second keeps the default and so shows what happens to a
    // music effect with nothing to render.
    rendering->rendersAudio = true;
    rendering->renderedFile = source.asset->URL();
    // A copy of its own, so the composition the effect hands back is a different object from the
    // one the export started with.
    rendering->compositionWithFile = source.composition->mutableCopy();
    const auto idle = effect(QStringLiteral("MusicFilter"));
    chain.setEntries({entryOf(rendering, 0, 2), entryOf(idle, 0, 2)}, ChainChange::EntriesChange::Added);
    ASSERT_TRUE(runExport(exporter, {QUrl::fromLocalFile(path(QStringLiteral("music.mov")))}));
    ASSERT_GE(progress.size(), 4);
    // The percentage caption comes first, gives way to the audio caption while the music renders,
    // and then starts again at 0% for the frames.
    EXPECT_EQ(progress.mid(0, 3), (QStringList{"Percent Completed:|0%", "Processing Audio Files...|...",
                                               "Percent Completed:|0%"}));
    EXPECT_EQ(progress.last(), QStringLiteral("|98%"));
    const QStringList calls = log.taken();
    // Both effects are asked to render, but the new composition is passed on once, for the one
    // that did.
    EXPECT_EQ(calls.filter(QStringLiteral("createAudioAssetWithAudioFiltersAndSignalGroup")).size(), 2);
    EXPECT_EQ(calls.filter(QStringLiteral("updateContextStateWithNewAsset")).size(), 1);
}

TEST_F(ExportPipelineTest, PlayerTapsRunAtTheExportSpeedUntilConfirmed)
{
    // Started by hand and not through runExport, because the tap has to be looked at while the
    // sheet is open and not yet confirmed.
    const AudioProcessingTapRef tap = PlayerAudioTap::create(std::make_shared<PlayerTapFeed>());
    ASSERT_TRUE(tap);
    source.audioParameters->setAudioTapProcessor(tap);
    window.source.videoRate = 2;
    bool ended = false;
    QObject::connect(&exporter, &VideoExporter::exportEnded, [&](bool) { ended = true; });
    exporter.saveVideoToURL({QUrl::fromLocalFile(path(QStringLiteral("fast.mov")))});
    ASSERT_TRUE(testenv::waitUntil([&] { return exporter.completionSheetIsOpen(); }, 240000));
    // The factor is the inverse of the speed: 1 / 2 = 0.5. It still applies although the movie is
    // finished, and the export counts as running until the sheet is confirmed.
    EXPECT_EQ(PlayerAudioTap::context(tap)->timeFactor.load(), 0.5);
    EXPECT_TRUE(exporter.isExporting());
    exporter.videoSavedOkFrom(nullptr);
    EXPECT_TRUE(ended);
    // Confirming puts the factor back to normal speed, so the player's taps run as before the
    // export.
    EXPECT_EQ(PlayerAudioTap::context(tap)->timeFactor.load(), 1.0);
    EXPECT_FALSE(exporter.isExporting());
}

TEST_F(ExportPipelineTest, ASoundtrackSilencesTheMoviesOwnSoundOnlyWhereItPlays)
{
    // 22 s of noise; a soundtrack effect over 10–20 s; exported at speed 2 the movie's own
    // sound is silent from 5 s to 10 s and only there.
    source = compose(sourceMovie(), 11);
    ASSERT_TRUE(source.ok());
    // The tap reads the chain's soundtrack ranges, as the window publishes them.
    const auto feed = std::make_shared<PlayerTapFeed>();
    // Attached to the new composition's audio parameters. The source made in SetUp has been
    // replaced, so window.source is also built again below.
    const AudioProcessingTapRef tap = PlayerAudioTap::create(feed);
    source.audioParameters->setAudioTapProcessor(tap);
    window.source = exportSourceOf(source, QString());
    window.source.videoRate = 2;
    chain.setEntries({entryOf(effect(QStringLiteral("OmbrelAudioFilter")), 10, 20)}, ChainChange::EntriesChange::Added);
    // Worked out from the chain's entries, so it must come after setEntries, and before the export
    // that reads the ranges.
    feed->setSoundtrackRanges(ChainFrameStep::soundtrackRanges(chain.entries(), 0, 600));
    const QString file = path(QStringLiteral("soundtrack.mov"));
    ASSERT_TRUE(runExport(exporter, {QUrl::fromLocalFile(file)}));
    const std::vector<float> sound = decodedSound(file);
    // The export should last 22 / 2 = 11 s. At least 10.5 s, or 84000 samples, must be there so
    // that the last window measured, from 10.5 s, has sound in it.
    ASSERT_GT(sound.size(), size_t(10.5 * 8000));
    for (double t = 0; t + 0.5 <= 11.0; t += 0.5) {
        const double level = rms(sound, t, t + 0.5);
        // A quarter of a second around either edge is left out, as the change need not fall
        // exactly on a window. Windows starting from 5.5 to 9.0 s must be silent, those up to 4.0
        // s and the one at 10.5 s must sound; those at 4.5, 5.0, 9.5 and 10.0 s are not judged.
        if (t >= 5.25 && t + 0.5 <= 9.75) {
            EXPECT_LT(level, 1e-3) << "at " << t << " s";
        } else if (t + 0.5 <= 4.75 || t >= 10.25) {
            EXPECT_GT(level, 0.01) << "at " << t << " s";
        }
    }
}

TEST_F(ExportPipelineTest, TempFilesKeepsItsFoldersAndHiddenFiles)
{
    const QDir temp(window.source.tempFilesPath);
    ASSERT_TRUE(temp.mkpath(QStringLiteral("kept folder")));
    // One file of each kind: a plain one, which has to go, a hidden one and one inside a folder,
    // which have to stay. Opening them for writing is enough to create them empty.
    for (const char *name : {"rendered.m4a", ".hidden", "kept folder/inside.m4a"}) {
        QFile f(temp.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(runExport(exporter, {QUrl::fromLocalFile(path(QStringLiteral("any.mov")))}));
    // Hidden entries must be listed explicitly, or the check would pass over ".hidden". The
    // missing "rendered.m4a" shows that the folder was emptied.
    EXPECT_EQ(temp.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{".hidden", "kept folder"}));
    // Looks inside the folder too, since the listing above would be the same if its contents had
    // been deleted.
    EXPECT_TRUE(QFile::exists(temp.filePath(QStringLiteral("kept folder/inside.m4a"))));
}

} // namespace exportpipelinetest
