#pragma once

#include "model/FilterEntry.h"
#include "playback/PlaybackEngine.h"
#include "playback/PlaybackWindow.h"
#include "support/SeekLog.h"
#include "playback/FrameTracking.h"
#include "playback/PreviewSource.h"
#include "playback/PreviewSurface.h"
#include "model/capabilities/CurrentTimeFilter.h"

#include "platform/image/Filter.h"
#include "platform/image/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"

#include <QList>
#include <QStringList>

#include <deque>

// Stand-ins for what the playback pulls from and shows on: the source answers from a script,
// the surface records what it is given, the tracking records the frames it is handed.
class ScriptedPreviewSource : public PreviewSource
{
public:
    bool ready = true;
    bool playing = false;
    double currentSeconds = 0;
    // Answers of hasNewPixelBufferForItemTime, one per call; empty: false.
    std::deque<bool> newFrameScript;
    int hasNewCalls = 0;
    int copyCalls = 0;
    int notificationRequests = 0;

    bool playerItemIsReadyToPlay() const override { return ready; }
    double playerCurrentTime() const override { return currentSeconds; }
    bool isPlaying() const override { return playing; }

    bool outputHasNewPixelBufferForItemTime(const MediaTime &) override
    {
        ++hasNewCalls;
        if (newFrameScript.empty())
            return false;
        const bool answer = newFrameScript.front();
        newFrameScript.pop_front();
        return answer;
    }
    PixelBufferRef outputCopyPixelBufferForItemTime(const MediaTime &) override
    {
        ++copyCalls;
        return PixelBuffer::create(8, 4, kCVPixelFormatType_32BGRA);
    }
    void outputRequestNotificationOfMediaDataChange(double) override { ++notificationRequests; }
};

class RecordingPreviewSurface : public PreviewSurface
{
public:
    bool layerReady = true;
    int windowShows = 0;
    QList<SampleBufferRef> enqueued;

    bool videoLayerIsReadyForMoreMediaData() const override { return layerReady; }
    void videoLayerEnqueueSampleBuffer(const std::shared_ptr<SampleBuffer> &sample) override
    {
        enqueued.append(sample);
    }
    void showWindowForFirstFrame() override { ++windowShows; }
};

class RecordingFrameTracking : public FrameTracking
{
public:
    bool recordingTracking = false;
    bool trackingAccepts = false;
    QList<PixelBufferRef> trackedBuffers;

    bool isRecordingFrameTracking() const override { return recordingTracking; }
    bool processTrackingPixelBuffer(const PixelBufferRef &buffer, const MediaTime &) override
    {
        trackedBuffers.append(buffer);
        return trackingAccepts;
    }
    void endFrameTracking() override {}
};

// The window a playback plays in: it records, in their order, its steps of a landed seek.
class RecordingPlaybackWindow : public PlaybackWindow
{
public:
    QStringList steps;
    bool preferencesTimelineMouseMoved = false;
    bool ignoreTimelineMouseMoved = false;

    void updateLabelsTimeWithCurrentTime(const MediaTime &) override { steps << QStringLiteral("labels"); }
    void takeTimelineMouseSeekTime(double) override { steps << QStringLiteral("timeline"); }
    void moveVideoSliderTo(double) override { steps << QStringLiteral("slider"); }
    void updateTimelineCursorWithTime(double) override { steps << QStringLiteral("cursor"); }
    bool outputChangesAreIgnored() const override { return preferencesTimelineMouseMoved && ignoreTimelineMouseMoved; }
};

// A playback engine on those stand-ins, with the effect chain its preview step applies and
// the rig's tracking as the window's object tracking.
class PreviewRig : public ScriptedPreviewSource,
                   public RecordingPreviewSurface,
                   public RecordingFrameTracking,
                   public RecordingPlaybackWindow
{
public:
    PreviewRig() { m_engine.collaborators().frameTracking = this; }

    EffectChain chain;

    PlaybackEngine &playback() { return m_engine; }
    const PlaybackEngine &playback() const { return m_engine; }

private:
    PlaybackEngine m_engine{{.source = this, .surface = this, .window = this}, &chain};

public:
    // The seeks the engine is asked for.
    SeekLog log{m_engine};
};

// An effect standing in for any class: created under the class name it plays, it records
// what the preview step tells it and outputs a solid colour over its input's extent (or its
// input, when no colour is given).
class RecordingEffect : public Filter, public CurrentTimeFilter
{
public:
    explicit RecordingEffect(const QString &className, const Color &output = Color(), bool solidOutput = false)
        : m_output(output), m_solid(solidOutput)
    {
        setName(className);
        declareInputs({FilterInput::image(kCIInputImageKey), FilterInput::image("inputOriginalImage")});
    }

    QList<MediaTime> mediaTimes;
    QList<double> secondsTimes;
    QList<Image> inputs;
    // The original frame each render gave the effect beside its input.
    QList<Image> originals;
    mutable int outputReads = 0;

    void setCurrentTime(const MediaTime &time) override { mediaTimes.append(time); }
    void setCurrentTime(double seconds) override { secondsTimes.append(seconds); }

    Image outputImage() const override
    {
        ++outputReads;
        const Image in = imageForKey(kCIInputImageKey);
        const_cast<RecordingEffect *>(this)->inputs.append(in);
        const_cast<RecordingEffect *>(this)->originals.append(imageForKey(QStringLiteral("inputOriginalImage")));
        if (!m_solid || in.isNull())
            return in;
        return Image::imageWithColor(m_output).imageByCroppingToRect(in.extent());
    }

private:
    Color m_output;
    bool m_solid;
};

inline FilterEntryRef makeEntry(std::shared_ptr<Filter> filter, double start, double end, double fadeIn = 0,
                                double fadeOut = 0, bool active = true)
{
    auto entry = std::make_shared<FilterEntry>();
    entry->filterObject = std::move(filter);
    entry->filterState = active;
    entry->filterTime = {MediaTime::makeWithSeconds(start, 600), MediaTime::makeWithSeconds(end, 600)};
    entry->filterTransition = {fadeIn, fadeOut};
    return entry;
}
