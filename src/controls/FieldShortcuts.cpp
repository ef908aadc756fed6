#include "controls/FieldShortcuts.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace fieldshortcuts {

// Set on a line edit once its commit is watched.
const char *const kWatched = "fieldShortcutsWatched";

QLineEdit *lineEditOf(QObject *object)
{
    if (auto *field = qobject_cast<QLineEdit *>(object))
        return field;
    // A spin box takes the keys for the line edit inside it.
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(object))
        return spin->findChild<QLineEdit *>();
    return nullptr;
}

// The window whose commands a widget's keys run: its own, or for a popover or panel over a
// window, that window's.
QWidget *commandWindow(QWidget *widget)
{
    QWidget *window = widget->window();
    while ((window->windowType() == Qt::Popup || window->windowType() == Qt::Tool) && window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

void collectCommands(const QList<QAction *> &items, QList<QAction *> &commands)
{
    for (QAction *item : items) {
        if (QMenu *menu = item->menu())
            collectCommands(menu->actions(), commands);
        else if (!item->shortcuts().isEmpty())
            commands << item;
    }
}

// The commands of a window's menus that have a shortcut.
QList<QAction *> commandsOf(const QWidget *window)
{
    QList<QAction *> commands;
    for (const QMenuBar *bar : window->findChildren<QMenuBar *>(Qt::FindDirectChildrenOnly))
        collectCommands(bar->actions(), commands);
    return commands;
}

bool isShortcutOf(const QList<QAction *> &commands, const QKeyEvent *key)
{
    const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
    for (const QAction *command : commands)
        if (command->isEnabled() && command->shortcuts().contains(pressed))
            return true;
    return false;
}

} // namespace fieldshortcuts

void FieldShortcuts::install()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || application->findChild<FieldShortcuts *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new FieldShortcuts(application));
}

bool FieldShortcuts::eventFilter(QObject *watched, QEvent *event)
{
    using namespace fieldshortcuts;
    if (event->type() == QEvent::FocusIn) {
        // Return commits the field's text: from then on it has no typing of its own.
        QLineEdit *field = lineEditOf(watched);
        if (field && !field->property(kWatched).toBool()) {
            field->setProperty(kWatched, true);
            const QPointer<QLineEdit> guarded(field);
            connect(field, &QLineEdit::returnPressed, field, [guarded] {
                if (guarded)
                    guarded->setModified(false);
            });
        }
    } else if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()) {
        switch (keyOwner(static_cast<QWidget *>(watched), static_cast<const QKeyEvent *>(event))) {
        case KeyOwner::Window:
            // Not claimed: the window's shortcut runs.
            event->ignore();
            return true;
        case KeyOwner::Field:
            event->accept();
            return true;
        case KeyOwner::Undecided:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

FieldShortcuts::KeyOwner FieldShortcuts::keyOwner(QWidget *widget, const QKeyEvent *key)
{
    using namespace fieldshortcuts;
    QWidget *window = commandWindow(widget);
    const QList<QAction *> commands = commandsOf(window);
    // A popover or panel takes its window's commands as its own, so that the shortcuts match
    // while it has the keys (an action goes from it when the action is destroyed). An open
    // menu keeps the keys to itself, and would list the actions as its items.
    if (QWidget *over = widget->window(); over != window && !qobject_cast<QMenu *>(over)) {
        const QList<QAction *> taken = over->actions();
        for (QAction *command : commands)
            if (!taken.contains(command))
                over->addAction(command);
    }
    const QLineEdit *field = lineEditOf(widget);
    if (!field || !isShortcutOf(commands, key))
        return KeyOwner::Undecided;
    if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Paste)
        || key->matches(QKeySequence::SelectAll))
        return KeyOwner::Undecided;
    if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) || key->matches(QKeySequence::DeleteStartOfWord))
        return field->isModified() ? KeyOwner::Field : KeyOwner::Window;
    return KeyOwner::Window;
}
