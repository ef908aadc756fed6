#pragma once

#include <QString>

#include "model/capabilities/FilterControl.h"

// A panel pop-up button as the parameter-set operations use it.
class FilterPopUpControl : public FilterControl
{
public:
    virtual int numberOfItems() const = 0;
    virtual QString itemTitleAtIndex(int index) const = 0;
    // An index outside the menu is ignored.
    virtual void selectItemAtIndex(int index) = 0;
    // -1 when nothing is selected.
    virtual int indexOfSelectedItem() const = 0;
    virtual void addItemWithTitle(const QString &title) = 0;
    // Empties the menu.
    virtual void removeAllItems() = 0;
};
