// The chain's editor, the edit actions of the effect panels: every control is bound to its
// effect and key by a ParameterEdit, and every edit reaches its effect (through the chain,
// which the preview follows) and the undo stack here. A slider's edits carry their value:
// nothing here reads a slider to learn what the user chose. Undo and redo put a value back through
// the same steps; the controls follow the chain.

#include "chain/ChainEditor.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include <cmath>

#include "playback/ChainPlayback.h"
#include "model/PlaybackClock.h"
#include "chain/FilterPanelRecord.h"
#include "chain/PanelControlEdits.h"
#include "chain/ParameterEdit.h"
#include "controls/MousePositionView.h"
#include "controls/ToneCurveView.h"
#include "model/EffectChain.h"
#include "model/EffectTraits.h"
#include "model/capabilities/AudioMixFilter.h"
#include "model/capabilities/FilterColorWellControl.h"
#include "model/capabilities/FilterControl.h"
#include "model/capabilities/FilterPopUpControl.h"
#include "model/capabilities/FilterSliderControl.h"
#include "model/capabilities/FilterTextFieldControl.h"
#include "model/capabilities/LiveAnimationFilter.h"
#include "model/capabilities/MaskingFilter.h"
#include "model/capabilities/MediaAssetFilter.h"
#include "model/capabilities/PanelEffectHooks.h"
#include "model/capabilities/TextFieldFilter.h"
#include "model/capabilities/TiltShiftGuide.h"
#include "model/capabilities/TiltShiftLayerFilter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Color.h"
#include "platform/image/Filter.h"
#include "platform/image/Vector.h"
#include "platform/media/MediaTime.h"

namespace chaineditorcontroledits {

// The deferred step is queued under this name with m_owner as target and the control as argument.
// Cancelling and queuing must pass the same three, or an older request would stay pending beside
// the new one.
const QString kDeferredUpdateSelector = QStringLiteral("updateValueForSender");
// While a button is held the deferred step looks again after this long.
constexpr double kHeldButtonRecheckSeconds = 0.02;

// Effects that recompute their start point after a position or pop-up edit.
bool recomputesStartPoint(const Filter *effect)
{
    return EffectTraits::has(effect, EffectTraits::OnVideoPoint);
}

// Effects whose position-pad value carries their own current time and animation start.
bool padCarriesTime(const Filter *effect)
{
    // Both traits are needed; with only one of them the pad's value is stored with zero times in
    // updateValueForSender.
    return EffectTraits::of(effect).hasAll(EffectTraits::TakesMediaTime | EffectTraits::PlacedOnVideo);
}

using Kind = ParameterEdit::Kind;

// Effects with audio of their own in the audio mix.
bool hasOwnAudioInMix(const Filter *effect)
{
    return EffectTraits::has(effect, EffectTraits::CarriesMedia);
}

// The effect of the panel's first entry, or null when the list is empty or that entry is null.
Filter *panelEffect(const FilterPanelRecord &panel)
{
    return panel.filters.isEmpty() || !panel.filters.first() ? nullptr : panel.filters.first()->filterObject.get();
}

// The masks pop-up of a mask effect's panel: the pop-up the panel's effect names as such.
bool isMasksPopUp(const FilterPanelRecord &panel, const QObject *control)
{
    // Compares pointers over all entries, so a mask effect that is not the panel's first still
    // claims its pop-up.
    for (const FilterEntryRef &entry : panel.filters) {
        auto *masking = entry ? dynamic_cast<MaskingFilter *>(entry->filterObject.get()) : nullptr;
        if (masking && masking->masksPopUpButton() == control)
            return true;
    }
    return false;
}

// Puts a mask record on the effect (null for none).
void setMaskOnEffect(EffectChain &chain, Filter *effect, const QString &key, const MaskRecordRef &mask)
{
    // A masking effect takes the record directly, behind the chain's back, so the chain has to be
    // told of the change afterwards. For other effects the chain stores the record itself.
    if (auto *masking = dynamic_cast<MaskingFilter *>(effect)) {
        masking->setCurrentMask(mask);
        chain.parameterDidChange(effect, key);
    } else {
        chain.setParameter(effect, key, QVariant::fromValue(mask));
    }
}

// Shows or hides the guide lines of a tilt-shift effect. A guide is preferred; the layer widget is
// used only when the effect has no guide. Effects without the band trait are left untouched.
void setTiltShiftBandShown(Filter *effect, bool shown)
{
    if (!EffectTraits::has(effect, EffectTraits::TiltShiftBand))
        return;
    auto *owner = dynamic_cast<TiltShiftLayerOwner *>(effect);
    if (TiltShiftGuide *guide = owner ? owner->tiltShiftGuide() : nullptr) {
        // The guide stays over the video and draws its lines only while shown.
        guide->setShowView(shown);
        guide->setNeedsDisplay();
    } else if (QWidget *band = owner ? owner->tiltShiftLayer() : nullptr) {
        band->setVisible(shown);
        band->update();
    }
}

// The kind of edit a control of a record makes, by what the control is (a text field by its
// record's key); none for a control the edits leave alone (a check box, a media well).
std::optional<Kind> editKindOf(const QObject *control, const QString &key)
{
    // The first match decides. Text fields are told apart by their key: "trimStart" gives a
    // TrimField, and a key outside the four named ones a VectorField. ValueField is not given
    // here, since bindPanelControls assigns it from the panel's bindings.
    if (qobject_cast<const ToneCurveView *>(control))
        return Kind::ToneCurve;
    if (qobject_cast<const MousePositionView *>(control))
        return Kind::PositionPad;
    if (dynamic_cast<const FilterSliderControl *>(control))
        return Kind::Slider;
    if (dynamic_cast<const FilterPopUpControl *>(control))
        return Kind::PopUp;
    if (dynamic_cast<const FilterColorWellControl *>(control))
        return Kind::ColorWell;
    if (dynamic_cast<const FilterTextFieldControl *>(control)) {
        if (key == QLatin1String("filterTransitionTimeStart") || key == QLatin1String("filterTransitionTimeEnd"))
            return Kind::FadeField;
        if (key == QLatin1String("trimStart") || key == QLatin1String("trimEnd"))
            return Kind::TrimField;
        return Kind::VectorField;
    }
    return std::nullopt;
}

// Takes the points out of a stored curve value, a list with the move flags at 0 and the points at
// 1. An invalid or shorter value gives no points, and applyCurveEdit then sets nothing.
QList<QPointF> curvePoints(const QVariant &value)
{
    QList<QPointF> points;
    for (const QVariant &point : value.toList().value(1).toList())
        points.append(point.toPointF());
    return points;
}

} // namespace chaineditorcontroledits

using namespace chaineditorcontroledits;

// ---- Binding ---------------------------------------------------------------------------

void ChainEditor::bindPanelControls(const FilterPanelRecordRef &panel)
{
    // Works in two passes: first the controls that have a record of their own, then the value
    // fields, which borrow the record of the slider they are tied to.
    if (!panel)
        return;
    // A control that has an edit is skipped, so binding the same panel again adds edits only for
    // controls that have none yet.
    auto isBound = [&panel](const QObject *control) {
        return std::any_of(panel->edits.cbegin(), panel->edits.cend(),
                           [control](const ParameterEditRef &edit) { return edit && edit->control() == control; });
    };
    // The panel's list keeps the edit alive. The callbacks hold it weakly: one that fires after
    // the edit is gone does nothing, and no callback prolongs the edit's life.
    auto bind = [&](QObject *control, const FilterControlRecordRef &record, Kind kind) {
        auto edit = std::make_shared<ParameterEdit>(*this, m_chain, m_clock, kind, panel, control, record);
        panel->edits.append(edit);
        const std::weak_ptr<ParameterEdit> weak = edit;
        // Tested before FilterControl, so a slider gets the three callbacks for press, move and
        // release, and not the single action as well. Move and release hand over the value.
        if (auto *slider = dynamic_cast<FilterSliderControl *>(control)) {
            slider->setEdits({[weak] {
                                  if (const ParameterEditRef bound = weak.lock())
                                      bound->sliderPressed();
                              },
                              [weak](double value) {
                                  if (const ParameterEditRef bound = weak.lock())
                                      bound->sliderMoved(value);
                              },
                              [weak](double value) {
                                  if (const ParameterEditRef bound = weak.lock())
                                      bound->sliderReleased(value);
                              }});
        } else if (auto *sending = dynamic_cast<FilterControl *>(control)) {
            // This action carries no value; the edit methods read the control when it fires.
            sending->setEditAction([weak] {
                if (const ParameterEditRef bound = weak.lock())
                    bound->controlDidChange();
            });
        } else if (auto *curve = qobject_cast<ToneCurveView *>(control)) {
            // Curves and pads get the edit as their controller through a plain pointer; ownership
            // stays with panel->edits.
            curve->setVideoController(edit.get());
        } else if (auto *pad = qobject_cast<MousePositionView *>(control)) {
            pad->setVideoController(edit.get());
        }
    };
    for (const auto &[control, record] : std::as_const(panel->objects)) {
        if (!control || !record || isBound(control))
            continue;
        // Controls without a kind get no edit.
        if (const std::optional<Kind> kind = editKindOf(control, record->objectKey))
            bind(control, record, *kind);
    }
    // A value field edits its slider's parameter.
    for (const auto &[field, slider] : std::as_const(panel->bindings)) {
        // A field that got an edit in the first pass keeps that one and is not bound a second
        // time.
        if (!field || !slider || isBound(field))
            continue;
        for (const auto &[control, record] : std::as_const(panel->objects)) {
            if (control == slider && record) {
                // The edit's control is the field but its record is the slider's, so both edits
                // share one effect, key and stored value.
                bind(field, record, Kind::ValueField);
                break;
            }
        }
    }
}

// Finds the edit made for a control by pointer. A null control, or one that was not bound, gives
// null.
ParameterEditRef ChainEditor::parameterEditOfControl(const FilterPanelRecord &panel, const QObject *control)
{
    for (const ParameterEditRef &edit : panel.edits) {
        if (edit && control && edit->control() == control)
            return edit;
    }
    return nullptr;
}

// ---- Recording and putting back --------------------------------------------------------

void ChainEditor::registerParameterUndo(ParameterEdit &edit, const QVariant &value)
{
    // The value passed in is the one undo will restore, so callers register before they overwrite
    // the record. Without an undo manager, or once the control is gone, nothing is registered.
    UndoManager *undo = m_undoManager;
    if (!undo || !edit.control())
        return;
    // The step holds the parameter's binding (its effect and key) and the value, never the
    // control: putting it back goes through the chain, and the control follows.
    const std::weak_ptr<ParameterEdit> weak = edit.weak_from_this();
    // The value travels with the step and comes back as `previous`. A step whose edit no longer
    // exists runs without effect.
    undo->registerUndoWithTarget(
        &m_owner,
        [this, weak](const QVariant &previous) {
            if (const ParameterEditRef bound = weak.lock())
                putParameterBack(*bound, previous);
        },
        value);
}

// Runs for undo and redo alike. Say a slider went from 0.2 to 0.8: undo registers 0.8 as the
// opposite step, stores 0.2 in the record and applies 0.2 to the effect; redo does the same with
// the numbers swapped.
void ChainEditor::putParameterBack(ParameterEdit &edit, const QVariant &value)
{
    QObject *control = edit.control();
    if (!control)
        return;
    // Timing fields are handed over whole and leave before the registration below, so no step is
    // registered for them here.
    if (edit.kind() == Kind::FadeField || edit.kind() == Kind::TrimField) {
        editTimingField(edit, value);
        return;
    }
    if (edit.kind() == Kind::ValueField)
        return; // its steps are its slider's
    // Must come before the record is overwritten: the value still in the record is what the
    // opposite step needs.
    registerParameterUndo(edit, edit.record().objectValue);
    edit.record().objectValue = value;
    switch (edit.kind()) {
    case Kind::Slider:
        // With byHand false a tilt-shift band stays hidden while the value changes.
        if (const std::optional<double> n = PanelControlEdits::number(value))
            sliderFilter(edit, *n, false);
        break;
    case Kind::ColorWell:
        applyColorWellEdit(edit, value.value<QColor>());
        break;
    case Kind::VectorField:
        if (const std::optional<double> n = PanelControlEdits::number(value))
            applyVectorEdit(edit, *n);
        // The field shows the typed number kept in the record, which is not what the effect holds,
        // so it is refilled from the record set above.
        controlFollowsParameter(edit);
        break;
    case Kind::PopUp:
        // The stored value is a mask record for the masks pop-up and an item index for the others;
        // applyPopUpEdit tells them apart.
        applyPopUpEdit(edit, value);
        break;
    case Kind::ToneCurve:
        applyCurveEdit(edit, chaineditorcontroledits::curvePoints(value));
        break;
    case Kind::PositionPad: {
        // The effect reads its pad: the pad shows the point before the effect takes it.
        controlFollowsParameter(edit);
        // A pad value is a list of point, current time and animation start. Index 1 is the time
        // that was stored with the point, used again so that the start point does not depend on
        // where the playhead is now.
        const QVariant time = value.toList().value(1);
        applyPositionEdit(edit, true,
                          time.canConvert<MediaTime>() ? std::optional<MediaTime>(time.value<MediaTime>()) : std::nullopt);
        break;
    }
    // These kinds returned before the switch.
    case Kind::ValueField:
    case Kind::FadeField:
    case Kind::TrimField:
        break;
    }
}

// Brings a control back in line without registering an undo step. Sliders, wells and pop-ups are
// filled from the effect; vector fields, trim fields and pads from the record; fade fields from
// the panel's entry; a curve takes its points from the effect and its flags from the record.
void ChainEditor::controlFollowsParameter(ParameterEdit &edit)
{
    using namespace chaineditorcontroledits;
    QObject *control = edit.control();
    Filter *effect = edit.effect();
    FilterControlRecord &record = edit.record();
    if (!control)
        return;
    switch (edit.kind()) {
    case Kind::Slider:
        if (auto *slider = dynamic_cast<FilterSliderControl *>(control); slider && effect) {
            slider->setFloatValue(float(effect->numberForKey(edit.key())));
            // The record takes the number read back from the slider, in single precision: 0.1
            // becomes about 0.1000000015. endSliderStep compares the record with the slider's
            // value by equality, so both need the same form.
            record.objectValue = double(slider->floatValue());
            slider->setNeedsDisplay();
        }
        break;
    case Kind::ColorWell:
        if (auto *well = dynamic_cast<FilterColorWellControl *>(control); well && effect) {
            const Color colour = effect->valueForKey(edit.key()).value<Color>();
            // Only red, green and blue are carried over; the colour is opaque, as
            // applyColorWellEdit writes it.
            well->setColor(QColor::fromRgbF(float(colour.red()), float(colour.green()), float(colour.blue())));
            record.objectValue = well->color().toRgb();
            well->setNeedsDisplay();
        }
        break;
    case Kind::PopUp:
        if (auto *popUp = dynamic_cast<FilterPopUpControl *>(control); popUp && effect) {
            const FilterPanelRecordRef panel = edit.panel();
            if (panel && isMasksPopUp(*panel, control)) {
                const MaskRecordRef mask = dynamic_cast<MaskingFilter *>(effect)->currentMask();
                const qsizetype position = PanelControlEdits::indexOfMask(m_chain.masksArray(), mask);
                // Item 0 stands for no mask, so the mask at position 2 is item 3. A mask that is
                // not in the list has a negative position and shows item 0, as does an item beyond
                // the end of the menu.
                const int item = position < 0 ? 0 : int(position) + 1;
                popUp->selectItemAtIndex(item < popUp->numberOfItems() ? item : 0);
                record.objectValue = QVariant::fromValue(mask);
            } else {
                // For other pop-ups the parameter is the item's index. The record takes it as a
                // double, the form updateValueForSender stores.
                popUp->selectItemAtIndex(int(effect->numberForKey(edit.key())));
                record.objectValue = double(popUp->indexOfSelectedItem());
            }
            popUp->setNeedsDisplay();
        }
        break;
    case Kind::FadeField:
        if (auto *field = dynamic_cast<FilterTextFieldControl *>(control)) {
            const FilterPanelRecordRef panel = edit.panel();
            const QList<FilterEntryRef> entries = panel ? panel->filters : QList<FilterEntryRef>();
            // With two or more entries the second one holds the transition shown here; a single
            // entry is used itself, and an empty panel gives null, which leaves the field alone.
            const FilterEntryRef main = entries.size() >= 2 ? entries.at(1) : entries.value(0);
            // Position in filterTransition: 0 for the start key, 1 otherwise.
            const int which = edit.key() == QLatin1String("filterTransitionTimeStart") ? 0 : 1;
            if (main) {
                record.objectValue = main->filterTransition.value(which);
                field->setStringValue(field->stringForObjectValue(record.objectValue));
                field->setNeedsDisplay();
            }
        }
        break;
    case Kind::VectorField:
    case Kind::TrimField:
        // The field keeps the number typed (the effect holds it scaled, or as its medium's range).
        if (auto *field = dynamic_cast<FilterTextFieldControl *>(control)) {
            field->setStringValue(field->stringForObjectValue(record.objectValue));
            field->setNeedsDisplay();
        }
        break;
    case Kind::ToneCurve:
        if (auto *curve = qobject_cast<ToneCurveView *>(control)) {
            QList<bool> moves;
            // The move flags exist only in the stored value, at index 0; the effect knows just the
            // points.
            for (const QVariant &move : record.objectValue.toList().value(0).toList())
                moves.append(move.toBool());
            QList<QPointF> points;
            // Reads inputPoint0 to inputPoint4, the keys applyCurveEdit writes. Without an effect
            // the list stays empty.
            for (qsizetype i = 0; effect && i < 5; ++i) {
                const Vector point = effect->valueForKey(QStringLiteral("inputPoint%1").arg(i)).value<Vector>();
                points.append(QPointF(point.x(), point.y()));
            }
            curve->setMoves(moves);
            curve->setPercentPoints(points);
            curve->update();
        }
        break;
    case Kind::PositionPad:
        if (auto *pad = qobject_cast<MousePositionView *>(control)) {
            // The point comes from the record and not from the effect, because the effect itself
            // reads the pad.
            pad->setMousePoint(record.objectValue.toList().value(0).toPointF());
            pad->update();
        }
        break;
    case Kind::ValueField:
        break; // it follows its effect by itself (PanelTextField::bindFloatValue)
    }
}

// Closes an edit: reads what the control shows now, registers the record's old value for undo and
// stores the new one. Except for masks, it does not change the effect; the callers do that. The
// record must therefore still hold the value from before the edit when this runs.
void ChainEditor::updateValueForSender(ParameterEdit &edit)
{
    using namespace chaineditorcontroledits;
    QObject *control = edit.control();
    const FilterPanelRecordRef panel = edit.panel();
    if (!control || !panel)
        return;
    FilterControlRecord &record = edit.record();
    Filter *effect = record.objectFilter.data();
    // The times come from the panel's first effect, while a mask goes to the effect named in the
    // record.
    Filter *firstEffect = panelEffect(*panel);

    const QVariant old = record.objectValue;
    QVariant value = old;
    if (auto *curve = qobject_cast<ToneCurveView *>(control)) {
        // The same list of flags and points that curvePoints and controlFollowsParameter take
        // apart.
        value = curve->flagsAndPoints();
    } else if (auto *pad = qobject_cast<MousePositionView *>(control)) {
        // Both times stay zero unless the panel's first effect carries time for its pad.
        MediaTime current = MediaTime::zero(), start = MediaTime::zero();
        auto *timed = dynamic_cast<LiveAnimationFilter *>(firstEffect);
        if (timed && padCarriesTime(firstEffect)) {
            current = timed->currentTime();
            start = timed->animationStart();
        }
        // The order matters to the readers: controlFollowsParameter takes the point from index 0,
        // putParameterBack the time from index 1.
        value = QVariantList{pad->mousePoint(), QVariant::fromValue(current), QVariant::fromValue(start)};
    } else if (auto *popUp = dynamic_cast<FilterPopUpControl *>(control)) {
        const int index = popUp->indexOfSelectedItem();
        if (isMasksPopUp(*panel, control)) {
            // The item's position names the mask: two masks may share a title.
            MaskRecordRef mask;
            // Shifted by one for the leading item without a mask: item 3 is masksArray()[2]. Item
            // 0, no selection or an index past the list leaves the mask null.
            if (index > 0 && index - 1 < m_chain.masksArray().size())
                mask = m_chain.masksArray().at(index - 1);
            value = QVariant::fromValue(mask);
            // Applied at once, which is why popUpButtonFilter skips its own setParameter for this
            // pop-up.
            if (effect)
                setMaskOnEffect(m_chain, effect, record.objectKey, mask);
        } else {
            value = double(index);
        }
    } else if (auto *well = dynamic_cast<FilterColorWellControl *>(control)) {
        value = well->color().toRgb();
    } else if (auto *field = dynamic_cast<FilterTextFieldControl *>(control)) {
        if (const std::optional<double> n = PanelControlEdits::parseNumber(field->stringValue()))
            value = *n;
    } else {
        // A slider ends here: its step is registered by endSliderStep from the value it is given.
        return;
    }
    // Registers the value read at the top, before the record changes; undo would otherwise restore
    // the new value.
    registerParameterUndo(edit, old);
    record.objectValue = value;
}

// Folds a run of quick changes into one undo step. Each call replaces the pending request, and the
// record keeps its value from before the run until the request finally goes through.
void ChainEditor::scheduleValueUpdate(ParameterEdit &edit)
{
    using namespace chaineditorcontroledits;
    const QVariant argument = QVariant::fromValue<QObject *>(edit.control());
    RunLoop::cancelPreviousPerformRequests(&m_owner, kDeferredUpdateSelector, argument);
    const std::weak_ptr<ParameterEdit> weak = edit.weak_from_this();
    // A delay of zero still defers the step to the run loop, so the caller applies its change
    // first. The weak reference lets the edit disappear in the meantime.
    RunLoop::performAfterDelay(
        &m_owner, kDeferredUpdateSelector, argument, [this, weak] { runScheduledValueUpdate(weak); }, 0.0);
}

void ChainEditor::runScheduledValueUpdate(const std::weak_ptr<ParameterEdit> &weak)
{
    using namespace chaineditorcontroledits;
    const ParameterEditRef edit = weak.lock();
    if (!edit || !edit->control())
        return;
    // Reads the buttons at this moment, not those of the event that queued the step. Dragging in a
    // colour well through ten colours thus ends as one step, from the colour before the drag to
    // the last.
    const Qt::MouseButtons held = QGuiApplication::mouseButtons();
    if (held != Qt::NoButton) {
        // The drag goes on: the step waits for the release and keeps the value from before it.
        const QVariant argument = QVariant::fromValue<QObject *>(edit->control());
        // Queued under the same name and argument, so a further scheduleValueUpdate for this
        // control cancels the recheck too.
        RunLoop::performAfterDelay(
            &m_owner, kDeferredUpdateSelector, argument, [this, weak] { runScheduledValueUpdate(weak); },
            kHeldButtonRecheckSeconds);
        return;
    }
    updateValueForSender(*edit);
    // Reached once per step, after the button is released, and not for each colour passed on the
    // way.
    keyFrameTakesEdit(edit->effect());
}

void ChainEditor::updateStartPointForControlFilter(Filter *filter)
{
    // Recomputes the start point for the effect's own current time; an effect that is not a
    // LiveAnimationFilter is left as it is.
    if (auto *live = dynamic_cast<LiveAnimationFilter *>(filter))
        live->updateStartPointForLiveAnimationWithTime(live->currentTime());
}

// ---- Sliders and colour wells ---------------------------------------------------------

void ChainEditor::sliderFilter(ParameterEdit &edit, double value, bool byHand)
{
    using namespace chaineditorcontroledits;
    // Applies a slider value to the effect and what hangs on it: tilt-shift lines, player, audio
    // mix and rectangle. It registers nothing and leaves the record alone, so endSliderStep can
    // still find the value from before the drag.
    const FilterPanelRecordRef panel = edit.panel();
    Filter *effect = edit.effect();
    if (!panel || !effect)
        return;
    // Comes first because the steps below read the effect with its new value.
    m_chain.setParameter(effect, edit.key(), value);

    if (EffectTraits::has(effect, EffectTraits::TiltShiftBand)) {
        if (auto *tilt = dynamic_cast<TiltShiftLayerFilter *>(effect))
            tilt->updateTiltShiftLayerWithView(m_views.videoView, m_playback.currentPreviewSize(), true);
        // A value the user gives without holding the slider (a key, a typed value) or that
        // undo puts back has no release to take the band off again: it only moves the lines.
        setTiltShiftBandShown(effect, byHand);
    }

    // A new speed of the effect's own medium changes the composition: the player is rebuilt
    // for the effect.
    if (EffectTraits::has(effect, EffectTraits::SpeedOfOwnMedium)) {
        auto *media = dynamic_cast<MediaAssetFilter *>(effect);
        auto *mix = dynamic_cast<AudioMixFilter *>(effect);
        // Only an effect with a loaded medium whose inputSpeed differs from the speed in its mix
        // asks for a rebuild: 2.0 against a mix speed of 1.0 does, 1.0 against 1.0 does not. A
        // missing inputSpeed counts as 1.0.
        if (media && mix && media->hasPlayerAsset()
            && effect->numberForKey(QStringLiteral("inputSpeed"), 1.0) != mix->speedMix()) {
            if (m_clock.isPlaying())
                m_clock.pausePlayer();
            // Set before the notification goes out, so that whoever answers it finds the flag in
            // place.
            editPlayerTimeRecord(m_clock, [&](PlayerTimeRecord &record) { record.timeIgnoreContext = true; });
            NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("updatePlayerWithComposition"),
                                                                      effect);
        }
    }

    // The mix is refreshed only while the panel's first entry is active.
    if (hasOwnAudioInMix(effect) && !panel->filters.isEmpty() && panel->filters.first()
        && panel->filters.first()->filterState) {
        if (auto *mix = dynamic_cast<AudioMixFilter *>(effect))
            mix->updateAudioMixState();
    }

    // While paused, the rectangle is read again here, after the parameter is set; during playback
    // this edit leaves it alone.
    if (!m_clock.isPlaying())
        updateCompositingRectForFilter(effect);
}

// Closes a slider edit. The record still holds the value from before the drag, as sliderFilter
// does not touch it: with 0.2 in the record and a release at 0.8, the step registers 0.2 and the
// record becomes 0.8.
void ChainEditor::endSliderStep(ParameterEdit &edit, double value)
{
    using namespace chaineditorcontroledits;
    // The band shows while a tilt-shift slider is held; the step that closes the drag takes
    // it off.
    if (const FilterPanelRecordRef panel = edit.panel())
        setTiltShiftBandShown(panelEffect(*panel), false);
    // Read after the band is taken off, so a press without any movement hides the band too
    // although it returns below. A record without a number never equals the value and does become
    // a step.
    const QVariant before = edit.record().objectValue;
    // A press and release that left the value where it was is no step, nor is an edit that
    // reached no effect.
    if (!edit.effect() || PanelControlEdits::number(before) == value)
        return;
    registerParameterUndo(edit, before);
    edit.record().objectValue = value;
    keyFrameTakesEdit(edit.effect());
}

void ChainEditor::colorWellFilter(ParameterEdit &edit)
{
    auto *well = dynamic_cast<FilterColorWellControl *>(edit.control());
    if (!well)
        return;
    // Only the undo step is put off; the colour itself goes to the effect right below, for every
    // change. The record keeps the earlier colour until the deferred step runs.
    scheduleValueUpdate(edit);
    applyColorWellEdit(edit, well->color());
}

void ChainEditor::applyColorWellEdit(ParameterEdit &edit, const QColor &color)
{
    Filter *effect = edit.effect();
    if (!effect || !edit.panel())
        return;
    // Converted to RGB because the components are read as such, whatever model the picker used.
    // The effect gets an alpha of 1.0, not the one of the colour given.
    const QColor colour = color.toRgb();
    m_chain.setParameter(effect, edit.key(),
                         QVariant::fromValue(Color(colour.redF(), colour.greenF(), colour.blueF(), 1.0)));
}

// ---- Text fields ----------------------------------------------------------------------

void ChainEditor::textFieldFilter(ParameterEdit &edit)
{
    // A typed number takes the slider's road: find the slider tied to this field, check and limit
    // the number, move the slider, then let the slider's own edit apply it. Without a bound slider
    // nothing happens.
    auto *field = dynamic_cast<FilterTextFieldControl *>(edit.control());
    const FilterPanelRecordRef panel = edit.panel();
    if (!field || !panel)
        return;
    QObject *sliderObject = nullptr;
    for (const auto &[boundField, boundSlider] : panel->bindings) {
        if (boundField.data() == edit.control()) {
            sliderObject = boundSlider.data();
            break;
        }
    }
    auto *slider = dynamic_cast<FilterSliderControl *>(sliderObject);
    const ParameterEditRef sliderEdit = slider ? parameterEditOfControl(*panel, sliderObject) : nullptr;
    if (!sliderEdit)
        return;
    auto show = [field](double value) { field->setStringValue(field->stringForObjectValue(value)); };

    UndoManager *undo = m_undoManager;
    // During undo or redo a commit of the field must not begin a new edit; it only shows the
    // slider's value again.
    if (undo && (undo->isUndoing() || undo->isRedoing())) {
        show(slider->floatValue());
        return;
    }
    const std::optional<double> typed = PanelControlEdits::parseNumber(field->stringValue());
    // Text that is no number is replaced by the slider's value.
    if (!typed) {
        show(slider->floatValue());
        return;
    }
    // The slider's value as the field shows it, read back.
    const std::optional<double> shown =
        PanelControlEdits::parseNumber(field->stringForObjectValue(double(slider->floatValue())));
    // Keeps digits the field does not show. If the slider holds 0.3333 and the field shows 0.33,
    // committing 0.33 leaves the slider at 0.3333.
    if (shown && float(*typed) == float(*shown)) {
        show(*typed);
        return;
    }
    // The slider's ends may be given in either order, while std::clamp needs the lower one first.
    const double low = std::min(slider->minValue(), slider->maxValue());
    const double high = std::max(slider->minValue(), slider->maxValue());
    double value = *typed;
    if (value < low || value > high) {
        // With a range of 0 to 100, a typed 150 becomes 100 and the field is rewritten to say so.
        value = std::clamp(value, low, high);
        show(value);
    } else if (float(value) == slider->floatValue()) {
        return;
    }
    // The slider's edit carries the undo step; the slider holds single precision.
    slider->setFloatValue(float(value));
    // The edit is given the rounded number the slider now holds, so later comparisons with the
    // slider agree.
    sliderEdit->sliderMoved(double(float(value)));
}

void ChainEditor::textFieldVectorFilter(ParameterEdit &edit)
{
    auto *field = dynamic_cast<FilterTextFieldControl *>(edit.control());
    if (!field || !edit.panel())
        return;
    // The record holds the number as typed, not the effect's component, so it can be compared with
    // the field directly.
    const QVariant stored = edit.record().objectValue;
    const std::optional<double> typed = PanelControlEdits::parseNumber(field->stringValue());
    if (!typed) {
        field->setStringValue(field->stringForObjectValue(stored));
        return;
    }
    const std::optional<double> storedNumber = PanelControlEdits::number(stored);
    // The same number again is no step; only its text is put into the usual format.
    if (storedNumber && *typed == *storedNumber) {
        field->setStringValue(field->stringForObjectValue(stored));
        return;
    }
    // Registers the old number and stores the new one before the effect changes. The text was
    // parsed above, so it is known to be a number here.
    updateValueForSender(edit);
    applyVectorEdit(edit, *typed);
    keyFrameTakesEdit(edit.effect());
}

void ChainEditor::applyVectorEdit(ParameterEdit &edit, double value)
{
    auto *field = dynamic_cast<FilterTextFieldControl *>(edit.control());
    Filter *effect = edit.effect();
    if (!field || !effect)
        return;
    bool ok = false;
    // The field's identifier is the component's index written as text, so "1" edits component 1.
    // An identifier that is no whole number leaves the effect unchanged.
    const qlonglong index = field->identifier().toLongLong(&ok);
    if (!ok)
        return;
    // Starts from the vector the effect holds now, not from the record, which knows just this
    // field's number.
    const QVariant vector = vectorWithNewValue(value, index, effect->valueForKey(edit.key()).value<Vector>());
    // A vector the fields cannot hold is left as it is.
    if (vector.isValid())
        m_chain.setParameter(effect, edit.key(), vector);
}

// Ends an edit of an effect's text; `previous` is the text from before it. putTextBack comes
// through here as well, which is how an undone text gets its redo step.
void ChainEditor::textFieldCommitted(Filter *effect, const QString &previous)
{
    if (!effect)
        return;
    if (UndoManager *undo = m_undoManager) {
        // The step holds the effect, never its field: a panel put back after a removal has
        // a field of its own.
        const QPointer<Filter> weak(effect);
        undo->registerUndoWithTarget(
            &m_owner,
            [this, weak](const QVariant &text) {
                if (weak)
                    putTextBack(weak.data(), text.toString());
            },
            previous);
    }
    m_chain.parameterDidChange(effect);
    keyFrameTakesEdit(effect);
}

void ChainEditor::textFieldEdited(Filter *effect)
{
    // For changes while typing: the chain learns of them, but no undo step and no key frame is
    // made until the commit.
    if (effect)
        m_chain.parameterDidChange(effect);
}

void ChainEditor::putTextBack(Filter *effect, const QString &text)
{
    auto *texted = dynamic_cast<TextFieldFilter *>(effect);
    auto *field = texted ? dynamic_cast<FilterTextFieldControl *>(texted->textField()) : nullptr;
    if (!field)
        return;
    // Must be read before the field is refilled. Going back from "B" to "A", it is "B" that
    // textFieldCommitted registers for the opposite step.
    const QString current = field->stringValue();
    field->setStringValue(text);
    textFieldCommitted(effect, current);
}

// ---- Pop-up buttons -------------------------------------------------------------------

void ChainEditor::popUpButtonFilter(ParameterEdit &edit)
{
    using namespace chaineditorcontroledits;
    auto *popUp = dynamic_cast<FilterPopUpControl *>(edit.control());
    const FilterPanelRecordRef panel = edit.panel();
    if (!popUp || !panel)
        return;
    // Registers and stores the choice first. For the masks pop-up this also puts the mask on the
    // effect.
    updateValueForSender(edit);
    Filter *effect = edit.effect();
    if (!effect)
        return;
    // The masks pop-up's choice is already on the effect.
    if (!isMasksPopUp(*panel, edit.control()))
        m_chain.setParameter(effect, edit.key(), double(popUp->indexOfSelectedItem()));
    finishPopUpEdit(effect);
    keyFrameTakesEdit(effect);
}

void ChainEditor::applyPopUpEdit(ParameterEdit &edit, const QVariant &value)
{
    using namespace chaineditorcontroledits;
    // The way back for a stored choice: it changes the effect but does not select an item in the
    // pop-up. A key frame is not written here either, unlike in popUpButtonFilter.
    auto *popUp = dynamic_cast<FilterPopUpControl *>(edit.control());
    const FilterPanelRecordRef panel = edit.panel();
    Filter *effect = edit.effect();
    if (!popUp || !panel || !effect)
        return;
    if (isMasksPopUp(*panel, edit.control())) {
        // A mask that has gone since is none.
        const qsizetype position = PanelControlEdits::indexOfMask(m_chain.masksArray(), value.value<MaskRecordRef>());
        // Position 2 is item 3 and so needs a menu of at least four items. A mask found in the
        // list but not offered by the menu is treated as none.
        const bool shown = position >= 0 && position + 1 < popUp->numberOfItems();
        setMaskOnEffect(m_chain, effect, edit.key(), shown ? m_chain.masksArray().at(position) : MaskRecordRef());
    } else {
        const int index = value.toInt();
        // An index the menu no longer has is not applied, and the effect keeps its parameter.
        if (index >= 0 && index < popUp->numberOfItems())
            m_chain.setParameter(effect, edit.key(), double(index));
    }
    finishPopUpEdit(effect);
}

// What follows a pop-up change, shared by the user's choice and by undo. It runs after the
// parameter is set, and the start point is renewed before the rectangle is read.
void ChainEditor::finishPopUpEdit(Filter *effect)
{
    using namespace chaineditorcontroledits;
    if (recomputesStartPoint(effect))
        updateStartPointForControlFilter(effect);
    if (EffectTraits::has(effect, EffectTraits::LookPack))
        updateFilterAssetNameForFilter(effect);
    if (!m_clock.isPlaying())
        updateCompositingRectForFilter(effect);
}

// ---- Tone curves and position pads ----------------------------------------------------

void ChainEditor::viewFilter(ParameterEdit &edit)
{
    auto *curve = qobject_cast<ToneCurveView *>(edit.control());
    if (!curve)
        return;
    // The release closes the drag's step (the points from before it registered), and the
    // points it leaves are the step's.
    const bool recorded = curve->updateUndoForView();
    // False while the drag goes on: the points are applied below but the record stays as it was,
    // so the step made at the release goes back to the curve from before the drag.
    if (recorded)
        updateValueForSender(edit);
    applyCurveEdit(edit, curve->percentPoints());
    if (recorded)
        keyFrameTakesEdit(edit.effect());
}

void ChainEditor::applyCurveEdit(ParameterEdit &edit, const QList<QPointF> &points)
{
    Filter *effect = edit.effect();
    if (!effect || !edit.panel())
        return;
    // Held until the method returns, so the batch spans all the points of one curve change.
    const EffectChain::ChangeBatch batch(m_chain);
    // The point's place in the list names its key: the third point goes to inputPoint2.
    for (qsizetype i = 0; i < points.size(); ++i) {
        m_chain.setParameter(effect, QStringLiteral("inputPoint%1").arg(i),
                             QVariant::fromValue(Vector::withXY(points.at(i).x(), points.at(i).y())));
    }
}

void ChainEditor::positionFilter(ParameterEdit &edit)
{
    auto *pad = qobject_cast<MousePositionView *>(edit.control());
    if (!pad)
        return;
    // True when the drag closes; until then the effect follows the pad without a step or a key
    // frame.
    const bool recorded = pad->updateUndoForView();
    if (recorded)
        updateValueForSender(edit);
    // No stored time is passed, so the start point is computed for the effect's current time.
    applyPositionEdit(edit, recorded, std::nullopt);
    if (recorded)
        keyFrameTakesEdit(edit.effect());
}

void ChainEditor::applyPositionEdit(ParameterEdit &edit, bool recorded, const std::optional<MediaTime> &recordedTime)
{
    using namespace chaineditorcontroledits;
    Filter *effect = edit.effect();
    if (!effect || !edit.panel())
        return;
    if (recomputesStartPoint(effect)) {
        auto *live = dynamic_cast<LiveAnimationFilter *>(effect);
        // With a point stored at 3 s and put back while the effect stands at 8 s, the start point
        // is computed for 3 s. Without a stored time the current one is used.
        if (live && recordedTime)
            live->updateStartPointForLiveAnimationWithTime(*recordedTime);
        else
            updateStartPointForControlFilter(effect);
    }
    // The effect reads the pad's point itself.
    m_chain.parameterDidChange(effect, edit.key());
    // Goes by the pad and not by the effect, so each listed effect using this pad gets its
    // rectangle renewed. Skipped during playback and in the middle of a drag.
    if (!m_clock.isPlaying() && recorded)
        updateCompositingRectForView(edit.control());
}
