#pragma once

// What the export's tests share: a window that records what the export switches, effects
// that stand in for any class and record every call the export makes on them, and frames
// and entries made by hand.

#include "export/ExportWindow.h"
#include "export/VideoExporter.h"
#include "playback/PlaybackEngine.h"
#include "support/IdlePreview.h"
#include "support/NoFrameSteps.h"

#include "effects/FilterClassRegistry.h"
#include "model/EffectChain.h"
#include "model/capabilities/CurrentTimeFilter.h"
#include "model/capabilities/ExportScaledFilter.h"
#include "model/capabilities/PanelEffectHooks.h"
#include "model/capabilities/ParameterSnapshotFilter.h"
#include "model/capabilities/RenderedAudioFilter.h"
#include "model/capabilities/VideoReaderFilter.h"
#include "platform/image/Color.h"
#include "platform/image/Filter.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableCompositionTrack.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/VideoFormatDescription.h"

#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <cstring>
#include <memory>
#include <mutex>

namespace exporttest {

// Calls in the order they were made, as "Class.operation(argument)".
struct CallLog
{
    std::mutex lock;
    QStringList calls;
    void add(const QString &call)
    {
        std::lock_guard guard(lock);
        calls.append(call);
    }
    QStringList taken()
    {
        std::lock_guard guard(lock);
        return std::exchange(calls, {});
    }
};

inline QString sizeText(const Size &s)
{
    return QStringLiteral("%1x%2").arg(s.width).arg(s.height);
}

// An effect created under the class name it plays. It records what the export calls on it
// and outputs a solid colour over its input's extent, or its input when no colour is given,
// or nothing at all.
class RecordingEffect : public Filter,
                        public CurrentTimeFilter,
                        public ParameterSnapshotFilter,
                        public ExportScaledFilter,
                        public SceneSizedFilter,
                        public VideoReaderFilter,
                        public FrameSizeInputFilter,
                        public RenderedAudioFilter
{
public:
    enum class Output { Input, Solid, Nothing };

    RecordingEffect(const QString &className, CallLog *log, Output output = Output::Input, const Color &colour = Color())
        : m_log(log), m_output(output), m_colour(colour)
    {
        setName(className);
        declareInputs({FilterInput::image(kCIInputImageKey), FilterInput::image("inputOriginalImage")});
    }

    QList<MediaTime> mediaTimes;
    QList<double> secondsTimes;
    // For the music effects: whether the sound is rendered, and into which file.
    bool rendersAudio = false;
    QUrl renderedFile;
    std::shared_ptr<MutableComposition> compositionWithFile;

    void setCurrentTime(const MediaTime &time) override { mediaTimes.append(time); }
    void setCurrentTime(double seconds) override { secondsTimes.append(seconds); }

    Image outputImage() const override
    {
        const Image in = imageForKey(kCIInputImageKey);
        if (m_output == Output::Nothing || in.isNull())
            return {};
        if (m_output == Output::Input)
            return in;
        return Image::imageWithColor(m_colour).imageByCroppingToRect(in.extent());
    }

    void copyFilterParameters() override { record(QStringLiteral("copyFilterParameters")); }
    void restoreFilterParameters() override { record(QStringLiteral("restoreFilterParameters")); }
    void setFilterHasBlockedParameters(bool blocked) override
    {
        record(QStringLiteral("setFilterHasBlockedParameters(%1)").arg(blocked));
    }
    void setDrawingSize(const Size &size) override { record(QStringLiteral("setDrawingSize(%1)").arg(sizeText(size))); }
    void setPreviewScaling(double scaling) override { record(QStringLiteral("setPreviewScaling(%1)").arg(scaling)); }
    void setupInitialSceneWithSize(const Size &size) override
    {
        record(QStringLiteral("setupInitialSceneWithSize(%1)").arg(sizeText(size)));
    }
    void createNewAssetReaderForTime(const MediaTime &position) override
    {
        record(QStringLiteral("createNewAssetReaderForTime(%1)").arg(position.seconds()));
    }
    void setupInputForSize(const Size &) override {}
    void updateInputForScaling(double factor) override
    {
        record(QStringLiteral("updateInputForScaling(%1)").arg(factor));
    }
    bool createAudioAssetWithAudioFiltersAndSignalGroup(const DispatchGroupRef &group) override
    {
        record(QStringLiteral("createAudioAssetWithAudioFiltersAndSignalGroup"));
        if (!rendersAudio)
            return false;
        group->enter();
        // The writing ends a little later, on a queue of the effect's own.
        auto queue = DispatchQueue::create(QStringLiteral("test music queue"));
        queue->async([group] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            group->leave();
        });
        return true;
    }
    QUrl temporaryAssetURL() const override { return renderedFile; }
    std::shared_ptr<MutableComposition> updateContextStateWithNewAsset(const std::shared_ptr<Asset> &,
                                                                      const std::shared_ptr<MutableComposition> &) override
    {
        const_cast<RecordingEffect *>(this)->record(QStringLiteral("updateContextStateWithNewAsset"));
        return compositionWithFile;
    }
    void setAudioScaleFactor(double factor) override { record(QStringLiteral("setAudioScaleFactor(%1)").arg(factor)); }
    void updateContextScaleFactor() override { record(QStringLiteral("updateContextScaleFactor")); }

private:
    void record(const QString &call)
    {
        if (m_log)
            m_log->add(name() + QLatin1Char('.') + call);
    }

    CallLog *m_log;
    Output m_output;
    Color m_colour;
};

inline FilterEntryRef entryOf(std::shared_ptr<Filter> effect, double start, double end, double fadeIn = 0,
                              double fadeOut = 0, bool active = true)
{
    auto entry = std::make_shared<FilterEntry>();
    entry->filterObject = std::move(effect);
    entry->filterState = active;
    entry->filterTime = {MediaTime::makeWithSeconds(start, 600), MediaTime::makeWithSeconds(end, 600)};
    entry->filterTransition = {fadeIn, fadeOut};
    return entry;
}

// A window that records what the export switches, the chain editor's frame steps the
// export takes, and a playback without a medium the export pauses and silences.
class RecordingExportWindow : public ExportWindow, public NoFrameSteps
{
public:
    ExportSource source;
    CallLog *log = nullptr;
    bool busy = false;
    IdlePreview preview;
    PlaybackEngine playback{{.source = &preview, .surface = &preview}, nullptr};
    QList<std::pair<Filter *, KeyFrameFrame>> keyFrameCalls;
    QList<MediaTime> keyFrameTimes;
    // What the effects' keyframes give them (none when unset).
    std::function<EffectFrameValues(Filter *, const MediaTime &)> keyFrameValues;

    ExportSource exportSource() const override { return source; }
    void exportSheetDidBegin() override { busy = true; }
    void exportSheetDidEnd() override { busy = false; }
    void followTimelinePointer() override {}
    EffectFrameValues keyFrameValuesForFilter(Filter *effect, const MediaTime &time, KeyFrameFrame frame) override
    {
        keyFrameCalls.append({effect, frame});
        keyFrameTimes.append(time);
        return keyFrameValues ? keyFrameValues(effect, time) : EffectFrameValues();
    }
    void createCGLayerWithSize(const Size &size) override
    {
        note(QStringLiteral("window.createCGLayerWithSize(%1)").arg(sizeText(size)));
    }

private:
    void note(const QString &call)
    {
        if (log)
            log->add(call);
    }
};

// Rec. 709 primaries and transfer on `buffer`, and the matrix given.
inline void tagRec709(PixelBuffer &buffer, const char *matrix = kCVImageBufferYCbCrMatrix_ITU_R_709_2)
{
    buffer.setAttachment(QLatin1String(kCVImageBufferColorPrimariesKey),
                         QString::fromLatin1(kCVImageBufferColorPrimaries_ITU_R_709_2), AttachmentMode::ShouldPropagate);
    buffer.setAttachment(QLatin1String(kCVImageBufferTransferFunctionKey),
                         QString::fromLatin1(kCVImageBufferTransferFunction_ITU_R_709_2), AttachmentMode::ShouldPropagate);
    buffer.setAttachment(QLatin1String(kCVImageBufferYCbCrMatrixKey), QString::fromLatin1(matrix),
                         AttachmentMode::ShouldPropagate);
}

// A BGRA frame of one colour, untagged unless `tagged` (then Rec. 709), in a sample at `seconds`.
inline PixelBufferRef solidFrame(int width, int height, uint8_t b, uint8_t g, uint8_t r, bool tagged = false)
{
    PixelBufferRef buffer = PixelBuffer::create(width, height, kCVPixelFormatType_32BGRA);
    auto *base = static_cast<uint8_t *>(buffer->baseAddress());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *p = base + size_t(y) * buffer->bytesPerRow() + size_t(x) * 4;
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = 255;
        }
    if (tagged)
        tagRec709(*buffer);
    return buffer;
}

inline SampleBufferRef sampleOf(const PixelBufferRef &buffer, double seconds)
{
    return SampleBuffer::createForImageBuffer(buffer, VideoFormatDescription::createForImageBuffer(buffer),
                                              {MediaTime::make(1, 25), MediaTime::makeWithSeconds(seconds, 600),
                                               MediaTime::invalid()});
}

// The B, G, R, A bytes at (x, y) of a BGRA buffer, y from the top.
inline std::array<int, 4> pixelAt(const PixelBufferRef &buffer, int x, int y)
{
    const auto *p = static_cast<const uint8_t *>(buffer->baseAddress()) + size_t(y) * buffer->bytesPerRow() + size_t(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A composition whose video track lasts `seconds` (an empty track: what the export-range
// test reads).
inline std::shared_ptr<MutableComposition> compositionOfLength(double seconds)
{
    auto composition = MutableComposition::composition();
    const auto track = composition->addMutableTrackWithMediaType(MediaTypeVideo);
    track->insertEmptyTimeRange(TimeRange::make(MediaTime::zero(), MediaTime::makeWithSeconds(seconds, 600)));
    return composition;
}

} // namespace exporttest
