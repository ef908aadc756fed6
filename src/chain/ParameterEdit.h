#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

#include "chain/FilterPanelRecord.h"
#include "controls/PositionPadDelegate.h"
#include "controls/ToneCurveViewDelegate.h"
#include "model/EffectChain.h"

class ChainEditor;
class Filter;
class PlaybackClock;
struct ChainChange;

// One panel control bound to one parameter of one effect of the chain: the panel's entry,
// the key and the control's record (the value kept for undo). The control sends its edits
// here and never names a method: the edit takes them to the chain's editor, which writes the
// value through the chain and registers the undo step with the effect and the key. A
// slider's edits carry their value, and its drag is one step, from its press to its release.
// The control follows the chain: when its parameter changes by another way (an undo, a redo,
// an edit of the same input elsewhere) it shows the new value.
//
// The panel's record owns the edits of its controls (ChainEditor::bindPanelControls makes
// them); the control and the undo steps hold them weakly. The tone curve and the position
// pad report to their edit as to their delegate. Main thread only.
class ParameterEdit final : public QObject,
                            public ToneCurveViewDelegate,
                            public PositionPadDelegate,
                            public std::enable_shared_from_this<ParameterEdit>
{
public:
    // What the control is, and so which of the editor's actions its edits take. A value
    // field is bound to its slider's record: its edits go through the slider.
    enum class Kind { Slider, ValueField, VectorField, ColorWell, PopUp, ToneCurve, PositionPad, FadeField, TrimField };

    // `clock` answers the position pad's questions about the player.
    ParameterEdit(ChainEditor &editor, EffectChain &chain, PlaybackClock &clock, Kind kind,
                  const FilterPanelRecordRef &panel, QObject *control, FilterControlRecordRef record);
    ~ParameterEdit() override;

    Kind kind() const { return m_kind; }
    // The panel record; null once the panel has gone.
    FilterPanelRecordRef panel() const { return m_panel.lock(); }
    // The control; null once it has gone. A value field's edit names the field.
    QObject *control() const { return m_control.data(); }
    // The record of the control the parameter is shown by (a value field's: its slider's).
    FilterControlRecord &record() const { return *m_record; }
    const FilterControlRecordRef &recordRef() const { return m_record; }
    // The effect and the key; the effect is null once it has gone.
    Filter *effect() const;
    const QString &key() const { return m_record->objectKey; }

    // The user edited the control (the control's action); a slider's edits come below.
    void controlDidChange();
    // A slider's edits (FilterSliderControl::Edits). Each value goes to the effect at once;
    // the undo step, holding the record's value from before, is registered as the slider is
    // released, or with the value itself when no press is under way (a key, a typed value).
    void sliderPressed() { m_pressed = true; }
    void sliderMoved(double value);
    void sliderReleased(double value);

    // ToneCurveViewDelegate and PositionPadDelegate: the curve's and the pad's edits, and
    // what the pad asks of the player.
    void viewFilter(ToneCurveView *sender) override;
    void positionFilter(MousePositionView *sender) override;
    bool playerItemIsReadyToPlay() const override;
    bool isPlaying() const override;

private:
    // The chain changed: a change of this parameter made by another way than this control's
    // own edit shows in the control.
    void chainDidChange(const ChainChange &change);

    ChainEditor &m_editor;
    PlaybackClock &m_clock;
    Kind m_kind;
    std::weak_ptr<FilterPanelRecord> m_panel;
    QPointer<QObject> m_control;
    FilterControlRecordRef m_record;
    // The control's own edit is under way: it shows the value already.
    bool m_editing = false;
    // The slider is held: its values wait for the release to be one step.
    bool m_pressed = false;
    std::vector<EffectChain::Subscription> m_subscriptions;
};

using ParameterEditRef = std::shared_ptr<ParameterEdit>;
