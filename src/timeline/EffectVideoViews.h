#pragma once

#include <QtGlobal>

// The views of the effects that carry a video of their own, as the timeline's filter menu
// asks for them by the effect's row (its chain index): the cut editor on the effect's
// video, its floating player panel, and whether its row shows its frames. The window's
// media views answer it; requests for other effects are ignored. Main thread only.
class EffectVideoViews
{
public:
    virtual ~EffectVideoViews();

    virtual void showFilterFramesAtIndex(qsizetype index) = 0;
    virtual void showFilterVideoPanelAtIndex(qsizetype index) = 0;
    virtual void updateAllowsFilterFramesDrawingAtIndex(qsizetype index, bool state) = 0;
};
