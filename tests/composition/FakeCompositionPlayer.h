#pragma once

// The window's player as the composition's build and rebuilds, the clip list and the timeline
// see it, from plain values: the facts the build reads, every result kept, the order of the
// steps that are logged (the taps' set-up and publication, a new audio mix, the reload), the
// muted clips and the hover scrub's go-ahead.

#include <QList>
#include <QStringList>

#include <optional>

#include "composition/CompositionBuild.h"
#include "composition/CompositionPlayer.h"
#include "composition/GLVideoLayerInstruction.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/MutableVideoCompositionInstruction.h"

struct FakeCompositionPlayer : CompositionPlayer
{
    // What the build reads (the main medium's sound as the fixtures' medium has it, when set).
    CompositionBuildInput facts;
    MutableVideoCompositionRef videoComposition;

    QStringList log;
    QList<AudioTapSettings> taps;
    QList<MutableAudioMixInputParametersRef> tapped;
    std::optional<CompositionBuildResult> kept;
    MutableAudioMixRef audioMix;

    MutableVideoCompositionRef currentVideoComposition() const override { return videoComposition; }
    // A last build whose first instruction has `layers` layer instructions, the second (when
    // there are two) `transition`.
    void setBuiltLayers(int layers, const GLVideoLayerInstructionRef &transition = nullptr)
    {
        std::vector<VideoCompositionLayerInstructionRef> list;
        for (int i = 0; i < layers; ++i)
            list.push_back(i == 1 && transition ? transition : GLVideoLayerInstruction::layerInstruction());
        const auto instruction = MutableVideoCompositionInstruction::videoCompositionInstruction();
        instruction->setLayerInstructions(std::move(list));
        videoComposition = MutableVideoComposition::videoComposition();
        videoComposition->setInstructions({instruction});
    }
    CompositionBuildInput buildInput() const override
    {
        CompositionBuildInput input = facts;
        auto *self = const_cast<FakeCompositionPlayer *>(this);
        input.setUpAudioTap = [self](const MutableAudioMixInputParametersRef &parameters, const AudioTapSettings &tap) {
            self->log << "tap";
            self->tapped << parameters;
            self->taps << tap;
        };
        return input;
    }
    void keepBuild(const CompositionBuildResult &built) override
    {
        log << "keep";
        kept = built;
    }
    MutableAudioMixRef currentAudioMix() const override { return audioMix; }
    void setCurrentAudioMix(const MutableAudioMixRef &mix) override
    {
        log << "new mix";
        audioMix = mix;
    }
    void reloadPlayerViewWithStartTime(double start, bool modified) override
    {
        log << QStringLiteral("reload %1 %2").arg(start).arg(modified);
    }

    // The muted clips, and the hover scrub's go-ahead.
    QList<std::shared_ptr<VideoImage>> muted;
    bool hover = false;
    bool clipIsMuted(const std::shared_ptr<VideoImage> &clip) const override { return muted.contains(clip); }
    void setClipMuted(const std::shared_ptr<VideoImage> &clip, bool on) override
    {
        muted.removeAll(clip);
        if (on)
            muted << clip;
    }
    bool hoverMaySeek() const override { return hover; }
};
