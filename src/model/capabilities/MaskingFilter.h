#pragma once

#include <QVariantMap>

class QObject;

// An effect that passes the picture through one of the window's drawn masks, chosen in a
// pop-up of its panel (item 0 "No mask", then the window's masks in order). The pop-up
// implements FilterPopUpControl.
class MaskingFilter
{
public:
    virtual ~MaskingFilter() = default;
    virtual QObject *masksPopUpButton() const = 0;
    // The mask record the effect renders; empty when none.
    virtual QVariantMap currentMask() const = 0;
    virtual void setCurrentMask(const QVariantMap &mask) = 0;
    // An empty map clears the drawn mask.
    virtual void setDrawnMask(const QVariantMap &mask) = 0;
};
