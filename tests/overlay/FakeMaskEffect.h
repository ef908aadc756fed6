#pragma once

// Stand-ins for the effects that use drawn records, until those effects exist: a mask effect
// with its "Masks" pop-up, and an effect that follows a path.

#include <QObject>
#include <QStringList>

#include "model/capabilities/FilterPopUpControl.h"
#include "model/capabilities/MaskingFilter.h"
#include "model/capabilities/PathFilter.h"
#include "platform/image/Filter.h"

// A pop-up of a panel as plain titles and a selection.
class FakeMasksPopUp : public QObject, public FilterPopUpControl
{
public:
    void setNeedsDisplay() override {}
    int numberOfItems() const override { return int(titles.size()); }
    QString itemTitleAtIndex(int index) const override { return titles.value(index); }
    void selectItemAtIndex(int index) override
    {
        if (index >= 0 && index < titles.size())
            selected = index;
    }
    int indexOfSelectedItem() const override { return selected; }
    void addItemWithTitle(const QString &title) override { titles.append(title); }
    void removeAllItems() override
    {
        titles.clear();
        selected = -1;
    }
    QStringList titles;
    int selected = -1;
};

// A mask effect: the mask it shows and the one it last drew its picture from; `redraws`
// counts the times it was told to draw its picture again.
class FakeMaskEffect : public Filter, public MaskingFilter
{
public:
    QObject *masksPopUpButton() const override { return const_cast<FakeMasksPopUp *>(&popUp); }
    MaskRecordRef currentMask() const override { return current; }
    void setCurrentMask(const MaskRecordRef &mask) override { current = mask; }
    void setDrawnMask(const MaskRecordRef &mask) override
    {
        drawn = mask;
        if (!mask)
            ++redraws;
    }
    FakeMasksPopUp popUp;
    MaskRecordRef current, drawn;
    int redraws = 0;
};

// An effect placed on the video that may follow a path.
class FakePathEffect : public Filter, public PathFilter
{
public:
    PathRecordRef currentPath() const override { return path; }
    void setCurrentPath(const PathRecordRef &p) override { path = p; }
    PathRecordRef path;
};
