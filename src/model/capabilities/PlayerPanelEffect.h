#pragma once

class Player;

// An effect with a small player panel of its own (the layer effects carrying a second
// video), as the panel's play/pause view sees it: the panel's player, and the flag that lets
// the panel's slider follow that player while it plays.
class PlayerPanelEffect
{
public:
    virtual ~PlayerPanelEffect() = default;
    // Null while the effect has no video.
    virtual Player *panelPlayer() const = 0;
    virtual void setContinueTimeObserver(bool follows) = 0;
};
