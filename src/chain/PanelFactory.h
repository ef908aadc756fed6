#pragma once

class QString;
class QWidget;

// The maker of the panels the chain's editor adds: the panel of a new effect by name, its
// entries filed in the chain and its record kept; null, with nothing filed, when the name
// makes no effect. The panels' builder (PanelBuilder) answers it itself; a test answers it
// with panels of its own.
class PanelFactory
{
public:
    virtual QWidget *createPanelForFilterName(const QString &name) = 0;

protected:
    ~PanelFactory() = default;
};
