#pragma once

#include "effects/colour/LookPackFilter.h"

// The look pack "Color Filters": 47 looks with fixed titles of three kinds. Items 1 to 8
// are the platform's photo effects ("CIPhotoEffectChrome" … "CIPhotoEffectTransfer"),
// item 33 "Underwater" a cross-polynomial colour filter followed by an exposure lift, and
// the others look images ("lookupBase0.png", "lookupBase1.png", "lookup0.png" …
// "lookup36.png", no 22).
class CCCFPFilter : public LookPackFilter {
    Q_OBJECT
public:
    CCCFPFilter();
    static void registerFilter();

    // Items 1 to 8: the photo effect of that item at its defaults; otherwise empty.
    QList<std::shared_ptr<Filter>> ciFilterWithType(unsigned type) const;
    // Items 9 to 47: the look image of the item, or for 33 the cross-polynomial look.
    QList<std::shared_ptr<Filter>> ciFilterWithLookupIndex(unsigned index) const;
    QList<std::shared_ptr<Filter>> lookupFilterWithImageName(const QString &imageName) const;
    QList<std::shared_ptr<Filter>> crossPolynomialFilter() const;

    // The look image of an item, empty for items that have none.
    static QString imageNameForItem(unsigned item);

protected:
    QList<std::shared_ptr<Filter>> filtersForSelection(unsigned selection) const override;
};
