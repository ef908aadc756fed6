#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class QAction;

// The document's undo stack. An edit registers its inverse as a target, an action (a
// function, never a method named in a string) and one object (the previous state); undo
// calls that action again with the object. Whatever the action registers while it is being undone becomes
// the redo step, and what it registers while being redone becomes the undo step again,
// so an action that registers its own inverse gets undo and redo for free.
//
// Registrations made in one turn of the event loop form one undo step: the step closes
// when control returns to the event loop, when the user's next key, click or turn of the
// wheel arrives (two edits by quick keys handled in the same turn are two steps), or at the
// next undo or redo. Within a step the actions are undone in the reverse order of their
// registration.
//
// A new registration outside undo and redo empties the redo stack. Actions whose target
// has been destroyed are dropped, and so are actions whose object refers to a QObject that
// has been destroyed (the object itself, or a value of a map or list in it): the object
// does not keep a control alive, and replaying a record that names a dead control would
// hand the action a dangling pointer. Main thread only.
class UndoManager : public QObject
{
    Q_OBJECT

public:
    using Action = std::function<void(const QVariant &)>;

    explicit UndoManager(QObject *parent = nullptr);
    ~UndoManager() override;

    // Registers `action`, to be called with `object` while `target` lives. False, and
    // nothing registered, without a target or an action.
    bool registerUndoWithTarget(QObject *target, Action action, const QVariant &object);

    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }

    void removeAllActions();
    void removeAllActionsWithTarget(QObject *target);

    // Pausing registration for bulk changes; calls nest, and registrations made while
    // paused are ignored.
    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return m_disabled == 0; }

    // Edit-menu commands "Undo" and "Redo" with the standard shortcuts, enabled while
    // there is something to undo or redo. They belong to `parent`.
    QAction *undoAction(QObject *parent);
    QAction *redoAction(QObject *parent);

protected:
    // Closes the open step as an input event begins.
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void canUndoChanged(bool canUndo);
    void canRedoChanged(bool canRedo);
    // A step was made (its registrations closed into one undo step), undone or redone:
    // what a document counts to know whether it differs from what it last saved.
    void stepClosed();
    void stepUndone();
    void stepRedone();

private:
    struct Entry
    {
        QPointer<QObject> target;
        const QObject *targetKey = nullptr; // identifies the target while it is destroyed
        Action action;
        QVariant object;
        std::vector<QPointer<QObject>> referenced; // QObjects named inside `object`
        std::vector<const QObject *> referencedKeys;
        bool refersTo(const QObject *gone) const;
        bool canRun() const;
    };
    using Group = std::vector<Entry>;

    bool append(Entry entry);
    void closeGroup();
    void perform(Group group, bool undoing);
    void watch(QObject *object);
    void objectDestroyed(QObject *object);
    void removeEntries(const std::function<bool(const Entry &)> &matches);
    void publishState();

    std::vector<Group> m_undoStack;
    std::vector<Group> m_redoStack;
    Group m_openGroup;       // this turn's registrations
    Group m_collecting;      // registrations made by the step being undone or redone
    bool m_closePosted = false;
    bool m_undoing = false;
    bool m_redoing = false;
    int m_disabled = 0;
    bool m_lastCanUndo = false;
    bool m_lastCanRedo = false;
    QSet<const QObject *> m_watched; // targets and objects whose destruction drops actions
};
