/*
 * Empties the pop-up's list when the control is also a QComboBox.
 */
#include "chain/FilterPopUpControl.h"

#include <QComboBox>

void FilterPopUpControl::removeAllItems()
{
    if (auto *combo = dynamic_cast<QComboBox *>(this))
        combo->clear();
}
