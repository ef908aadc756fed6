// The chain's editor, keyframes: capturing an effect's parameter set at the player's time,
// undoing a capture, choosing per frame which keyframe is current and blending towards the
// next one.

#include "chain/ChainEditor.h"

#include <QColor>
#include <QPointF>
#include <QWidget>

#include <algorithm>

#include "playback/PlaybackEngine.h"
#include "controls/MousePositionView.h"
#include "controls/ToneCurveView.h"
#include "model/EffectChain.h"
#include "model/EffectTraits.h"
#include "model/KeyFrame.h"
#include "model/KeyFrameInterpolation.h"
#include "model/ParameterSet.h"
#include "model/capabilities/FilterColorWellControl.h"
#include "model/capabilities/FilterSliderControl.h"
#include "model/capabilities/KeyframedFilter.h"
#include "model/capabilities/StartPointFilter.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/SinglePrecision.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Color.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"
#include "platform/media/MediaTime.h"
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

QList<ValueEntry> valueEntries(const QVariantMap &set)
{
    QList<ValueEntry> entries;
    for (const QVariant &item : set.value(presetValues).toList()) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap map = item.toMap();
        ValueEntry e;
        if (!keyAndValue(map, e.identity.key, e.value))
            continue;
        const std::optional<qint64> i = index(map.value(presetFilterIndex));
        if (!i)
            continue;
        e.identity.index = *i;
        e.identity.identifier = index(map.value(presetFilterIdentifier)).value_or(notFound);
        entries.append(e);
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


} // namespace chaineditorkeyframes

QByteArray ChainEditor::copyFilterAtIndex(qsizetype index, bool addToPasteboard, bool addToKeyFrames)
{
    using namespace chaineditorkeyframes;
    Filter *effect = effectAt(m_chain.objectValues(), index);
    if (!effect)
        return {};

    // A companion pair is written together, keyed to its main effect, whichever of the two
    // was chosen; its indexes in the set start at 0.
    QVariantMap set;
    QString displayName;
    Filter *keyed = effect;
    const qsizetype count = m_chain.objectValues().allFilters->size();
    if (verifyEqualFilterName(effect->name()) && index > 0) {
        copyFilterParametersAtIndex(index - 1, set, index - 1);
        displayName = copyFilterParametersAtIndex(index, set, index - 1);
    } else if (index == count - 1) {
        displayName = copyFilterParametersAtIndex(index, set, index);
    } else {
        displayName = copyFilterParametersAtIndex(index, set, index);
        Filter *next = effectAt(m_chain.objectValues(), index + 1);
        if (next && verifyEqualFilterName(next->name())) {
            displayName = copyFilterParametersAtIndex(index + 1, set, index);
            keyed = next;
        }
    }
    if (displayName.isNull())
        return {};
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

    QVariantList values = set.value(presetValues).toList();
    sortValueEntries(values);
    if (set.contains(presetValues))
        set.insert(presetValues, values);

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
            KeyFrame{keyed, now, QByteArray(), set, false, interpolated, m_chain.angleInterpolationDirection()});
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
    return archive;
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
    const KeyFrameRef either = outgoing ? outgoing : incoming;
    m_chain.setKeyFrames(keyFrames, either ? either->filterKeyFrameFilter.data() : nullptr);
    if (UndoManager *undo = m_undoManager) {
        undo->registerUndoWithTarget(
            &m_owner,
            [this, outgoing, incoming](const QVariant &) { undoAddFilterToKeyFrame(incoming, outgoing); },
            QVariant());
    }
    if (m_outlets.timelineView)
        m_outlets.timelineView->update();
}

void ChainEditor::applyKeyFramesToFilter(Filter *filter, const MediaTime &time, bool isSaving)
{
    if (!filter || m_chain.filterKeyFrames().isEmpty() || !time.isNumeric())
        return;
    // Applying a set may call out to the panels; walk a snapshot of the list.
    const QList<KeyFrameRef> records = m_chain.filterKeyFrames();
    const qsizetype count = records.size();
    bool found = false;
    for (qsizetype i = count - 1; i >= 0; --i) {
        KeyFrame &record = *records.at(i);
        if (record.filterKeyFrameFilter.data() != filter)
            continue;
        if (time < record.filterKeyFrameTime) {
            record.filterKeyFrameUpdated = false;
            continue;
        }
        const bool updated = record.filterKeyFrameUpdated;
        if (!found && !updated) {
            updateFilterParametersFromDictionary(record.filterKeyFrameData, filter, isSaving);
            record.filterKeyFrameUpdated = true;
        } else if (found && updated) {
            record.filterKeyFrameUpdated = false;
        }
        if (record.filterKeyFrameInterpolated && record.filterKeyFrameUpdated && i < count - 1) {
            for (qsizetype j = i + 1; j < count; ++j) {
                const KeyFrame &next = *records.at(j);
                if (next.filterKeyFrameFilter.data() != filter)
                    continue;
                interpolateFilterParametersFromDictionary(
                    record.filterKeyFrameData, next.filterKeyFrameData, filter, record.filterKeyFrameTime.seconds(),
                    next.filterKeyFrameTime.seconds(), time.seconds(), next.filterKeyFrameAngleDirection, isSaving,
                    false);
                break;
            }
        }
        found = true;
    }
}

void ChainEditor::interpolateFilterParametersFromDictionary(const QVariantMap &from, const QVariantMap &to,
                                                            Filter *filter, double startTime, double endTime,
                                                            double currentTime, qint64 angleDirection,
                                                            bool isSaving, bool isInitialValue)
{
    using namespace chaineditorkeyframes;
    if (!filter || !m_chain.objectValues().allFilters)
        return;
    const double t = KeyFrameInterpolation::fraction(startTime, endTime, currentTime);
    bool inChain = false;
    for (const FilterEntryRef &entry : std::as_const(*m_chain.objectValues().allFilters))
        inChain = inChain || (entry && entry->filterObject.get() == filter);
    if (!inChain)
        return;
    // Interpolation drives the panels' controls.
    completePanelsOfEffect(filter);

    const bool onVideo = EffectTraits::has(filter, EffectTraits::OnVideoPoint);

    // Start point: the linear blend of the two sets' start points.
    if (onVideo) {
        if (auto *placed = dynamic_cast<StartPointFilter *>(filter)) {
            for (const QVariant &item : to.value(presetFilterParameters).toList()) {
                const QVariantMap dTo = item.toMap();
                const std::optional<qint64> i = index(dTo.value(parameterFilterIndex));
                if (!i)
                    continue;
                const auto pTo = ParameterSet::point(dTo.value(parameterStartPoint));
                const auto pFrom = ParameterSet::point(parametersWithIndex(from, *i).value(parameterStartPoint));
                if (pTo && pFrom)
                    placed->setStartPoint(QPointF(KeyFrameInterpolation::linear(pFrom->x(), pTo->x(), t),
                                                  KeyFrameInterpolation::linear(pFrom->y(), pTo->y(), t)));
            }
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

        for (const auto &[control, record] : controlsForFilterKey(filter, key)) {

            if (auto *slider = dynamic_cast<FilterSliderControl *>(control)) {
                const std::optional<double> f = number(vFrom), g = number(vTo);
                if (!f || !g)
                    continue;
                const double ff = roundedToSingle(*f), gg = roundedToSingle(*g);
                const double n = slider->sliderType() == FilterSliderControl::Circular
                                     ? KeyFrameInterpolation::angle(ff, gg, t, angleDirection)
                                     : KeyFrameInterpolation::linear(ff, gg, t);
                if (!isSaving)
                    slider->setFloatValue(float(n));
                filter->setValue(key, clampedToHardRange(filter, key, n));
                continue;
            }
            if (isInitialValue)
                continue;

            if (auto *well = dynamic_cast<FilterColorWellControl *>(control)) {
                const auto a = numbers(vFrom, 3), b = numbers(vTo, 3);
                if (!a || !b)
                    continue;
                double rgb[3];
                for (int c = 0; c < 3; ++c)
                    rgb[c] = KeyFrameInterpolation::linear(roundedToSingle(a->at(c)), roundedToSingle(b->at(c)), t);
                if (!isSaving)
                    well->setColor(QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]), 1.0f));
                filter->setValue(key, QVariant::fromValue(Color(rgb[0], rgb[1], rgb[2], 1)));
            } else if (auto *curve = qobject_cast<ToneCurveView *>(control)) {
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
                curve->setMoves(QList<bool>(ToneCurveView::PointCount, false));
                curve->setPercentPoints(points);
                if (!isSaving)
                    curve->update();
                for (qsizetype k = 0; k < points.size(); ++k)
                    filter->setValue(QStringLiteral("inputPoint%1").arg(k),
                                     QVariant::fromValue(Vector::withXY(points.at(k).x(), points.at(k).y())));
            } else if (auto *pad = qobject_cast<MousePositionView *>(control)) {
                QPointF point;
                if (onVideo) {
                    const QVariantMap dTo = parametersWithIndex(to, toEntry.identity.index);
                    const QVariantMap dFrom = parametersWithIndex(from, toEntry.identity.index);
                    const QPointF start = ParameterSet::point(dFrom.value(parameterStartPoint)).value_or(QPointF());
                    const QPointF target = ParameterSet::point(dTo.value(parameterStartPoint)).value_or(QPointF());
                    point = QPointF(
                        KeyFrameInterpolation::acceleratedCoordinate(start.x(), target.x(), t, acceleration),
                        KeyFrameInterpolation::acceleratedCoordinate(start.y(), target.y(), t, acceleration));
                } else {
                    const auto a = ParameterSet::point(vFrom), b = ParameterSet::point(vTo);
                    if (!a || !b)
                        continue;
                    point = QPointF(KeyFrameInterpolation::linear(a->x(), b->x(), t),
                                    KeyFrameInterpolation::linear(a->y(), b->y(), t));
                }
                // On-video effects read their position from the pad, so it moves while saving too.
                pad->setMousePoint(point);
                if (!isSaving)
                    pad->update();
            }
        }
    }
}
