#pragma once

#include <QImage>
#include <QUrl>
#include <QVariantMap>

// What the presets ask of their window: whether it is idle, the chain as a parameter set,
// the frame on view, and a picked preset put onto the chain. The window's assembly answers
// it; tests fake it.
class PresetChain
{
public:
    virtual ~PresetChain() = default;

    // Controls enabled and neither the window's nor the clip list's controller working.
    virtual bool windowIsIdle() const = 0;
    // The chain's parameter set ("presetFilters", "presetFilterParameters", "presetValues");
    // empty for an empty chain.
    virtual QVariantMap chainParameterSet() = 0;
    // The frame the preview shows through the chain, else the frame as decoded; null when
    // the window has none.
    virtual QImage currentPreviewFrame() const = 0;
    // Puts a checked set's effects onto the chain, after those there (`append`) or in their
    // place, and applies its values to them; undoable like the edits by hand.
    virtual void applyPresetSet(const QVariantMap &set, const QUrl &presetURL, bool append) = 0;
    // The document window comes to the front.
    virtual void bringVideoWindowToFront() = 0;
};
