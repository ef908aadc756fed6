#pragma once

#include <QString>

#include <optional>

class QObject;
struct FilterControlRecord;

// What applying a parameter set asks of the panels above the chain: once an effect has
// taken a value and the record of a control that edits it keeps the stored form, the
// control follows. The chain's editor calls it once per such control; the window's panels
// implement it (a chain without panels leaves its controls alone).
class PanelSync
{
public:
    // What the control is to show besides its record.
    struct Shown
    {
        // The set's value as a number, when it is one (sliders show it as given).
        std::optional<double> number;
        // Export: controls are neither redrawn nor reselected; their records stay stored values.
        bool isSaving = false;
        // The control is its effect's masks menu: the item of the mask the effect took
        // (0, none, when the set held none or the menu has no such title) and its title,
        // chosen by title once the event loop has run with `selectMaskLater`.
        bool masksMenu = false;
        int maskItem = 0;
        QString maskName;
        bool selectMaskLater = false;
    };

    // `control` shows the value its record now holds; unless saving, the record then keeps
    // what the control shows (a slider's or menu's own limits).
    virtual void controlFollowsRecord(QObject *control, FilterControlRecord &record, const Shown &shown) = 0;

protected:
    ~PanelSync() = default;
};
