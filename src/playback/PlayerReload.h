#pragma once

#include <QColor>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>

#include "model/EffectChain.h"
#include "playback/PlayerInformation.h"
#include "playback/PlayerReloadSteps.h"

class Filter;
class PlaybackEngine;
class PlayerInformationHost;
class TimeDisplayMode;
class QObject;
struct FilterEntry;
struct MediaTime;
struct ProjectSettings;
struct UndoFilterRecord;

// The window's side of a player reload (PlaybackEngine::reloadPlayerViewWithStartTime): the
// media-carrying effects of the chain re-timed, the time display restarted, the reload an
// effect requests, and the hand-over of a clip's range to the effect that mixes it. It
// works on the window's chain and playback, whose reloads it takes part in from its making
// (as its collaborators' reload steps), and follows the readiness of the playback's
// pictures' source; `window` is the object the requests are observed and
// the delayed resets queued for. Main thread only.
class PlayerReload : public PlayerReloadSteps
{
public:
    // The composition seconds [start, end] of a mix reference's clip while the clip list
    // still holds it; none otherwise.
    using ClipTimeRange = std::function<std::optional<std::pair<double, double>>(const QVariant &clip)>;

    // `mode` and `information`: the time display the reload restarts (the labels and the
    // position slider, those setLabels gives).
    PlayerReload(PlaybackEngine &playback, EffectChain &chain, const ProjectSettings &settings,
                 const TimeDisplayMode &mode, QObject &window, PlayerInformationHost &information);
    // Its playback's reloads stop reaching it.
    ~PlayerReload() override;
    PlayerReload(const PlayerReload &) = delete;
    PlayerReload &operator=(const PlayerReload &) = delete;

    // The window's labels and position slider, once the window has them.
    void setLabels(const PlayerInformationViews &labels) { m_labels = labels; }

    // The clip times the clip-range hand-over gives a mixing effect; none until set (the
    // clip list keeps no clip times yet), and then no effect is handed a range.
    void setClipTimeRangeForMixReference(ClipTimeRange clipTimeRange) { m_clipTimeRange = std::move(clipTimeRange); }

    // Re-times the media-carrying effects (every one, removed ones kept for undo too, or
    // only `filter`). `modifiedComposition`: the composition was rebuilt, so the effects
    // take it and insert their tracks again.
    void updateAnimationFilterParametersWithStartTime(double startTime, Filter *filter, bool modifiedComposition) override;
    // Re-times one effect with its chain entry, or with its removed-effect record.
    void updateParametersForFilter(Filter *filter, double startTime, const FilterEntry &entry,
                                   bool modifiedComposition);
    void updateParametersForFilter(Filter *filter, double startTime, const UndoFilterRecord &record,
                                   bool modifiedComposition);
    // Position slider, labels and frame loop after a reload resuming at `currentTime`
    // seconds (0: from the start, otherwise the queued seek back completes it).
    void updateTimeForCurrentCompositionStartTime(double startTime, double currentTime) override;
    // The project's custom background colour (custom settings with a valid colour).
    std::optional<QColor> customBackgroundColor() const override;
    // Handler of "updatePlayerWithComposition", which every effect of the chain carrying a
    // medium of its own (in the chain or removed and kept for undo) may post; `object` is
    // the effect that posted it.
    void updatePlayerFromNotification(const QObject *object);
    void resetIgnoreContext();
    // A mix reference ("mixfilterReference", "mixVideoImageReference") for the chain's
    // mix references.
    static QVariantMap mixReference(Filter *filter, const QVariant &clip);
    // The clip-range hand-over: the first mix reference's clip range goes to its effect
    // while both are still there; the references are emptied either way.
    void updateVideoMixTimeRange();

private:
    // Whether `filter` carries a medium and is the chain's, an entry's or a removed one's.
    bool holdsMediaEffect(const Filter *filter) const;
    // Re-times one media-carrying effect from its entry's start and state.
    void retimeMediaEffect(Filter *filter, double startTime, const MediaTime &entryStart, bool entryActive,
                           bool modifiedComposition);

    PlaybackEngine &m_playback;
    EffectChain &m_chain;
    const ProjectSettings &m_settings;
    const TimeDisplayMode &m_mode;
    QObject &m_window;
    PlayerInformationHost &m_information;
    PlayerInformationViews m_labels;
    ClipTimeRange m_clipTimeRange;
};
