#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <utility>

#include "chain/FilterControlRecord.h"
#include "playback/FilterEntry.h"

// The chain store's record of one effect panel: its filter entries (one, or a companion's
// entry followed by its main effect's) and its controls, each with its control record, in
// the order the panel made them. The controls are held weakly; the panel owns them.
//
// A control's kind is told by what it is: a ToneCurveView, a MousePositionView, or a
// control implementing FilterSliderControl, FilterPopUpControl, FilterColorWellControl or
// FilterTextFieldControl. Any other control (check boxes, media wells) is left alone by
// the parameter-set operations.
struct FilterPanelRecord
{
    QList<FilterEntryRef> filters;
    QList<std::pair<QPointer<QObject>, FilterControlRecordRef>> objects;
};

using FilterPanelRecordRef = std::shared_ptr<FilterPanelRecord>;
