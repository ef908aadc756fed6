#pragma once

struct PanelRemovalRecord;

// The owner of a removed panel's effects while the removal is on the undo stack: told when
// the record goes without the panel having come back, so that it lets go of the effects
// that did not return to the chain.
class RemovedPanelOwner
{
public:
    virtual void releaseRemovedPanel(const PanelRemovalRecord &record) = 0;

protected:
    ~RemovedPanelOwner() = default;
};
