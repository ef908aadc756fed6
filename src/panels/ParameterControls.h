#pragma once

#include "model/PanelSync.h"

// The panels' side of applying a parameter set: each control that edits an applied value
// shows what its record now holds (sliders and menus within their own limits), is redrawn
// and, unless saving, its record keeps what it shows. A found mask's menu item is chosen at
// once, or by its title after a zero delay. No state: one serves every panel of a window.
class ParameterControls final : public PanelSync
{
public:
    void controlFollowsRecord(QObject *control, FilterControlRecord &record, const Shown &shown) override;
};
