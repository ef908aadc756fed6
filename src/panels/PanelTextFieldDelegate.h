#pragma once

class QByteArray;
class QObject;

// The delegate of a panel value field: asked first when the field carries out a command
// ("insertTab:"). False lets the field carry the command out as well.
class PanelTextFieldDelegate
{
public:
    virtual bool controlTextViewDoCommandBySelector(QObject *control, QObject *textView, const QByteArray &command) = 0;

protected:
    ~PanelTextFieldDelegate() = default;
};
