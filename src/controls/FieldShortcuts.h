#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

// Which keys a text field keeps and which go on to its window's commands. A line edit claims
// many Ctrl keys for its own editing before the window's shortcuts see them (on X11 Ctrl+E
// moves to the end of its line), and a popover or panel over the window is a window of its
// own, whose keys the document's shortcuts never see. So:
// - a key that is the shortcut of a command in the window's menus runs that command from any
//   widget of the window, of its popovers and of its panels (popup and tool windows take
//   their parent window's commands);
// - except the keys a field edits with: copy, cut, paste and select-all stay with the field,
//   and undo, redo and the deletion of the word before the cursor stay with it while it has
//   typing of its own not yet committed (Return commits; a text the program set is none).
// Installed once on the application; main thread.
class FieldShortcuts : public QObject
{
    Q_OBJECT

public:
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class KeyOwner { Undecided, Field, Window };

    explicit FieldShortcuts(QObject *parent) : QObject(parent) {}
    // Who takes a key pressed in `widget` that could be a shortcut: the field, the window's
    // command, or whoever would without this filter.
    static KeyOwner keyOwner(QWidget *widget, const QKeyEvent *key);
};
