#pragma once

#include <QObject>

// Undo and redo reach the window's commands from a text field that is not itself being
// edited. A line edit takes Ctrl+Z and Ctrl+Shift+Z for its own typing, before the window's
// shortcuts see them; once its text has been committed (Return) or set by the program there
// is no typing of its own to undo, and the keys go on to the document's Undo and Redo. A
// field with typing not yet committed keeps them for that typing. Installed once on the
// application; main thread.
class FieldUndoShortcuts : public QObject
{
    Q_OBJECT

public:
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FieldUndoShortcuts(QObject *parent) : QObject(parent) {}
};
