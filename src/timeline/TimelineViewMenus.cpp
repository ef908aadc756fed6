// The timeline's context menus: the clip menu over a clip of the clip row, the filter menu
// anywhere else, and their commands (passed on to the clip list or the filter time blocks,
// or the timeline's own: the markers' removal with undo, the cut/split inversion).

#include "timeline/TimelineView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QEnterEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

#include "composition/CutCompositionController.h"
#include "composition/ClipClipboard.h"
#include "controls/Alert.h"
#include "controls/Popover.h"
#include "composition/VideoCompositionController.h"
#include "platform/media/Asset.h"
#include "platform/image/Filter.h"
#include "model/EffectChain.h"
#include "model/EffectTraits.h"
#include "model/KeyFrame.h"
#include "model/capabilities/KeyframedFilter.h"
#include "timeline/EffectVideoViews.h"
#include "platform/foundation/UndoManager.h"
#include "timeline/EffectRowCommands.h"
#include "timeline/FilterTimesView.h"
#include "model/TimelineMarkers.h"
#include "model/PlaybackClock.h"
#include "model/PlaybackTransport.h"
#include "model/ProjectSettings.h"
#include "composition/CompositionPlayer.h"

namespace timelineviewmenus {

// A marker this close (points) to a right click is the one renamed or removed.
constexpr double markerReach = 10.0;

// The clip list's commands the clip menu passes on, by the clip list's own names.
const QHash<int, ClipCommand> &passedOn()
{
    // Built once, on the first call. runMenuCommand looks a command up here before its own switch,
    // so a command listed in this table goes to the clip list and does not reach a case there.
    static const QHash<int, ClipCommand> commands = {
        {TimelineView::AddSimpleCutVideo, ClipCommand::AddSimpleCutVideo},
        {TimelineView::AddSplitVideo, ClipCommand::AddSplitVideo},
        {TimelineView::AddAccurateCutVideo, ClipCommand::AddAccurateCutVideo},
        {TimelineView::ShowTrimPopover, ClipCommand::ShowTrimPopover},
        {TimelineView::ShowSpeedPopover, ClipCommand::ShowSpeedPopover},
        {TimelineView::ShowTransitionPopover, ClipCommand::ShowTransitionPopover},
        {TimelineView::PopoverFadeIn, ClipCommand::PopoverFadeIn},
        {TimelineView::PopoverFadeOut, ClipCommand::PopoverFadeOut},
        {TimelineView::AddDuplicateVideo, ClipCommand::AddDuplicateVideo},
        {TimelineView::AddDuplicateVideoWithCurrentTrim, ClipCommand::AddDuplicateVideoWithCurrentTrim},
        {TimelineView::InvertVideo, ClipCommand::InvertVideo},
        {TimelineView::RemoveVideo, ClipCommand::RemoveVideo},
        {TimelineView::RemoveAndReplaceEmptyVideo, ClipCommand::RemoveAndReplaceEmptyVideo},
        {TimelineView::GoToSelectedStartTime, ClipCommand::GoToSelectedStartTime},
        {TimelineView::GoToSelectedEndTime, ClipCommand::GoToSelectedEndTime},
        {TimelineView::GoToTransitionStart, ClipCommand::GoToTransitionStart},
    };
    return commands;
}

// The object travels with the entry and comes back as the second argument of runMenuCommand.
// Entries that merely head a submenu are given the command 0 and no object.
ContextMenuItem item(const QString &title, int command, const QVariant &object = {})
{
    return ContextMenuItem::make(title, command, object);
}

} // namespace timelineviewmenus

// Adds the interpolation switch, the angle submenu and the removal submenu for one effect row, or
// nothing when the effect has no keyframes. The row is read unchecked, so the caller must have
// tested the view and the index, as filterMenuItems does. Although const, it can change the
// chain's angle direction.
void TimelineView::appendKeyFrameItems(ContextMenuItems &items, qsizetype row) const
{
    using namespace timelineviewmenus;
    const QVariantMap r = m_n.filterTimesView->filterObjects.at(row).toMap();
    // The row holds the effect weakly: if it has been destroyed, data() is null, keyFramesOf
    // returns an empty list and the method leaves before effect is dereferenced for its name.
    Filter *effect = r.value(QStringLiteral("viewFilterRef")).value<QPointer<Filter>>().data();
    const QList<std::shared_ptr<KeyFrame>> records = keyFramesOf(effect);
    if (records.isEmpty() || !m_n.chain)
        return;
    bool anyInterpolated = false;
    // The variants hold shared pointers, so the keyframes stay alive as long as the menu entry
    // that carries them.
    QVariantList all;
    for (const std::shared_ptr<KeyFrame> &k : records) {
        anyInterpolated = anyInterpolated || k->filterKeyFrameInterpolated;
        all << QVariant::fromValue(k);
    }
    ContextMenuItem interpolate = item(tr("Interpolate key frame values"), InterpolateKeyFrameValues, all);
    // The check mark shows the last keyframe's state, and runMenuCommand flips from that same
    // keyframe. Both must look at the same one, or the click would not invert what the mark shows.
    interpolate.checked = records.last()->filterKeyFrameInterpolated;
    // The played segment's direction is the one shown, and the one new keyframes take.
    qint64 direction = m_n.chain->angleInterpolationDirection();
    // With keyframes at 2, 5 and 9 seconds and the clock at 6, the segment played is 5 to 9 and
    // its direction is read from the keyframe at 9. Before the first keyframe or from the last one
    // on there is no segment, and the chain's own direction stands.
    if (anyInterpolated)
        if (const std::shared_ptr<KeyFrame> end = playedSegmentEnd(effect)) {
            direction = end->filterKeyFrameAngleDirection;
            m_n.chain->setAngleInterpolationDirection(direction);
        }
    ContextMenuItem angle = item(tr("Current interpolation - angle direction"), 0);
    angle.enabled = anyInterpolated;
    // Each choice carries a pair: the direction, then a weak pointer to the effect. The case for
    // UpdateInterpolationAngleDirection unpacks them in this order.
    for (qint64 d : {0, 1}) {
        ContextMenuItem choice = item(d == 0 ? tr("Clockwise") : tr("Counter-clockwise"), UpdateInterpolationAngleDirection,
                                      QVariantList{d, QVariant::fromValue(QPointer<Filter>(effect))});
        choice.checked = direction == d;
        choice.enabled = anyInterpolated;
        angle.submenu << choice;
    }
    const QString info = r.value(QStringLiteral("viewFilterInfo")).toString();
    const QString name = info.isEmpty() ? effect->displayName() : QStringLiteral("%1 - %2").arg(effect->displayName(), info);
    // One entry for each keyframe, carrying the record itself and not its position, so the removal
    // still finds the right one if the list has changed while the menu was open.
    ContextMenuItem remove = item(tr("Remove key frame"), 0);
    for (const std::shared_ptr<KeyFrame> &k : records)
        remove.submenu << item(QStringLiteral("Key frame: %1 : %2").arg(name, stringInfoForTime(k->filterKeyFrameTime.seconds())),
                               RemoveFilterParametersToKeyFrame, QVariant::fromValue(k));
    items << interpolate << angle << remove;
}

// Works on the row last picked, not on one handed in. The menu's own entry carries its row and
// goes through runMenuCommand instead.
void TimelineView::addFilterParametersToCurrentKeyFrameFrom(QObject *)
{
    // Without the time blocks the row count is 0, so any selection fails the range test and the
    // alert is shown. The upper bound also catches a selection left over from a longer list.
    const qsizetype rows = m_n.filterTimesView ? m_n.filterTimesView->filterObjects.size() : 0;
    if (m_drag.indexOfSelectedFilter < 0 || m_drag.indexOfSelectedFilter >= rows) {
        Alert::runAlert(window(), tr("No effect is selected."),
                        tr("Click the row of the effect, then add the keyframe."));
        return;
    }
    if (m_n.effectRows)
        m_n.effectRows->addFilterParametersToCurrentKeyFrame(m_drag.indexOfSelectedFilter);
    update();
}

// Picks out the effect's keyframes in the chain's order. playedSegmentEnd relies on that order
// being ascending in time, which the sort in addFilterParametersToKeyFrame upholds. A null effect
// or a missing chain gives an empty list.
QList<std::shared_ptr<KeyFrame>> TimelineView::keyFramesOf(const Filter *effect) const
{
    QList<std::shared_ptr<KeyFrame>> records;
    if (!m_n.chain || !effect)
        return records;
    for (const std::shared_ptr<KeyFrame> &k : m_n.chain->filterKeyFrames())
        if (k && k->filterKeyFrameFilter == effect)
            records << k;
    return records;
}

// Finds the keyframe that closes the segment under the playhead, or null when there is none. A
// keyframe exactly at the current time counts as passed, so at 5 seconds, with keyframes at 2, 5
// and 9, the result is the one at 9.
std::shared_ptr<KeyFrame> TimelineView::playedSegmentEnd(const Filter *effect) const
{
    const QList<std::shared_ptr<KeyFrame>> records = keyFramesOf(effect);
    const double now = m_n.clock ? m_n.clock->playerCurrentTime() : 0.0;
    // Ends as the index of the last keyframe at or before now. It stays -1 ahead of the first one,
    // and that case must not be taken for "the next is index 0".
    qsizetype k = -1;
    for (qsizetype i = 0; i < records.size(); ++i)
        if (records.at(i)->filterKeyFrameTime.seconds() <= now)
            k = i;
    return k >= 0 && k + 1 < records.size() ? records.at(k + 1) : nullptr;
}

// Takes the record out of a copy of the chain's list and hands the copy back. Its undo calls
// addFilterParametersToKeyFrame, whose own undo calls this method, so the two alternate through
// undo and redo.
void TimelineView::removeFilterParametersToKeyFrame(const std::shared_ptr<KeyFrame> &record)
{
    if (!m_n.chain || !record)
        return;
    QList<std::shared_ptr<KeyFrame>> list = m_n.chain->filterKeyFrames();
    // The match is by shared pointer, not by time or value. A record no longer in the list ends
    // the command here, before an undo step that would add it back is registered.
    if (!list.removeOne(record))
        return;
    m_n.chain->setKeyFrames(list, record->filterKeyFrameFilter);
    // Must follow setKeyFrames, since the flags are worked out from the list the chain then holds.
    updateFiltersNeedKeyframes();
    // The undo manager belongs to the clip list; without one the removal still happens but cannot
    // be undone. The record goes into the registered object, which keeps it alive after the chain
    // has let go of it.
    if (UndoManager *undo = m_n.clips ? m_n.clips->undoManager() : nullptr)
        undo->registerUndoWithTarget(this, [this](const QVariant &object) {
            addFilterParametersToKeyFrame(object.value<std::shared_ptr<KeyFrame>>());
        }, QVariant::fromValue(record));
    update();
}

// The counterpart of removeFilterParametersToKeyFrame: puts the same record back, with its values
// and time as they were, instead of making a new keyframe.
void TimelineView::addFilterParametersToKeyFrame(const std::shared_ptr<KeyFrame> &record)
{
    if (!m_n.chain || !record)
        return;
    QList<std::shared_ptr<KeyFrame>> list = m_n.chain->filterKeyFrames();
    list.append(record);
    // Appending breaks the time order that playedSegmentEnd needs, so the list is sorted again.
    // The sort is stable: with keyframes already at 2 and 5 seconds, a record added at 5 comes
    // after the existing one at 5.
    std::stable_sort(list.begin(), list.end(), [](const std::shared_ptr<KeyFrame> &a, const std::shared_ptr<KeyFrame> &b) {
        return a->filterKeyFrameTime.seconds() < b->filterKeyFrameTime.seconds();
    });
    m_n.chain->setKeyFrames(list, record->filterKeyFrameFilter);
    updateFiltersNeedKeyframes();
    if (UndoManager *undo = m_n.clips ? m_n.clips->undoManager() : nullptr)
        undo->registerUndoWithTarget(this, [this](const QVariant &object) {
            removeFilterParametersToKeyFrame(object.value<std::shared_ptr<KeyFrame>>());
        }, QVariant::fromValue(record));
    update();
}

// Brings the needs-keyframes flag of the effects in line with the chain's keyframe list. It must
// run after each change of that list made here, as the add and the remove do.
void TimelineView::updateFiltersNeedKeyframes()
{
    if (!m_n.chain)
        return;
    // Effects without the ReadsOwnVideo trait, or that are not a KeyframedFilter, give null and
    // are left untouched by both passes.
    const auto ownVideo = [](Filter *effect) {
        return EffectTraits::has(effect, EffectTraits::ReadsOwnVideo) ? dynamic_cast<KeyframedFilter *>(effect) : nullptr;
    };
    // The flags are first cleared on the chain's effects, then set again from the keyframes.
    // Without this pass an effect that has just lost its last keyframe would keep its flag, as no
    // record names it in the second loop.
    for (const FilterEntryRef &entry : m_n.chain->entries())
        if (KeyframedFilter *keyed = ownVideo(entry ? entry->filterObject.get() : nullptr))
            keyed->setFilterNeedsKeyframes(false);
    for (const std::shared_ptr<KeyFrame> &k : m_n.chain->filterKeyFrames())
        if (KeyframedFilter *keyed = ownVideo(k ? k->filterKeyFrameFilter : nullptr))
            keyed->setFilterNeedsKeyframes(true);
}

// Turns each marker's time into a horizontal position and compares it with x. With a duration of
// 100 seconds and a width of 500, a marker at 20 seconds lies at 100: a click at 109 finds it, one
// at 110 does not. Returns the marker's index in the list, or NotFound.
qsizetype TimelineView::markerNearX(double x) const
{
    const double D = m_n.transport ? m_n.transport->compositionDuration() : 0.0;
    const double W = compositionWidth();
    // Written as !(D > 0) so that a NaN duration is turned away along with zero and negative ones,
    // before D is used as a divisor.
    if (!m_n.markers || !(D > 0))
        return NotFound;
    const QList<MarkerRecord> markers = m_n.markers->markersArray();
    qsizetype found = NotFound;
    for (qsizetype i = 0; i < markers.size(); ++i) {
        const double m = markers.at(i).markerValue;
        // Markers at or past the end of the composition are passed over. The loop does not stop at
        // a hit, so among several within reach the one latest in the list is returned.
        if (m < D && std::abs(x - W * m / D) < timelineviewmenus::markerReach)
            found = i;
    }
    return found;
}

// Builds the entries from the state at the moment of the click. The x position matters just for
// the marker rename and removal; the rest depends on the clip, its neighbours and the cut/split
// tool. An index outside the clip list gives an empty menu, which rightMouseDown does not show.
ContextMenuItems TimelineView::clipMenuItems(qsizetype clip, double x) const
{
    using namespace timelineviewmenus;
    ContextMenuItems items;
    const QList<VideoImageRef> clips = m_n.clips ? m_n.clips->videoImages() : QList<VideoImageRef>();
    if (clip < 0 || clip >= clips.size())
        return items;
    const VideoImageRef &c = clips.at(clip);
    const double D = m_n.transport ? m_n.transport->compositionDuration() : 0.0;
    const ClipBlocks blocks = clipBlocks();
    // The blocks are checked separately from the clips, since their count may differ from the clip
    // list's; a clip without a block is taken to start at 0.
    const double start = clip < blocks.size() ? blocks.startSeconds(clip) : 0.0;
    const double end = start + c->playingLength();
    const bool last = clip == clips.size() - 1;

    items << item(tr("Assign name to clip..."), AssignCustomNameToVideo) << ContextMenuItem::separator();
    // Cutting, splitting and inverting work on the tool's range, so they are offered while the
    // tool is active.
    if (m_drag.isCutSplit) {
        items << item(tr("Cut"), AddSimpleCutVideo) << item(tr("Split"), AddSplitVideo)
              << item(tr("Precision Editor..."), AddAccurateCutVideo) << item(tr("Invert selection"), InvertSelectionVideo)
              << [this] {
                     ContextMenuItem hover = item(tr("Change frame by moving mouse"), MouseMovedUpdateFrame);
                     hover.checked = m_n.settings && m_n.settings->preferencesTimelineMouseMoved;
                     return hover;
                 }()
              << ContextMenuItem::separator();
    }
    items << item(tr("Trim..."), ShowTrimPopover) << item(tr("Speed..."), ShowSpeedPopover);
    // A transition leads into the following clip, and the last clip has none.
    if (!last)
        items << item(tr("Transition..."), ShowTransitionPopover);
    const std::array<bool, 2> fades =
        m_n.clips ? m_n.clips->edits().verifyCanAddFadeInFadeOutForIndex(clip) : std::array<bool, 2>{false, false};
    if (fades[0])
        items << item(tr("Fade In..."), PopoverFadeIn);
    if (fades[1])
        items << item(tr("Fade Out..."), PopoverFadeOut);
    items << ContextMenuItem::separator() << item(tr("Add marker at current time..."), AddCutSplitMarker);

    // The markers of the clip's span, titled by the clip's time text.
    const QList<MarkerRecord> markers = m_n.markers ? m_n.markers->markersArray() : QList<MarkerRecord>();
    // The three lists run in step, with the same titles but different commands. Each entry carries
    // the marker's time in seconds, not its index, so it stays usable if markers are added or
    // removed before the click.
    ContextMenuItems inSpan, toStartItems, toEndItems;
    for (const MarkerRecord &marker : markers) {
        // Both ends count: for a clip from 10 to 18 seconds, markers at exactly 10 and 18 are
        // listed.
        if (marker.markerValue < start || marker.markerValue > end)
            continue;
        const QString time = c->imageInfoForTime(marker.markerValue);
        const QString title = marker.markerName.compare(QString(), Qt::CaseInsensitive) == 0
                                  ? time
                                  : QStringLiteral("%1 - %2").arg(marker.markerName, time);
        inSpan << item(title, GoToCutSplitMarkerTime, marker.markerValue);
        toStartItems << item(title, UpdateStartToMarkerTime, marker.markerValue);
        toEndItems << item(title, UpdateEndToMarkerTime, marker.markerValue);
    }
    if (!inSpan.isEmpty()) {
        // These two need a marker under the pointer, not just one in the clip's span. The click
        // position is what they carry; runMenuCommand looks the marker up again with markerNearX
        // when the entry is chosen.
        if (markerNearX(x) != NotFound)
            items << item(tr("Rename marker..."), RenameMarkerFromTimeline, x)
                  << item(tr("Remove marker"), RemoveMarkerFromTimeline, x);
        ContextMenuItem goTo = item(tr("Go to marker"), 0);
        goTo.submenu = inSpan;
        ContextMenuItem toStart = item(tr("Set start time to marker"), 0);
        toStart.submenu = toStartItems;
        ContextMenuItem toEnd = item(tr("Set end time to marker"), 0);
        toEnd.submenu = toEndItems;
        items << goTo << toStart << toEnd;
    }
    items << ContextMenuItem::separator() << item(tr("Duplicate"), AddDuplicateVideo)
          << item(tr("Duplicate With Current Time"), AddDuplicateVideoWithCurrentTrim)
          << (m_n.player && m_n.player->clipIsMuted(c) ? item(tr("Unmute audio track"), UnmuteAudioTrack)
                                                        : item(tr("Mute audio track"), MuteAudioTrack))
          << item(tr("Invert..."), InvertVideo);
    // The removal entries are left out for a clip of the main track.
    if (!c->isMainTrack)
        items << item(tr("Remove"), RemoveVideo) << item(tr("Remove and Replace with empty track"), RemoveAndReplaceEmptyVideo);
    items << ContextMenuItem::separator() << item(tr("Go to Start Time"), GoToSelectedStartTime)
          << item(tr("Go to End Time"), GoToSelectedEndTime);
    if (!last && c->transitionEndDuration > 0)
        items << item(tr("Go to Transition Start"), GoToTransitionStart);
    const MediaTime full = c->asset ? c->asset->duration() : MediaTime::invalid();
    // Trimmed means that the clip does not run from 0 to exactly the asset's length. For a 10
    // second asset, 0 to 10 gives no reset entry, while 0 to 8 or 1 to 10 does. A clip whose asset
    // is absent or has no numeric duration counts as trimmed too.
    const bool trimmed = !(c->startTime == 0 && full.isNumeric() && c->endTime == full.seconds());
    if (trimmed)
        items << ContextMenuItem::separator() << item(tr("Reset video time"), ResetVideoTime);
    (void)D;
    return items;
}

// Gathers the row's entries from three sources: those built here, the keyframe entries, and the
// submenus of the filter time blocks. Building the menu also sets the cut editor's current filter,
// so this is more than a query.
ContextMenuItems TimelineView::filterMenuItems(qsizetype row) const
{
    using namespace timelineviewmenus;
    ContextMenuItems items;
    const FilterTimesView *rows = m_n.filterTimesView;
    if (!rows || row < 0 || row >= rows->filterObjects.size())
        return items;
    // The row goes along as a number because these commands act on the row clicked; runMenuCommand
    // turns it back into an index.
    items << item(tr("Copy selected filter"), CopyFilterFromMenu, qulonglong(row));
    const QVariantList clipboard = m_n.clips ? m_n.clips->clipboard().pasteboardVideoFilters() : QVariantList();
    if (!clipboard.isEmpty())
        items << item(tr("Paste filter: %1").arg(clipboard.first().toMap().value(QStringLiteral("filterPasteboardName")).toString()),
                      PasteFilterFromMenu, qulonglong(row));
    items << ContextMenuItem::separator();
    // The effects with a video of their own, once its frames are there: its tools, and the
    // precision editor set on it (on nothing for any other effect).
    Filter *effect = rows->filterObjects.at(row).toMap().value(QStringLiteral("viewFilterRef")).value<QPointer<Filter>>().data();
    // Null for an effect that does not draw frames, and for a row whose effect is gone. ownVideo
    // tests frames first, so the uses of frames below are reached with a valid pointer.
    const auto *frames = dynamic_cast<const FramesDrawingEffect *>(effect);
    const bool ownVideo = frames && frames->framesAvailable();
    if (m_n.cutEditor) {
        // The editor is given a weak pointer taken from the chain's entry, so it does not keep the
        // effect alive. An effect the chain no longer has an entry for leaves the editor with no
        // filter.
        const FilterEntryRef entry = ownVideo && m_n.chain ? m_n.chain->entryOf(effect) : nullptr;
        m_n.cutEditor->setCurrentFilter(entry ? std::weak_ptr<Filter>(entry->filterObject) : std::weak_ptr<Filter>());
    }
    if (ownVideo) {
        ContextMenuItem drawing = item(tr("Show video frames"), AllowsFilterFramesDrawing, qulonglong(row));
        drawing.checked = frames->allowsFramesDrawing();
        items << item(tr("Trim & Edit..."), ShowFilterFrames, qulonglong(row))
              << item(tr("Show video panel"), ShowFilterVideoPanel, qulonglong(row)) << drawing
              << ContextMenuItem::separator();
    }
    // The time blocks number their commands on their own, so they are shifted by FilterCommandBase
    // to keep them apart from the timeline's. runMenuCommand recognises the shift and subtracts it
    // again: a command 3 leaves here as base + 3 and arrives there as 3.
    items
          << item(tr("Edit time..."), int(FilterTimesView::UpdateFilterTime) + FilterCommandBase)
          << item(tr("Set time to current selected video"), int(FilterTimesView::UpdateFilterToVideo) + FilterCommandBase)
          << item(tr("Set time to total duration"), int(FilterTimesView::UpdateFilterToVideoTotalDuration) + FilterCommandBase)
          << item(tr("Set time to selected time range"), int(FilterTimesView::UpdateFilterToTimeRange) + FilterCommandBase)
          << ContextMenuItem::separator()
          << item(tr("Set start time to current time"), int(FilterTimesView::UpdateFilterStartTimeCurrent) + FilterCommandBase)
          << item(tr("Set end time to current time"), int(FilterTimesView::UpdateFilterEndTimeCurrent) + FilterCommandBase)
          << ContextMenuItem::separator()
          << item(tr("Set parameters to current time (key frame)"), AddFilterParametersToCurrentKeyFrame, qulonglong(row));
    appendKeyFrameItems(items, row);
    // The markers' submenus are the filter time blocks' own.
    FilterTimesView *view = m_n.filterTimesView;
    // The time blocks build their menu for the row in movingRect, so it is set to this row for the
    // call and then put back. Leaving it changed would alter the view's state merely by building a
    // menu.
    const qsizetype saved = view->movingRect;
    view->movingRect = row;
    const ContextMenuItems theirs = view->itemMenuItems();
    view->movingRect = saved;
    for (const ContextMenuItem &i : theirs) {
        // Entries without a submenu are skipped; the plain time commands have been added above
        // with titles of their own.
        if (i.submenu.isEmpty())
            continue;
        ContextMenuItem copy = i;
        // The shift is applied one level deep, to the entries of the submenu. The heading keeps
        // its command, and a submenu nested further down would need the same shift.
        for (ContextMenuItem &sub : copy.submenu)
            sub.command += FilterCommandBase;
        // The separators hang on these translated titles. If the time blocks word them
        // differently, the entries are still added but run on without a separator.
        if (copy.title == tr("Set start time to marker") || copy.title == tr("Assign path to filter"))
            items << ContextMenuItem::separator();
        items << copy;
    }
    return items;
}

// Decides between the two menus by the point clicked, moves the selection there, then builds and
// opens the menu. The selection must come first, since several commands read the selected block or
// row when they run. Nothing happens while the clip list refuses mouse events or is working.
void TimelineView::rightMouseDown(QMouseEvent *event)
{
    VideoCompositionController *clips = m_n.clips;
    if (!clips || !clips->videoControllerAcceptsMouseEvents() || clips->videoCompositionIsWorking())
        return;
    const QPointF p = fromWidget(event->position());
    const ClipBlocks blocks = clipBlocks();
    // Points down to m_frameHeight belong to the clip row; below it no clip is looked for, and the
    // filter rows are tried.
    const qsizetype clip = p.y() <= m_frameHeight ? blocks.indexAt(p.x()) : NotFound;
    ContextMenuItems items;
    if (clip >= 0) {
        m_drag.currentSelectedBlock = clip;
        // Moving the tool to another clip resets its range to the whole clip, 0 to 1. A right
        // click on the clip the tool is already on keeps the range, so that it can still be cut,
        // split or inverted from the menu.
        if (m_drag.isCutSplit && m_drag.lastCutSplitBlock != clip) {
            m_drag.cutSplitStart = 0.0;
            m_drag.cutSplitEnd = 1.0;
            m_drag.lastCutSplitBlock = clip;
            if (clips->imageBrowserView())
                clips->imageBrowserView()->setSelectionIndexes({clip}, false);
        }
        // The commands passed on to the clip list carry no index, so the clip concerned is told to
        // it here, ahead of any choice from the menu.
        clips->setIndexOfMenuItem(clip);
        update();
        items = clipMenuItems(clip, p.x());
    } else {
        const qsizetype row = filterRowAt(p);
        if (row < 0 || !m_n.filterTimesView || !m_n.filterTimesView->filterViewAcceptsMouseEvents)
            return;
        m_drag.indexOfSelectedFilter = row;
        m_n.filterTimesView->updateMovingRectToIndex(row);
        if (clips->imageBrowserView()) {
            // The selected block may be stale or unset, so it is checked against the current list.
            // If it no longer fits, the browser's selection is emptied instead.
            if (m_drag.currentSelectedBlock >= 0 && m_drag.currentSelectedBlock < clips->videoImages().size()) {
                clips->setIndexOfMenuItem(m_drag.currentSelectedBlock);
                clips->imageBrowserView()->setSelectionIndexes({m_drag.currentSelectedBlock}, false);
            } else {
                clips->imageBrowserView()->setSelectionIndexes({}, false);
            }
        }
        items = filterMenuItems(row);
    }
    if (items.isEmpty())
        return;
    // The old menu is deleted by the event loop rather than at once, so a handler of it that is
    // still running does not lose the object under it.
    if (m_itemMenu)
        m_itemMenu->deleteLater();
    // The callbacks can come after the view has been destroyed, so they hold a guarded pointer and
    // test it before use.
    QPointer<TimelineView> self(this);
    m_itemMenu = buildContextMenu(tr("Item Menu"), items,
                                  [self](const ContextMenuItem &item) {
                                      if (self)
                                          self->runMenuCommand(item.command, item.representedObject);
                                  },
                                  this);
    m_itemMenu->setObjectName(QStringLiteral("Item Menu"));
    connect(m_itemMenu, &QMenu::aboutToHide, this, [self] {
        if (self)
            self->update();
    });
    // popup returns at once, and the choice arrives later through the callback. What a command
    // needs must therefore be in its entry or be checked again when it runs.
    m_itemMenu->popup(event->globalPosition().toPoint());
}

QMenu *TimelineView::itemMenu() const
{
    return m_itemMenu;
}

// Finds the effect row whose bar contains the point. A click beside the bar, even at the height of
// its row, gives NotFound. If bars overlap, the first row in the list wins.
qsizetype TimelineView::filterRowAt(QPointF p) const
{
    const FilterTimesView *rows = m_n.filterTimesView;
    const double D = m_n.transport ? m_n.transport->compositionDuration() : 0.0;
    if (!rows || !(m_timelineDuration > 0))
        return NotFound;
    // The length in points that the composition takes up. With a timeline of 100 seconds, a
    // composition of 50, a width of 1000 and an offset of 20, this is min(1000, 500) - 20 = 480.
    const double U = std::min(double(width()), D / m_timelineDuration * width()) - m_frameWoffset;
    for (qsizetype i = 0; i < rows->filterObjects.size(); ++i) {
        const auto [s, e] = FilterTimesView::rowTimes(rows->filterObjects.at(i));
        // rowTimes gives start and end as fractions of the composition. With a length of 480 and
        // an offset of 20, a row from 0.25 to 0.5 spans 10 + 120 = 130 to 250. The top is the clip
        // row plus the heights of the rows above.
        const QRectF r(m_frameWoffset / 2 + s * U, m_frameHoffset + m_frameHeight + calculatePreviusFilterHeightForIndex(i),
                       (e - s) * U, calculateHeightForIndex(i));
        if (r.contains(p))
            return i;
    }
    return NotFound;
}

// Sorts a chosen command into one of three ways: shifted commands go to the filter time blocks,
// those in passedOn to the clip list, and the rest to the switch below. The neighbours can be
// absent, and a command whose neighbour is missing does nothing or merely repaints.
void TimelineView::runMenuCommand(int command, const QVariant &object)
{
    using namespace timelineviewmenus;
    // The test is strict, so a time block command must be greater than 0 to be recognised once
    // shifted.
    if (command > FilterCommandBase) {
        if (m_n.filterTimesView)
            m_n.filterTimesView->executeFilterActionForSelector(command - FilterCommandBase, object);
        return;
    }
    VideoCompositionController *clips = m_n.clips;
    if (const auto passed = passedOn().find(command); passed != passedOn().end()) {
        if (clips)
            clips->runClipCommandFromTimeline(*passed, this);
        // A cut or split changes the clips the tool's index refers to. The range goes back to the
        // whole clip and the index is dropped, after which invertSelectionVideo does nothing until
        // the tool is on a clip again.
        if (command == AddSimpleCutVideo || command == AddSplitVideo) {
            m_drag.cutSplitStart = 0.0;
            m_drag.cutSplitEnd = 1.0;
            m_drag.lastCutSplitBlock = NotFound;
        }
        return;
    }
    switch (Command(command)) {
    case InvertSelectionVideo:
        invertSelectionVideo();
        break;
    case RemoveMarkerFromTimeline:
        removeMarkerFromTimeline(object.toDouble());
        break;
    case RenameMarkerFromTimeline:
        if (m_n.markers)
            m_n.markers->renameMarkerAt(markerNearX(object.toDouble()));
        update();
        break;
    case GoToCutSplitMarkerTime:
        if (m_n.transport) {
            const double D = m_n.transport->compositionDuration();
            // The pending job is set before the seek, the same order as in the hover scrub, so
            // that it is in place when the time changes.
            m_n.transport->setPending(PlaybackJob::UpdateVideoSliderFromImageView);
            // std::clamp needs a lower bound no greater than the upper one, hence the inner max.
            // In a 10 second composition, a marker at 12 seconds takes the player to 10.
            m_n.transport->setCurrentTimeWithMaximumPrecision(std::clamp(object.toDouble(), 0.0, std::max(D, 0.0)));
        }
        break;
    case AddCutSplitMarker:
        if (m_n.markers)
            m_n.markers->addPlayerTimeMarker();
        break;
    case MuteAudioTrack:
    case UnmuteAudioTrack:
        // Not undoable; the taps silence the clip from now on.
        if (m_n.player && clips && m_drag.currentSelectedBlock >= 0 && m_drag.currentSelectedBlock < clips->videoImages().size())
            m_n.player->setClipMuted(clips->videoImages().at(m_drag.currentSelectedBlock), command == MuteAudioTrack);
        break;
    case CopyFilterFromMenu:
        if (m_n.effectRows)
            m_n.effectRows->copyFilterFromMenu(qsizetype(object.toLongLong()));
        break;
    case PasteFilterFromMenu:
        if (m_n.effectRows)
            m_n.effectRows->pasteFilterFromMenu();
        break;
    case AddFilterParametersToCurrentKeyFrame:
        if (m_n.effectRows)
            m_n.effectRows->addFilterParametersToCurrentKeyFrame(qsizetype(object.toLongLong()));
        update();
        break;
    case InterpolateKeyFrameValues: {
        // The switch follows the last keyframe's state; no undo, no new frame.
        const QVariantList records = object.toList();
        // The last keyframe decides for the whole list: with states on, off, off, one click turns
        // all three on and the next turns all three off. An empty list gives off.
        const bool on = !records.isEmpty() && !records.last().value<std::shared_ptr<KeyFrame>>()->filterKeyFrameInterpolated;
        for (const QVariant &record : records)
            if (const auto k = record.value<std::shared_ptr<KeyFrame>>())
                k->filterKeyFrameInterpolated = on;
        update();
        break;
    }
    case UpdateInterpolationAngleDirection: {
        const QVariantList pair = object.toList();
        // A missing value in the pair reads as 0, and a destroyed effect as null, for which
        // playedSegmentEnd finds nothing.
        const qint64 d = pair.value(0).toLongLong();
        Filter *effect = pair.value(1).value<QPointer<Filter>>().data();
        if (m_n.chain)
            m_n.chain->setAngleInterpolationDirection(d);
        // The played segment turns the chosen way; the frame is drawn again.
        if (const std::shared_ptr<KeyFrame> end = playedSegmentEnd(effect);
            end && end->filterKeyFrameAngleDirection != d && m_n.chain) {
            end->filterKeyFrameAngleDirection = d;
            m_n.chain->setKeyFrames(m_n.chain->filterKeyFrames(), effect);
        }
        break;
    }
    case RemoveFilterParametersToKeyFrame:
        removeFilterParametersToKeyFrame(object.value<std::shared_ptr<KeyFrame>>());
        break;
    case MouseMovedUpdateFrame:
        mouseMovedUpdateFrame();
        break;
    case ShowFilterFrames:
        if (m_n.effectVideos)
            m_n.effectVideos->showFilterFramesAtIndex(qsizetype(object.toLongLong()));
        break;
    case ShowFilterVideoPanel:
        if (m_n.effectVideos)
            m_n.effectVideos->showFilterVideoPanelAtIndex(qsizetype(object.toLongLong()));
        break;
    case AllowsFilterFramesDrawing: {
        // The check mark turns over: the row's frames are shown or its bar is.
        const qsizetype row = qsizetype(object.toLongLong());
        const FilterTimesView *rows = m_n.filterTimesView;
        // The row is checked again because the list may have become shorter while the menu was
        // open.
        Filter *effect = rows && row >= 0 && row < rows->filterObjects.size()
                             ? rows->filterObjects.at(row).toMap().value(QStringLiteral("viewFilterRef")).value<QPointer<Filter>>().data()
                             : nullptr;
        if (const auto *frames = dynamic_cast<const FramesDrawingEffect *>(effect); frames && m_n.effectVideos)
            m_n.effectVideos->updateAllowsFilterFramesDrawingAtIndex(row, !frames->allowsFramesDrawing());
        update();
        break;
    }
    case AssignCustomNameToVideo:
        assignCustomNameToVideo();
        break;
    case UpdateStartToMarkerTime:
        updateStartToMarkerTime(object.toDouble());
        break;
    case UpdateEndToMarkerTime:
        updateEndToMarkerTime(object.toDouble());
        break;
    case ResetVideoTime:
        if (clips)
            clips->edits().resetVideoTimeFromTimelineView(QVariant::fromValue<QObject *>(this));
        break;
    default:
        break;
    }
}

// The marker is looked up again from the position clicked, by the same rule that offered the
// entry. If none is within reach any more, the view is just repainted.
void TimelineView::removeMarkerFromTimeline(double x)
{
    const qsizetype i = markerNearX(x);
    if (i != NotFound && m_n.markers)
        m_n.markers->removeMarkerWithUndo(i);
    update();
}

// Swaps the tool's range for the rest of the clip: 0 to 0.3 becomes 0.3 to 1, and 0.3 to 1 becomes
// 0 to 0.3. This works because the result must be one range, so the current one has to touch an
// end of the clip.
void TimelineView::invertSelectionVideo()
{
    const qsizetype count = m_n.clips ? m_n.clips->videoImages().size() : 0;
    if (m_drag.lastCutSplitBlock < 0 || m_drag.lastCutSplitBlock >= count)
        return;
    const double s = m_drag.cutSplitStart, e = m_drag.cutSplitEnd;
    // The whole clip, or a range strictly inside it, has no other side to take.
    if ((s == 0 && e == 1) || (s > 0 && e < 1))
        return;
    // After the test above, a start past 0 means that the range reaches the clip's end, so the
    // other side is what lies before it. Otherwise the range begins at the clip's start, and the
    // other side follows its end.
    if (s > 0) {
        m_drag.cutSplitStart = 0;
        m_drag.cutSplitEnd = s;
    } else {
        m_drag.cutSplitStart = e;
        m_drag.cutSplitEnd = 1;
    }
    // The old edges may lie slightly outside the clip after a drag; the clamp keeps the new range
    // within 0 to 1.
    m_drag.cutSplitStart = std::clamp(m_drag.cutSplitStart, 0.0, 1.0);
    m_drag.cutSplitEnd = std::clamp(m_drag.cutSplitEnd, 0.0, 1.0);
    update();
}

void TimelineView::assignCustomNameToVideo()
{
    VideoCompositionController *clips = m_n.clips;
    auto *popover = clips ? qobject_cast<Popover *>(clips->popovers().videoCustomNamePopover()) : nullptr;
    if (!popover)
        return;
    // The field is emptied at each opening, so a name typed for another clip does not show up
    // again.
    if (QLineEdit *field = clips->popovers().videoCustomNameTextField())
        field->clear();
    // With the precision editor open, the popover is attached to the editor's strip, otherwise to
    // the video slider. If the widget for the case at hand is missing, no popover appears.
    const QWidget *editor = clips->popovers().accurateCompositionPopover();
    if (editor && editor->isVisible()) {
        if (QWidget *strip = m_n.scrollViewInWindow ? m_n.scrollViewInWindow() : nullptr)
            popover->showRelativeToRect(QRectF(strip->rect()), strip, Popover::Edge::MaxY);
    } else if (QWidget *slider = m_n.videoSlider) {
        popover->showRelativeToRect(QRectF(slider->rect()), slider, Popover::Edge::MinY);
    }
}

void TimelineView::updateStartToMarkerTime(double seconds)
{
    // The editor's handle first (its own turn of the loop), while the tool is active.
    if (m_drag.isCutSplit && m_n.cutEditor)
        m_n.cutEditor->executeEditorActionForSelector(QStringLiteral("updateStartToMarkerTime"), seconds);
    moveClipEdgeToMarker(seconds, true);
}

void TimelineView::updateEndToMarkerTime(double seconds)
{
    if (m_n.cutEditor)
        m_n.cutEditor->executeEditorActionForSelector(QStringLiteral("updateEndToMarkerTime"), seconds);
    moveClipEdgeToMarker(seconds, false);
}

// Moves one edge of a clip to the marker time m, given in composition seconds. With the cut/split
// tool active it changes just the tool's range and the playhead; otherwise it trims the clip, with
// undo.
void TimelineView::moveClipEdgeToMarker(double m, bool start)
{
    VideoCompositionController *clips = m_n.clips;
    const qsizetype count = clips ? clips->videoImages().size() : 0;
    const qsizetype i = m_drag.isCutSplit ? m_drag.lastCutSplitBlock : m_drag.currentSelectedBlock;
    if (i < 0 || i >= count)
        return;
    const ClipBlocks blocks = clipBlocks();
    const VideoImage &clip = *clips->videoImages().at(i);
    const double c = i < blocks.size() ? blocks.startSeconds(i) : 0.0;
    const double l = clip.playingLength();
    // Keeps a clip of no length out of the two divisions below.
    if (!(l > 0))
        return;
    // Half a second of the clip, the shortest the edit leaves.
    const double shortest = 0.5 / l;
    // The marker's place as a fraction of the clip. For a clip that starts at 10 seconds and plays
    // for 8, a marker at 12 gives 2 / 8 = 0.25, and shortest is 0.5 / 8 = 0.0625. A marker ahead
    // of the clip gives 0.
    const double f = std::max(m - c, 0.0) / l;

    if (m_drag.isCutSplit) {
        const double W = compositionWidth(), D = compositionDuration();
        if (start) {
            m_drag.movingCutSplitStart = 0;
            m_drag.cutSplitStart = std::max(f, 0.0);
            m_drag.cutSplitEnd = std::min(m_drag.cutSplitEnd, 1.0);
            // The edge being moved gives way, the other one stays. With the end at 0.5 and a
            // shortest range of 0.0625, a marker at 0.48 or past the end puts the start at 0.4375.
            if (m_drag.cutSplitEnd - m_drag.cutSplitStart < shortest)
                m_drag.cutSplitStart = m_drag.cutSplitEnd - shortest;
        } else {
            m_drag.movingCutSplitEnd = 0;
            m_drag.cutSplitEnd = f;
            m_drag.cutSplitStart = std::max(m_drag.cutSplitStart, 0.0);
            m_drag.cutSplitEnd = std::min(m_drag.cutSplitEnd, 1.0);
            if (m_drag.cutSplitEnd - m_drag.cutSplitStart < shortest)
                m_drag.cutSplitEnd = m_drag.cutSplitStart + shortest;
        }
        if (W > 0 && D > 0) {
            // The playhead goes to the new edge by way of points. With W 1000, D 40, an offset of
            // 20 and a clip from 10 seconds for 8, x0 is 250 and w is 200; a start of 0.25 gives
            // 250 + 180 * 0.25 = 295, which is 11.8 seconds.
            const double x0 = W * c / D, w = W * l / D;
            seek((x0 + (w - m_frameWoffset) * (start ? m_drag.cutSplitStart : m_drag.cutSplitEnd)) / W * D);
        }
        update();
        return;
    }

    // The trim: one undoable edit of the clip list, then the player to the clip's new edge.
    m_drag.undoMovingValue = start ? clip.startTime : clip.endTime;
    m_drag.canUndoForMovingBlock = true;
    if (start) {
        // The fractions refer to the clip as it now plays, so the edge that stays put is 1 here,
        // and 0 when the end is moved. A marker at 0.99 with a shortest length of 0.0625 leaves
        // the start at 0.9375.
        m_drag.blockPercentStartTime = std::clamp(f, 0.0, 1.0);
        m_drag.blockPercentEndTime = 1.0;
        if (m_drag.blockPercentEndTime - m_drag.blockPercentStartTime < shortest)
            m_drag.blockPercentStartTime = m_drag.blockPercentEndTime - shortest;
    } else {
        m_drag.blockPercentStartTime = 0.0;
        m_drag.blockPercentEndTime = std::clamp(f, 0.0, 1.0);
        if (m_drag.blockPercentEndTime - m_drag.blockPercentStartTime < shortest)
            m_drag.blockPercentEndTime = m_drag.blockPercentStartTime + shortest;
    }
    // Uses the clip's own currentStart and currentDuration, not its place in the composition: a
    // start of 3, a duration of 8 and a fraction of 0.25 give 5. Like the fractions, it must be
    // set before the commit.
    m_drag.currentSeekTime = clip.currentStart + (start ? m_drag.blockPercentStartTime : m_drag.blockPercentEndTime) * clip.currentDuration;
    commitClipTrim(i, start);
}

// The condition passOnGuarded puts before the commands that come from outside the context menu's
// table. The menu path makes the same checks of the clip list in rightMouseDown, before it opens.
bool TimelineView::canDuplicateClips() const
{
    const VideoCompositionController *clips = m_n.clips;
    return clips && clips->videoControllerAcceptsMouseEvents() && !clips->videoCompositionIsWorking()
           && m_drag.currentSelectedBlock != NotFound;
}

// A true result from canDuplicateClips also means that m_n.clips is not null, which the call below
// relies on.
void TimelineView::passOnGuarded(ClipCommand command)
{
    if (canDuplicateClips())
        m_n.clips->runClipCommandFromTimeline(command, this);
}

// This and the three methods after it ignore the sender; each just names a command for
// passOnGuarded, and does nothing when the guard refuses.
void TimelineView::addDuplicateVideoFrom(QObject *)
{
    passOnGuarded(ClipCommand::AddDuplicateVideo);
}

void TimelineView::addDuplicateVideoWithCurrentTrimFrom(QObject *)
{
    passOnGuarded(ClipCommand::AddDuplicateVideoWithCurrentTrim);
}

void TimelineView::showPopoverVideoCompositionWithIndexFrom(QObject *)
{
    passOnGuarded(ClipCommand::ShowTrimPopover);
}

void TimelineView::showPopoverVideoCompositionScaleWithIndexFrom(QObject *)
{
    passOnGuarded(ClipCommand::ShowSpeedPopover);
}

// ---- File drops -------------------------------------------------------------------------------

namespace timelineviewmenus {

// Web addresses and other URLs that are not local files are skipped, and files after the first are
// ignored. An empty URL means that there is nothing to use.
QUrl firstFileURL(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            return url;
    return {};
}

} // namespace timelineviewmenus

// Returns 1 to accept the drag and 0 to refuse it, and keeps the answer for dragMoveEvent. Any URL
// is enough at this point; whether one is a local file is tested at the drop.
quint64 TimelineView::draggingEntered(const QMimeData *data)
{
    m_drag.dragOperation = 0;
    if (m_n.clips && m_n.clips->videoControllerAcceptsMouseEvents() && data && data->hasUrls())
        m_drag.dragOperation = 1;
    return m_drag.dragOperation;
}

// The clip list is asked again, since its state may have changed during the drag. A drop is also
// refused while a composition is being worked on, which draggingEntered does not test.
bool TimelineView::performDragOperation(const QMimeData *data)
{
    VideoCompositionController *clips = m_n.clips;
    if (!clips || clips->videoCompositionIsWorking() || !clips->videoControllerAcceptsMouseEvents())
        return false;
    const QUrl url = timelineviewmenus::firstFileURL(data);
    if (url.isEmpty())
        return false;
    // Not dropped on the clip strip, not black frames: a new last clip.
    return clips->addVideo({url, false, false});
}

void TimelineView::dragEnterEvent(QDragEnterEvent *event)
{
    if (draggingEntered(event->mimeData()) != 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

// Reuses the answer stored on entering instead of examining the data again at every move.
void TimelineView::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_drag.dragOperation != 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TimelineView::dropEvent(QDropEvent *event)
{
    if (performDragOperation(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// ---- Hover scrub ------------------------------------------------------------------------------

namespace timelineviewmenus {

// The gate for the three hover methods. It proves transport, player and clock to be present, so
// hoverMoved and hoverExited may use the transport without a test of their own. Missing clips or
// time blocks do not prevent scrubbing, but a busy clip list, a pressed mouse button or an
// inactive window does.
bool hoverAllowed(const TimelineView &view, const TimelineNeighbours &n)
{
    return !view.drag().isMouseDown && n.transport && n.player && n.player->hoverMaySeek() && n.clock && n.clock->playerItemIsReadyToPlay()
           && !(n.clips && n.clips->videoCompositionIsWorking())
           && !(n.filterTimesView && !n.filterTimesView->filterViewAcceptsMouseEvents) && view.window()
           && view.window()->isActiveWindow();
}

} // namespace timelineviewmenus

// Remembers where the player stood so that hoverExited can return there. Both times are set alike,
// which stands for "nothing scrubbed yet".
void TimelineView::hoverEntered(QPointF p)
{
    if (!timelineviewmenus::hoverAllowed(*this, m_n))
        return;
    m_drag.mouseMovedLastSeekTime = m_drag.mouseMovedTempLastSeekTime = m_n.clock ? m_n.clock->playerCurrentTime() : 0.0;
    hoverMoved(p);
}

void TimelineView::hoverMoved(QPointF p)
{
    if (!timelineviewmenus::hoverAllowed(*this, m_n))
        return;
    // The band ends half an offset above the bottom of the clip row: with a height of 60 and an
    // offset of 10, y may go up to 55. Leaving it counts as leaving the view, so the playhead goes
    // back.
    const bool inBand = p.y() > 0 && p.y() <= m_frameHeight - m_frameHoffset * 0.5;
    if (!inBand) {
        hoverExited();
        return;
    }
    const double D = m_n.transport->compositionDuration();
    const double W = compositionWidth();
    if (!(W > 0))
        return;
    // The clamp keeps the time within the composition when the pointer is beyond either end. With
    // a width of 800 and a duration of 40 seconds, x = 200 gives 10 seconds.
    const double t = std::clamp(p.x() / W, 0.0, 1.0) * D;
    // Just the temporary time follows the pointer. The one stored on entry stays as it was, so it
    // is still the place to return to after many moves.
    m_drag.mouseMovedTempLastSeekTime = t;
    m_n.transport->setPending(PlaybackJob::UpdateVideoSliderFromImageView);
    m_n.transport->setCurrentTimeWithMaximumPrecision(t);
}

// Takes the player back to the time stored on entry. Equal times mean that there is nothing to
// undo.
void TimelineView::hoverExited()
{
    if (!timelineviewmenus::hoverAllowed(*this, m_n) || m_drag.mouseMovedLastSeekTime == m_drag.mouseMovedTempLastSeekTime)
        return;
    // Making the times equal first turns a second call into a no-op, for instance when the pointer
    // leaves the band and then the view.
    m_drag.mouseMovedTempLastSeekTime = m_drag.mouseMovedLastSeekTime;
    m_n.transport->setPending(PlaybackJob::UpdateVideoSliderFromImageView);
    m_n.transport->setCurrentTimeWithMaximumPrecision(m_drag.mouseMovedLastSeekTime);
}

// Turns the setting over; clipMenuItems reads it for the check mark the next time the menu is
// built.
void TimelineView::mouseMovedUpdateFrame()
{
    if (m_n.settings)
        m_n.settings->preferencesTimelineMouseMoved = !m_n.settings->preferencesTimelineMouseMoved;
}

void TimelineView::enterEvent(QEnterEvent *event)
{
    hoverEntered(fromWidget(event->position()));
    QWidget::enterEvent(event);
}

// Ends the scrub when the pointer leaves the view straight from the clip row, without a last move
// outside the band.
void TimelineView::leaveEvent(QEvent *event)
{
    hoverExited();
    QWidget::leaveEvent(event);
}
