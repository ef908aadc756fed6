/*
 * Makes a small movie with ffmpeg, exports it through VideoExporter and reads back what was
 * written. A test passes the path from sourceMovie to compose, turns the result into the window's
 * source with exportSourceOf, calls runExport, then examines the file with probe or frameTimes.
 * Both programs have to be on the PATH, which haveTools tells beforehand. The helpers assert
 * nothing themselves: failure comes back as an empty or false result, so each step needs a check
 * before the next.
 */
#pragma once

// Real exports for the pipeline's tests: a generated source movie laid into a composition by
// hand (as the composition build lays the main clip), a window around it, an export run to
// its end on the event loop, and ffprobe's view of the result.

#include "ExportTestSupport.h"

#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/MutableVideoCompositionInstruction.h"
#include "platform/media/MutableVideoCompositionLayerInstruction.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace exporttest {

inline bool haveTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

// 2 s of a moving test picture at 25 fps, 320 × 180, H.264 tagged Rec. 709 in all three
// tags, with 48 kHz stereo pink noise (noise keeps an AAC encoder at its full rate).
inline QString sourceMovie(int width = 320, int height = 180, double seconds = 2)
{
    // The name carries size and length, for example export-source-320x180-2.mov, and an existing
    // file is used again without running ffmpeg. Changed encoding arguments therefore have no
    // effect while an old file is still there.
    const QString path = QDir(MediaFixtures::directory())
                             .filePath(QStringLiteral("export-source-%1x%2-%3.mov").arg(width).arg(height).arg(seconds));
    if (!QFile::exists(path)
        && !MediaFixtures::runFfmpeg({"-f", "lavfi", "-i",
                                      QStringLiteral("testsrc2=s=%1x%2:r=25:d=%3").arg(width).arg(height).arg(seconds),
                                      "-f", "lavfi", "-i",
                                      QStringLiteral("anoisesrc=d=%1:c=pink:r=48000:a=0.5").arg(seconds), "-ac", "2",
                                      "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                      "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                                      "-c:a", "aac", "-b:a", "320k", "-shortest", path}))
        return {};
    return path;
}

inline QJsonObject probeJson(const QString &path, const QStringList &extra = {})
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), QStringList{"-v", "error", "-show_streams", "-show_format", "-of", "json"} + extra
                                           + QStringList{path});
    // False covers a program that didn't start as well as one still running after two minutes.
    // Both give an empty object, as does output that isn't JSON.
    if (!p.waitForFinished(120000))
        return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

struct Probe
{
    QJsonObject format, video, audio;
    bool ok = false;
    QString str(const QJsonObject &o, const char *key) const { return o.value(QLatin1String(key)).toString(); }
    // ffprobe writes some numbers as JSON strings and others as plain numbers, so both forms are
    // taken. A missing key gives NaN, which no near or equal check accepts, but text that isn't a
    // single number, such as the rate "25/1", gives 0.
    double num(const QJsonObject &o, const char *key) const
    {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isString() ? v.toString().toDouble() : v.toDouble(std::nan(""));
    }
};

inline Probe probe(const QString &path)
{
    Probe result;
    const QJsonObject all = probeJson(path, {"-count_frames"});
    result.format = all.value(QLatin1String("format")).toObject();
    // With several streams of one kind the last one wins. A kind that is absent leaves its object
    // empty, and ok doesn't tell, since it looks at the format alone.
    for (const QJsonValue &s : all.value(QLatin1String("streams")).toArray()) {
        const QJsonObject stream = s.toObject();
        if (stream.value(QLatin1String("codec_type")).toString() == QLatin1String("video"))
            result.video = stream;
        else if (stream.value(QLatin1String("codec_type")).toString() == QLatin1String("audio"))
            result.audio = stream;
    }
    result.ok = !result.format.isEmpty();
    return result;
}

// The presentation times of the first video frames.
inline QList<double> frameTimes(const QString &path, int count)
{
    QProcess p;
    // For a count of 5 the interval becomes %+#5, which stops after five packets, so a long movie
    // isn't decoded to its end.
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time",
                                        "-read_intervals", QStringLiteral("%+#%1").arg(count), "-of", "csv=p=0", path});
    p.waitForFinished(60000);
    QList<double> times;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            times.append(line.trimmed().toDouble());
    return times;
}

// The composition of a source movie laid `repeats` times end to end, with its video
// composition and audio mix.
struct ComposedSource
{
    AssetRef asset;
    std::shared_ptr<MutableComposition> composition;
    std::shared_ptr<MutableVideoComposition> videoComposition;
    std::shared_ptr<MutableAudioMix> audioMix;
    MutableAudioMixInputParametersRef audioParameters;
    Size renderSize;
    // compose sets the composition last, so an early return leaves this false even where the asset
    // is already set.
    bool ok() const { return bool(composition); }
};

inline ComposedSource compose(const QString &path, int repeats = 1)
{
    ComposedSource s;
    s.asset = Asset::assetWithURL(QUrl::fromLocalFile(path));
    if (!s.asset)
        return s;
    const auto videoTracks = s.asset->tracksWithMediaType(MediaTypeVideo);
    const auto audioTracks = s.asset->tracksWithMediaType(MediaTypeAudio);
    if (videoTracks.empty())
        return s;
    auto composition = MutableComposition::composition();
    const auto video = composition->addMutableTrackWithMediaType(MediaTypeVideo);
    const auto audio = audioTracks.empty() ? nullptr : composition->addMutableTrackWithMediaType(MediaTypeAudio);
    const TimeRange whole = videoTracks.front()->timeRange();
    for (int r = 0; r < repeats; ++r) {
        // Copy r starts at r times the video length: a 2 s movie laid three times goes in at 0, 2
        // and 4 s. The audio is inserted for the video's length too, so both tracks start together
        // at each joint.
        const MediaTime at = MediaTime::multiplyByFloat64(whole.duration, r);
        video->insertTimeRange(whole, videoTracks.front(), at);
        if (audio)
            audio->insertTimeRange(TimeRange::make(MediaTime::zero(), whole.duration), audioTracks.front(), at);
    }
    s.renderSize = videoTracks.front()->naturalSize();
    auto layer = MutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(video->trackID());
    auto instruction = MutableVideoCompositionInstruction::videoCompositionInstruction();
    // The duration is read after the loop, so the single instruction covers all the repeats.
    instruction->setTimeRange(TimeRange::make(MediaTime::zero(), composition->duration()));
    instruction->setLayerInstructions({layer});
    s.videoComposition = MutableVideoComposition::videoComposition();
    s.videoComposition->setRenderSize(s.renderSize);
    s.videoComposition->setFrameDuration(MediaTime::make(1, 25));
    s.videoComposition->setInstructions({instruction});
    s.audioMix = MutableAudioMix::audioMix();
    if (audio) {
        s.audioParameters = MutableAudioMixInputParameters::audioMixInputParameters();
        s.audioParameters->setTrackID(audio->trackID());
        s.audioMix->setInputParameters({s.audioParameters});
    }
    s.composition = composition;
    return s;
}

// What a window around `source` gives its export.
inline ExportSource exportSourceOf(const ComposedSource &s, const QString &tempFiles)
{
    ExportSource e;
    e.playerAsset = s.composition;
    e.currentComposition = s.composition;
    e.currentVideoComposition = s.videoComposition;
    e.currentAudioMix = s.audioMix;
    if (s.audioParameters)
        e.audioTrackParameters = {s.audioParameters};
    e.renderSize = s.renderSize;
    e.colorProperties = ExportSettings::colourTags(1)->toMap();
    e.estimatedDataRate = 1e6;
    // Matches the 48 kHz noise of sourceMovie; it isn't read from the asset.
    e.mainAudioTrackSampleRate = 48000;
    e.videoTimeScale = 600;
    e.currentPreviewSize = s.renderSize;
    // The asset is dereferenced here, so s.ok() has to be true before the call.
    e.assetURL = s.asset->URL();
    e.tempFilesPath = tempFiles;
    return e;
}

// Runs an export of the window's composition to `destination` on the event loop until its
// completion sheet opens (confirmed then) or its failure alert shows; true for a completed
// export.
inline bool runExport(VideoExporter &exporter, const QVariantList &request, bool *alerted = nullptr,
                      int timeoutMs = 240000)
{
    bool ended = false, completed = false;
    // The lambda writes to this function's locals by reference, so the connection is cut before
    // the return; a later signal would otherwise write to dead variables.
    const QMetaObject::Connection c = QObject::connect(&exporter, &VideoExporter::exportEnded, [&](bool ok) {
        ended = true;
        completed = ok;
    });
    exporter.saveVideoToURL(request);
    const bool started = exporter.isExporting();
    if (started)
        testenv::waitUntil([&] { return ended || exporter.completionSheetIsOpen(); }, timeoutMs);
    // The results are read right after this call without another turn of the event loop, so an
    // exportEnded that hasn't come yet has to arrive during it.
    if (exporter.completionSheetIsOpen())
        exporter.videoSavedOkFrom(nullptr);
    QObject::disconnect(c);
    // A timeout leaves both this flag and the return value false, which tells it apart from a
    // failure, where the flag is true.
    if (alerted)
        *alerted = !started || (ended && !completed);
    return ended && completed;
}

} // namespace exporttest
