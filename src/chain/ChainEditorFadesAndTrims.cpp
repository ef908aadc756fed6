// The chain's editor, the timing fields of the effect panels: the fade fields of every panel, the trim fields
// and duration label of the media-carrying effects, and the effects' row texts in the
// filter-times view.

#include "chain/ChainEditor.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>

#include "chain/ChainEditSupport.h"
#include "model/PlaybackClock.h"
#include "chain/FilterPanelRecord.h"
#include "chain/PanelControlEdits.h"
#include "effects/colour/LookPackFilter.h"
#include "model/EffectChain.h"
#include "model/EffectTraits.h"
#include "model/capabilities/FilterMediaWell.h"
#include "model/capabilities/FilterTextFieldControl.h"
#include "model/capabilities/MediaAssetFilter.h"
#include "model/capabilities/TimeRangeFilter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SinglePrecision.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Filter.h"
#include "platform/media/MediaTime.h"
#include "platform/media/TimeRange.h"
#include "timeline/FilterTimesView.h"
#include "timeline/TimelineView.h"

namespace chaineditorfades {

// A control is matched to its job by comparing its record's objectKey with these strings, so the
// panel records must use exactly the same spelling or their controls are skipped.
const QString kFadeInKey = QStringLiteral("filterTransitionTimeStart");
const QString kFadeOutKey = QStringLiteral("filterTransitionTimeEnd");
const QString kTrimStartKey = QStringLiteral("trimStart");
const QString kTrimEndKey = QStringLiteral("trimEnd");
const QString kTrimLabelKey = QStringLiteral("trimLabelTime");
// The two fades treat this limit differently: a larger fade-in is refused, a larger fade-out is
// lowered to it.
constexpr double kMaximumFade = 50.0;
// A trim end this close to the medium's end goes to the end; starts and ends keep this far apart.
constexpr double kTrimMargin = 0.5;
// Ticks per second for a typed trim time when the clock reports no positive video time scale.
constexpr int32_t kFallbackTimeScale = 600;

// The effect's media well: its own, or for an effect that keeps only the well's contents
// (the look-up table) the well of its panel.
FilterMediaWell *mediaWellOf(const ChainEditor &editor, Filter *effect)
{
    return dynamic_cast<FilterMediaWell *>(editor.mediaWellOfFilter(effect));
}

// Changes only the field's text, formatted by the field itself; callers that change the value also
// write the record.
void showNumber(FilterTextFieldControl *field, double value)
{
    field->setStringValue(field->stringForObjectValue(value));
    field->setNeedsDisplay();
}

// Writes the text of a control that shows one: a field or a label.
void showText(QObject *control, const QString &text)
{
    if (auto *field = dynamic_cast<FilterTextFieldControl *>(control)) {
        field->setStringValue(text);
        field->setNeedsDisplay();
    } else if (auto *label = qobject_cast<QLabel *>(control)) {
        label->setAlignment(Qt::AlignCenter);
        label->setText(text);
    }
}

// The row text of an effect: a text, none (the text is removed), or the row unchanged.
struct RowText
{
    // Unchanged is the default, so returning {} leaves the row alone, while Removed takes its text
    // out.
    enum Kind { Unchanged, Set, Removed } kind = Unchanged;
    QString text;
};

// The cases are tried in order and the first trait that matches decides, so an effect that writes
// a time range never reaches the well-file or look-pack cases.
RowText rowTextForEffect(const ChainEditor &editor, Filter *effect)
{
    if (EffectTraits::has(effect, EffectTraits::WritesTimeRange)) {
        // An effect with a player asset is named by that asset's URL and its well is not
        // consulted; an empty URL leaves the row as it is.
        if (auto *media = dynamic_cast<MediaAssetFilter *>(effect); media && media->hasPlayerAsset()) {
            const QUrl url = media->playerAssetURL();
            if (url.isEmpty())
                return {};
            return {RowText::Set, QFileInfo(url.toLocalFile()).fileName()};
        }
        if (EffectTraits::has(effect, EffectTraits::RowIgnoresWell))
            return {};
        FilterMediaWell *well = mediaWellOf(editor, effect);
        if (well && well->mediaType() == 0)
            return {RowText::Set, QFileInfo(well->mediaURL().toLocalFile()).fileName()};
        return {};
    }
    if (EffectTraits::has(effect, EffectTraits::RowNamesWellFile)) {
        FilterMediaWell *well = mediaWellOf(editor, effect);
        const QUrl url = well ? well->mediaURL() : QUrl();
        if (url.isEmpty())
            return {RowText::Removed, {}};
        return {RowText::Set, QFileInfo(url.toLocalFile()).fileName()};
    }
    if (EffectTraits::has(effect, EffectTraits::LookPack)) {
        const auto *pack = qobject_cast<const LookPackFilter *>(effect);
        // Only entries from 1 up to the last name the row. With a menu of 5 entries, 1 to 4 give
        // their text, while 0, 5 or a missing value (read as -1) give an empty text, which is
        // stored in the row rather than removed from it.
        const double selected = effect->numberForKey(QStringLiteral("inputSelectedFilter"), -1);
        const QStringList menu = pack ? pack->menu() : QStringList();
        if (selected >= 1 && selected < double(menu.size()))
            return {RowText::Set, menu.at(qsizetype(selected))};
        return {RowText::Set, QString()};
    }
    return {};
}

// The range a trim would give the medium, and whether the effect takes it: the used part
// must end after zero, start at zero or later, last at least one second and fit the medium.
bool effectTakesTrim(const TimeRange &current, const MediaTime &duration, int which, const MediaTime &time)
{
    // Moving one edge keeps the other where it is, so the length changes. For a range of 2 to 8 s,
    // a new start of 6 leaves 2 s and is taken; a new start of 7.5 leaves 0.5 s and is refused.
    const MediaTime start = which == 0 ? time : current.start;
    const MediaTime end = which == 0 ? current.end() : time;
    if (!start.isNumeric() || !end.isNumeric())
        return false;
    const MediaTime length = end - start;
    return end > MediaTime::zero() && start >= MediaTime::zero() && length >= MediaTime::make(1, 1)
        && length <= duration;
}

} // namespace chaineditorfades

// ---- Fade and trim fields -------------------------------------------------------------

void ChainEditor::textFieldTransitionFilter(ParameterEdit &edit)
{
    // Fades and trims share one path, where the record's key tells them apart; std::nullopt means
    // the value is read from the field's text.
    editTimingField(edit, std::nullopt);
}

void ChainEditor::textFieldTrimFilter(ParameterEdit &edit)
{
    editTimingField(edit, std::nullopt);
}

// Applies one fade or trim edit: take the number, check it against its limits, then update the
// record and field, and last the chain or the effect. A recordValue replaces the field's text as
// the source. Refused typed input puts the old number back and leaves the record untouched.
void ChainEditor::editTimingField(ParameterEdit &edit, const std::optional<QVariant> &recordValue)
{
    using namespace chaineditorfades;
    auto *field = dynamic_cast<FilterTextFieldControl *>(edit.control());
    const FilterPanelRecordRef panel = edit.panel();
    if (!field || !panel || panel->filters.isEmpty())
        return;
    FilterControlRecord &record = edit.record();
    const QString key = record.objectKey;
    const bool isFade = key == kFadeInKey || key == kFadeOutKey;
    const bool isTrim = key == kTrimStartKey || key == kTrimEndKey;
    if (!isFade && !isTrim)
        return;

    // Whether there is a medium, and how long it is, comes from the panel's first effect; the trim
    // itself is later read from and written to the effect named by the record.
    Filter *panelEffect = panel->filters.first() ? panel->filters.first()->filterObject.get() : nullptr;
    auto *media = dynamic_cast<MediaAssetFilter *>(panelEffect);
    // A trim waits for the medium: without one the typed text stays as it is.
    if (isTrim && !(media && media->hasPlayerAsset()))
        return;

    // Copied before accept() overwrites the record, since the undo step needs the earlier value.
    // It is kept as the raw variant, while the number below falls back to 0 for comparing and
    // restoring.
    const QVariant oldValue = record.objectValue;
    const double old = PanelControlEdits::number(oldValue).value_or(0.0);
    UndoManager *undo = m_undoManager;
    const bool replaying = undo && (undo->isUndoing() || undo->isRedoing());
    auto restore = [&] { showNumber(field, old); };
    // A replayed edit registered its mirror step first of all.
    auto registerStep = [&] {
        if (!replaying && !recordValue)
            registerParameterUndo(edit, oldValue);
    };

    double v = 0;
    if (recordValue) {
        // Registered before the value is read or checked, so the step exists even when the value
        // is then refused. registerStep() skips this case so that it is not registered twice.
        registerParameterUndo(edit, oldValue);
        const std::optional<double> n = PanelControlEdits::number(*recordValue);
        if (!n)
            return;
        v = *n;
    } else {
        const std::optional<double> n = PanelControlEdits::parseNumber(field->stringValue());
        if (!n) {
            restore();
            return;
        }
        v = *n;
        // Retyping the current value creates no undo step; the field is only written again in its
        // normal format.
        if (v == old && !replaying) {
            restore();
            return;
        }
    }
    // Accepting: the record keeps the value; the field shows it when it did not type it.
    auto accept = [&](double value, bool showValue) {
        registerStep();
        record.objectValue = value;
        if (showValue || recordValue)
            showNumber(field, value);
    };

    if (isFade) {
        const QList<FilterEntryRef> &entries = panel->filters;
        // With two or more entries the second is the main one and the first its companion; a
        // single entry stands alone. Both receive the same fade, and entries after the second are
        // left alone.
        const FilterEntryRef main = entries.size() >= 2 ? entries.at(1) : entries.first();
        const FilterEntryRef companion = entries.size() >= 2 ? entries.first() : FilterEntryRef();
        const int which = key == kFadeInKey ? 0 : 1;
        double fade = v;
        // Values from 0 to 50 pass unchanged. Typing 60 restores the old fade-in but makes the
        // fade-out 50; typing -1 makes the fade-in 0 but restores the old fade-out.
        if (v > kMaximumFade) {
            if (which == 0) {
                restore();
                return;
            }
            fade = kMaximumFade;
        } else if (v < 0) {
            if (which == 1) {
                restore();
                return;
            }
            fade = 0;
        }
        accept(fade, fade != v);
        // The batch lives until the return below, so it spans the changes to both entries.
        const EffectChain::ChangeBatch batch(m_chain);
        // The companion is null when the panel has a single entry, hence the check.
        for (const FilterEntryRef &entry : {main, companion}) {
            if (entry)
                m_chain.setEntryFade(entry, which, fade);
        }
        // Only a typed edit is passed on to the key frame, and only for the main entry; a value
        // taken from a record is not.
        if (!recordValue && main)
            keyFrameTakesEdit(main->filterObject.get());
        return;
    }

    // Trims, in seconds of the effect's own medium.
    Filter *target = record.objectFilter.data();
    auto *targetMedia = dynamic_cast<MediaAssetFilter *>(target);
    auto *ranged = dynamic_cast<TimeRangeFilter *>(target);
    // media cannot be null here: a trim without a player asset has already returned above.
    const MediaTime duration = media->playerAssetDuration();
    const double d = duration.seconds();
    // An effect without a time range of its own is treated as using its whole medium.
    const TimeRange current = ranged ? ranged->currentTimeRange() : TimeRange::make(MediaTime::zero(), duration);
    const double s = current.start.seconds();
    const double e = current.end().seconds();
    const int which = key == kTrimStartKey ? 0 : 1;
    const int32_t scale = m_clock.videoTimeScale() > 0 ? m_clock.videoTimeScale() : kFallbackTimeScale;

    double value = v;
    MediaTime time;
    bool rejected = false;
    // In a 10 s medium, an end of 9.6 becomes 10 and uses the medium's exact duration instead of a
    // time converted from seconds. A start of 9.6 is refused, as is any such end when the field
    // already stood at 9.5 or later.
    if (v >= d - kTrimMargin) {
        rejected = which == 0 || old >= d - kTrimMargin;
        value = d;
        time = duration;
    } else if (v >= 0) {
        // This margin is only the first test. With a range of 2 to 8 s, a start of 7.2 passes
        // here, being no more than 7.5, but effectTakesTrim() then refuses it because only 0.8 s
        // would remain.
        rejected = which == 0 ? v > e - kTrimMargin : v < s + kTrimMargin;
        time = MediaTime::makeWithSeconds(v, scale);
    } else {
        // A negative start is raised to 0, whereas a negative end is refused.
        rejected = which == 1;
        value = 0;
        time = MediaTime::zero();
    }
    // The effect keeps at least one second of its medium: a trim it would refuse is
    // refused here, before anything is recorded.
    if (rejected || !targetMedia || !effectTakesTrim(current, duration, which, time)) {
        restore();
        return;
    }
    // The value is passed on as shown in the field only when it was moved to an edge, for example
    // 9.6 to 10; otherwise the typed text stays.
    accept(value, value != v);
    targetMedia->updatePlayerAssetTimeRange(which, time);
}

// ---- Duration label and trim fields -----------------------------------------------------

void ChainEditor::resetFilterTimeLabel(Filter *filter)
{
    using namespace chaineditorfades;
    const FilterPanelRecordRef panel = panelRecordOfEffect(filter);
    if (!panel)
        return;
    for (const auto &[control, record] : panel->objects) {
        if (!control || !record)
            continue;
        // The records are cleared along with the texts, so the next edit compares with 0 and not
        // with the previous medium's trim. The effect's own range is not touched.
        if (record->objectKey == kTrimLabelKey) {
            record->objectValue = 0.0;
            showText(control.data(), QStringLiteral("--"));
        } else if (record->objectKey == kTrimStartKey || record->objectKey == kTrimEndKey) {
            record->objectValue = 0.0;
            if (auto *field = dynamic_cast<FilterTextFieldControl *>(control.data()))
                showNumber(field, 0.0);
        }
    }
}

void ChainEditor::updateFilterTimeLabel(Filter *filter)
{
    showTrimmedRange(filter, false);
}

// Shows the range in use: 2 to 8 s of a 12 s medium reads "6.00 / 12.00 s", with 2 and 8 in the
// fields.
void ChainEditor::updateFilterTimeLabelWithNewTime(Filter *filter)
{
    showTrimmedRange(filter, true);
}

// Copies the effect's state into the panel's records and controls without registering undo.
// Writing the records matters as much as the texts, because editTimingField() takes its old value
// from them.
void ChainEditor::showTrimmedRange(Filter *filter, bool usedRange)
{
    using namespace chaineditorfades;
    const FilterPanelRecordRef panel = panelRecordOfEffect(filter);
    if (!panel)
        return;
    auto *media = dynamic_cast<MediaAssetFilter *>(filter);
    const MediaTime duration = media && media->hasPlayerAsset() ? media->playerAssetDuration() : MediaTime::zero();
    // A missing medium or a duration that is not a number counts as 0, so the label can still be
    // formatted.
    const double d = duration.isNumeric() ? duration.seconds() : 0.0;
    double start = 0, length = d, end = d;
    if (usedRange) {
        const auto *ranged = dynamic_cast<TimeRangeFilter *>(filter);
        // An effect without a time range gives a zero range here, unlike in editTimingField(),
        // which assumes the whole medium.
        const TimeRange range = ranged ? ranged->currentTimeRange() : TimeRange::zero();
        start = range.start.seconds();
        length = range.duration.seconds();
        end = range.end().seconds();
    }
    for (const auto &[control, record] : panel->objects) {
        if (!control || !record)
            continue;
        if (record->objectKey == kTrimLabelKey) {
            // The label's record keeps the full duration, even when the label shows a shorter used
            // length in front of it.
            record->objectValue = d;
            showText(control.data(), QString::asprintf("%.2f / %.2f s", length, d));
        } else if (record->objectKey == kTrimStartKey || record->objectKey == kTrimEndKey) {
            const double value = record->objectKey == kTrimStartKey ? start : end;
            record->objectValue = value;
            if (auto *field = dynamic_cast<FilterTextFieldControl *>(control.data()))
                showNumber(field, value);
        }
    }
    updateFilterAssetNameForFilter(filter);
}

// Ties the three label methods to notifications of the same names sent for this effect. The
// handlers hold a QPointer, so once the effect is destroyed they pass null instead of a dangling
// pointer.
void ChainEditor::observeFilterTimeLabelsForFilter(Filter *filter)
{
    if (!filter)
        return;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const QPointer<Filter> effect(filter);
    // Earlier observers are removed first, so calling this again for the same effect does not make
    // each notification run its handler twice. A name added below must be listed here too.
    for (const char *name : {"resetFilterTimeLabel", "updateFilterTimeLabel", "updateFilterTimeLabelWithNewTime"})
        center.removeObserver(&m_owner, QLatin1String(name), filter);
    center.addObserver(&m_owner, QStringLiteral("resetFilterTimeLabel"), filter,
                       [this, effect](const Notification &) { resetFilterTimeLabel(effect.data()); });
    center.addObserver(&m_owner, QStringLiteral("updateFilterTimeLabel"), filter,
                       [this, effect](const Notification &) { updateFilterTimeLabel(effect.data()); });
    center.addObserver(&m_owner, QStringLiteral("updateFilterTimeLabelWithNewTime"), filter,
                       [this, effect](const Notification &) { updateFilterTimeLabelWithNewTime(effect.data()); });
}

// ---- Fade fields from parameter sets, and row texts -----------------------------------

void ChainEditor::updateFilterTransitionsForFilter(Filter *filter, const QVariantList &parameters)
{
    using namespace chaineditorfades;
    // Index 0 holds the fade-in and index 1 the fade-out, so a shorter list is ignored as a whole;
    // further values are not read.
    if (!filter || parameters.size() < 2)
        return;
    const FilterPanelRecordRef panel = panelRecordOfEffect(filter);
    if (!panel)
        return;
    // The fade fields still to come show their records once made.
    for (const FilterControlToCome &control : std::as_const(panel->controlsToCome)) {
        const FilterControlRecordRef &record = control.record;
        const int which = !record ? -1 : record->objectKey == kFadeInKey ? 0 : record->objectKey == kFadeOutKey ? 1 : -1;
        if (control.kind != FilterControlToCome::Kind::FadeField || which < 0)
            continue;
        // Only the record can be filled, as the control does not exist yet. Rounding to single
        // precision turns 0.1 into about 0.1000000015; the existing fields below get the same
        // rounding, so both hold equal values.
        if (const std::optional<double> n = PanelControlEdits::number(parameters.at(which)))
            record->objectValue = roundedToSingle(*n);
    }
    for (const auto &[control, record] : panel->objects) {
        auto *field = dynamic_cast<FilterTextFieldControl *>(control.data());
        if (!field || !record)
            continue;
        const int which = record->objectKey == kFadeInKey ? 0 : record->objectKey == kFadeOutKey ? 1 : -1;
        // A value that is not a number leaves that field and its record as they were, without
        // stopping the other fade.
        const std::optional<double> n = which < 0 ? std::nullopt : PanelControlEdits::number(parameters.at(which));
        if (!n)
            continue;
        const double fade = roundedToSingle(*n);
        // The field's record follows the value now in force, so that the next edit's undo
        // puts back what really applied.
        record->objectValue = fade;
        showNumber(field, fade);
    }
}

// Brings the effect's row text in the filter-times view up to date; it does nothing without that
// view or when the row is to stay unchanged.
void ChainEditor::updateFilterAssetNameForFilter(Filter *filter)
{
    using namespace chaineditorfades;
    if (!filter || !m_views.filterTimesView)
        return;
    const RowText rowText = rowTextForEffect(*this, filter);
    if (rowText.kind == RowText::Unchanged)
        return;
    bool changed = false;
    QVariantList &rows = m_views.filterTimesView->filterObjects;
    // The search does not stop at the first match, so several rows of the same effect would all be
    // updated.
    for (QVariant &rowValue : rows) {
        if (ChainEditSupport::rowFilter(rowValue) != filter)
            continue;
        // toMap() returns a copy, so the edited map has to be assigned back to the list element
        // below or the change is lost.
        QVariantMap row = rowValue.toMap();
        if (rowText.kind == RowText::Removed)
            row.remove(QStringLiteral("viewFilterInfo"));
        else
            row.insert(QStringLiteral("viewFilterInfo"), rowText.text);
        rowValue = row;
        changed = true;
    }
    // Both views are repainted once after the loop, and only if a row of this effect was found.
    if (changed) {
        m_views.filterTimesView->update();
        if (m_views.timelineView)
            m_views.timelineView->update();
    }
}
