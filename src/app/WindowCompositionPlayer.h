#pragma once

#include "composition/CompositionPlayer.h"

class GLVideoController;
class PlaybackEngine;

// The window's player as the composition's build and rebuilds see it: the playback engine
// keeps the medium's facts, the compositions and the build's tracks, and the window's player
// taps read the build and silence the muted clips.
class WindowCompositionPlayer final : public CompositionPlayer
{
public:
    WindowCompositionPlayer(GLVideoController &window, PlaybackEngine &playback) : m_window(window), m_playback(playback) {}

    std::shared_ptr<MutableVideoComposition> currentVideoComposition() const override;
    CompositionBuildInput buildInput() const override;
    void keepBuild(const CompositionBuildResult &built) override;
    std::shared_ptr<MutableAudioMix> currentAudioMix() const override;
    void setCurrentAudioMix(const std::shared_ptr<MutableAudioMix> &mix) override;
    void reloadPlayerViewWithStartTime(double startTime, bool modifiedComposition) override;
    bool clipIsMuted(const std::shared_ptr<VideoImage> &clip) const override;
    void setClipMuted(const std::shared_ptr<VideoImage> &clip, bool muted) override;
    bool hoverMaySeek() const override;

private:
    GLVideoController &m_window;
    PlaybackEngine &m_playback;
};
