#pragma once

#include "playback/PlaybackWindow.h"
#include "playback/PlayerNeighbours.h"

class GLVideoController;
class WindowAssembly;

// The window as its playback sees it: the time labels, the player item's observation and
// the timeline's hover while the export's save panel is open are the window's; the timeline's cursor, the
// position slider and the timeline's mouse seeks are the time controls'.
class WindowPlaybackView final : public PlaybackWindow
{
public:
    // Made before the engine it serves: the engine is asked for when a step runs.
    WindowPlaybackView(GLVideoController &window, const WindowAssembly &assembly) : m_window(window), m_assembly(assembly) {}

    void updateLabelsTimeWithCurrentTime(const MediaTime &time) override;
    void takeTimelineMouseSeekTime(double seconds) override;
    void moveVideoSliderTo(double seconds) override;
    void updateTimelineCursorWithTime(double seconds) override;
    bool outputChangesAreIgnored() const override;

private:
    GLVideoController &m_window;
    const WindowAssembly &m_assembly;
};

// The player's set-up and its state follower, the information labels and the player reload's
// time display in the window: the observations of the player, its item and the window's own
// notifications, the player taps and the clip list's main clip, the time controls' strip
// seeks, the timeline's selection and playhead, the wells and effects' medium names (the
// chain's editor's), the project file's loading (the window's project state), the window's
// flags, trim range, presets and tool tips, and the editing switch.
class WindowPlayerNeighbours final : public PlayerNeighbours
{
public:
    explicit WindowPlayerNeighbours(GLVideoController &window) : m_window(window) {}

    // PlayerInformationHost.
    double duration() const override;
    TimeRange currentSelectedTimeRange() const override;

    // PlayerNeighbours.
    bool attachMainTap(const std::shared_ptr<MutableAudioMixInputParameters> &parameters, double sampleRate) override;
    void setUpMainClip(const Size &renderSize, const std::shared_ptr<Asset> &asset) override;
    void playerSetUp(const QUrl &url) override;
    void playerSetUpCompleted() override;
    bool videoURLIsFromDocument() const override;
    void loadProjectOfMedium() override;
    TimelineSelection timelineSelection() const override;
    void updateTimelineView() override;
    void moveTimelinePlayhead(double seconds, bool redraw) override;
    QObject *mediaWellOfFilter(Filter *filter) const override;
    void updateFilterAssetNameForFilter(Filter *filter) override;
    void setViewControlsEnabled(bool enabled) override;

private:
    GLVideoController &m_window;
};
