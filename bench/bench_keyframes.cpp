// The per-frame keyframe work against the render it rides on.
//
// A chain of 10 colour effects, each with a slider panel and 50 interpolated keyframes, is
// stepped frame by frame through its keyframes: the values each effect's keyframes give it at
// the frame's time (the current keyframe, blended towards the next), as the preview's render
// evaluates them for every effect of every frame, and the panels following the playhead
// once the frame is shown.
// In the same run one 1920×1080 BGRA frame is rendered through one colour effect
// (CIColorControls). The figure is the keyframe step's cost as a share of that render;
// the target is below 2 %.
//
// Usage: bench_keyframes [--cpus LIST]   (the whole run pinned to those cores, default 0,1)

#include <QApplication>
#include <QObject>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "WindowBench.h"
#include "app/GLVideoController.h"
#include "chain/ChainEditor.h"
#include "chain/FilterPanelRecord.h"
#include "model/capabilities/FilterSliderControl.h"
#include "model/KeyFrame.h"
#include "model/ParameterSet.h"
#include "platform/image/BuiltinFilters.h"
#include "platform/image/Filter.h"
#include "platform/image/Image.h"
#include "platform/image/PixelBuffer.h"
#include "platform/image/RenderContext.h"
#include "ProcessBench.h"
#include "chain/ChainEditor.h"
#include "app/WindowAssembly.h"
#include "panels/PanelRecordList.h"

namespace {

using windowbench::BenchSlider;
using windowbench::secondsPerCall;

constexpr int kEffects = 10;
constexpr int kKeyFramesPerEffect = 50;
constexpr int kWidth = 1920, kHeight = 1080;

QVariantMap sliderSet(double value)
{
    namespace ps = ParameterSet;
    return {{ps::presetFilters, QStringList{QStringLiteral("CIColorControls")}},
            {ps::presetFilterParameters,
             QVariantList{QVariantMap{{ps::parameterFilterIndex, 0},
                                      {ps::parameterFilterTransitions, QVariantList{0.0, 0.0}}}}},
            {ps::presetValues,
             QVariantList{QVariantMap{{ps::presetFilterValue, QVariantMap{{QStringLiteral("inputSaturation"), value}}},
                                      {ps::presetFilterIndex, 0},
                                      {ps::presetFilterIdentifier, ps::notFound}}}}};
}

} // namespace

int main(int argc, char **argv)
{
    if (!procbench::pinProcess(procbench::rawOption(argc, argv, "--cpus", "0,1")))
        return 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerBuiltinFilters();

    GLVideoController controller;
    std::vector<std::unique_ptr<BenchSlider>> sliders;
    std::vector<Filter *> effects;
    controller.chain().setEntries({}, ChainChange::EntriesChange::Added);
    for (int e = 0; e < kEffects; ++e) {
        auto entry = std::make_shared<FilterEntry>();
        entry->filterObject = std::shared_ptr<Filter>(Filter::filterWithName(QStringLiteral("CIColorControls")));
        controller.chain().appendEntry(entry);
        effects.push_back(entry->filterObject.get());
        auto panel = std::make_shared<FilterPanelRecord>();
        panel->filters = {entry};
        sliders.push_back(std::make_unique<BenchSlider>());
        panel->objects.append({QPointer<QObject>(sliders.back().get()),
                               std::make_shared<FilterControlRecord>(FilterControlRecord{
                                   1.0, QStringLiteral("inputSaturation"), entry->filterObject.get()})});
        controller.assembly().panelRecords().panelRecords().append({QPointer<QWidget>(), panel});
    }
    // Keyframes every 0.2 s, the effects' records mixed in one list sorted by time.
    QList<std::shared_ptr<KeyFrame>> keyFrames;
    for (int k = 0; k < kKeyFramesPerEffect; ++k) {
        for (int e = 0; e < kEffects; ++e) {
            auto record = std::make_shared<KeyFrame>();
            record->filterKeyFrameFilter = effects[size_t(e)];
            record->filterKeyFrameTime = MediaTime::make(k * 120 + e, 600);
            record->filterKeyFrameData = sliderSet(0.5 + 0.5 * ((k + e) % 3));
            record->filterKeyFrameInterpolated = true;
            keyFrames.append(record);
        }
    }
    controller.chain().setKeyFrames(keyFrames, nullptr);
    const int framesInList = kKeyFramesPerEffect * 5; // 25 fps over the 10 s the keyframes span
    int frame = 0;
    auto keyFrameStep = [&] {
        const MediaTime t = MediaTime::make((frame++ % framesInList) * 24, 600);
        ChainEditor &editor = controller.chainEditor();
        for (Filter *effect : effects) {
            const EffectFrameValues values = editor.keyFrameValuesForFilter(effect, t, EffectFrameSteps::KeyFrameFrame::Preview);
            // Every effect blends between its first and last keyframes.
            if (values.inputs.isEmpty() && t >= MediaTime::make(120, 600) && t < MediaTime::make(48 * 120, 600))
                std::abort();
        }
        editor.showKeyFrameValuesAtTime(t);
    };

    PixelBufferRef in = PixelBuffer::create(kWidth, kHeight, kCVPixelFormatType_32BGRA);
    PixelBufferRef out = PixelBuffer::create(kWidth, kHeight, kCVPixelFormatType_32BGRA);
    for (int y = 0; y < kHeight; ++y) {
        auto *row = static_cast<uint8_t *>(in->baseAddress()) + size_t(y) * in->bytesPerRow();
        for (int x = 0; x < kWidth; ++x) {
            row[4 * x + 0] = uint8_t(x * 255 / kWidth);
            row[4 * x + 1] = uint8_t(y * 255 / kHeight);
            row[4 * x + 2] = uint8_t((x + y) & 255);
            row[4 * x + 3] = 255;
        }
    }
    RenderContext context({{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}});
    auto colour = Filter::filterWithName(QStringLiteral("CIColorControls"));
    colour->setValue(QStringLiteral("inputSaturation"), 1.4);
    const QVariantMap unmanaged{{QStringLiteral("kCIImageColorSpace"), QVariant()}};
    auto render = [&] {
        colour->setValue(QStringLiteral("inputImage"), QVariant::fromValue(Image::imageWithPixelBuffer(in, unmanaged)));
        context.render(colour->outputImage(), *out, Rect(0, 0, kWidth, kHeight), nullptr);
    };

    const double step = secondsPerCall(keyFrameStep, 2.0);
    const double frameRender = secondsPerCall(render, 2.0);
    std::printf("keyframe step (10 effects x 50 keyframes): %.2f us per frame\n", step * 1e6);
    std::printf("1080p render through one colour effect:     %.2f ms per frame\n", frameRender * 1e3);
    const double share = 100.0 * step / frameRender;
    std::printf("keyframe step / render: %.3f %% (target < 2 %%) %s\n", share, share < 2 ? "ok" : "MISSED");
    return 0;
}
