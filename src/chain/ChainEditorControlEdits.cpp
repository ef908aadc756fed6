// The chain's editor, the edit actions of the effect panels: every control edit reaches
// its effect, the undo stack and the preview here, and undo and redo replay edits through
// the same actions.

#include "chain/ChainEditor.h"

#include <QWidget>

#include <cmath>

#include "chain/ChainEditorHost.h"
#include "chain/FilterPanelRecord.h"
#include "chain/PanelControlEdits.h"
#include "controls/MousePositionView.h"
#include "controls/ToneCurveView.h"
#include "model/EffectChain.h"
#include "model/EffectTraits.h"
#include "model/capabilities/AudioMixFilter.h"
#include "model/capabilities/FilterColorWellControl.h"
#include "model/capabilities/FilterPopUpControl.h"
#include "model/capabilities/FilterSliderControl.h"
#include "model/capabilities/FilterTextFieldControl.h"
#include "model/capabilities/LiveAnimationFilter.h"
#include "model/capabilities/MaskingFilter.h"
#include "model/capabilities/MediaAssetFilter.h"
#include "model/capabilities/PanelEffectHooks.h"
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
    return EffectTraits::of(effect).hasAll(EffectTraits::TakesMediaTime | EffectTraits::PlacedOnVideo);
}

// Effects with audio of their own in the audio mix.
bool hasOwnAudioInMix(const Filter *effect)
{
    return EffectTraits::has(effect, EffectTraits::CarriesMedia);
}

Filter *panelEffect(const FilterPanelRecord &panel)
{
    return panel.filters.isEmpty() || !panel.filters.first() ? nullptr : panel.filters.first()->filterObject.get();
}

// The masks pop-up of a mask effect's panel: the pop-up the panel's effect names as such.
bool isMasksPopUp(const FilterPanelRecord &panel, const QObject *control)
{
    for (const FilterEntryRef &entry : panel.filters) {
        auto *masking = entry ? dynamic_cast<MaskingFilter *>(entry->filterObject.get()) : nullptr;
        if (masking && masking->masksPopUpButton() == control)
            return true;
    }
    return false;
}

// Puts a mask record on the effect (an empty one for none).
void setMaskOnEffect(EffectChain &chain, Filter *effect, const QString &key, const QVariantMap &mask)
{
    if (auto *masking = dynamic_cast<MaskingFilter *>(effect)) {
        masking->setCurrentMask(mask);
        chain.parameterDidChange(effect, key);
    } else {
        chain.setParameter(effect, key, mask);
    }
}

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

} // namespace chaineditorcontroledits

using namespace chaineditorcontroledits;

// ---- Resolving and recording ----------------------------------------------------------

void ChainEditor::registerControlUndo(QObject *control, const QVariant &value)
{
    UndoManager *undo = m_host.undoManager();
    if (!undo || !control)
        return;
    const PanelControlAction action = PanelControlEdits::actionForControl(*this, control);
    if (action == PanelControlAction::None)
        return;
    undo->registerUndoWithTarget(
        m_host.owner(), [this, action](const QVariant &object) { replayControlAction(action, object.toMap()); },
        PanelControlEdits::undoRecord(control, value));
}

void ChainEditor::replayControlAction(PanelControlAction action, const QVariantMap &record)
{
    switch (action) {
    case PanelControlAction::Slider:
        sliderFilter(record);
        break;
    case PanelControlAction::ColorWell:
        colorWellFilter(record);
        break;
    case PanelControlAction::VectorField:
        textFieldVectorFilter(record);
        break;
    case PanelControlAction::PopUp:
        popUpButtonFilter(record);
        break;
    case PanelControlAction::ToneCurve:
        viewFilter(record);
        break;
    case PanelControlAction::PositionPad:
        positionFilter(record);
        break;
    case PanelControlAction::FadeField:
        textFieldTransitionFilter(record);
        break;
    case PanelControlAction::TrimField:
        textFieldTrimFilter(record);
        break;
    case PanelControlAction::None:
        break;
    }
}

void ChainEditor::updateValueForSender(const QVariantMap &record)
{
    QObject *control = PanelControlEdits::recordControl(record);
    const PanelControlEdits::Resolved resolved = PanelControlEdits::resolve(*this, control);
    if (!resolved.record)
        return;
    registerControlUndo(control, resolved.record->objectValue);
    resolved.record->objectValue = record.value(QStringLiteral("value"));
}

void ChainEditor::updateValueForSender(QObject *control)
{
    const PanelControlEdits::Resolved resolved = PanelControlEdits::resolve(*this, control);
    if (!resolved.record)
        return;
    Filter *effect = resolved.record->objectFilter.data();
    Filter *firstEffect = panelEffect(*resolved.panel);
    // The band shows while a tilt-shift slider is dragged; the step that closes the drag
    // takes it off.
    setTiltShiftBandShown(firstEffect, false);

    const QVariant old = resolved.record->objectValue;
    QVariant value = old;
    if (auto *curve = qobject_cast<ToneCurveView *>(control)) {
        value = curve->flagsAndPoints();
    } else if (auto *pad = qobject_cast<MousePositionView *>(control)) {
        MediaTime current = MediaTime::zero(), start = MediaTime::zero();
        auto *timed = dynamic_cast<LiveAnimationFilter *>(firstEffect);
        if (timed && padCarriesTime(firstEffect)) {
            current = timed->currentTime();
            start = timed->animationStart();
        }
        value = QVariantList{pad->mousePoint(), QVariant::fromValue(current), QVariant::fromValue(start)};
    } else if (auto *slider = dynamic_cast<FilterSliderControl *>(control)) {
        value = double(slider->floatValue());
    } else if (auto *popUp = dynamic_cast<FilterPopUpControl *>(control)) {
        const int index = popUp->indexOfSelectedItem();
        if (isMasksPopUp(*resolved.panel, control)) {
            // The item's position names the mask: two masks may share a title.
            QVariantMap mask;
            if (index > 0 && index - 1 < m_chain.masksArray().size())
                mask = m_chain.masksArray().at(index - 1).toMap();
            value = mask;
            if (effect)
                setMaskOnEffect(m_chain, effect, resolved.record->objectKey, mask);
        } else {
            value = double(index);
        }
    } else if (auto *well = dynamic_cast<FilterColorWellControl *>(control)) {
        value = well->color().toRgb();
    } else if (auto *field = dynamic_cast<FilterTextFieldControl *>(control)) {
        if (const std::optional<double> n = PanelControlEdits::parseNumber(field->stringValue()))
            value = *n;
    } else {
        return;
    }
    registerControlUndo(control, old);
    resolved.record->objectValue = value;
}

void ChainEditor::scheduleValueUpdateForControl(QObject *control)
{
    const QVariant argument = QVariant::fromValue<QObject *>(control);
    RunLoop::cancelPreviousPerformRequests(m_host.owner(), kDeferredUpdateSelector, argument);
    QPointer<QObject> guarded(control);
    RunLoop::performAfterDelay(
        m_host.owner(), kDeferredUpdateSelector, argument, [this, guarded] { runScheduledValueUpdate(guarded); }, 0.0);
}

void ChainEditor::runScheduledValueUpdate(const QPointer<QObject> &control)
{
    if (!control)
        return;
    const Qt::MouseButtons held = m_host.heldMouseButtons();
    if (held != Qt::NoButton) {
        // The drag goes on: the step waits for the release and keeps the value from before it.
        const QVariant argument = QVariant::fromValue<QObject *>(control.data());
        RunLoop::performAfterDelay(
            m_host.owner(), kDeferredUpdateSelector, argument, [this, control] { runScheduledValueUpdate(control); },
            kHeldButtonRecheckSeconds);
        return;
    }
    updateValueForSender(control.data());
}

void ChainEditor::updateStartPointForControlFilter(Filter *filter)
{
    if (auto *live = dynamic_cast<LiveAnimationFilter *>(filter))
        live->updateStartPointForLiveAnimationWithTime(live->currentTime());
}

// ---- Sliders and colour wells ---------------------------------------------------------

void ChainEditor::sliderFilter(QObject *sender)
{
    if (!dynamic_cast<FilterSliderControl *>(sender))
        return;
    scheduleValueUpdateForControl(sender);
    applySliderEdit(sender, true);
}

void ChainEditor::sliderFilter(const QVariantMap &record)
{
    QObject *control = PanelControlEdits::recordControl(record);
    auto *slider = dynamic_cast<FilterSliderControl *>(control);
    if (!slider)
        return;
    updateValueForSender(record);
    slider->setFloatValue(record.value(QStringLiteral("value")).toFloat());
    slider->setNeedsDisplay();
    applySliderEdit(control, false);
}

void ChainEditor::applySliderEdit(QObject *control, bool byHand)
{
    auto *slider = dynamic_cast<FilterSliderControl *>(control);
    const PanelControlEdits::Resolved resolved = PanelControlEdits::resolve(*this, control);
    Filter *effect = resolved.record ? resolved.record->objectFilter.data() : nullptr;
    if (!slider || !effect)
        return;
    m_chain.setParameter(effect, resolved.record->objectKey, double(slider->floatValue()));

    if (EffectTraits::has(effect, EffectTraits::TiltShiftBand)) {
        if (auto *tilt = dynamic_cast<TiltShiftLayerFilter *>(effect))
            tilt->updateTiltShiftLayerWithView(m_host.videoView(), m_host.currentPreviewSize(), true);
        // A replayed step has no release to take the band off again: it only moves the lines.
        setTiltShiftBandShown(effect, byHand);
    }

    // A new speed of the effect's own medium changes the composition: the player is rebuilt
    // for the effect.
    if (EffectTraits::has(effect, EffectTraits::SpeedOfOwnMedium)) {
        auto *media = dynamic_cast<MediaAssetFilter *>(effect);
        auto *mix = dynamic_cast<AudioMixFilter *>(effect);
        if (media && mix && media->hasPlayerAsset()
            && effect->numberForKey(QStringLiteral("inputSpeed"), 1.0) != mix->speedMix()) {
            if (m_host.isPlaying())
                m_host.pausePlayer();
            m_host.setPlayerCurrentTimeRecordValue(QStringLiteral("playerCurrentTimeIgnoreContext"), true);
            NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("updatePlayerWithComposition"),
                                                                      effect);
        }
    }

    if (hasOwnAudioInMix(effect) && !resolved.panel->filters.isEmpty()
        && resolved.panel->filters.first() && resolved.panel->filters.first()->filterState) {
        if (auto *mix = dynamic_cast<AudioMixFilter *>(effect))
            mix->updateAudioMixState();
    }

    if (!m_host.isPlaying())
        updateCompositingRectForFilter(effect);
}

void ChainEditor::colorWellFilter(QObject *sender)
{
    if (!dynamic_cast<FilterColorWellControl *>(sender))
        return;
    scheduleValueUpdateForControl(sender);
    applyColorWellEdit(sender);
}

void ChainEditor::colorWellFilter(const QVariantMap &record)
{
    QObject *control = PanelControlEdits::recordControl(record);
    auto *well = dynamic_cast<FilterColorWellControl *>(control);
    if (!well)
        return;
    updateValueForSender(record);
    well->setColor(record.value(QStringLiteral("value")).value<QColor>());
    well->setNeedsDisplay();
    applyColorWellEdit(control);
}

void ChainEditor::applyColorWellEdit(QObject *control)
{
    auto *well = dynamic_cast<FilterColorWellControl *>(control);
    const PanelControlEdits::Resolved resolved = PanelControlEdits::resolve(*this, control);
    Filter *effect = resolved.record ? resolved.record->objectFilter.data() : nullptr;
    if (!well || !effect)
        return;
    const QColor colour = well->color().toRgb();
    m_chain.setParameter(effect, resolved.record->objectKey,
                         QVariant::fromValue(Color(colour.redF(), colour.greenF(), colour.blueF(), 1.0)));
}

// ---- Text fields ----------------------------------------------------------------------

void ChainEditor::textFieldFilter(QObject *sender)
{
    auto *field = dynamic_cast<FilterTextFieldControl *>(sender);
    const PanelControlEdits::Resolved resolved = PanelControlEdits::resolve(*this, sender);
    if (!field || !resolved.panel)
        return;
    QObject *sliderObject = nullptr;
    for (const auto &[boundField, boundSlider] : resolved.panel->bindings) {
        if (boundField.data() == sender) {
            sliderObject = boundSlider.data();
            break;
        }
    }
    auto *slider = dynamic_cast<FilterSliderControl *>(sliderObject);
    if (!slider)
        return;
    auto show = [field](double value) { field->setStringValue(field->stringForObjectValue(value)); };

    UndoManager *undo = m_host.undoManager();
    if (undo && (undo->isUndoing() || undo->isRedoing())) {
        show(slider->floatValue());
        return;
    }
    const std::optional<double> typed = PanelControlEdits::parseNumber(field->stringValue());
    if (!typed) {
        show(slider->floatValue());
        return;
    }
    // The slider's value as the field shows it, read back.
    const std::optional<double> shown =
        PanelControlEdits::parseNumber(field->stringForObjectValue(double(slider->floatValue())));
    if (shown && float(*typed) == float(*shown)) {
        show(*typed);
        return;
    }
    const double low = std::min(slider->minValue(), slider->maxValue());
    const double high = std::max(slider->minValue(), slider->maxValue());
    double value = *typed;
    if (value < low || value > high) {
        value = std::clamp(value, low, high);
        show(value);
    } else if (float(value) == slider->floatValue()) {
        return;
    }
    slider->setFloatValue(float(value));
    sliderFilter(sliderObject);
}

void ChainEditor::textFieldVectorFilter(QObject *sender)
{
    auto *field = dynamic_cast<FilterTextFieldControl *>(sender);
    const PanelControlEdits::Resolved resolved = PanelControlEdits::resolve(*this, sender);
    if (!field || !resolved.record)
        return;
    const QVariant stored = resolved.record->objectValue;
    const std::optional<double> typed = PanelControlEdits::parseNumber(field->stringValue());
    if (!typed) {
        field->setStringValue(field->stringForObjectValue(stored));
        return;
    }
    const std::optional<double> storedNumber = PanelControlEdits::number(stored);
    if (storedNumber && *typed == *storedNumber) {
        field->setStringValue(field->stringForObjectValue(stored));
        return;
    }
    updateValueForSender(sender);
    applyVectorEdit(sender, *typed);
}

void ChainEditor::textFieldVectorFilter(const QVariantMap &record)
{
    QObject *control = PanelControlEdits::recordControl(record);
    auto *field = dynamic_cast<FilterTextFieldControl *>(control);
    if (!field)
        return;
    updateValueForSender(record);
    const QVariant value = record.value(QStringLiteral("value"));
    field->setStringValue(field->stringForObjectValue(value));
    field->setNeedsDisplay();
    if (const std::optional<double> n = PanelControlEdits::number(value))
        applyVectorEdit(control, *n);
}

void ChainEditor::applyVectorEdit(QObject *control, double value)
{
    auto *field = dynamic_cast<FilterTextFieldControl *>(control);
    const PanelControlEdits::Resolved resolved = PanelControlEdits::resolve(*this, control);
    Filter *effect = resolved.record ? resolved.record->objectFilter.data() : nullptr;
    if (!field || !effect)
        return;
    bool ok = false;
    const qlonglong index = field->identifier().toLongLong(&ok);
    if (!ok)
        return;
    const QString &key = resolved.record->objectKey;
    const QVariant vector = vectorWithNewValue(value, index, effect->valueForKey(key).value<Vector>());
    // A vector the fields cannot hold is left as it is.
    if (vector.isValid())
        m_chain.setParameter(effect, key, vector);
}

void ChainEditor::textFieldInputFilter(QObject *sender)
{
    const PanelControlEdits::Resolved resolved = PanelControlEdits::resolve(*this, sender);
    if (Filter *effect = resolved.record ? resolved.record->objectFilter.data() : nullptr)
        m_chain.parameterDidChange(effect, resolved.record->objectKey);
}

// ---- Pop-up buttons -------------------------------------------------------------------

void ChainEditor::popUpButtonFilter(QObject *sender)
{
    auto *popUp = dynamic_cast<FilterPopUpControl *>(sender);
    if (!popUp)
        return;
    updateValueForSender(sender);
    const PanelControlEdits::Resolved resolved = PanelControlEdits::resolve(*this, sender);
    Filter *effect = resolved.record ? resolved.record->objectFilter.data() : nullptr;
    if (!effect)
        return;
    // The masks pop-up's choice is already on the effect.
    if (!isMasksPopUp(*resolved.panel, sender))
        m_chain.setParameter(effect, resolved.record->objectKey, double(popUp->indexOfSelectedItem()));
    finishPopUpEdit(effect);
}

void ChainEditor::popUpButtonFilter(const QVariantMap &record)
{
    QObject *control = PanelControlEdits::recordControl(record);
    auto *popUp = dynamic_cast<FilterPopUpControl *>(control);
    if (!popUp)
        return;
    updateValueForSender(record);
    const PanelControlEdits::Resolved resolved = PanelControlEdits::resolve(*this, control);
    const QVariant value = record.value(QStringLiteral("value"));
    const bool masks = resolved.panel && isMasksPopUp(*resolved.panel, control);
    QVariantMap mask;
    if (masks) {
        const qsizetype position = PanelControlEdits::indexOfMask(m_chain.masksArray(), value.toMap());
        int index = position < 0 ? 0 : int(position) + 1;
        if (index >= popUp->numberOfItems())
            index = 0;
        popUp->selectItemAtIndex(index);
        if (index > 0)
            mask = m_chain.masksArray().at(index - 1).toMap();
    } else {
        popUp->selectItemAtIndex(value.toInt());
    }
    popUp->setNeedsDisplay();
    Filter *effect = resolved.record ? resolved.record->objectFilter.data() : nullptr;
    if (!effect)
        return;
    if (masks)
        setMaskOnEffect(m_chain, effect, resolved.record->objectKey, mask);
    else
        m_chain.setParameter(effect, resolved.record->objectKey, double(popUp->indexOfSelectedItem()));
    finishPopUpEdit(effect);
}

void ChainEditor::finishPopUpEdit(Filter *effect)
{
    if (recomputesStartPoint(effect))
        updateStartPointForControlFilter(effect);
    if (EffectTraits::has(effect, EffectTraits::LookPack))
        m_host.updateFilterAssetNameForFilter(effect);
    if (!m_host.isPlaying())
        updateCompositingRectForFilter(effect);
}

void ChainEditor::popUpButtonLiveUpdate(Filter *effect)
{
    m_chain.parameterDidChange(effect);
}

void ChainEditor::observePanelEditNotifications()
{
    NotificationCenter::defaultCenter().addObserver(
        m_host.owner(), QStringLiteral("popUpButtonLiveUpdate"), nullptr,
        [this](const Notification &notification) {
            popUpButtonLiveUpdate(const_cast<Filter *>(qobject_cast<const Filter *>(notification.object)));
        });
}

// ---- Tone curves and position pads ----------------------------------------------------

void ChainEditor::viewFilter(ToneCurveView *sender)
{
    if (!sender)
        return;
    if (sender->updateUndoForView())
        updateValueForSender(static_cast<QObject *>(sender));
    applyCurveEdit(sender, sender->percentPoints());
}

void ChainEditor::viewFilter(const QVariantMap &record)
{
    auto *view = qobject_cast<ToneCurveView *>(PanelControlEdits::recordControl(record));
    if (!view)
        return;
    updateValueForSender(record);
    const QVariantList value = record.value(QStringLiteral("value")).toList();
    QList<bool> moves;
    QList<QPointF> points;
    for (const QVariant &move : value.value(0).toList())
        moves.append(move.toBool());
    for (const QVariant &point : value.value(1).toList())
        points.append(point.toPointF());
    view->setMoves(moves);
    view->setPercentPoints(points);
    view->update();
    applyCurveEdit(view, points);
}

void ChainEditor::applyCurveEdit(ToneCurveView *view, const QList<QPointF> &points)
{
    const PanelControlEdits::Resolved resolved = PanelControlEdits::resolve(*this, view);
    Filter *effect = resolved.record ? resolved.record->objectFilter.data() : nullptr;
    if (!effect)
        return;
    for (qsizetype i = 0; i < points.size(); ++i) {
        m_chain.setParameter(effect, QStringLiteral("inputPoint%1").arg(i),
                             QVariant::fromValue(Vector::withXY(points.at(i).x(), points.at(i).y())));
    }
}

void ChainEditor::positionFilter(MousePositionView *sender)
{
    if (!sender)
        return;
    const bool recorded = sender->updateUndoForView();
    if (recorded)
        updateValueForSender(static_cast<QObject *>(sender));
    applyPositionEdit(sender, recorded, std::nullopt);
}

void ChainEditor::positionFilter(const QVariantMap &record)
{
    auto *pad = qobject_cast<MousePositionView *>(PanelControlEdits::recordControl(record));
    if (!pad)
        return;
    updateValueForSender(record);
    const QVariantList value = record.value(QStringLiteral("value")).toList();
    pad->setMousePoint(value.value(0).toPointF());
    pad->update();
    const QVariant time = value.value(1);
    applyPositionEdit(pad, true,
                      time.canConvert<MediaTime>() ? std::optional<MediaTime>(time.value<MediaTime>()) : std::nullopt);
}

void ChainEditor::applyPositionEdit(MousePositionView *pad, bool recorded,
                                          const std::optional<MediaTime> &recordedTime)
{
    const PanelControlEdits::Resolved resolved = PanelControlEdits::resolve(*this, pad);
    Filter *effect = resolved.record ? resolved.record->objectFilter.data() : nullptr;
    if (!effect)
        return;
    if (recomputesStartPoint(effect)) {
        auto *live = dynamic_cast<LiveAnimationFilter *>(effect);
        if (live && recordedTime)
            live->updateStartPointForLiveAnimationWithTime(*recordedTime);
        else
            updateStartPointForControlFilter(effect);
    }
    // The effect reads the pad's point itself.
    m_chain.parameterDidChange(effect, resolved.record->objectKey);
    if (!m_host.isPlaying() && recorded)
        updateCompositingRectForView(pad);
}
