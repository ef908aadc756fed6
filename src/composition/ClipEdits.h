#pragma once

#include <QVariant>

#include <array>
#include <functional>
#include <memory>

#include "composition/VideoImage.h"

class GLVideoLayerInstruction;
class QLabel;
class TimelineClipState;
class VideoCompositionController;

// The clip edits of the popovers and the timeline on the clips of `clips`, which owns them:
// trim, speed, transition and fade durations, the kinds of transitions and fades (replaced in
// the built tables when they are there), the timeline's trims and reset, and the names of
// clips and markers. Each edit takes its control, or for undo and redo its record, and
// registers its inverse with the clips' undo manager. Main thread only.
class ClipEdits
{
public:
    explicit ClipEdits(VideoCompositionController &clips);

    void updateStartTimeFrom(const QVariant &argument);
    void updateEndTimeFrom(const QVariant &argument);
    void updateScaleFactorFrom(const QVariant &argument);
    void updateTransitionStartTimeFrom(const QVariant &argument);
    void updateTransitionEndTimeFrom(const QVariant &argument);
    void updateFadeInOutTransitionFrom(const QVariant &argument);
    void updateTransitionTypeFrom(const QVariant &argument);
    void updateTransitionFadeInOutTypeFrom(const QVariant &argument);
    // The timeline's edge drags, marker commands and reset (the sender is the timeline).
    void updateStartTimeFromTimelineView(const QVariant &argument);
    void updateEndTimeFromTimelineView(const QVariant &argument);
    void resetVideoTimeFromTimelineView(const QVariant &argument);
    // Names: no undo, no rebuild.
    void updateVideoCustomNameFrom(const QVariant &argument);
    void updateMarkerNameFrom(const QVariant &argument);

    // [fade-in allowed, fade-out allowed]: not after an incoming, not before an outgoing
    // transition; the first clip always fades in and the last always out.
    std::array<bool, 2> verifyCanAddFadeInFadeOutForIndex(qsizetype index) const;
    // The last build's first instruction: how many layer instructions it has (0 without a
    // build), and the transition's (the second) when it has two.
    int builtLayerCount() const;
    std::shared_ptr<GLVideoLayerInstruction> builtTransitionInstruction() const;

private:
    using FieldAction = void (ClipEdits::*)(const QVariant &);
    // One field of the number-field edit: the clip value, what it accepts, its label.
    struct NumberMember
    {
        FieldAction action;
        double VideoImage::*value;
        bool (*accepts)(const VideoImage &clip, double value);
        QLabel *label;
        QString (*labelText)(const VideoImage &clip);
        bool redisplayStrip;
        // The fade-in or fade-out duration, as the record or the popover says.
        bool fade;
    };
    void numberFieldEdit(const QVariant &argument, const NumberMember &member);
    void kindEdit(const QVariant &argument, bool fadeAction);
    // A timeline edit of one clip: from the timeline's selected block, or for undo and redo
    // from its record.
    struct TimelineEdit
    {
        bool fromRecord = false;
        QVariantMap given;
        QObject *sender = nullptr;
        const TimelineClipState *timeline = nullptr;
        qsizetype index = -1;
        // The record that gives the clip `value` back.
        QVariantMap record(const QVariant &value) const;
    };
    // Reads the edit; `apply` changes its clip (false: nothing changed), after which the
    // composition is rebuilt and the strip redrawn. Nothing for an edit of no listed clip.
    void timelineEdit(const QVariant &argument, const std::function<bool(const TimelineEdit &, VideoImage &)> &apply);
    void timelineTrim(const QVariant &argument, double VideoImage::*value, FieldAction action);
    bool undoIsReplaying() const;
    // Registers `action` (the edit itself, which registers its own inverse) with the record.
    void registerEdit(FieldAction action, const QVariantMap &record);
    bool isClipIndex(qsizetype index) const;
    // The strip draws the clips again.
    void redisplayStrip() const;

    VideoCompositionController &m_clips;
};
