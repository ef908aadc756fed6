#pragma once

// An effect whose own video the cut editor's strip can show (it also carries its medium,
// MediaAssetFilter): choosing a position on the strip seeks the effect's own player; the
// document's player does not move.
class EffectVideoSeeking
{
public:
    virtual ~EffectVideoSeeking() = default;
    // Seeks the effect's player to `seconds` of its medium with zero tolerance; once that
    // seek has finished, the effect's position slider shows its player's time.
    virtual void seekEffectVideoToTime(double seconds) = 0;
};
