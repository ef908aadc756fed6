// The chain's editor, keyframes: capturing an effect's parameter set at the player's time,
// undoing a capture, the values an effect's keyframes give it at a frame's time (the current
// record's, blended towards the next one), and the panels following them at the playhead.

#include "chain/ChainEditor.h"

#include <QColor>
#include <QPointF>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>

#include "controls/MousePositionView.h"
#include "controls/ToneCurveView.h"
#include "model/EffectChain.h"
#include "model/EffectFrameValues.h"
#include "model/EffectTraits.h"
#include "model/KeyFrame.h"
#include "model/KeyFrameInterpolation.h"
#include "model/ParameterSet.h"
#include "model/capabilities/FilterColorWellControl.h"
#include "model/capabilities/FilterSliderControl.h"
#include "model/capabilities/KeyframedFilter.h"
#include "model/capabilities/FilterTextFieldControl.h"
#include "model/capabilities/StartPointFilter.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/SinglePrecision.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Color.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"
#include "platform/media/MediaTime.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/VideoComposition.h"
#include "playback/PlayerState.h"
#include "timeline/TimelineView.h"

namespace chaineditorkeyframes {

using namespace ParameterSet;

Filter *effectAt(const ObjectValues &store, qsizetype index)
{
    if (!store.allFilters || index < 0 || index >= store.allFilters->size())
        return nullptr;
    const FilterEntryRef &entry = store.allFilters->at(index);
    return entry ? entry->filterObject.get() : nullptr;
}

void sortByTime(QList<KeyFrameRef> &records)
{
    std::stable_sort(records.begin(), records.end(), [](const KeyFrameRef &a, const KeyFrameRef &b) {
        return MediaTime::compare(a->filterKeyFrameTime, b->filterKeyFrameTime) < 0;
    });
}

// A value entry's identity within one effect's sets: the filter index inside the set, the
// input key and the component identifier. Keyframes of one effect taken at different
// moments (before and after a medium or a text was set) may hold different entries, so
// entries are paired by identity, never by position.
struct EntryIdentity
{
    qint64 index = notFound;
    QString key;
    qint64 identifier = notFound;
    friend bool operator==(const EntryIdentity &, const EntryIdentity &) = default;
};

struct ValueEntry
{
    EntryIdentity identity;
    QVariant value;
};

// One item of a set's value entries; nothing when damaged.
std::optional<ValueEntry> valueEntry(const QVariant &item)
{
    if (item.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = item.toMap();
    ValueEntry e;
    if (!keyAndValue(map, e.identity.key, e.value))
        return std::nullopt;
    const std::optional<qint64> i = index(map.value(presetFilterIndex));
    if (!i)
        return std::nullopt;
    e.identity.index = *i;
    e.identity.identifier = index(map.value(presetFilterIdentifier)).value_or(notFound);
    return e;
}

QList<ValueEntry> valueEntries(const QVariantMap &set)
{
    QList<ValueEntry> entries;
    for (const QVariant &item : set.value(presetValues).toList()) {
        if (const std::optional<ValueEntry> e = valueEntry(item))
            entries.append(*e);
    }
    return entries;
}

QVariantMap parametersWithIndex(const QVariantMap &set, qint64 wanted)
{
    for (const QVariant &item : set.value(presetFilterParameters).toList()) {
        const QVariantMap d = item.toMap();
        if (index(d.value(parameterFilterIndex)) == wanted)
            return d;
    }
    return {};
}

// A keyframe's set keeps its value entries sorted by key, so that every record of an effect
// lists them in one order.
void sortKeyFrameValues(QVariantMap &set)
{
    if (!set.contains(presetValues))
        return;
    QVariantList values = set.value(presetValues).toList();
    sortValueEntries(values);
    set.insert(presetValues, values);
}

// The record current at `time` among an effect's records (in time order): the latest at or
// before it; none before the first.
qsizetype currentRecordIndex(const QList<KeyFrameRef> &records, const MediaTime &time)
{
    qsizetype current = records.size() - 1;
    while (current >= 0 && time < records.at(current)->filterKeyFrameTime)
        --current;
    return current;
}

// `set`'s values where `blended` (an interpolation's stored blend) has them, but for those of
// `editedKey` of the set's effect `edited` and, with `keepStartPoint`, that effect's start
// point.
void takeBlendedValues(QVariantMap &set, const QVariantMap &blended, qint64 edited, const QString &editedKey,
                       bool keepStartPoint)
{
    const QList<ValueEntry> blendedValues = valueEntries(blended);
    QVariantList values = set.value(presetValues).toList();
    for (QVariant &item : values) {
        const std::optional<ValueEntry> e = valueEntry(item);
        if (!e || (e->identity.index == edited && e->identity.key == editedKey))
            continue;
        const auto b = std::find_if(blendedValues.cbegin(), blendedValues.cend(),
                                    [&e](const ValueEntry &v) { return v.identity == e->identity; });
        if (b == blendedValues.cend())
            continue;
        QVariantMap taken = item.toMap();
        taken.insert(presetFilterValue, QVariantMap{{e->identity.key, b->value}});
        item = taken;
    }
    if (set.contains(presetValues))
        set.insert(presetValues, values);
    QVariantList parameters = set.value(presetFilterParameters).toList();
    for (QVariant &item : parameters) {
        QVariantMap p = item.toMap();
        const std::optional<qint64> i = index(p.value(parameterFilterIndex));
        if (!i || (keepStartPoint && *i == edited))
            continue;
        const QVariant start = parametersWithIndex(blended, *i).value(parameterStartPoint);
        if (start.isValid() && p.contains(parameterStartPoint)) {
            p.insert(parameterStartPoint, start);
            item = p;
        }
    }
    set.insert(presetFilterParameters, parameters);
}

} // namespace chaineditorkeyframes

ChainEditor::WrittenSet ChainEditor::writeFilterSetAtIndex(qsizetype index)
{
    using namespace chaineditorkeyframes;
    WrittenSet written;
    Filter *effect = effectAt(m_chain.objectValues(), index);
    if (!effect)
        return written;
    // A companion pair is written together, keyed to its main effect, whichever of the two
    // was chosen; its indexes in the set start at 0.
    written.keyed = effect;
    const qsizetype count = m_chain.objectValues().allFilters->size();
    if (verifyEqualFilterName(effect->name()) && index > 0) {
        copyFilterParametersAtIndex(index - 1, written.set, index - 1);
        written.displayName = copyFilterParametersAtIndex(index, written.set, index - 1);
        written.edited = 1;
    } else if (index == count - 1) {
        written.displayName = copyFilterParametersAtIndex(index, written.set, index);
    } else {
        written.displayName = copyFilterParametersAtIndex(index, written.set, index);
        Filter *next = effectAt(m_chain.objectValues(), index + 1);
        if (next && verifyEqualFilterName(next->name())) {
            written.displayName = copyFilterParametersAtIndex(index + 1, written.set, index);
            written.keyed = next;
        }
    }
    if (written.displayName.isNull())
        written.keyed = nullptr;
    return written;
}

QByteArray ChainEditor::copyFilterAtIndex(qsizetype index, bool addToPasteboard, bool addToKeyFrames)
{
    using namespace chaineditorkeyframes;
    WrittenSet written = writeFilterSetAtIndex(index);
    if (!written.keyed)
        return {};
    QVariantMap &set = written.set;
    const QString &displayName = written.displayName;
    Filter *keyed = written.keyed;
    const QByteArray archive = KeyedArchiver::archivedDataWithRootObject(set);

    if (addToPasteboard) {
        if (QVariantList *pasteboard = filterPasteboard()) {
            QVariantList &clipboard = *pasteboard;
            clipboard.clear();
            clipboard.append(QVariantMap{{QStringLiteral("filterPasteboardData"), archive},
                                         {QStringLiteral("filterPasteboardName"), displayName}});
        }
        return archive;
    }
    if (!addToKeyFrames)
        return archive;

    const MediaTime now = keyFrameCurrentTime();
    if (!now.isNumeric())
        return archive; // no player time to key it to
    sortKeyFrameValues(set);
    addKeyFrame(keyed, set, now);
    return archive;
}

void ChainEditor::addKeyFrame(Filter *keyed, const QVariantMap &set, const MediaTime &now,
                              std::optional<qint64> angleDirection)
{
    using namespace chaineditorkeyframes;
    KeyFrameRef replaced, added;
    bool interpolated = false;
    QList<KeyFrameRef> keyFrames = m_chain.filterKeyFrames();
    for (qsizetype i = 0; i < keyFrames.size(); ++i) {
        const KeyFrameRef &record = keyFrames.at(i);
        if (record->filterKeyFrameFilter.data() != keyed)
            continue;
        interpolated = record->filterKeyFrameInterpolated;
        if (record->filterKeyFrameTime == now) {
            replaced = record;
            added = std::make_shared<KeyFrame>(KeyFrame{keyed, now, QByteArray(), set, false,
                                                        record->filterKeyFrameInterpolated,
                                                        record->filterKeyFrameAngleDirection});
            keyFrames[i] = added;
            break;
        }
    }
    if (!added) {
        added = std::make_shared<KeyFrame>(
            KeyFrame{keyed, now, QByteArray(), set, false, interpolated,
                     angleDirection.value_or(m_chain.angleInterpolationDirection())});
        keyFrames.append(added);
    }
    if (EffectTraits::has(keyed, EffectTraits::ReadsOwnVideo)) {
        if (auto *withKeyframes = dynamic_cast<KeyframedFilter *>(keyed))
            withKeyframes->setFilterNeedsKeyframes(true);
    }
    // Undo takes the new record out and puts a replaced one back in its place.
    if (UndoManager *undo = m_undoManager) {
        undo->registerUndoWithTarget(
            &m_owner, [this, added, replaced](const QVariant &) { undoAddFilterToKeyFrame(added, replaced); },
            QVariant());
    }
    sortByTime(keyFrames);
    m_chain.setKeyFrames(keyFrames, keyed);
}

void ChainEditor::undoAddFilterToKeyFrame(const KeyFrameRef &outgoing, const KeyFrameRef &incoming)
{
    using namespace chaineditorkeyframes;
    QList<KeyFrameRef> keyFrames = m_chain.filterKeyFrames();
    const qsizetype at = outgoing ? keyFrames.indexOf(outgoing) : -1;
    if (at >= 0) {
        if (incoming && !keyFrames.contains(incoming))
            keyFrames[at] = incoming;
        else
            keyFrames.removeAt(at);
    } else if (incoming && !keyFrames.contains(incoming)) {
        keyFrames.append(incoming);
        sortByTime(keyFrames);
    }
    // A record put back shows its own values anew once it is current: the effect has taken
    // others since it left.
    if (incoming)
        incoming->filterKeyFrameUpdated = false;
    const KeyFrameRef either = outgoing ? outgoing : incoming;
    m_chain.setKeyFrames(keyFrames, either ? either->filterKeyFrameFilter.data() : nullptr);
    if (UndoManager *undo = m_undoManager) {
        undo->registerUndoWithTarget(
            &m_owner,
            [this, outgoing, incoming](const QVariant &) { undoAddFilterToKeyFrame(incoming, outgoing); },
            QVariant());
    }
    if (m_views.timelineView)
        m_views.timelineView->update();
}

EffectFrameValues ChainEditor::keyFrameValuesForFilter(Filter *filter, const MediaTime &time, KeyFrameFrame frame)
{
    EffectFrameValues values;
    if (!filter || !time.isNumeric() || !m_chain.entryOf(filter))
        return values;
    const QList<KeyFrameRef> &records = m_chain.keyFramesOf(filter);
    // Before the effect's first record the effect keeps its own values.
    const qsizetype current = chaineditorkeyframes::currentRecordIndex(records, time);
    if (current < 0)
        return values;
    const KeyFrame &record = *records.at(current);
    // The preview's effect holds the record's values already once the playhead has made it
    // current (an edit made since went into the record, or into one of its own at the
    // playhead: keyFrameTakesEdit); an export takes the record's own.
    if (frame == KeyFrameFrame::Export || !record.filterKeyFrameUpdated)
        frameValuesOfParameterSet(record.filterKeyFrameData, filter, values);
    if (record.filterKeyFrameInterpolated && current + 1 < records.size()) {
        const KeyFrame &next = *records.at(current + 1);
        interpolateFilterParametersFromDictionary(record.filterKeyFrameData, next.filterKeyFrameData, filter,
                                                  record.filterKeyFrameTime.seconds(),
                                                  next.filterKeyFrameTime.seconds(), time.seconds(),
                                                  next.filterKeyFrameAngleDirection, false, &values);
    }
    return values;
}

void ChainEditor::keyFrameTakesEdit(Filter *effect, const QString &key)
{
    using namespace chaineditorkeyframes;
    UndoManager *undo = m_undoManager;
    if (!effect || m_chain.pauseUndoRedo() || (undo && (undo->isUndoing() || undo->isRedoing())))
        return; // undo and redo put the record back themselves
    if (m_chain.filterKeyFrames().isEmpty())
        return;
    const qsizetype index = m_chain.entries().indexOf(m_chain.entryOf(effect));
    if (index < 0)
        return;
    WrittenSet written = writeFilterSetAtIndex(index);
    if (!written.keyed)
        return;
    const QList<KeyFrameRef> &records = m_chain.keyFramesOf(written.keyed);
    const MediaTime now = keyFrameCurrentTime();
    const qsizetype current = currentRecordIndex(records, now);
    // Only a record the effect holds: one the playhead has not put on the effect yet would
    // take values that were never its own.
    if (current < 0 || !records.at(current)->filterKeyFrameUpdated)
        return;
    sortKeyFrameValues(written.set);
    const KeyFrameRef record = records.at(current);
    if (2.0 * MediaTime::subtract(now, record->filterKeyFrameTime).seconds() <= playerFrameDuration()) {
        if (record->filterKeyFrameData != written.set)
            putKeyFrameData(record, written.set);
        return;
    }
    // Elsewhere the record's values show only up to the playhead: a keyframe of its own there
    // keeps them, and those of the records around it, for the frames before and after.
    std::optional<qint64> angleDirection;
    if (record->filterKeyFrameInterpolated && current + 1 < records.size()) {
        const KeyFrame &next = *records.at(current + 1);
        // Both halves of the blend it splits turn angles the way the whole one did.
        angleDirection = next.filterKeyFrameAngleDirection;
        QVariantMap blended;
        interpolateFilterParametersFromDictionary(record->filterKeyFrameData, next.filterKeyFrameData, written.keyed,
                                                  record->filterKeyFrameTime.seconds(),
                                                  next.filterKeyFrameTime.seconds(), now.seconds(),
                                                  next.filterKeyFrameAngleDirection, false, nullptr, nullptr, &blended);
        // A pad's edit moves a placed effect's start point itself.
        const QList<BlendingControl> edited = blendingControls(effect, key);
        const bool movedStart = std::any_of(edited.cbegin(), edited.cend(), [](const BlendingControl &c) {
            return c.kind == BlendingControl::Point;
        });
        takeBlendedValues(written.set, blended, written.edited, key, movedStart);
    } else if (record->filterKeyFrameData == written.set) {
        return; // nothing the record does not hold already
    }
    addKeyFrame(written.keyed, written.set, now, angleDirection);
    // The effect and its panel take the new record's values, as the playhead would.
    showKeyFrameValuesAtPlayhead();
}

double ChainEditor::playerFrameDuration() const
{
    const std::shared_ptr<Player> &player = m_playback.playerState().player;
    const PlayerItemRef item = player ? player->currentItem() : nullptr;
    const VideoCompositionRef composition = item ? item->videoComposition() : nullptr;
    const double seconds = composition ? composition->frameDuration().seconds() : 0.0;
    return std::isfinite(seconds) && seconds > 0 ? seconds : 1.0 / 30.0;
}

void ChainEditor::putKeyFrameData(const KeyFrameRef &record, const QVariantMap &data)
{
    if (UndoManager *undo = m_undoManager) {
        undo->registerUndoWithTarget(
            &m_owner,
            [this, record, before = record->filterKeyFrameData](const QVariant &) {
                putKeyFrameDataBack(record, before);
            },
            QVariant());
    }
    m_chain.setKeyFrameData(record, data);
}

void ChainEditor::putKeyFrameDataBack(const KeyFrameRef &record, const QVariantMap &data)
{
    using namespace chaineditorkeyframes;
    // Undone or redone elsewhere than at the record, the edit's value goes back into the
    // effect while another of its records is current there: that one is put on the effect
    // again as the playhead shows its next frame (and that frame takes its values), so the
    // preview goes on showing what an export writes.
    Filter *effect = record->filterKeyFrameFilter.data();
    const QList<KeyFrameRef> &records = m_chain.keyFramesOf(effect);
    const qsizetype current = currentRecordIndex(records, keyFrameCurrentTime());
    if (current >= 0 && records.at(current) != record)
        records.at(current)->filterKeyFrameUpdated = false;
    putKeyFrameData(record, data);
}

bool ChainEditor::showKeyFrameValuesAtPlayhead()
{
    return !m_chain.filterKeyFrames().isEmpty() && showKeyFrameValuesAtTime(keyFrameCurrentTime());
}

bool ChainEditor::showKeyFrameValuesAtTime(const MediaTime &now)
{
    bool applied = false;
    if (m_chain.filterKeyFrames().isEmpty() || !now.isNumeric())
        return applied;
    for (const FilterEntryRef &entry : m_chain.entries()) {
        Filter *filter = entry ? entry->filterObject.get() : nullptr;
        if (!filter)
            continue;
        // Applying a set may call out to the panels; walk a copy of the records.
        const QList<KeyFrameRef> records = m_chain.keyFramesOf(filter);
        if (records.isEmpty())
            continue;
        // The latest record at or before the playhead is current: its values go into the
        // effect and its panel once, when it becomes current, and edits made while it stays
        // current are kept. Every other record is marked not applied, so that it applies
        // anew when the playhead brings it back.
        qsizetype current = -1;
        for (qsizetype i = records.size() - 1; i >= 0; --i) {
            KeyFrame &record = *records.at(i);
            if (current >= 0 || now < record.filterKeyFrameTime) {
                record.filterKeyFrameUpdated = false;
                continue;
            }
            current = i;
            if (!record.filterKeyFrameUpdated) {
                updateFilterParametersFromDictionary(record.filterKeyFrameData, filter, false);
                record.filterKeyFrameUpdated = true;
                applied = true;
            }
        }
        if (current < 0 || !records.at(current)->filterKeyFrameInterpolated || current + 1 == records.size())
            continue;
        // Between two blended records the panel shows the blend at the playhead; the effect
        // keeps its values, which each frame blends for itself.
        const KeyFrame &record = *records.at(current);
        const KeyFrame &next = *records.at(current + 1);
        m_panels.completePanelsOfEffect(filter);
        QList<ShownValue> shown;
        interpolateFilterParametersFromDictionary(record.filterKeyFrameData, next.filterKeyFrameData, filter,
                                                  record.filterKeyFrameTime.seconds(),
                                                  next.filterKeyFrameTime.seconds(), now.seconds(),
                                                  next.filterKeyFrameAngleDirection, false, nullptr, &shown);
        showValuesInPanel(filter, shown);
    }
    return applied;
}

// The controls of a panel that edit `key` of `filter` and how each blends: those made, and
// those still to come (a generic panel's sliders and colour wells).
QList<ChainEditor::BlendingControl> ChainEditor::blendingControls(const Filter *filter, const QString &key) const
{
    QList<BlendingControl> controls;
    for (const auto &[control, record] : controlsForFilterKey(filter, key)) {
        BlendingControl c{BlendingControl::Other, control};
        if (auto *slider = dynamic_cast<FilterSliderControl *>(control))
            c.kind = slider->sliderType() == FilterSliderControl::Circular ? BlendingControl::Angle
                                                                            : BlendingControl::Number;
        else if (dynamic_cast<FilterColorWellControl *>(control))
            c.kind = BlendingControl::Colour;
        else if (qobject_cast<ToneCurveView *>(control))
            c.kind = BlendingControl::Curve;
        else if (qobject_cast<MousePositionView *>(control))
            c.kind = BlendingControl::Point;
        controls.append(c);
    }
    for (const FilterControlToCome &control : controlsToComeForFilterKey(filter, key)) {
        if (control.kind == FilterControlToCome::Kind::Slider)
            controls.append({control.circular ? BlendingControl::Angle : BlendingControl::Number, nullptr});
        else if (control.kind == FilterControlToCome::Kind::ColorWell)
            controls.append({BlendingControl::Colour, nullptr});
    }
    return controls;
}

void ChainEditor::interpolateFilterParametersFromDictionary(const QVariantMap &from, const QVariantMap &to,
                                                            Filter *filter, double startTime, double endTime,
                                                            double currentTime, qint64 angleDirection,
                                                            bool isInitialValue, EffectFrameValues *frame,
                                                            QList<ShownValue> *shown, QVariantMap *blendedSet)
{
    using namespace chaineditorkeyframes;
    if (!filter || !m_chain.entryOf(filter))
        return;
    const double t = KeyFrameInterpolation::fraction(startTime, endTime, currentTime);
    const bool onVideo = EffectTraits::has(filter, EffectTraits::OnVideoPoint);
    auto setInput = [frame, filter](const QString &key, const std::function<QVariant()> &value) {
        if (!frame)
            return;
        if (const std::optional<QVariant> accepted = filter->acceptedValue(key, value()))
            frame->inputs.insert(key, *accepted);
    };
    auto show = [shown](QObject *control, const QVariant &value) {
        if (shown && control)
            shown->append({control, value});
    };
    // The blend in a set's stored form: value entries by identity, start points by index.
    QList<ValueEntry> blendedValues;
    QMap<qint64, QPointF> blendedStartPoints;
    auto keep = [&blendedValues, blendedSet](const EntryIdentity &identity, const QVariant &stored) {
        if (!blendedSet)
            return;
        for (ValueEntry &e : blendedValues) {
            if (e.identity == identity) {
                e.value = stored;
                return;
            }
        }
        blendedValues.append({identity, stored});
    };

    // Start point: the linear blend of the two sets' start points.
    if (onVideo && dynamic_cast<StartPointFilter *>(filter)) {
        for (const QVariant &item : to.value(presetFilterParameters).toList()) {
            const QVariantMap dTo = item.toMap();
            const std::optional<qint64> i = index(dTo.value(parameterFilterIndex));
            if (!i)
                continue;
            const auto pTo = ParameterSet::point(dTo.value(parameterStartPoint));
            const auto pFrom = ParameterSet::point(parametersWithIndex(from, *i).value(parameterStartPoint));
            if (!pTo || !pFrom)
                continue;
            const QPointF start(KeyFrameInterpolation::linear(pFrom->x(), pTo->x(), t),
                                KeyFrameInterpolation::linear(pFrom->y(), pTo->y(), t));
            if (frame)
                frame->startPoint = start;
            if (blendedSet)
                blendedStartPoints.insert(*i, start);
        }
    }

    const QList<ValueEntry> fromEntries = valueEntries(from);
    double acceleration = 0.0;
    if (onVideo) {
        for (const ValueEntry &e : fromEntries) {
            if (e.identity.key == QLatin1String("inputAcceleration")) {
                if (const std::optional<double> a = number(e.value))
                    acceleration = roundedToSingle(*a);
            }
        }
    }

    for (const ValueEntry &toEntry : valueEntries(to)) {
        const ValueEntry *fromEntry = nullptr;
        for (const ValueEntry &candidate : fromEntries) {
            if (candidate.identity == toEntry.identity) {
                fromEntry = &candidate;
                break;
            }
        }
        if (!fromEntry)
            continue;
        const QString &key = toEntry.identity.key;
        const QVariant &vFrom = fromEntry->value;
        const QVariant &vTo = toEntry.value;

        for (const BlendingControl &control : blendingControls(filter, key)) {
            if (control.kind == BlendingControl::Number || control.kind == BlendingControl::Angle) {
                const std::optional<double> f = number(vFrom), g = number(vTo);
                if (!f || !g)
                    continue;
                const double ff = roundedToSingle(*f), gg = roundedToSingle(*g);
                const double n = control.kind == BlendingControl::Angle
                                     ? KeyFrameInterpolation::angle(ff, gg, t, angleDirection)
                                     : KeyFrameInterpolation::linear(ff, gg, t);
                show(control.control, n);
                setInput(key, [&] { return clampedToHardRange(filter, key, n); });
                keep(toEntry.identity, n);
                continue;
            }
            if (isInitialValue)
                continue;

            if (control.kind == BlendingControl::Colour) {
                const auto a = numbers(vFrom, 3), b = numbers(vTo, 3);
                if (!a || !b)
                    continue;
                double rgb[3];
                for (int c = 0; c < 3; ++c)
                    rgb[c] = KeyFrameInterpolation::linear(roundedToSingle(a->at(c)), roundedToSingle(b->at(c)), t);
                show(control.control, QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]), 1.0f));
                setInput(key, [&] { return QVariant::fromValue(Color(rgb[0], rgb[1], rgb[2], 1)); });
                keep(toEntry.identity, QVariantList{rgb[0], rgb[1], rgb[2]});
            } else if (control.kind == BlendingControl::Curve) {
                const QVariantList a = vFrom.toMap().value(toneCurvePoints).toList();
                const QVariantList b = vTo.toMap().value(toneCurvePoints).toList();
                QList<QPointF> points;
                bool damaged = false;
                for (qsizetype k = 0; k + 1 < b.size() && k + 1 < a.size(); k += 2) {
                    const auto ax = number(a.at(k)), ay = number(a.at(k + 1));
                    const auto bx = number(b.at(k)), by = number(b.at(k + 1));
                    if (!ax || !ay || !bx || !by) {
                        damaged = true;
                        break;
                    }
                    points.append(QPointF(KeyFrameInterpolation::linear(roundedToSingle(*ax), roundedToSingle(*bx), t),
                                          KeyFrameInterpolation::linear(roundedToSingle(*ay), roundedToSingle(*by), t)));
                }
                if (damaged || points.isEmpty())
                    continue;
                show(control.control, QVariant::fromValue(points));
                for (qsizetype k = 0; k < points.size(); ++k)
                    setInput(curvePointKey(k), [&] { return QVariant::fromValue(Vector::withXY(points.at(k).x(), points.at(k).y())); });
                if (blendedSet) {
                    QVariantList flat;
                    for (const QPointF &p : std::as_const(points))
                        flat << p.x() << p.y();
                    QVariantMap curveValue = vFrom.toMap();
                    curveValue.insert(toneCurvePoints, flat);
                    keep(toEntry.identity, curveValue);
                }
            } else if (control.kind == BlendingControl::Point) {
                QPointF point;
                if (onVideo) {
                    const QVariantMap dTo = parametersWithIndex(to, toEntry.identity.index);
                    const QVariantMap dFrom = parametersWithIndex(from, toEntry.identity.index);
                    const QPointF start = ParameterSet::point(dFrom.value(parameterStartPoint)).value_or(QPointF());
                    const QPointF target = ParameterSet::point(dTo.value(parameterStartPoint)).value_or(QPointF());
                    point = QPointF(
                        KeyFrameInterpolation::acceleratedCoordinate(start.x(), target.x(), t, acceleration),
                        KeyFrameInterpolation::acceleratedCoordinate(start.y(), target.y(), t, acceleration));
                    // A set places such an effect by its start point alone.
                    if (blendedSet)
                        blendedStartPoints.insert(toEntry.identity.index, point);
                } else {
                    const auto a = ParameterSet::point(vFrom), b = ParameterSet::point(vTo);
                    if (!a || !b)
                        continue;
                    point = QPointF(KeyFrameInterpolation::linear(a->x(), b->x(), t),
                                    KeyFrameInterpolation::linear(a->y(), b->y(), t));
                    if (blendedSet) {
                        QVariantList padValue = vFrom.toList();
                        if (padValue.size() < 2)
                            padValue = {0.0, 0.0};
                        padValue[0] = point.x();
                        padValue[1] = point.y();
                        keep(toEntry.identity, padValue);
                    }
                }
                // Placed effects take their position from this point (their pad's).
                show(control.control, point);
                if (frame)
                    frame->padPoint = point;
            }
        }
    }
    if (!blendedSet)
        return;
    QVariantList values, parameters;
    for (const ValueEntry &e : std::as_const(blendedValues))
        values.append(QVariantMap{{presetFilterValue, QVariantMap{{e.identity.key, e.value}}},
                                  {presetFilterIndex, e.identity.index},
                                  {presetFilterIdentifier, e.identity.identifier}});
    for (auto it = blendedStartPoints.cbegin(); it != blendedStartPoints.cend(); ++it)
        parameters.append(QVariantMap{{parameterFilterIndex, it.key()},
                                      {parameterStartPoint, QVariantList{it.value().x(), it.value().y()}}});
    *blendedSet = QVariantMap{{presetValues, values}, {presetFilterParameters, parameters}};
}

void ChainEditor::showValuesInPanel(const Filter *filter, const QList<ShownValue> &shown)
{
    // The value fields bound to the effect's sliders, in the panels that hold it.
    QList<std::pair<QPointer<QObject>, QPointer<QObject>>> bindings;
    for (const auto &slot : records()) {
        const FilterPanelRecordRef &panel = slot.second;
        if (panel && std::any_of(panel->filters.cbegin(), panel->filters.cend(), [filter](const FilterEntryRef &entry) {
                return entry && entry->filterObject.get() == filter;
            }))
            bindings += panel->bindings;
    }
    for (const ShownValue &item : shown) {
        QObject *control = item.control.data();
        if (!control)
            continue;
        if (auto *slider = dynamic_cast<FilterSliderControl *>(control)) {
            slider->setFloatValue(float(item.value.toDouble()));
            for (const auto &[field, boundSlider] : std::as_const(bindings)) {
                auto *text = dynamic_cast<FilterTextFieldControl *>(field.data());
                if (text && boundSlider.data() == control)
                    text->setStringValue(text->stringForObjectValue(item.value.toDouble()));
            }
        } else if (auto *well = dynamic_cast<FilterColorWellControl *>(control)) {
            well->setColor(item.value.value<QColor>());
        } else if (auto *curve = qobject_cast<ToneCurveView *>(control)) {
            curve->setMoves(QList<bool>(ToneCurveView::PointCount, false));
            curve->setPercentPoints(item.value.value<QList<QPointF>>());
            curve->update();
        } else if (auto *pad = qobject_cast<MousePositionView *>(control)) {
            pad->setMousePoint(item.value.toPointF());
            pad->update();
        }
    }
}
