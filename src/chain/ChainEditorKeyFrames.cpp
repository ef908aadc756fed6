// The chain's editor, keyframes: capturing an effect's parameter set at the player's time,
// undoing a capture, the values an effect's keyframes give it at a frame's time (the current
// record's, blended towards the next one), and the panels following them at the playhead.

#include "chain/ChainEditor.h"

#include <QColor>
#include <QPointF>
#include <QWidget>

#include <algorithm>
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
    // current (the edits made since have gone into the record too: keyFrameTakesEdit); an
    // export takes the record's own.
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

void ChainEditor::keyFrameTakesEdit(Filter *effect)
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
    const qsizetype current = currentRecordIndex(records, keyFrameCurrentTime());
    // Only a record the effect holds: one the playhead has not put on the effect yet would
    // take values that were never its own.
    if (current < 0 || !records.at(current)->filterKeyFrameUpdated)
        return;
    sortKeyFrameValues(written.set);
    if (records.at(current)->filterKeyFrameData != written.set)
        putKeyFrameData(records.at(current), written.set);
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
                                                            QList<ShownValue> *shown)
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

    // Start point: the linear blend of the two sets' start points.
    if (onVideo && dynamic_cast<StartPointFilter *>(filter)) {
        for (const QVariant &item : to.value(presetFilterParameters).toList()) {
            const QVariantMap dTo = item.toMap();
            const std::optional<qint64> i = index(dTo.value(parameterFilterIndex));
            if (!i)
                continue;
            const auto pTo = ParameterSet::point(dTo.value(parameterStartPoint));
            const auto pFrom = ParameterSet::point(parametersWithIndex(from, *i).value(parameterStartPoint));
            if (pTo && pFrom && frame)
                frame->startPoint = QPointF(KeyFrameInterpolation::linear(pFrom->x(), pTo->x(), t),
                                           KeyFrameInterpolation::linear(pFrom->y(), pTo->y(), t));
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
                } else {
                    const auto a = ParameterSet::point(vFrom), b = ParameterSet::point(vTo);
                    if (!a || !b)
                        continue;
                    point = QPointF(KeyFrameInterpolation::linear(a->x(), b->x(), t),
                                    KeyFrameInterpolation::linear(a->y(), b->y(), t));
                }
                // Placed effects take their position from this point (their pad's).
                show(control.control, point);
                if (frame)
                    frame->padPoint = point;
            }
        }
    }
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
