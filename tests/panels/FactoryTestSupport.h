#pragma once

// The window as the control factories see it: the chain's editor the panels' buttons act on
// (none here), its viewControlsEnabled, and the media wells' reports; and an object that
// records the actions the controls send.

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>

#include "controls/WindowOutlets.h"
#include "panels/ControlFactory.h"
#include "panels/ControlFactoryHost.h"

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

class FactoryHost : public QObject, public ControlFactoryHost
{
public:
    ChainEditor *panelChainEditor() override { return nullptr; }
    bool controlsAreEnabled() const override { return m_enabled; }
    void panelMediaWellImageDidChange(QObject *well) override { wellImages.append(well); }

    // As the window's setter: the bound controls hear only a change.
    void setViewControlsEnabled(bool enabled)
    {
        if (m_enabled == enabled)
            return;
        m_enabled = enabled;
        emit factory.viewControlsEnabledChanged();
    }

    QList<QObject *> wellImages;
    // The window's views: no library; the video view and, for the chain's editor of a
    // PanelWindow, the filter column (see buildertest::BuilderHost).
    WindowOutlets outlets;
    ControlFactory factory{*this, outlets};

private:
    bool m_enabled = false;
};

} // namespace factorytest
