#pragma once

// The panels' window (the chain's editor without the window's controller) with a hand-built
// panel of real panel controls, and one fake effect that answers the capabilities the edit
// actions ask for, for the edit-action tests.

#include <QPointer>
#include <QVariantList>

#include <memory>

#include "controls/FilterView.h"
#include "BuilderTestSupport.h"
#include "model/capabilities/AudioMixFilter.h"
#include "chain/FilterPanelRecord.h"
#include "model/capabilities/LiveAnimationFilter.h"
#include "model/capabilities/MaskingFilter.h"
#include "model/capabilities/MediaAssetFilter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/image/Filter.h"

namespace edittest {

// Its class is the name it is given (setName), as for effects made by the registry.
class EditEffect : public Filter, public LiveAnimationFilter, public MediaAssetFilter, public AudioMixFilter,
                   public MaskingFilter
{
public:
    explicit EditEffect(const QString &className);

    // LiveAnimationFilter
    MediaTime currentTime() const override { return now; }
    MediaTime animationStart() const override { return start; }
    void updateStartPointForLiveAnimationWithTime(const MediaTime &time) override { startPointTimes.append(time); }
    // MediaAssetFilter
    bool hasPlayerAsset() const override { return loaded; }
    MediaTime playerAssetDuration() const override { return MediaTime::makeWithSeconds(10, 600); }
    QUrl playerAssetURL() const override { return {}; }
    void updatePlayerAssetTimeRange(int, const MediaTime &) override {}
    // AudioMixFilter
    void updateAudioMixState() override { ++mixUpdates; }
    void muteFilter() override {}
    double speedMix() const override { return appliedSpeed; }
    // MaskingFilter
    QObject *masksPopUpButton() const override { return masksPopUp; }
    MaskRecordRef currentMask() const override { return mask; }
    void setCurrentMask(const MaskRecordRef &m) override { mask = m; }
    void setDrawnMask(const MaskRecordRef &) override {}

    MediaTime now = MediaTime::makeWithSeconds(3, 600);
    MediaTime start = MediaTime::makeWithSeconds(1, 600);
    QList<MediaTime> startPointTimes;
    bool loaded = false;
    double appliedSpeed = 1.0;
    int mixUpdates = 0;
    QObject *masksPopUp = nullptr;
    MaskRecordRef mask;
};

class EditController : public buildertest::PanelWindow
{
public:
    EditController();
    ~EditController() override;

    // A new effect in the chain with a panel of its own (its entry first in "filters").
    std::shared_ptr<EditEffect> addEffect(const QString &className);
    FilterView *panelView() const { return m_view.get(); }
    FilterPanelRecord &panel() const { return *m_panel; }
    // Puts `control` into the panel with a record for `key` of the effect, bound to it.
    template<class Control>
    Control *addControl(Control *control, const QString &key, const QVariant &value)
    {
        control->setParent(m_view.get());
        m_panel->objects.append({QPointer<QObject>(control),
                                 std::make_shared<FilterControlRecord>(
                                     FilterControlRecord{value, key, QPointer<Filter>(m_effect.get())})});
        editor.bindPanelControls(m_panel);
        return control;
    }
    // Binds the controls put into the panel's record by hand (the value fields of its
    // bindings, the curves and pads).
    void bindPanel() { editor.bindPanelControls(m_panel); }
    FilterControlRecordRef recordOf(const QObject *control) const;
    // The re-renders of the held frame since the last effect was added, once the event loop
    // has run.
    int renders() { return PanelWindow::renders() - m_rendersBefore; }
    // Undoes or redoes one step and lets the event loop close it.
    void undo();
    void redo();
    // Undo steps on the stack.
    int undoCount();

private:
    std::unique_ptr<FilterView> m_view;
    std::shared_ptr<FilterPanelRecord> m_panel;
    std::shared_ptr<EditEffect> m_effect;
    int m_rendersBefore = 0;
};

} // namespace edittest
