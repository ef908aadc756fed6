#pragma once

// A window around a playback and its player-state follower: the engine plays from scripted
// stand-ins, the chain is the rig's own, and the window's answers are plain values a test
// sets (or overrides to record them).

#include <QObject>
#include <QUrl>

#include "PreviewTestSupport.h"
#include "model/EffectChain.h"
#include "model/EffectFrameSteps.h"
#include "model/capabilities/MediaWellFilter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "model/ProjectSettings.h"
#include "playback/PlayerInformationHost.h"
#include "model/TimeDisplayMode.h"
#include "playback/PlayerReload.h"
#include "playback/PlayerStateFollower.h"
#include "support/FollowingNeighbours.h"
#include "support/NoFrameSteps.h"
#include "controls/Alert.h"
#include "controls/WindowOutlets.h"

class PlayerStateRig : public ScriptedPreviewSource,
                       public RecordingPreviewSurface,
                       public RecordingPlaybackWindow,
                       public FollowingNeighbours
{
public:
    EffectChain effectChain;
    // The object the follower posts its notifications as.
    QObject window;
    // The window's answers.
    bool fromDocument = false;
    TimelineSelection timeline;
    // The window's views (none).
    WindowOutlets outlets;
    ProjectSettings settings;
    // What the window was told.
    std::optional<double> playheadTime;
    bool viewControlsEnabled = false;
    QStringList alerts;

    // The engine's item's failure reaches the follower, as in the window.
    PlayerStateRig()
    {
        Alert::setPresenter([this](QWidget *, const QString &message, const QString &informative) {
            alerts << message + QStringLiteral(" | ") + informative;
        });
        QObject::connect(&m_engine, &PlaybackEngine::currentItemFailedToPlayToEnd, &window,
                         [this] { m_follower.videoFailed(); });
    }
    ~PlayerStateRig() override
    {
        Alert::setPresenter(nullptr);
        NotificationCenter::defaultCenter().removeObserver(&window);
    }

    PlaybackEngine &playback() { return m_engine; }
    PlayerStateFollower &follower() { return m_follower; }
    const ObjectValues &objectValues() const { return effectChain.objectValues(); }

    bool videoURLIsFromDocument() const override { return fromDocument; }
    void loadProjectOfMedium() override {}
    TimelineSelection timelineSelection() const override { return timeline; }
    void updateTimelineView() override {}
    void moveTimelinePlayhead(double seconds, bool) override { playheadTime = seconds; }
    // The well an effect holds.
    QObject *mediaWellOfFilter(Filter *filter) const override
    {
        const auto *holder = dynamic_cast<const MediaWellFilter *>(filter);
        return holder ? holder->imageView() : nullptr;
    }
    void updateFilterAssetNameForFilter(Filter *) override {}
    void setViewControlsEnabled(bool enabled) override { viewControlsEnabled = enabled; }

private:
    // The reload's time display: no labels.
    struct Information : PlayerInformationHost
    {
        double duration() const override { return 0; }
        TimeRange currentSelectedTimeRange() const override { return TimeRange::zero(); }
    } m_information;
    PlaybackEngine m_engine{{.source = this, .surface = this, .window = this}, &effectChain};
    TimeDisplayMode m_mode;
    PlayerReload m_reload{m_engine, effectChain, settings, m_mode, window, m_information};
    PlayerStateFollower m_follower{m_engine, effectChain, m_reload, window, *this};
};
