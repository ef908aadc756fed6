#pragma once

#include "model/MaskRecord.h"

class QObject;

// An effect that passes the picture through one of the window's drawn masks, chosen in a
// pop-up of its panel (item 0 "No mask", then the window's masks in order). The pop-up
// implements FilterPopUpControl.
class MaskingFilter
{
public:
    virtual ~MaskingFilter() = default;
    virtual QObject *masksPopUpButton() const = 0;
    // The mask record the effect renders, the very record the window lists; null when none.
    virtual MaskRecordRef currentMask() const = 0;
    virtual void setCurrentMask(const MaskRecordRef &mask) = 0;
    // The record the mask picture was last drawn from: whenever it is not the current mask,
    // the picture is drawn again at the next render. Null forces that.
    virtual void setDrawnMask(const MaskRecordRef &mask) = 0;
};
