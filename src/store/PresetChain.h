#pragma once

#include <QUrl>
#include <QVariantMap>

// The effect chain as the presets see it: the chain as a parameter set, and a picked preset
// put onto it. The chain's editor answers it itself; tests fake it.
class PresetChain
{
public:
    // The chain's parameter set ("presetFilters", "presetFilterParameters", "presetValues");
    // empty for an empty chain.
    virtual QVariantMap chainParameterSet() = 0;
    // Puts a checked set's effects onto the chain, after those there (`append`) or in their
    // place, and applies its values to them; undoable like the edits by hand. False, nothing
    // applied, when the chain cannot take them (it has said why).
    virtual bool applyPresetSet(const QVariantMap &set, const QUrl &presetURL, bool append) = 0;

protected:
    ~PresetChain() = default;
};
