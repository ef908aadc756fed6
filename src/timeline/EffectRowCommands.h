#pragma once

#include <QVariantMap>

// The chain's edits the timeline's effect rows ask for, each with its undo step: a row's new
// range ({"viewFilterTimes", "viewFilterRef", "viewFilterInfo"}), a new order of the effects
// ({"filterBlockIndexFrom", "filterBlockIndexTo"}), the panel column brought to a row's
// effect, and an overlay effect made from the timeline's selected clip. The chain's editor
// answers it. Main thread only.
class EffectRowCommands
{
public:
    virtual ~EffectRowCommands();

    virtual void updateVideoFilterTimeFrom(const QVariantMap &row) = 0;
    virtual void moveFilterFrom(const QVariantMap &record) = 0;
    virtual void scrollToFilterView(const QVariantMap &row) = 0;
    virtual void addMenuVideoCurrentFilter() = 0;
    // A range typed in the edit-time popover applied to its row's effect; the popover
    // registers the undo step itself.
    virtual void updateVideoFilterTimeFromTimePopover(const QVariantMap &row) = 0;
    // A keyframe of row `row`'s effect at the player's time (with its own undo step).
    virtual void addFilterParametersToCurrentKeyFrame(qsizetype row) { (void)row; }
    // Row `row`'s effect into the effect clipboard (the other windows told), and the
    // clipboard's effects added to the chain.
    virtual void copyFilterFromMenu(qsizetype row) { (void)row; }
    virtual void pasteFilterFromMenu() {}
};
