#pragma once

class ChainEditor;
class QObject;

// What the control factories ask of the window whose panels they fill (beyond its outlets):
// the chain's editor the panels' buttons act on, whether the editing controls take input, and
// who hears a media well's new picture. A small class of the window's assembly is the host.
class ControlFactoryHost
{
public:
    // The editor of the chain the panels' buttons remove and pause effects of; null: the
    // buttons act on nothing.
    virtual ChainEditor *panelChainEditor() = 0;
    // The window's viewControlsEnabled; ControlFactory::viewControlsEnabledChanged must be
    // emitted at each change of it.
    virtual bool controlsAreEnabled() const = 0;
    // A panel media well has a new "image".
    virtual void panelMediaWellImageDidChange(QObject *well) = 0;

protected:
    ~ControlFactoryHost() = default;
};
