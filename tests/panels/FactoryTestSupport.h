#pragma once

// The control factories of a window without the window: its views, its viewControlsEnabled
// and the media wells' reports (recorded); the chain's editor the panels' buttons act on is
// none here. And an object that records the actions the controls send.

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>

#include "controls/WindowOutlets.h"
#include "panels/ControlFactory.h"

namespace factorytest {

// Records every action it is handed, under the name it was given, with its sender.
class ActionSpy
{
public:
    std::function<void()> action(const QByteArray &name, QObject *sender)
    {
        return [this, name, sender] { sent.append({name, sender}); };
    }

    QList<std::pair<QByteArray, QObject *>> sent;
};

class FactoryHost : public QObject
{
public:
    FactoryHost()
    {
        connect(&factory, &ControlFactory::mediaWellImageChanged, this, [this](QObject *well) { wellImages.append(well); });
    }

    // As the window's setter: the bound controls hear only a change.
    void setViewControlsEnabled(bool enabled) { factory.setViewControlsEnabled(enabled); }

    QList<QObject *> wellImages;
    // The window's views: no library; the video view and, for the chain's editor of a
    // PanelWindow, the filter column (see buildertest::BuilderHost).
    WindowOutlets outlets;
    ControlFactory factory;
};

} // namespace factorytest
