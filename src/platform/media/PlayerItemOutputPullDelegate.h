#pragma once

class PlayerItemVideoOutput;

// The delegate of a PlayerItemVideoOutput. When the delegate class also derives from
// QObject, the output holds it weakly (a deleted delegate is never called); otherwise the
// delegate clears itself from the output before it goes.
class PlayerItemOutputPullDelegate
{
public:
    virtual ~PlayerItemOutputPullDelegate() = default;
    // After requestNotificationOfMediaDataChangeWithAdvanceInterval(): the next new frame
    // is available (after a seek, on becoming ready, on resuming). Once per request, on the
    // delegate's queue (the main thread when none was given).
    virtual void outputMediaDataWillChange(PlayerItemVideoOutput *sender) = 0;
    // The output's frames were flushed (a seek or an item replacement). Optional.
    virtual void outputSequenceWasFlushed(PlayerItemVideoOutput *sender) { (void)sender; }
};
