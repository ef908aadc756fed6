/*
 * Records edits as steps, each a group of entries whose actions take the edits back. New entries
 * gather in an open group, which becomes a step when a queued call runs, when the application-wide
 * event filter sees user input, or when undo or redo is called. perform runs a step's entries from
 * last to first, and what those actions register meanwhile becomes the step for the opposite
 * direction. Entries hold their objects weakly and are removed when one is destroyed, and
 * publishState signals when undo or redo becomes possible or stops being so.
 */
#include "platform/foundation/UndoManager.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QKeySequence>
#include <QMetaObject>

#include <algorithm>

namespace {

// Collects the QObjects an undo object names: itself, or the values of the maps and
// lists it is made of.
void collectObjects(const QVariant &value, std::vector<QObject *> &found, int depth = 0)
{
    if (value.metaType().flags() & QMetaType::PointerToQObject) {
        if (QObject *object = value.value<QObject *>())
            found.push_back(object);
        return;
    }
    // Containers are opened at depths 0 to 3, so an object inside four nested lists is found and
    // one inside five is not.
    if (depth >= 4)
        return;
    const int type = value.metaType().id();
    if (type == QMetaType::QVariantMap) {
        for (const QVariant &item : value.toMap())
            collectObjects(item, found, depth + 1);
    } else if (type == QMetaType::QVariantHash) {
        for (const QVariant &item : value.toHash())
            collectObjects(item, found, depth + 1);
    } else if (type == QMetaType::QVariantList) {
        for (const QVariant &item : value.toList())
            collectObjects(item, found, depth + 1);
    }
}

} // namespace

// Compares addresses, because the weak pointers already read null when destroyed is emitted.
bool UndoManager::Entry::refersTo(const QObject *gone) const
{
    return targetKey == gone
        || std::find(referencedKeys.begin(), referencedKeys.end(), gone) != referencedKeys.end();
}

bool UndoManager::Entry::canRun() const
{
    return target
        && std::all_of(referenced.begin(), referenced.end(), [](const QPointer<QObject> &o) { return !o.isNull(); });
}

UndoManager::UndoManager(QObject *parent) : QObject(parent)
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

bool UndoManager::eventFilter(QObject *watched, QEvent *event)
{
    bool input = false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        // The user's, not an event the program sends in the middle of its own work.
        input = event->spontaneous();
        break;
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
        // Sent for a key only.
        input = true;
        break;
    default:
        break;
    }
    // The filter runs before the receiver gets the event, so edits made by two key presses form
    // two steps even if the queued close has not run between them.
    if (input && !m_undoing && !m_redoing)
        closeGroup();
    return QObject::eventFilter(watched, event);
}

UndoManager::~UndoManager() = default;

bool UndoManager::registerUndoWithTarget(QObject *target, Action action, const QVariant &object)
{
    if (!target || !action)
        return false;
    Entry entry;
    entry.target = target;
    entry.targetKey = target;
    entry.action = std::move(action);
    entry.object = object;
    return append(std::move(entry));
}

bool UndoManager::append(Entry entry)
{
    // This holds during undo and redo too: an action that runs while registration is disabled adds
    // nothing to the opposite step.
    if (m_disabled > 0)
        return false;
    std::vector<QObject *> found;
    collectObjects(entry.object, found);
    for (QObject *object : found) {
        entry.referenced.emplace_back(object);
        entry.referencedKeys.push_back(object);
        watch(object);
    }
    watch(entry.target);
    // These entries belong to the opposite step, which perform stores as a whole. The redo stack
    // must survive here, or undoing one step would lose those undone before it.
    if (m_undoing || m_redoing) {
        m_collecting.push_back(std::move(entry));
        return true;
    }
    // A fresh edit makes the undone steps meaningless.
    m_redoStack.clear();
    m_openGroup.push_back(std::move(entry));
    // Input may close the group before the queued call runs; the call then closes whichever group
    // is open by that time, or none.
    if (!m_closePosted) {
        m_closePosted = true;
        // Runs once the event that registered has been handled: everything registered in
        // between belongs to the same step.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_closePosted = false;
                closeGroup();
            },
            Qt::QueuedConnection);
    }
    publishState();
    return true;
}

// Does not publish the state: canUndo counts the open group as well, so moving it to the stack
// changes no answer.
void UndoManager::closeGroup()
{
    if (m_openGroup.empty())
        return;
    m_undoStack.push_back(std::move(m_openGroup));
    m_openGroup.clear();
    emit stepClosed();
}

void UndoManager::undo()
{
    if (m_undoing || m_redoing)
        return;
    // Edits still in the open group are the newest step, so they must be on the stack before its
    // top is taken.
    closeGroup();
    if (m_undoStack.empty())
        return;
    Group group = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    perform(std::move(group), true);
}

void UndoManager::redo()
{
    if (m_undoing || m_redoing)
        return;
    // If a group was open, the append that filled it has emptied the redo stack, and there is
    // nothing to redo.
    closeGroup();
    if (m_redoStack.empty())
        return;
    Group group = std::move(m_redoStack.back());
    m_redoStack.pop_back();
    perform(std::move(group), false);
}

// The group is off its stack by now, so removeEntries cannot reach it while its actions run;
// canRun makes up for that, entry by entry.
void UndoManager::perform(Group group, bool undoing)
{
    m_collecting.clear();
    (undoing ? m_undoing : m_redoing) = true;
    // With a value changed from 1 to 2 to 3, the entries restore 1 and 2. Run backwards they set
    // 2, then 1. If they register their opposites, 3 and then 2 are collected, and redo, also
    // backwards, sets 2 and ends at 3.
    for (auto it = group.rbegin(); it != group.rend(); ++it) {
        // An earlier action of the step may have destroyed this one's target or object.
        if (!it->canRun())
            continue;
        it->action(it->object);
    }
    (undoing ? m_undoing : m_redoing) = false;
    // A step whose actions registered nothing leaves nothing to go back to, so no empty step is
    // stored.
    if (!m_collecting.empty()) {
        (undoing ? m_redoStack : m_undoStack).push_back(std::move(m_collecting));
        m_collecting.clear();
    }
    publishState();
    if (undoing)
        emit stepUndone();
    else
        emit stepRedone();
}

bool UndoManager::canUndo() const
{
    return !m_openGroup.empty() || !m_undoStack.empty();
}

bool UndoManager::canRedo() const
{
    return !m_redoStack.empty();
}

void UndoManager::removeAllActions()
{
    m_undoStack.clear();
    m_redoStack.clear();
    m_openGroup.clear();
    m_collecting.clear();
    publishState();
}

// Matches the target only. Entries of other targets that name this object in their undo object
// stay, unlike when it is destroyed.
void UndoManager::removeAllActionsWithTarget(QObject *target)
{
    if (!target)
        return;
    removeEntries([target](const Entry &entry) { return entry.targetKey == target; });
}

// Calls nest: after two of them, registration resumes at the second enableUndoRegistration.
void UndoManager::disableUndoRegistration()
{
    ++m_disabled;
}

void UndoManager::enableUndoRegistration()
{
    // An unbalanced call is ignored rather than letting the count go negative.
    if (m_disabled > 0)
        --m_disabled;
}

void UndoManager::watch(QObject *object)
{
    // One connection per object is enough, however many entries name it.
    if (m_watched.contains(object))
        return;
    m_watched.insert(object);
    connect(object, &QObject::destroyed, this, [this](QObject *gone) { objectDestroyed(gone); });
}

void UndoManager::objectDestroyed(QObject *object)
{
    m_watched.remove(object);
    removeEntries([object](const Entry &entry) { return entry.refersTo(object); });
}

// A step that loses some of its entries stays with the rest; one that loses them all goes, so that
// undo does not spend a call on a step that does nothing.
void UndoManager::removeEntries(const std::function<bool(const Entry &)> &matches)
{
    auto prune = [&matches](std::vector<Group> &stack) {
        for (Group &group : stack)
            std::erase_if(group, matches);
        std::erase_if(stack, [](const Group &group) { return group.empty(); });
    };
    prune(m_undoStack);
    prune(m_redoStack);
    std::erase_if(m_openGroup, matches);
    std::erase_if(m_collecting, matches);
    publishState();
}

void UndoManager::publishState()
{
    const bool undoable = canUndo();
    const bool redoable = canRedo();
    if (undoable != m_lastCanUndo) {
        // Stored before the signal, so that a slot that changes the stacks and comes back here
        // compares with the value just announced.
        m_lastCanUndo = undoable;
        emit canUndoChanged(undoable);
    }
    if (redoable != m_lastCanRedo) {
        m_lastCanRedo = redoable;
        emit canRedoChanged(redoable);
    }
}

QAction *UndoManager::undoAction(QObject *parent)
{
    auto *action = new QAction(QStringLiteral("Undo"), parent);
    action->setShortcuts(QKeySequence::Undo);
    // The signal reports changes only, so the state at creation has to be set by hand.
    action->setEnabled(canUndo());
    connect(this, &UndoManager::canUndoChanged, action, &QAction::setEnabled);
    connect(action, &QAction::triggered, this, &UndoManager::undo);
    return action;
}

QAction *UndoManager::redoAction(QObject *parent)
{
    auto *action = new QAction(QStringLiteral("Redo"), parent);
    action->setShortcuts(QKeySequence::Redo);
    // Set here for the same reason as in undoAction; a new edit disables the action again through
    // append, which clears the redo stack.
    action->setEnabled(canRedo());
    connect(this, &UndoManager::canRedoChanged, action, &QAction::setEnabled);
    connect(action, &QAction::triggered, this, &UndoManager::redo);
    return action;
}
