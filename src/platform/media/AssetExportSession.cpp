/*
 * Exports an asset to a file of H.264 pictures and AAC sound, at most 640x480, on a worker thread.
 * run() builds a video and an audio pipeline over one time range, pulls samples from both in time
 * order, feeds them to the writer and waits for it to finish. Settings, status, error and the
 * cancel hook are shared between threads under m_lock, while m_cancelled is read without it. An
 * export ends through finish(), which settles the status before the completion handler runs.
 */
#include "platform/media/AssetExportSession.h"

#include "platform/media/AssetWriter.h"
#include "platform/media/AudioRenderPipeline.h"
#include "platform/media/BuiltInVideoCompositor.h"
#include "platform/media/CompositionRenderer.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/MutableVideoCompositionInstruction.h"
#include "platform/media/MutableVideoCompositionLayerInstruction.h"
#include "platform/media/VideoRenderPipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>

namespace {

const double kMaximumWidth = 640, kMaximumHeight = 480;
const double kAudioRate = 44100;

// The preset's frame: the first picture track's upright size fitted inside 640x480, never
// enlarged, sides rounded down to even (at least 2).
Size exportSize(const AssetTrack &track)
{
    const Size natural = track.naturalSize();
    // A quarter turn swaps the sides and can make them negative, hence the absolute values below.
    const Size turned = track.preferredTransform().applyToSize(natural);
    const double w = std::abs(turned.width), h = std::abs(turned.height);
    if (!(w > 0 && h > 0))
        return {};
    // The 1.0 prevents enlarging. For 1000x426 the scale is min(0.64, 1.127, 1) = 0.64, giving
    // 640x272.64; the height rounds to 273 and then down to the even 272.
    const double scale = std::min({kMaximumWidth / w, kMaximumHeight / h, 1.0});
    auto even = [](double v) { return std::max(2.0, 2.0 * std::floor(std::round(v) / 2.0)); };
    return {even(w * scale), even(h * scale)};
}

} // namespace

AssetExportSessionRef AssetExportSession::exportSessionWithAsset(AssetRef asset, const QString &presetName)
{
    // Null without an asset or for a preset name other than the one supported.
    if (!asset || presetName != ExportPreset640x480)
        return {};
    return AssetExportSessionRef(new AssetExportSession(std::move(asset)));
}

AssetExportSession::~AssetExportSession()
{
    // Cancelling first shortens the wait in join(). The join is needed because the worker uses
    // this object and a std::thread must not be destroyed while joinable; it also waits for the
    // completion handler.
    cancelExport();
    if (m_worker.joinable())
        m_worker.join();
}

QUrl AssetExportSession::outputURL() const
{
    std::lock_guard lock(m_lock);
    return m_outputURL;
}

void AssetExportSession::setOutputURL(const QUrl &url)
{
    std::lock_guard lock(m_lock);
    m_outputURL = url;
}

FileType AssetExportSession::outputFileType() const
{
    std::lock_guard lock(m_lock);
    return m_outputFileType;
}

void AssetExportSession::setOutputFileType(const FileType &fileType)
{
    std::lock_guard lock(m_lock);
    m_outputFileType = fileType;
}

AssetExportSession::Status AssetExportSession::status() const
{
    std::lock_guard lock(m_lock);
    return m_status;
}

QString AssetExportSession::error() const
{
    std::lock_guard lock(m_lock);
    return m_error;
}

void AssetExportSession::exportAsynchronouslyWithCompletionHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_lock);
    // The worker stays joinable after its export has ended, so a second call is turned away then
    // too, with status and error left as they are.
    if (m_worker.joinable()) {
        // Only one export per session; answer on a thread of its own, as promised.
        std::thread([handler] {
            if (handler)
                handler();
        }).detach();
        return;
    }
    m_status = Status::Waiting;
    // Started with m_lock held: run() first needs that lock to read the destination, so it cannot
    // get ahead of the assignment to m_worker. The handler is called without the lock and can
    // therefore ask for status() and error().
    m_worker = std::thread([this, handler] {
        run();
        if (handler)
            handler();
    });
}

void AssetExportSession::cancelExport()
{
    // Set before the hook is read and never cleared, so a session cancelled before it starts does
    // not export later.
    m_cancelled = true;
    std::function<void()> hook;
    {
        std::lock_guard lock(m_lock);
        // Copied so that the hook runs with m_lock released and the worker can still take the lock
        // meanwhile.
        hook = m_cancelHook;
    }
    if (hook)
        hook();
}

void AssetExportSession::finish(Status status, const QString &error)
{
    std::lock_guard lock(m_lock);
    m_cancelHook = nullptr;
    // Stopping the pipelines or the writer can surface as a failure; after a cancel it is reported
    // as Cancelled. An export that had already completed stays Completed.
    if (m_cancelled && status != Status::Completed)
        status = Status::Cancelled;
    m_status = status;
    m_error = status == Status::Failed ? error : QString();
}

void AssetExportSession::run()
{
    // Copied once: a destination or file type set after this has no effect on the running export.
    const QUrl url = outputURL();
    const FileType fileType = outputFileType();
    if (url.isEmpty() || fileType.isEmpty())
        return finish(Status::Failed, QStringLiteral("The export has no destination or file type."));
    QString error;
    const AssetWriterRef writer = AssetWriter::assetWriterWithURL(url, fileType, &error);
    if (!writer)
        return finish(Status::Failed, error);
    // Both pipelines get this one range, so pictures and sound cover the same span.
    const TimeRange range = CompositionRenderer::renderRange(*m_asset, TimeRange::invalid());

    // Video: every picture track through the built-in compositor at the preset's size.
    std::unique_ptr<VideoRenderPipeline> video;
    AssetWriterInputRef videoInput;
    const std::vector<AssetTrackRef> videoTracks = m_asset->tracksWithMediaType(MediaTypeVideo);
    if (!videoTracks.empty()) {
        const AssetTrackRef &first = videoTracks.front();
        const Size size = exportSize(*first);
        // exportSize gives an empty size when a side is zero; stopping here also keeps the
        // divisions below from dividing by zero.
        if (size.width <= 0)
            return finish(Status::Failed, QStringLiteral("The pictures have no size."));
        const Size turned = first->preferredTransform().applyToSize(first->naturalSize());
        // Worked out again from the even frame. For 1000x426 in 640x272 the ratios are 0.64 and
        // about 0.6385; the smaller keeps the whole picture inside the frame.
        const double scale = std::min(size.width / std::abs(turned.width), size.height / std::abs(turned.height));
        std::vector<VideoCompositionLayerInstructionRef> layers;
        // Every track gets the first track's scale, so the tracks keep their sizes relative to
        // each other.
        for (const AssetTrackRef &track : videoTracks) {
            auto layer = MutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(track->trackID());
            layer->setTransform(track->preferredTransform().concatenating(AffineTransform::makeScale(scale, scale)),
                                MediaTime::zero());
            layers.push_back(layer);
        }
        auto instruction = MutableVideoCompositionInstruction::videoCompositionInstruction();
        // Open-ended, so this single instruction covers every frame time whatever the range is.
        instruction->setTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::positiveInfinity()));
        instruction->setLayerInstructions(layers);
        auto composition = MutableVideoComposition::videoComposition();
        composition->setRenderSize(size);
        const float rate = first->nominalFrameRate();
        // 25 frames a second gives 0.04 s, or 24000/600000. A rate that is zero, negative or above
        // 240 falls back to 30 frames a second.
        composition->setFrameDuration(rate > 0 && rate <= 240 ? MediaTime::makeWithSeconds(1.0 / rate, 600000)
                                                              : MediaTime::make(1, 30));
        composition->setInstructions({instruction});
        VideoRenderPipeline::Settings settings;
        settings.pixelFormat = kCVPixelFormatType_32BGRA;
        video = std::make_unique<VideoRenderPipeline>(m_asset, composition->copy(),
                                                      std::make_shared<BuiltInVideoCompositor>(), range, settings);
        videoInput = AssetWriterInput::assetWriterInputWithMediaType(
            MediaTypeVideo, {{VideoCodecKey, VideoCodecH264}, {VideoWidthKey, int(size.width)},
                             {VideoHeightKey, int(size.height)}});
        if (!videoInput || !writer->addInput(videoInput))
            return finish(Status::Failed, writer->error());
    }
    // Audio: the plain mix of every sound track.
    std::unique_ptr<AudioRenderPipeline> audio;
    AssetWriterInputRef audioInput;
    const std::vector<AssetTrackRef> audioTracks = m_asset->tracksWithMediaType(MediaTypeAudio);
    if (!audioTracks.empty()) {
        audio = std::make_unique<AudioRenderPipeline>(audioTracks, nullptr, kAudioRate, 2, range);
        audioInput = AssetWriterInput::assetWriterInputWithMediaType(
            MediaTypeAudio, {{FormatIDKey, uint(kAudioFormatMPEG4AAC)}, {NumberOfChannelsKey, 2},
                             {SampleRateKey, kAudioRate}, {EncoderBitRateKey, 128000},
                             {ChannelLayoutKey, audioChannelLayoutData(kAudioChannelLayoutTag_Stereo)}});
        if (!audioInput || !writer->addInput(audioInput))
            return finish(Status::Failed, writer->error());
    }
    if (!video && !audio)
        return finish(Status::Failed, QStringLiteral("There is nothing to export."));

    {
        std::lock_guard lock(m_lock);
        m_status = Status::Exporting;
        VideoRenderPipeline *v = video.get();
        AudioRenderPipeline *a = audio.get();
        m_cancelHook = [v, a, writer] {
            if (v)
                v->cancel();
            if (a)
                a->cancel();
            writer->cancelWriting();
        };
    }
    // Checked after the hook is in place: a cancel that came too early to find the hook has
    // already set m_cancelled and is caught here.
    if (m_cancelled)
        return finish(Status::Cancelled, {});
    if ((video && !video->start(&error)) || (audio && !audio->start(&error)))
        return finish(Status::Failed, error);
    if (!writer->startWriting())
        return finish(Status::Failed, writer->error());
    writer->startSessionAtSourceTime(MediaTime::zero());

    // Interleave by time, waiting while the writer holds an input back.
    SampleBufferRef nextVideo = video ? video->next() : nullptr;
    SampleBufferRef nextAudio = audio ? audio->next() : nullptr;
    QString failure;
    while ((nextVideo || nextAudio) && !m_cancelled && failure.isEmpty()) {
        // The earlier sample goes first and a tie goes to the picture: video at 0.04 s waits for
        // audio at 0.02 s. Once one side has run out, the other is taken without comparing.
        const bool takeVideo = nextVideo
            && (!nextAudio || nextVideo->presentationTimeStamp() <= nextAudio->presentationTimeStamp());
        const AssetWriterInputRef &input = takeVideo ? videoInput : audioInput;
        // Also ends when the writer leaves Writing; otherwise a writer that failed while holding
        // the input back could keep this loop polling for good.
        while (!input->readyForMoreMediaData() && !m_cancelled && writer->status() == AssetWriter::Status::Writing)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (m_cancelled)
            break;
        if (!input->appendSampleBuffer(takeVideo ? nextVideo : nextAudio)) {
            failure = writer->error().isEmpty() ? QStringLiteral("A sample could not be written.") : writer->error();
            break;
        }
        if (takeVideo) {
            nextVideo = video->next();
            // Null means either the end of the track or a failure, and only failed() tells them
            // apart. A failure recorded here ends the loop and is handled after it, even when this
            // was the last sample.
            if (!nextVideo) {
                videoInput->markAsFinished();
                if (video->failed())
                    failure = video->error();
            }
        } else {
            nextAudio = audio->next();
            if (!nextAudio) {
                audioInput->markAsFinished();
                if (audio->failed())
                    failure = audio->error();
            }
        }
    }
    // Cancelled and failed exports share this exit, so the pipelines and the writer are told to
    // stop in both cases.
    if (m_cancelled || !failure.isEmpty()) {
        if (video)
            video->cancel();
        if (audio)
            audio->cancel();
        writer->cancelWriting();
        return finish(m_cancelled ? Status::Cancelled : Status::Failed, failure);
    }
    std::mutex doneLock;
    std::condition_variable doneChanged;
    bool done = false;
    writer->finishWritingWithCompletionHandler([&] {
        // The handler uses run()'s local variables by reference, so run() must not return before
        // it has been called. Notifying with the lock held keeps the waiter from leaving and
        // destroying the condition variable during the call.
        std::lock_guard lock(doneLock);
        done = true;
        doneChanged.notify_all();
    });
    {
        std::unique_lock lock(doneLock);
        // The predicate covers a handler that ran before this wait began, and spurious wake-ups.
        doneChanged.wait(lock, [&] { return done; });
    }
    // The writer's own status decides, so a cancel that arrives after the file was completed does
    // not turn it into a cancelled export.
    if (writer->status() == AssetWriter::Status::Completed)
        finish(Status::Completed, {});
    else
        finish(m_cancelled ? Status::Cancelled : Status::Failed, writer->error());
}
