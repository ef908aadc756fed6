#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

#include "model/ChainChange.h"
#include "model/FilterEntry.h"
#include "model/MaskRecord.h"
#include "model/PathRecord.h"
#include "model/TrackingRecord.h"
#include "model/UndoFilterRecord.h"
#include "platform/foundation/Dispatch.h"
#include "platform/media/MediaTime.h"

class BitmapContext;
class Filter;
struct KeyFrame;

// The state of a window's effect chain: its entries, the effects taken out but kept for
// undo, the keyframes of every effect, the drawing context the drawing effects share, the
// chain-side records (paths, masks, tracking requests, mix references) and the presets in
// use. The chain's editor edits it; the playback engine and the panels' controls observe it.
// Main thread only, except where said.
//
// The chain is observable: every edit of its entries, of an effect's inputs, range or fades,
// or of the keyframes goes through the operations below, which tell the observers what
// changed once the change is whole. An edit made of several steps opens a ChangeBatch: its
// changes reach the observers, in their order, when the outermost batch closes, so that no
// observer ever sees the chain half-changed. The keyframe current at the playhead put on
// its effect as the playhead reaches it is no edit and tells nobody; the frames rendered
// write nothing here at all.
class EffectChain
{
public:
    using Observer = std::function<void(const ChainChange &)>;
    class Subscription;

    EffectChain();
    ~EffectChain();
    EffectChain(const EffectChain &) = delete;
    EffectChain &operator=(const EffectChain &) = delete;

    // ---- Observing ------------------------------------------------------------------------

    // `observer` hears every change from now on, for as long as the subscription lives
    // (which may outlive the chain). An observer may edit the chain: those changes reach
    // every observer after the one being told.
    [[nodiscard]] Subscription observe(Observer observer);
    // `observer` hears only the changes of `effect` (those whose `effect` it is), in their
    // place among the changes every other observer hears. A chain of many effects has a few
    // observers of each (its panel's controls): each change reaches those of its own effect
    // without passing by all the others.
    [[nodiscard]] Subscription observe(const Filter *effect, Observer observer);

    // Holds the changes back while it lives; nested batches tell them when the outermost
    // one closes.
    class ChangeBatch
    {
    public:
        explicit ChangeBatch(EffectChain &chain);
        ~ChangeBatch();
        ChangeBatch(const ChangeBatch &) = delete;
        ChangeBatch &operator=(const ChangeBatch &) = delete;

    private:
        EffectChain &m_chain;
    };

    // ---- The entries ----------------------------------------------------------------------

    // Read only: the edits below change them.
    const ObjectValues &objectValues() const { return m_objectValues; }
    // The entries in chain order; empty when there is no chain yet.
    QList<FilterEntryRef> entries() const { return m_objectValues.allFilters.value_or(QList<FilterEntryRef>()); }
    // The first entry whose effect is `effect`; null when there is none.
    FilterEntryRef entryOf(const Filter *effect) const;

    // `entry` at `index` (kept to the chain; the chain is made when there is none yet).
    void insertEntry(qsizetype index, const FilterEntryRef &entry);
    void appendEntry(const FilterEntryRef &entry);
    // The entry at `index` taken out (nothing outside the chain).
    void removeEntryAt(qsizetype index);
    // The entries replaced as a whole, as `how` says it happened: the same entries in
    // another order (Reordered), some put back (Added) or some left out (Removed).
    void setEntries(const QList<FilterEntryRef> &entries, ChainChange::EntriesChange how);
    // No chain at all again (the window lets its chain go).
    void releaseEntries();
    // An entry paused (false) or active again.
    void setEntryState(const FilterEntryRef &entry, bool active);
    // An entry's range, in composition time.
    void setEntryTimeRange(const FilterEntryRef &entry, const MediaTime &start, const MediaTime &end);
    // One of an entry's fades (0 in, 1 out), percent of its duration; the entry's other fade
    // stays.
    void setEntryFade(const FilterEntryRef &entry, int which, double percent);

    // ---- The effects' inputs ----------------------------------------------------------------

    // `value` onto `key` of `effect`, told as a change of that input.
    void setParameter(Filter *effect, const QString &key, const QVariant &value);
    // Tells that `effect` took a new value for `key` by a route of its own (an input the
    // effect reads from its panel, a look previewed under the pointer), or for several keys
    // (empty `key`: a parameter set applied).
    void parameterDidChange(Filter *effect, const QString &key = {});

    // ---- Keyframes ---------------------------------------------------------------------------

    QList<UndoFilterRecord> &undoFilters() { return m_undoFilters; }
    const QList<UndoFilterRecord> &undoFilters() const { return m_undoFilters; }
    // Keyframe records of all effects of the chain, sorted by time.
    const QList<std::shared_ptr<KeyFrame>> &filterKeyFrames() const { return m_filterKeyFrames; }
    // The list replaced as a whole (kept sorted by the caller), told as a change of the
    // keyframes of `effect` (null: of several effects).
    void setKeyFrames(const QList<std::shared_ptr<KeyFrame>> &keyFrames, const Filter *effect);
    // `record`'s parameter set replaced by `data`, told as a change of the keyframes of its
    // effect (an edit of the effect made while the record is current goes into it too).
    void setKeyFrameData(const std::shared_ptr<KeyFrame> &record, const QVariantMap &data);
    // The records of one effect, in the list's (time) order; empty for an effect without any.
    // Read by every frame the preview shows and the export writes: kept by effect, made
    // anew after each change of the list.
    const QList<std::shared_ptr<KeyFrame>> &keyFramesOf(const Filter *effect) const;
    // The records of `effect` (and records that are null).
    void removeKeyFramesOf(const Filter *effect);
    void clearKeyFrames();
    // How angles of the next captured keyframe turn: 0 upwards through 360, 1 downwards.
    qint64 angleInterpolationDirection() const { return m_angleInterpolationDirection; }
    void setAngleInterpolationDirection(qint64 direction) { m_angleInterpolationDirection = direction; }
    // The drawing context shared by the effects that draw text and pictures; null until made.
    const std::shared_ptr<BitmapContext> &cgLayer() const { return m_cgLayer; }
    void setCgLayer(std::shared_ptr<BitmapContext> context) { m_cgLayer = std::move(context); }

    // The drawn records: the finished paths and masks in the order they were made (their
    // pop-ups list them so), and the tracking boxes placed and waiting for their object's
    // name. The records are shared with the effects that use them.
    QList<PathRecordRef> &pathsArray() { return m_pathsArray; }
    QList<MaskRecordRef> &masksArray() { return m_masksArray; }
    QList<TrackingRecordRef> &trackingArray() { return m_trackingArray; }
    QVariantList &mixReferences() { return m_mixReferences; }

    // While set, chain edits register no undo step (an undo or redo puts things back
    // through the same edits) and, respectively, leave the filter column where it is (a
    // caller that adds or removes many effects at once, a load or a paste; the preview
    // follows such a bulk edit once, as it follows every edit).
    bool pauseUndoRedo() const { return m_pauseUndoRedo; }
    void setPauseUndoRedo(bool pause) { m_pauseUndoRedo = pause; }
    bool ignoreUpdateStaticBuffer() const { return m_ignoreUpdateStaticBuffer; }
    void setIgnoreUpdateStaticBuffer(bool ignore) { m_ignoreUpdateStaticBuffer = ignore; }

    // Presets: the list shown, the group of the media re-openings in flight, the token
    // that ends their waits when the window closes, and how long each waits (ms).
    QVariantList &presetsArray() { return m_presetsArray; }
    DispatchGroupRef &presetsGroup() { return m_presetsGroup; }
    const DispatchCancellationTokenRef &presetsCancellation() const { return m_presetsCancellation; }
    int presetMediaTimeoutMs() const { return m_presetMediaTimeoutMs; }
    void setPresetMediaTimeoutMs(int milliseconds) { m_presetMediaTimeoutMs = milliseconds; }

private:
    struct Observers;
    void tell(ChainChange change);
    void deliver();
    FilterEntryRef entryOrNull(const Filter *effect) const;
    void entryJoined(const FilterEntryRef &entry);
    void entryLeft(const FilterEntryRef &entry);

    std::shared_ptr<Observers> m_observers;
    int m_batchDepth = 0;
    bool m_delivering = false;
    QList<ChainChange> m_pending;

    ObjectValues m_objectValues;
    // The first entry of each effect, so that an input's change finds its entry without a
    // scan of the chain: kept up by the edits of the entries, made anew (on the next look-up)
    // after a replacement of them all or the removal of an effect that two entries share.
    // An effect given to an entry already in the chain is found by a scan on its first
    // look-up, which makes the index anew.
    mutable QHash<const Filter *, std::weak_ptr<FilterEntry>> m_entryOfEffect;
    mutable bool m_entryIndexValid = false;
    QList<UndoFilterRecord> m_undoFilters;
    QList<std::shared_ptr<KeyFrame>> m_filterKeyFrames;
    mutable QHash<const Filter *, QList<std::shared_ptr<KeyFrame>>> m_keyFramesByEffect;
    mutable bool m_keyFramesByEffectValid = false;
    qint64 m_angleInterpolationDirection = 0;
    std::shared_ptr<BitmapContext> m_cgLayer;
    QList<PathRecordRef> m_pathsArray;
    QList<MaskRecordRef> m_masksArray;
    QList<TrackingRecordRef> m_trackingArray;
    QVariantList m_mixReferences;
    bool m_pauseUndoRedo = false;
    bool m_ignoreUpdateStaticBuffer = false;
    QVariantList m_presetsArray;
    DispatchGroupRef m_presetsGroup;
    DispatchCancellationTokenRef m_presetsCancellation = DispatchCancellationToken::create();
    int m_presetMediaTimeoutMs = 60000;
};

// An observer's hold on a chain: the observer hears the chain's changes while it lives.
class EffectChain::Subscription
{
public:
    Subscription() = default;
    ~Subscription();
    Subscription(Subscription &&other) noexcept;
    Subscription &operator=(Subscription &&other) noexcept;
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    // The observer hears nothing more.
    void reset();

private:
    friend class EffectChain;
    Subscription(std::weak_ptr<Observers> observers, quint64 id) : m_observers(std::move(observers)), m_id(id) {}
    std::weak_ptr<Observers> m_observers;
    quint64 m_id = 0;
};
