/*
 * Checks how UndoManager groups, replays and discards registered changes, using Knob, a small
 * QObject whose setter records its previous value with the manager before changing it. Undoing
 * calls the same setter, so the inverse it registers becomes the redo, and the other way round.
 * Registrations collect in one open step until nextTurn() spins the event loop, so a test calls it
 * between edits that must be undone separately. Knob uses Q_OBJECT inside a .cpp, which is why the
 * generated .moc is included at the end.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QSignalSpy>

#include <memory>

#include "platform/foundation/UndoManager.h"
#include "support/TestEnvironment.h"

namespace {

// A control whose action registers its own inverse, as the panels' actions do: the undo
// record is the value before the change.
class Knob : public QObject
{
    Q_OBJECT

public:
    explicit Knob(UndoManager *undo, QString *journal = nullptr) : m_undo(undo), m_journal(journal) {}

    int value = 0;
    QStringList modes; // "do", "undo" or "redo" per call, as the manager reported it

    void setValue(const QVariant &newValue)
    {
        modes << (m_undo->isUndoing() ? "undo" : m_undo->isRedoing() ? "redo" : "do");
        // Must run before the assignment below: the record is the current value, so going from 1
        // to 2 stores 1.
        m_undo->registerUndoWithTarget(this, [this](const QVariant &previous) { setValue(previous); }, value);
        value = newValue.toInt();
        if (m_journal)
            *m_journal += objectName() + QString::number(value) + " ";
    }

private:
    UndoManager *m_undo;
    // Optional log that several knobs may share, so the order of calls across them is visible;
    // null turns it off.
    QString *m_journal;
};

// Ends the current turn of the event loop, closing the open undo step.
void nextTurn()
{
    testenv::spin(0);
}

} // namespace

TEST(UndoManager, UndoRegistersRedoAndRedoRegistersUndo)
{
    UndoManager undo;
    Knob knob(&undo);
    EXPECT_FALSE(undo.canUndo());
    knob.setValue(1);
    nextTurn();
    knob.setValue(2);
    nextTurn();

    undo.undo();
    EXPECT_EQ(knob.value, 1);
    EXPECT_TRUE(undo.canRedo());
    undo.undo();
    EXPECT_EQ(knob.value, 0);
    EXPECT_FALSE(undo.canUndo());
    undo.undo(); // nothing left: no effect
    EXPECT_EQ(knob.value, 0);

    undo.redo();
    EXPECT_EQ(knob.value, 1);
    undo.redo();
    EXPECT_EQ(knob.value, 2);
    EXPECT_FALSE(undo.canRedo());
    undo.undo();
    EXPECT_EQ(knob.value, 1);

    // The two edits, the undos to 1 and 0, the redos to 1 and 2, then one more undo; the undo()
    // call on an empty stack adds no entry.
    EXPECT_EQ(knob.modes, QStringList({"do", "do", "undo", "undo", "redo", "redo", "undo"}));
    EXPECT_FALSE(undo.isUndoing());
    EXPECT_FALSE(undo.isRedoing());
}

TEST(UndoManager, OneStepPerEventLoopTurnUndoneInReverse)
{
    UndoManager undo;
    QString journal;
    Knob a(&undo, &journal), b(&undo, &journal);
    a.setObjectName("a");
    b.setObjectName("b");

    // One turn: three registrations, one step.
    a.setValue(1);
    b.setValue(5);
    a.setValue(2);
    EXPECT_TRUE(undo.canUndo()) << "an open step is undoable";
    nextTurn();
    b.setValue(6);
    nextTurn();

    undo.undo();
    EXPECT_EQ(b.value, 5);
    EXPECT_EQ(a.value, 2);
    journal.clear();
    undo.undo();
    // The step recorded a=0, b=0, a=1 in that order; running the records backwards sets a to 1, b
    // to 0, then a to 0.
    EXPECT_EQ(journal, "a1 b0 a0 ");
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(b.value, 0);
    EXPECT_FALSE(undo.canUndo());

    // The redo step replays the whole group in the original order.
    journal.clear();
    undo.redo();
    // The undo itself recorded a=2, b=5, a=1, and running those backwards gives the first order
    // again.
    EXPECT_EQ(journal, "a1 b5 a2 ");

    // Undo closes a step still open in the current turn before undoing it.
    undo.redo();
    // No nextTurn() follows, so this edit is still an open step on top of b=6; only it is undone,
    // and b keeps 6.
    a.setValue(9);
    undo.undo();
    EXPECT_EQ(a.value, 2);
    EXPECT_EQ(b.value, 6);
}

TEST(UndoManager, NewEditDropsRedoButPausedRegistrationDoesNot)
{
    UndoManager undo;
    Knob knob(&undo);
    knob.setValue(1);
    nextTurn();
    undo.undo();
    ASSERT_TRUE(undo.canRedo());

    undo.disableUndoRegistration();
    undo.disableUndoRegistration();
    EXPECT_FALSE(undo.isUndoRegistrationEnabled());
    knob.setValue(7);
    undo.enableUndoRegistration();
    knob.setValue(8); // still paused: the calls nest
    nextTurn();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(undo.canRedo());

    undo.enableUndoRegistration();
    undo.enableUndoRegistration(); // unbalanced: ignored
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    knob.setValue(3);
    EXPECT_FALSE(undo.canRedo());
    nextTurn();
    undo.undo();
    // The record holds the 8 set while paused, not the 0 left by the earlier undo.
    EXPECT_EQ(knob.value, 8);
}

TEST(UndoManager, RemovesActionsAllOrByTarget)
{
    UndoManager undo;
    Knob a(&undo), b(&undo);
    a.setValue(1);
    nextTurn();
    b.setValue(1);
    nextTurn();
    a.setValue(2);
    b.setValue(2);
    nextTurn();

    // The stack holds {a=0}, {b=0} and {a=1, b=1}; without a's records the first step is empty and
    // must vanish, and the last keeps only b=1.
    undo.removeAllActionsWithTarget(&a);
    undo.undo();
    EXPECT_EQ(a.value, 2);
    EXPECT_EQ(b.value, 1);
    undo.undo();
    EXPECT_EQ(b.value, 0);
    EXPECT_FALSE(undo.canUndo()) << "a step left empty was kept";
    EXPECT_TRUE(undo.canRedo());

    QSignalSpy undoSpy(&undo, &UndoManager::canUndoChanged);
    QSignalSpy redoSpy(&undo, &UndoManager::canRedoChanged);
    a.setValue(3); // opens a step, drops the redo stack
    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
    nextTurn();
    undo.undo();
    EXPECT_EQ(a.value, 3);
    // One signal as the edit opens a step and one as everything is removed.
    ASSERT_EQ(undoSpy.count(), 2);
    EXPECT_EQ(undoSpy.at(1).at(0).toBool(), false);
    // Only the edit changes this state; removeAllActions() finds the redo stack already empty and
    // stays silent.
    ASSERT_EQ(redoSpy.count(), 1);
    EXPECT_EQ(redoSpy.at(0).at(0).toBool(), false);
}

TEST(UndoManager, DestroyedTargetsLeaveNoActions)
{
    UndoManager undo;
    auto gone = std::make_unique<Knob>(&undo);
    Knob kept(&undo);
    gone->setValue(1);
    nextTurn();
    gone->setValue(2);
    kept.setValue(4);
    nextTurn();

    // The first step held only this knob's record, the second also kept's, so one step remains.
    gone.reset();
    EXPECT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(kept.value, 0);
    EXPECT_FALSE(undo.canUndo()) << "the destroyed target's own step survived";

    // A record naming a control that has gone is dropped with it, whatever its target.
    auto control = std::make_unique<QObject>();
    QVariantMap record{{"object", QVariant::fromValue(control.get())}, {"value", 3}};
    QVariantList received;
    auto recordAction = [&received](const QVariant &r) { received << r; };
    // The pointer sits in a map value, a list element and the bare variant in turn; the target
    // stays alive in all three.
    undo.registerUndoWithTarget(&kept, recordAction, record);
    undo.registerUndoWithTarget(&kept, recordAction, QVariantList{QVariant::fromValue(control.get())});
    undo.registerUndoWithTarget(&kept, recordAction, QVariant::fromValue(control.get()));
    nextTurn();
    control.reset();
    EXPECT_FALSE(undo.canUndo());
    undo.undo();
    EXPECT_TRUE(received.isEmpty());

    // A target destroyed by an earlier action of the same step is skipped.
    auto victim = std::make_unique<Knob>(&undo);
    victim->setValue(1);
    // Registered last, so it runs first and destroys victim before victim's own record in the step
    // comes up.
    undo.registerUndoWithTarget(&kept, [&victim](const QVariant &) { victim.reset(); }, QVariant());
    nextTurn();
    undo.undo();
    EXPECT_FALSE(victim);
}

TEST(UndoManager, RegistrationFormsAndRefusals)
{
    UndoManager undo;
    Knob knob(&undo);
    EXPECT_FALSE(undo.registerUndoWithTarget(nullptr, [](const QVariant &) {}, 1));
    EXPECT_FALSE(undo.registerUndoWithTarget(&knob, UndoManager::Action(), 1));
    EXPECT_FALSE(undo.canUndo());

    // The function form gets the registered object back, and what it registers while
    // undoing becomes the redo.
    QVariantList received;
    std::function<void(const QVariant &)> toggle = [&](const QVariant &record) {
        received << record;
        undo.registerUndoWithTarget(&knob, toggle, record.toMap().value("value").toInt() + 1);
    };
    QVariantMap record{{"object", QVariant::fromValue<QObject *>(&knob)}, {"value", 41}};
    ASSERT_TRUE(undo.registerUndoWithTarget(&knob, toggle, record));
    nextTurn();
    undo.undo();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].toMap(), record);
    undo.redo();
    ASSERT_EQ(received.size(), 2);
    // The undo received the map with 41 and registered 41 + 1, which the redo then receives.
    EXPECT_EQ(received[1].toInt(), 42);
}

TEST(UndoManager, EditMenuActionsFollowTheStacks)
{
    UndoManager undo;
    QObject menuOwner;
    QAction *undoItem = undo.undoAction(&menuOwner);
    QAction *redoItem = undo.redoAction(&menuOwner);
    EXPECT_EQ(undoItem->text(), "Undo");
    EXPECT_EQ(redoItem->text(), "Redo");
    EXPECT_EQ(undoItem->shortcut(), QKeySequence(QKeySequence::Undo));
    // A platform may bind several key sequences to redo, so the whole list is compared.
    EXPECT_EQ(redoItem->shortcuts(), QKeySequence::keyBindings(QKeySequence::Redo));
    EXPECT_EQ(undoItem->parent(), &menuOwner);
    EXPECT_FALSE(undoItem->isEnabled());
    EXPECT_FALSE(redoItem->isEnabled());

    Knob knob(&undo);
    knob.setValue(1);
    EXPECT_TRUE(undoItem->isEnabled());
    nextTurn();
    undoItem->trigger();
    EXPECT_EQ(knob.value, 0);
    EXPECT_FALSE(undoItem->isEnabled());
    EXPECT_TRUE(redoItem->isEnabled());
    redoItem->trigger();
    EXPECT_EQ(knob.value, 1);
    EXPECT_TRUE(undoItem->isEnabled());
    EXPECT_FALSE(redoItem->isEnabled());
}

#include "UndoManagerTest.moc"
