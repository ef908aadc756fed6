// The chain's editor: the panels' records, and the parameter set written from an effect's
// panel and applied back to an effect and its panel. Sets come back from keyframes, the
// filter clipboard and preset files, so the applier takes nothing on trust: a value of the
// wrong kind for its control, or a number that is not finite, is skipped; fades are kept to
// [0, 50] and inputs to their hard limits.

#include "chain/ChainEditor.h"
#include "model/ChainLookup.h"
#include "model/ChainChange.h"

#include <QColor>
#include <QDebug>
#include <QHash>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

#include "chain/ChainEditSupport.h"
#include "composition/ClipClipboard.h"
#include "composition/VideoCompositionController.h"
#include "model/PlaybackClock.h"
#include "platform/media/Player.h"
#include "playback/ChainPlayback.h"
#include "playback/PlayerState.h"
#include "playback/PreviewSizes.h"
#include "controls/MousePositionView.h"
#include "controls/ToneCurveView.h"
#include "model/EffectChain.h"
#include "model/EffectFrameValues.h"
#include "model/EffectTraits.h"
#include "model/ParameterSet.h"
#include "model/capabilities/FilterColorWellControl.h"
#include "model/capabilities/FilterMediaWell.h"
#include "model/capabilities/FilterPopUpControl.h"
#include "model/capabilities/FilterSliderControl.h"
#include "model/capabilities/FilterTextFieldControl.h"
#include "model/capabilities/FontMenuFilter.h"
#include "model/capabilities/MaskingFilter.h"
#include "model/capabilities/PathFilter.h"
#include "model/capabilities/StartPointFilter.h"
#include "model/capabilities/TextFieldFilter.h"
#include "model/capabilities/TiltShiftLayerFilter.h"
#include "model/capabilities/TimeRangeFilter.h"
#include "platform/foundation/BookmarkData.h"
#include "platform/foundation/SinglePrecision.h"
#include "platform/image/Color.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"
#include "platform/media/MediaTime.h"
#include "timeline/FilterTimesView.h"

namespace chaineditor {

using namespace ParameterSet;

bool isNumeric(const QVariant &value)
{
    return number(value).has_value();
}

// The value a control's record stores in a parameter set.
QVariant storedValue(const QVariant &objectValue, Filter *effect)
{
    if (isNumeric(objectValue))
        return objectValue.toDouble();
    if (objectValue.typeId() == QMetaType::QVariantList) {
        const QVariantList list = objectValue.toList();
        if (!list.isEmpty() && list.first().typeId() == QMetaType::QVariantList) {
            // The tone-curve control: [move flags, points].
            QVariantList flat;
            if (list.size() > 1) {
                for (const QVariant &p : list.at(1).toList()) {
                    const QPointF point = p.toPointF();
                    flat << roundedToSingle(point.x()) << roundedToSingle(point.y());
                }
            }
            return QVariantMap{{toneCurveMoves, list.first().toList()}, {toneCurvePoints, flat}};
        }
        if (!list.isEmpty() && list.first().typeId() == QMetaType::QPointF) {
            // The position pad: [point, media time, media time].
            const QPointF point = list.first().toPointF();
            auto seconds = [&list](qsizetype i) {
                if (i >= list.size() || list.at(i).typeId() != qMetaTypeId<MediaTime>())
                    return 0.0;
                const double s = list.at(i).value<MediaTime>().seconds();
                return std::isfinite(s) ? s : 0.0;
            };
            return QVariantList{roundedToSingle(point.x()), roundedToSingle(point.y()), seconds(1), seconds(2)};
        }
        return list;
    }
    if (objectValue.typeId() == QMetaType::QColor) {
        const QColor c = objectValue.value<QColor>();
        return QVariantList{roundedToSingle(c.redF()), roundedToSingle(c.greenF()), roundedToSingle(c.blueF())};
    }
    if (objectValue.typeId() == qMetaTypeId<Color>()) {
        const Color c = objectValue.value<Color>();
        return QVariantList{roundedToSingle(c.r), roundedToSingle(c.g), roundedToSingle(c.b)};
    }
    if (objectValue.metaType() == QMetaType::fromType<MaskRecordRef>()) {
        // The masks menu stores the item chosen, not the record.
        if (EffectTraits::has(effect, EffectTraits::WritesMask)) {
            if (auto *masking = dynamic_cast<MaskingFilter *>(effect)) {
                if (auto *popUp = dynamic_cast<FilterPopUpControl *>(masking->masksPopUpButton()))
                    return qint64(popUp->indexOfSelectedItem());
            }
        }
        return null();
    }
    return null();
}

// An input value kept to the input's hard limits (the attribute's minimum and maximum,
// not the slider's range).

// The identifier condition of text fields: the entry names a component and the field's
// identifier reads as that component.
bool textFieldMatches(FilterTextFieldControl *field, qint64 ident)
{
    if (!field || ident == notFound || field->identifier().isEmpty())
        return false;
    return identifierNumber(field->identifier()) == ident;
}

// The same for a field still to come, by the identifier it will have.
bool textFieldMatches(qint64 fieldIdentifier, qint64 ident)
{
    return ident != notFound && fieldIdentifier == ident;
}

// A set's list of effect names with `name` appended; a main effect follows its companion,
// whose name the pair does not keep.
void appendPresetFilterName(QVariantMap &dictionary, const QString &name)
{
    QVariantList names = dictionary.value(presetFilters).toList();
    if (!dictionary.contains(presetFilters)) {
        names = {name};
    } else {
        if (ChainEditor::verifyEqualFilterName(name) && !names.isEmpty())
            names.removeLast();
        names.append(name);
    }
    dictionary.insert(presetFilters, names);
}

// One value entry per control of the panel that edits `effect` (for a panel whose controls
// are still to come, per control to come: the same entries).
void appendControlValues(const FilterPanelRecord &panel, Filter *effect, qint64 setIndex, QVariantList &values)
{
    for (const FilterControlToCome &control : panel.controlsToCome) {
        const FilterControlRecordRef &record = control.record;
        if (!record || record->objectFilter.data() != effect)
            continue;
        values.append(QVariantMap{{presetFilterValue,
                                   QVariantMap{{record->objectKey, storedValue(record->objectValue, effect)}}},
                                  {presetFilterIndex, setIndex},
                                  {presetFilterIdentifier, control.identifier}});
    }
    for (const auto &[control, record] : panel.objects) {
        if (!record || record->objectFilter.data() != effect)
            continue;
        qint64 identifier = notFound;
        if (auto *field = dynamic_cast<FilterTextFieldControl *>(control.data()))
            identifier = identifierNumber(field->identifier());
        values.append(QVariantMap{{presetFilterValue,
                                   QVariantMap{{record->objectKey, storedValue(record->objectValue, effect)}}},
                                  {presetFilterIndex, setIndex},
                                  {presetFilterIdentifier, identifier}});
    }
}

} // namespace chaineditor

// Each effect's panel records in column order (a record once per entry of the effect it
// holds), and its control records in the order of the panels' records.
struct ChainEditor::PanelIndex
{
    QHash<const Filter *, QList<FilterPanelRecordRef>> panels;
    QHash<const Filter *, QList<std::pair<QPointer<QObject>, FilterControlRecordRef>>> controls;
    QHash<const Filter *, QList<FilterControlToCome>> controlsToCome;
    // The first record, in record order, whose first entry holds the effect.
    QHash<const Filter *, FilterPanelRecordRef> firstEntries;
};

ChainEditor::PanelIndexScope::PanelIndexScope(ChainEditor &editor) : m_editor(editor)
{
    if (m_editor.m_panelIndex)
        return;
    auto index = std::make_unique<PanelIndex>();
    for (const FilterPanelRecordRef &panel : m_editor.panelRecordsInColumnOrder()) {
        if (!panel)
            continue;
        for (const FilterEntryRef &entry : std::as_const(panel->filters)) {
            if (entry && entry->filterObject)
                index->panels[entry->filterObject.get()].append(panel);
        }
    }
    for (const auto &slot : m_editor.records()) {
        if (!slot.second)
            continue;
        const FilterEntryRef first = slot.second->filters.value(0);
        if (first && first->filterObject && !index->firstEntries.contains(first->filterObject.get()))
            index->firstEntries.insert(first->filterObject.get(), slot.second);
        for (const auto &control : std::as_const(slot.second->objects)) {
            if (control.second && control.second->objectFilter)
                index->controls[control.second->objectFilter.data()].append(control);
        }
        for (const FilterControlToCome &control : std::as_const(slot.second->controlsToCome)) {
            if (control.record && control.record->objectFilter)
                index->controlsToCome[control.record->objectFilter.data()].append(control);
        }
    }
    m_editor.m_panelIndex = std::move(index);
    m_built = true;
}

ChainEditor::PanelIndexScope::~PanelIndexScope()
{
    if (m_built)
        m_editor.m_panelIndex.reset();
}

ChainEditor::ChainEditor(EffectChain &chain, PanelRecordStore &panels, UndoManager *undoManager, PlaybackClock &clock,
                         ChainPlayback &playback, QObject &owner)
    : m_chain(chain), m_panels(panels), m_undoManager(undoManager), m_clock(clock), m_playback(playback),
      m_owner(owner)
{
    m_mediaEffects = m_chain.observe([this](const ChainChange &change) {
        for (Filter *effect : ChainLookup::addedEffects(m_chain, change))
            if (EffectTraits::has(effect, EffectTraits::WritesTimeRange))
                observeFilterTimeLabelsForFilter(effect);
    });
}

ChainEditor::~ChainEditor() = default;

QList<FilterControlToCome> ChainEditor::controlsToComeForFilterKey(const Filter *filter, const QString &key) const
{
    QList<FilterControlToCome> controls;
    auto take = [&](const FilterControlToCome &control) {
        if (control.record && control.record->objectFilter.data() == filter && control.record->objectKey == key)
            controls.append(control);
    };
    if (m_panelIndex) {
        for (const FilterControlToCome &control : m_panelIndex->controlsToCome.value(filter))
            take(control);
        return controls;
    }
    if (!m_panels.controlsMayBeToCome())
        return controls;
    for (const auto &slot : records()) {
        for (const FilterControlToCome &control : slot.second ? slot.second->controlsToCome : QList<FilterControlToCome>())
            take(control);
    }
    return controls;
}

FilterPanelRecordRef ChainEditor::panelRecordOfEffect(const Filter *effect) const
{
    if (!effect)
        return {};
    if (m_panelIndex)
        return m_panelIndex->firstEntries.value(effect);
    for (const auto &slot : records()) {
        const FilterPanelRecordRef &panel = slot.second;
        if (panel && !panel->filters.isEmpty() && panel->filters.first()
            && panel->filters.first()->filterObject.get() == effect)
            return panel;
    }
    return {};
}

QList<std::pair<QObject *, FilterControlRecordRef>> ChainEditor::controlsForFilterKey(const Filter *filter,
                                                                                      const QString &key) const
{
    QList<std::pair<QObject *, FilterControlRecordRef>> controls;
    if (m_panelIndex) {
        for (const auto &[controlPointer, record] : m_panelIndex->controls.value(filter)) {
            QObject *control = controlPointer.data();
            if (control && record && record->objectFilter.data() == filter && record->objectKey == key)
                controls.append({control, record});
        }
        return controls;
    }
    for (const auto &slot : records()) {
        if (!slot.second)
            continue;
        for (const auto &[controlPointer, record] : slot.second->objects) {
            QObject *control = controlPointer.data();
            if (control && record && record->objectFilter.data() == filter && record->objectKey == key)
                controls.append({control, record});
        }
    }
    return controls;
}

bool ChainEditor::verifyEqualFilterName(const QString &name)
{
    return EffectTraits::ofExactClass(name).has(EffectTraits::CompanionMain);
}

QString ChainEditor::copyFilterParametersAtIndex(qsizetype index, QVariantMap &dictionary, qsizetype offset,
                                                 bool sortValues)
{
    using namespace chaineditor;
    if (!m_chain.objectValues().allFilters || index < 0 || index >= m_chain.objectValues().allFilters->size()
        || offset < 0 || offset > index)
        return {};
    const FilterEntryRef &entry = m_chain.objectValues().allFilters->at(index);
    Filter *effect = entry ? entry->filterObject.get() : nullptr;
    if (!effect)
        return {};

    const QString name =
        effect->attributes().value(QString::fromLatin1(kCIAttributeFilterName)).toString();
    const QString displayName = parameterSetDisplayName(effect, index);
    appendPresetFilterName(dictionary, name);
    QVariantList parameters = dictionary.value(presetFilterParameters).toList();

    const bool hadValues = dictionary.contains(presetValues);
    QVariantList values = dictionary.value(presetValues).toList();
    const qsizetype firstNewValue = values.size();
    const qint64 setIndex = qint64(index - offset);

    // The panels holding the effect, once per entry of it that a panel holds.
    QList<FilterPanelRecordRef> holders;
    if (m_panelIndex) {
        holders = m_panelIndex->panels.value(effect);
    } else {
        for (const auto &panel : panelRecordsInColumnOrder()) {
            for (const FilterEntryRef &panelEntry : panel ? panel->filters : QList<FilterEntryRef>()) {
                if (panelEntry && panelEntry->filterObject.get() == effect)
                    holders.append(panel);
            }
        }
    }
    for (const FilterPanelRecordRef &panel : std::as_const(holders)) {
        QVariantMap p;
        p.insert(parameterFilterIndex, setIndex);
        const QList<double> &fades = entry->filterTransition;
        p.insert(parameterFilterTransitions, QVariantList{fades.value(0, 0.0), fades.value(1, 0.0)});
        appendControlValues(*panel, effect, setIndex, values);
        writeEffectStateToParameters(effect, setIndex, p, values);
        parameters.append(p);
    }

    dictionary.insert(presetFilterParameters, parameters);
    if (values.size() > firstNewValue || hadValues) {
        // This effect's entries in a fixed order: by key, index and identifier.
        QVariantList written = values.mid(firstNewValue);
        if (sortValues)
            sortValueEntries(written);
        values = values.mid(0, firstNewValue) + written;
        dictionary.insert(presetValues, values);
    }
    return displayName;
}

// The effect's display name (its class name when it has none), followed by its filter-times
// row's information when the rows match the chain.
QString ChainEditor::parameterSetDisplayName(Filter *effect, qsizetype index) const
{
    QString displayName = effect->displayName();
    FilterTimesView *rows = m_views.filterTimesView;
    if (rows && rows->filterObjects.size() == m_chain.objectValues().allFilters->size()) {
        const QString info = rows->filterObjects.at(index).toMap().value(QStringLiteral("viewFilterInfo")).toString();
        if (!info.isEmpty())
            displayName = QStringLiteral("%1 - %2").arg(displayName, info);
    }
    return displayName;
}

// Panels in column order; without a column (no window) in the order they were recorded.
QList<FilterPanelRecordRef> ChainEditor::panelRecordsInColumnOrder() const
{
    QList<FilterPanelRecordRef> panels;
    const QList<QWidget *> column = columnPanels();
    if (!column.isEmpty()) {
        // One lookup table for the whole column: a walk of the records for each view made
        // this quadratic.
        QHash<const QWidget *, FilterPanelRecordRef> byView;
        const PanelRecordStore::PanelRecords &all = records();
        byView.reserve(all.size());
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            if (it->first)
                byView.insert(it->first.data(), it->second); // the first record of a view wins
        }
        for (QWidget *view : column) {
            if (const FilterPanelRecordRef record = byView.value(view))
                panels.append(record);
        }
    } else {
        for (const auto &slot : records())
            panels.append(slot.second);
    }
    return panels;
}

// What the effect keeps outside its controls: its medium, start point, time range, text,
// path and mask.
void ChainEditor::writeEffectStateToParameters(Filter *effect, qint64 setIndex, QVariantMap &p,
                                               QVariantList &values)
{
    using namespace chaineditor;
    if (EffectTraits::has(effect, EffectTraits::WritesMediaFile)) {
        // The effect's own well, or its panel's for an effect that keeps only the well's
        // contents (the look-up table's): its file went unsaved in sets, presets and projects.
        auto *well = dynamic_cast<FilterMediaWell *>(mediaWellOfFilter(effect));
        const QUrl url = well ? well->mediaURL() : QUrl();
        if (!url.isEmpty()) {
            QByteArray bookmark = well->mediaBookmarkData();
            if (bookmark.isEmpty())
                bookmark = BookmarkData::bookmarkDataWithURL(url);
            p.insert(parameterBookmarkData, bookmark);
            values.append(QVariantMap{{presetFilterValue, QVariantMap{{presetFilterMediaURL, url.toLocalFile()}}},
                                      {presetFilterIndex, setIndex},
                                      {presetFilterIdentifier, notFound}});
        }
    }
    if (EffectTraits::has(effect, EffectTraits::OnVideoPoint)) {
        if (auto *placed = dynamic_cast<StartPointFilter *>(effect)) {
            const QPointF point = placed->startPoint();
            p.insert(parameterStartPoint, QVariantList{point.x(), point.y()});
        }
    }
    if (EffectTraits::has(effect, EffectTraits::WritesTimeRange)) {
        if (auto *timed = dynamic_cast<TimeRangeFilter *>(effect)) {
            const TimeRange range = timed->currentTimeRange();
            const double start = range.start.seconds(), duration = range.duration.seconds();
            p.insert(parameterTimeRange, QVariantList{std::isfinite(start) ? start : 0.0,
                                                      std::isfinite(duration) ? duration : 0.0});
        }
    }
    if (EffectTraits::has(effect, EffectTraits::WritesText)) {
        QString text;
        if (auto *texted = dynamic_cast<TextFieldFilter *>(effect)) {
            if (auto *field = dynamic_cast<FilterTextFieldControl *>(texted->textField()))
                text = field->stringValue();
        }
        p.insert(parameterCurrentString, text);
        values.append(QVariantMap{{presetFilterValue, QVariantMap{{presetFilterString, text}}},
                                  {presetFilterIndex, setIndex},
                                  {presetFilterIdentifier, notFound}});
        // The face by its title too: the index alone names another face where the fonts differ.
        if (auto *fonts = dynamic_cast<FontMenuFilter *>(effect)) {
            const QStringList titles = fonts->fontMenu();
            const std::optional<qint64> chosen = index(effect->valueForKey(fontChoiceKey));
            if (chosen && *chosen < titles.size())
                p.insert(parameterFontName, titles.at(qsizetype(*chosen)));
        }
    }
    if (EffectTraits::has(effect, EffectTraits::WritesPath)) {
        auto *follower = dynamic_cast<PathFilter *>(effect);
        if (follower && follower->currentPath())
            p.insert(parameterCurrentPath, convertPathArrayToDocumentDataForFilter(effect));
    }
    if (EffectTraits::has(effect, EffectTraits::WritesMask)) {
        auto *masking = dynamic_cast<MaskingFilter *>(effect);
        if (masking && masking->currentMask())
            p.insert(parameterCurrentMask, convertMaskArrayToDocumentDataForFilter(effect));
    }
}

void ChainEditor::updateFilterParametersFromDictionary(const QVariantMap &parameters, Filter *filter,
                                                       bool isSaving)
{
    applyParameterSet(parameters, filter, isSaving, nullptr);
}

void ChainEditor::frameValuesOfParameterSet(const QVariantMap &parameters, Filter *filter, EffectFrameValues &frame)
{
    applyParameterSet(parameters, filter, true, &frame);
}

void ChainEditor::applyParameterSet(const QVariantMap &parameters, Filter *filter, bool isSaving,
                                    EffectFrameValues *frame)
{
    using namespace chaineditor;
    if (!filter || !m_chain.objectValues().allFilters)
        return;
    FilterEntryRef entry;
    for (const FilterEntryRef &e : std::as_const(*m_chain.objectValues().allFilters)) {
        if (e && e->filterObject.get() == filter) {
            entry = e;
            break;
        }
    }
    if (!entry)
        return;

    // Per-filter step: fades and start point.
    QList<QVariantMap> copies;
    for (const QVariant &item : parameters.value(presetFilterParameters).toList()) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap d = item.toMap();
        copies.append(d);
        if (!index(d.value(parameterFilterIndex)))
            continue;
        if (!frame) {
            applyPerFilterDictionary(d, entry, !isSaving);
            continue;
        }
        const PerFilterValues kept = perFilterValues(d, *filter);
        if (kept.fades)
            frame->fades = kept.fades;
        if (kept.startPoint)
            frame->startPoint = kept.startPoint;
    }
    auto copyWithIndex = [&copies](qint64 i) {
        for (const QVariantMap &copy : std::as_const(copies)) {
            if (index(copy.value(parameterFilterIndex)) == i)
                return copy;
        }
        return QVariantMap();
    };

    // Every effect of the path column reloads a stored path, whichever entries the set holds.
    QList<QVariantMap> pathList;
    if (!frame && EffectTraits::has(filter, EffectTraits::WritesPath)) {
        for (const QVariantMap &copy : std::as_const(copies)) {
            if (index(copy.value(parameterFilterIndex)) && copy.contains(parameterCurrentPath)
                && !pathList.contains(copy))
                pathList.append(copy);
        }
    }

    const bool isTiltShift = EffectTraits::has(filter, EffectTraits::TiltShiftBand);
    const bool isText = EffectTraits::has(filter, EffectTraits::WritesText);

    // Value step.
    for (const QVariant &item : parameters.value(presetValues).toList()) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap v = item.toMap();
        const std::optional<qint64> setIndex = index(v.value(presetFilterIndex));
        const qint64 ident = index(v.value(presetFilterIdentifier)).value_or(notFound);
        const QVariantMap p = setIndex ? copyWithIndex(*setIndex) : QVariantMap();
        QString key;
        QVariant value;
        if (!keyAndValue(v, key, value))
            continue;

        if (!isSaving && isTiltShift) {
            if (auto *tiltShift = dynamic_cast<TiltShiftLayerFilter *>(filter))
                tiltShift->updateTiltShiftLayerWithView(m_views.videoView, m_playback.currentPreviewSize(), true);
        }

        applyParameterValueToControls(filter, key, value, ident, p, isSaving, false, frame);

        if (value.typeId() == QMetaType::QString && isText) {
            if (frame) {
                frame->text = p.value(parameterCurrentString).toString();
            } else if (auto *texted = dynamic_cast<TextFieldFilter *>(filter)) {
                if (auto *field = dynamic_cast<FilterTextFieldControl *>(texted->textField()))
                    field->setStringValue(p.value(parameterCurrentString).toString());
            }
        }
    }

    if (!isSaving && !frame) {
        for (const FilterEntryRef &e : std::as_const(*m_chain.objectValues().allFilters)) {
            Filter *other = e ? e->filterObject.get() : nullptr;
            if (EffectTraits::has(other, EffectTraits::LookPack))
                updateFilterAssetNameForFilter(other);
        }
    }

    for (const QVariantMap &p : std::as_const(pathList)) {
        const QVariant path = p.value(parameterCurrentPath);
        if (path.typeId() == QMetaType::QVariantMap)
            loadPathArrayFromDocumentData(path.toMap(), filter);
    }
}

// The model step (fades onto the entry, the start point onto the effect), then the panel
// step: the fade fields show the fades kept.
void ChainEditor::applyPerFilterDictionary(const QVariantMap &d, const FilterEntryRef &entry,
                                           bool updateFadeFields)
{
    using namespace chaineditor;
    if (!entry || !entry->filterObject)
        return;
    const std::optional<QList<double>> kept = applyPerFilterDictionaryToEntry(d, *entry);
    if (kept && updateFadeFields)
        updateFilterTransitionsForFilter(entry->filterObject.get(), QVariantList{kept->at(0), kept->at(1)});
}

// One value entry of a set on its way to the effect and the controls that edit its key.
struct ChainEditor::ParameterValue
{
    Filter *filter;
    const QString &key;
    const QVariant &value;
    qint64 ident;
    const QVariantMap &p; // the entry's per-filter dictionary
    bool isSaving;
    bool selectMaskLater;
    std::optional<double> n; // the value as a number, when it is one
    // Where the effect's side goes: the effect itself, or (not null) the values of a frame.
    EffectFrameValues *frame = nullptr;

    // An input as the effect would take it (kept to its hard limits where it is a number).
    void setInput(const QString &inputKey, const QVariant &input) const
    {
        if (!frame) {
            filter->setValue(inputKey, input);
        } else if (const std::optional<QVariant> accepted = filter->acceptedValue(inputKey, input)) {
            frame->inputs.insert(inputKey, *accepted);
        }
    }
    void setNumber(double number) const { setInput(key, ParameterSet::clampedToHardRange(filter, key, number)); }
    // An input as it stands: the frame's, else the effect's.
    QVariant input(const QString &inputKey) const
    {
        if (frame) {
            const auto found = frame->inputs.constFind(inputKey);
            if (found != frame->inputs.constEnd())
                return *found;
        }
        return filter->valueForKey(inputKey);
    }
};

// For each control that edits the key, the model step (the effect takes the value, the
// control's record keeps its stored form), then the panel step: the control follows.
void ChainEditor::applyParameterValueToControls(Filter *filter, const QString &key, const QVariant &value,
                                                qint64 ident, const QVariantMap &p, bool isSaving,
                                                bool selectMaskLater, EffectFrameValues *frame)
{
    using namespace chaineditor;
    // A face is found by its title first, by its index only when the title is gone.
    QVariant resolved = value;
    if (auto *fonts = key == fontChoiceKey ? dynamic_cast<FontMenuFilter *>(filter) : nullptr)
        resolved = FontMenuFilter::resolvedFontChoice(fonts->fontMenu(), value, p.value(parameterFontName).toString());
    const ParameterValue v{filter, key, resolved, ident, p, isSaving, selectMaskLater, number(resolved), frame};
    const bool isMask = EffectTraits::has(filter, EffectTraits::WritesMask);
    auto *masking = isMask ? dynamic_cast<MaskingFilter *>(filter) : nullptr;
    QObject *masksPopUp = masking ? masking->masksPopUpButton() : nullptr;
    if (frame) {
        // A frame's values: what each control's step would give the effect, worked out on a
        // copy of its record; the control, its record and the window's mask list stay.
        for (const auto &[control, record] : controlsForFilterKey(filter, key)) {
            FilterControlRecord copy = *record;
            if (dynamic_cast<FilterSliderControl *>(control))
                applyValueToSlider(v, copy);
            else if (auto *popUp = dynamic_cast<FilterPopUpControl *>(control); popUp && control != masksPopUp)
                applyValueToPopUp(v, popUp, copy);
            else if (dynamic_cast<FilterColorWellControl *>(control))
                applyValueToColorWell(v, copy);
            else if (auto *field = dynamic_cast<FilterTextFieldControl *>(control))
                textFieldMatches(field, v.ident) && applyValueToTextField(v, v.ident, copy);
            else if (qobject_cast<ToneCurveView *>(control))
                applyValueToToneCurve(v, copy);
            else if (qobject_cast<MousePositionView *>(control) && applyValueToPositionPad(v, copy))
                frame->padPoint = copy.objectValue.toList().value(0).toPointF();
        }
        for (FilterControlToCome control : controlsToComeForFilterKey(filter, key)) {
            control.record = std::make_shared<FilterControlRecord>(*control.record);
            applyValueToControlToCome(v, control);
        }
        return;
    }
    for (const auto &[control, record] : controlsForFilterKey(filter, key)) {
        PanelSync::Shown shown;
        shown.number = v.n;
        shown.isSaving = isSaving;
        bool taken = false;
        if (dynamic_cast<FilterSliderControl *>(control))
            taken = applyValueToSlider(v, *record);
        else if (auto *popUp = dynamic_cast<FilterPopUpControl *>(control); popUp && control == masksPopUp)
            taken = applyValueToMaskPopUp(v, popUp, masking, *record, shown);
        else if (popUp)
            taken = applyValueToPopUp(v, popUp, *record);
        else if (dynamic_cast<FilterColorWellControl *>(control))
            taken = applyValueToColorWell(v, *record);
        else if (auto *field = dynamic_cast<FilterTextFieldControl *>(control))
            taken = textFieldMatches(field, v.ident) && applyValueToTextField(v, v.ident, *record);
        else if (qobject_cast<ToneCurveView *>(control))
            taken = applyValueToToneCurve(v, *record);
        else if (qobject_cast<MousePositionView *>(control))
            taken = applyValueToPositionPad(v, *record);
        if (taken && m_panelSync)
            m_panelSync->controlFollowsRecord(control, *record, shown);
    }
    for (const FilterControlToCome &control : controlsToComeForFilterKey(filter, key))
        applyValueToControlToCome(v, control);
}

// What the control would take, and its record keep once the control had followed it.
void ChainEditor::applyValueToControlToCome(const ParameterValue &v, const FilterControlToCome &control)
{
    using namespace chaineditor;
    FilterControlRecord &record = *control.record;
    switch (control.kind) {
    case FilterControlToCome::Kind::Slider:
        if (applyValueToSlider(v, record) && m_panelSync && !v.isSaving) {
            const float low = std::min(control.minimum, control.maximum);
            const float high = std::max(control.minimum, control.maximum);
            if (!std::isnan(float(*v.n)))
                record.objectValue = double(std::clamp(float(*v.n), low, high));
        }
        break;
    case FilterControlToCome::Kind::ColorWell:
        if (applyValueToColorWell(v, record) && m_panelSync && !v.isSaving) {
            const QColor colour = record.objectValue.value<QColor>();
            if (colour.isValid())
                record.objectValue = colour.toRgb();
        }
        break;
    case FilterControlToCome::Kind::VectorField:
    case FilterControlToCome::Kind::FadeField:
        applyValueToTextField(v, control.identifier, record);
        break;
    }
}

bool ChainEditor::applyValueToSlider(const ParameterValue &v, FilterControlRecord &record)
{
    using namespace chaineditor;
    if (!v.n)
        return false;
    record.objectValue = roundedToSingle(*v.n);
    v.setNumber(*v.n);
    return true;
}

// The masks menu: the stored mask is loaded and the menu's item of that title found (item
// 0, none, when the set holds no mask or the menu no such title).
bool ChainEditor::applyValueToMaskPopUp(const ParameterValue &v, FilterPopUpControl *popUp, MaskingFilter *masking,
                                        FilterControlRecord &record, PanelSync::Shown &shown)
{
    using namespace chaineditor;
    shown.masksMenu = true;
    shown.selectMaskLater = v.selectMaskLater;
    const QVariantMap mask = v.p.value(parameterCurrentMask).toMap();
    if (mask.isEmpty()) {
        record.objectValue = QVariant::fromValue(MaskRecordRef());
        return true;
    }
    loadMaskArrayFromDocumentData(mask, v.filter);
    masking->setDrawnMask(nullptr);
    // The name the mask has in the window: a taken name was made unique on the way in.
    const QString maskName = masking->currentMask() ? masking->currentMask()->name() : QString();
    if (v.isSaving) {
        record.objectValue = QVariant::fromValue(masking->currentMask());
        return true;
    }
    int found = -1;
    for (int k = 1; k < popUp->numberOfItems(); ++k) {
        if (popUp->itemTitleAtIndex(k) == maskName) {
            found = k;
            break;
        }
    }
    if (found > 0) {
        const QList<MaskRecordRef> &masks = m_chain.masksArray();
        if (found - 1 < masks.size() && masks.at(found - 1) != masking->currentMask())
            masking->setCurrentMask(masks.at(found - 1));
        shown.maskItem = found;
        shown.maskName = maskName;
        record.objectValue = QVariant::fromValue(masking->currentMask());
    } else {
        record.objectValue = QVariant::fromValue(MaskRecordRef());
    }
    return true;
}

bool ChainEditor::applyValueToPopUp(const ParameterValue &v, FilterPopUpControl *popUp, FilterControlRecord &record)
{
    using namespace chaineditor;
    const std::optional<qint64> chosen = index(v.value);
    if (!chosen && !v.n)
        return false;
    // An index outside the menu selects its first item.
    qint64 item = chosen.value_or(0);
    if (item >= popUp->numberOfItems())
        item = 0;
    record.objectValue = item;
    v.setNumber(double(item));
    return true;
}

bool ChainEditor::applyValueToColorWell(const ParameterValue &v, FilterControlRecord &record)
{
    using namespace chaineditor;
    const auto rgb = numbers(v.value, 3);
    if (!rgb)
        return false;
    const float r = float(rgb->at(0)), g = float(rgb->at(1)), b = float(rgb->at(2));
    record.objectValue = QColor::fromRgbF(r, g, b, 1.0f);
    v.setInput(v.key, QVariant::fromValue(Color(r, g, b, 1)));
    return true;
}

bool ChainEditor::applyValueToTextField(const ParameterValue &v, qint64 fieldIdentifier, FilterControlRecord &record)
{
    using namespace chaineditor;
    if (!textFieldMatches(fieldIdentifier, v.ident) || !v.n)
        return false;
    record.objectValue = *v.n;
    // Only the four components of a vector are fields of their own. The stored
    // value is what the field showed, so it goes in through the same step as typing
    // (x and y scaled to the preview).
    if (v.ident >= 0 && v.ident < 4) {
        const QVariant vector = vectorWithNewValue(roundedToSingle(*v.n), v.ident, v.input(v.key).value<Vector>());
        if (vector.isValid())
            v.setInput(v.key, vector);
    }
    return true;
}

bool ChainEditor::applyValueToToneCurve(const ParameterValue &v, FilterControlRecord &record)
{
    using namespace chaineditor;
    const std::optional<ToneCurveValue> parsed = toneCurve(v.value);
    if (!parsed)
        return false;
    QVariantList moves, points;
    for (bool m : parsed->moves)
        moves.append(m);
    for (const QPointF &point : parsed->points)
        points.append(point);
    record.objectValue = QVariantList{QVariant(moves), QVariant(points)};
    for (qsizetype k = 0; k < parsed->points.size(); ++k)
        v.setInput(curvePointKey(k), QVariant::fromValue(Vector::withXY(parsed->points.at(k).x(), parsed->points.at(k).y())));
    return true;
}

// The position pad: an on-video effect's start point from the per-filter dictionary,
// else the stored point with its two times.
bool ChainEditor::applyValueToPositionPad(const ParameterValue &v, FilterControlRecord &record)
{
    using namespace chaineditor;
    QPointF point;
    double t1 = 0, t2 = 0;
    if (EffectTraits::has(v.filter, EffectTraits::OnVideoPoint)) {
        point = ParameterSet::point(v.p.value(parameterStartPoint)).value_or(QPointF());
    } else {
        const std::optional<QPointF> stored = ParameterSet::point(v.value);
        if (!stored)
            return false;
        point = *stored;
        const QVariantList list = v.value.toList();
        t1 = list.size() > 2 ? number(list.at(2)).value_or(0.0) : 0.0;
        t2 = list.size() > 3 ? number(list.at(3)).value_or(0.0) : 0.0;
    }
    const int32_t scale = m_clock.videoTimeScale() > 0 ? m_clock.videoTimeScale() : 600;
    MediaTime time1 = MediaTime::makeWithSeconds(t1, scale);
    MediaTime time2 = MediaTime::makeWithSeconds(t2, scale);
    if (!time1.isValid())
        time1 = MediaTime::zero();
    if (!time2.isValid())
        time2 = MediaTime::zero();
    record.objectValue = QVariantList{point, QVariant::fromValue(time1), QVariant::fromValue(time2)};
    return true;
}

QVariantMap ChainEditor::convertPathArrayToDocumentDataForFilter(Filter *filter)
{
    auto *follower = dynamic_cast<PathFilter *>(filter);
    const PathRecordRef path = follower ? follower->currentPath() : nullptr;
    return path ? path->storedRecord() : PathRecord().storedRecord();
}

QVariantMap ChainEditor::convertMaskArrayToDocumentDataForFilter(Filter *filter)
{
    auto *masking = dynamic_cast<MaskingFilter *>(filter);
    const MaskRecordRef mask = masking ? masking->currentMask() : nullptr;
    return mask ? mask->storedRecord() : QVariantMap();
}

// The effect keeps the stored path; the window's list gains it only when no path there has
// its name, so the user's own path of that name stays as it is.
void ChainEditor::loadPathArrayFromDocumentData(const QVariantMap &stored, Filter *filter)
{
    auto *follower = dynamic_cast<PathFilter *>(filter);
    QString reason;
    std::optional<PathRecord> read = PathRecord::fromStoredRecord(stored, &reason);
    if (!read)
        qWarning() << "A stored path is not used:" << reason;
    if (!follower || !read)
        return;
    const auto path = std::make_shared<PathRecord>(std::move(*read));
    follower->setCurrentPath(path);
    for (const PathRecordRef &listed : std::as_const(m_chain.pathsArray())) {
        if (listed && listed->isNamed(path->name()))
            return;
    }
    m_chain.pathsArray().append(path);
}

// A stored mask never overwrites one of the window's masks: a listed mask of the same
// content is reused; otherwise the incoming one joins the list, renamed when its name is
// taken, with its item in the effect's masks menu.
void ChainEditor::loadMaskArrayFromDocumentData(const QVariantMap &stored, Filter *filter)
{
    auto *masking = dynamic_cast<MaskingFilter *>(filter);
    QString reason;
    std::optional<MaskRecord> read = MaskRecord::fromStoredRecord(stored, &reason);
    if (!read)
        qWarning() << "A stored mask is not used:" << reason;
    if (!masking || !read)
        return;
    for (const MaskRecordRef &listed : std::as_const(m_chain.masksArray())) {
        if (listed && listed->sameContent(*read)) {
            masking->setCurrentMask(listed);
            masking->setDrawnMask(nullptr);
            return;
        }
    }
    QStringList taken;
    for (const MaskRecordRef &listed : std::as_const(m_chain.masksArray()))
        taken.append(listed ? listed->name() : QString());
    const auto mask = std::make_shared<MaskRecord>(std::move(*read));
    mask->pathName = uniqueRecordName(mask->name(), taken);
    m_chain.masksArray().append(mask);
    masking->setCurrentMask(mask);
    masking->setDrawnMask(nullptr);
    if (auto *popUp = dynamic_cast<FilterPopUpControl *>(masking->masksPopUpButton()))
        popUp->addItemWithTitle(*mask->pathName);
}

QVariant ChainEditor::vectorWithNewValue(double value, qsizetype index, const Vector &vector) const
{
    using namespace chaineditor;
    const int count = vector.count();
    if (count < 1 || count > 4)
        return {};
    const double component = index == 0 || index == 1 ? value * m_playback.sizes().previewScaling : value;
    std::vector<double> values = vector.values();
    if (index >= 0 && index < count)
        values[size_t(index)] = component;
    return QVariant::fromValue(Vector(std::move(values)));
}

QList<QWidget *> ChainEditor::columnPanels() const
{
    return ChainEditSupport::columnViews(ChainEditSupport::columnDocumentView(m_views.scrollView));
}

QVariantList *ChainEditor::filterPasteboard() const
{
    VideoCompositionController *clipList = m_views.videoCompositionController;
    return clipList ? &clipList->clipboard().mutablePasteboardVideoFilters() : nullptr;
}

MediaTime ChainEditor::keyFrameCurrentTime() const
{
    if (m_playback.playerState().player)
        return m_playback.playerState().player->currentTime();
    return MediaTime::makeWithSeconds(m_clock.playerCurrentTime(),
                                      m_clock.videoTimeScale() > 0 ? m_clock.videoTimeScale() : 600);
}
