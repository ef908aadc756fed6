#pragma once

// The window's player as the composition's build and rebuilds see it, from plain values:
// the facts the build reads, every result kept, and the order of the steps that are logged
// (the taps' set-up and publication, a new audio mix, the reload).

#include <QList>
#include <QStringList>

#include <optional>

#include "composition/CompositionBuild.h"
#include "composition/CompositionPlayer.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableVideoComposition.h"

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
};
