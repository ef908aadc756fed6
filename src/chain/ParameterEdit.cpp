/*
 * Carries a control's edits to the chain's editor and the chain's changes back to the control.
 * controlDidChange picks the editor's action by kind, while a slider reports through sliderMoved
 * and sliderReleased. Both controlDidChange and sliderMoved raise m_editing while the editor
 * works, so chainDidChange, called through the constructor's subscriptions, ignores the echo of
 * the control's own edit. A change made elsewhere that matches the bound parameter goes on to
 * controlFollowsParameter.
 */
#include "chain/ParameterEdit.h"

#include <QScopedValueRollback>

#include <algorithm>

#include "chain/ChainEditor.h"
#include "model/PlaybackClock.h"
#include "controls/MousePositionView.h"
#include "controls/ToneCurveView.h"
#include "model/ChainChange.h"
#include "platform/image/Filter.h"

ParameterEdit::ParameterEdit(ChainEditor &editor, EffectChain &chain, PlaybackClock &clock, Kind kind,
                             const FilterPanelRecordRef &panel, QObject *control, FilterControlRecordRef record)
    : m_editor(editor), m_clock(clock), m_kind(kind), m_panel(panel), m_control(control), m_record(std::move(record))
{
    // Only the changes of its own effects can concern it: a fade field's are its panel's
    // entries, any other control's the effect of its record.
    std::vector<const Filter *> observed;
    const auto observe = [&](const Filter *effect) {
        // Two entries may share an effect; observing it twice would answer each of its changes
        // twice.
        if (!effect || std::find(observed.cbegin(), observed.cend(), effect) != observed.cend())
            return;
        observed.push_back(effect);
        m_subscriptions.push_back(chain.observe(effect, [this](const ChainChange &change) { chainDidChange(change); }));
    };
    if (m_kind == Kind::FadeField && panel) {
        for (const FilterEntryRef &entry : std::as_const(panel->filters))
            observe(entry ? entry->filterObject.get() : nullptr);
    } else {
        observe(effect());
    }
}

ParameterEdit::~ParameterEdit() = default;

Filter *ParameterEdit::effect() const
{
    // Needs a non-null m_record, which the constructor already relies on unless it is given a fade
    // field's panel.
    return m_record->objectFilter.data();
}

void ParameterEdit::controlDidChange()
{
    // The control shows the value it sends; the chain's telling of it needs no answer.
    const bool wasEditing = m_editing;
    m_editing = true;
    switch (m_kind) {
    case Kind::Slider:
        break; // its edits carry their values (sliderMoved)
    case Kind::ValueField:
        m_editor.textFieldFilter(*this);
        break;
    case Kind::VectorField:
        m_editor.textFieldVectorFilter(*this);
        break;
    case Kind::ColorWell:
        m_editor.colorWellFilter(*this);
        break;
    case Kind::PopUp:
        m_editor.popUpButtonFilter(*this);
        break;
    case Kind::ToneCurve:
        m_editor.viewFilter(*this);
        break;
    case Kind::PositionPad:
        m_editor.positionFilter(*this);
        break;
    case Kind::FadeField:
        m_editor.textFieldTransitionFilter(*this);
        break;
    case Kind::TrimField:
        m_editor.textFieldTrimFilter(*this);
        break;
    }
    // Restored rather than cleared, so a nested call leaves the outer edit's mark standing.
    m_editing = wasEditing;
}

void ParameterEdit::sliderMoved(double value)
{
    const QScopedValueRollback editing(m_editing, true);
    m_editor.sliderFilter(*this, value, m_pressed);
    // Press, 0.2, 0.3, release ends one step; the same two values without a press end two.
    if (!m_pressed)
        m_editor.endSliderStep(*this, value);
}

void ParameterEdit::sliderReleased(double value)
{
    // Without a press, sliderMoved has already ended the step for each value, and ending it here
    // would do so again.
    if (!m_pressed)
        return;
    m_pressed = false;
    m_editor.endSliderStep(*this, value);
}

void ParameterEdit::viewFilter(ToneCurveView *sender)
{
    if (sender == m_control)
        controlDidChange();
}

void ParameterEdit::positionFilter(MousePositionView *sender)
{
    if (sender == m_control)
        controlDidChange();
}

bool ParameterEdit::playerItemIsReadyToPlay() const
{
    return m_clock.playerItemIsReadyToPlay();
}

bool ParameterEdit::isPlaying() const
{
    return m_clock.isPlaying();
}

void ParameterEdit::chainDidChange(const ChainChange &change)
{
    if (m_editing || !m_control)
        return;
    bool mine = false;
    if (m_kind == Kind::FadeField) {
        const FilterPanelRecordRef panel = m_panel.lock();
        // A fade is matched by its entry, not by effect and key, so either entry of a companion's
        // panel counts.
        mine = change.kind == ChainChange::Kind::Fades && panel && panel->filters.contains(change.entry);
    } else {
        // A change of several inputs at once (a parameter set) brings the controls along
        // itself (PanelSync); a tone curve is one control over its five points.
        const bool curvePoint = m_kind == Kind::ToneCurve && change.key.startsWith(QLatin1String("inputPoint"));
        // For a tone curve, a change of inputPoint2 on its effect matches whatever the record's
        // own key is.
        mine = change.kind == ChainChange::Kind::Parameter && !change.key.isEmpty() && change.effect == effect()
               && (change.key == key() || curvePoint);
    }
    if (mine)
        m_editor.controlFollowsParameter(*this);
}
