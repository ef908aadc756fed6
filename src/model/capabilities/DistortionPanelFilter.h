#pragma once

#include <QStringList>

class QObject;

// The distortion effect's panel extras: its own menu of distortion kinds (built once, shown
// in the panel's "Distortion" pop-up, whose index it takes as "inputSelectedFilter") and
// the panel's media well, whose picture it reads for the displacement.
class DistortionPanelFilter
{
public:
    virtual ~DistortionPanelFilter() = default;
    virtual void createMenu() = 0;
    virtual QStringList menu() const = 0;
    virtual void setImageView(QObject *well) = 0;
};
