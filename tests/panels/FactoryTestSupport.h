#pragma once

// The window as the control factories see it: the target of the controls' actions and the
// value fields' delegate, its viewControlsEnabled, and the media wells' reports; and an
// object that records the actions the controls send.

#include <QByteArray>
#include <QList>
#include <QObject>

#include "panels/ControlFactory.h"
#include "panels/ControlFactoryHost.h"
#include "panels/PanelTextFieldDelegate.h"

namespace factorytest {

// Records every action it receives, by name, with its sender.
class ActionSpy : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void sliderFilter(QObject *sender) { sent.append({"sliderFilter", sender}); }
    Q_INVOKABLE void textFieldFilter(QObject *sender) { sent.append({"textFieldFilter", sender}); }
    Q_INVOKABLE void textFieldVectorFilter(QObject *sender) { sent.append({"textFieldVectorFilter", sender}); }
    Q_INVOKABLE void textFieldTransitionFilter(QObject *sender) { sent.append({"textFieldTransitionFilter", sender}); }
    Q_INVOKABLE void textFieldTrimFilter(QObject *sender) { sent.append({"textFieldTrimFilter", sender}); }
    Q_INVOKABLE void textFieldInputFilter(QObject *sender) { sent.append({"textFieldInputFilter", sender}); }
    Q_INVOKABLE void colorWellFilter(QObject *sender) { sent.append({"colorWellFilter", sender}); }
    Q_INVOKABLE void popUpButtonFilter(QObject *sender) { sent.append({"popUpButtonFilter", sender}); }
    Q_INVOKABLE void removeFilterFrom(QObject *sender) { sent.append({"removeFilterFrom", sender}); }

    QList<std::pair<QByteArray, QObject *>> sent;
};

class FactoryHost : public QObject, public ControlFactoryHost, public PanelTextFieldDelegate
{
public:
    QObject *controlActionTarget() override { return this; }
    bool controlsAreEnabled() const override { return m_enabled; }
    LibraryBrowserController *mediaWellLibraryController() const override { return nullptr; }
    void panelMediaWellImageDidChange(QObject *well) override { wellImages.append(well); }
    bool controlTextViewDoCommandBySelector(QObject *control, QObject *textView, const QByteArray &command) override
    {
        return ControlFactory::controlTextViewDoCommandBySelector(control, textView, command);
    }

    // As the window's setter: the bound controls hear only a change.
    void setViewControlsEnabled(bool enabled)
    {
        if (m_enabled == enabled)
            return;
        m_enabled = enabled;
        emit factory.viewControlsEnabledChanged();
    }

    QList<QObject *> wellImages;
    ControlFactory factory{*this};

private:
    bool m_enabled = false;
};

} // namespace factorytest
