#include "controls/FieldUndoShortcuts.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace fieldundoshortcuts {

// Set on a line edit once its commit is watched.
const char *const kWatched = "fieldUndoShortcutsWatched";

QLineEdit *lineEditOf(QObject *object)
{
    if (auto *field = qobject_cast<QLineEdit *>(object))
        return field;
    // A spin box takes the keys for the line edit inside it.
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(object))
        return spin->findChild<QLineEdit *>();
    return nullptr;
}

} // namespace fieldundoshortcuts

void FieldUndoShortcuts::install()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || application->findChild<FieldUndoShortcuts *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new FieldUndoShortcuts(application));
}

bool FieldUndoShortcuts::eventFilter(QObject *watched, QEvent *event)
{
    using namespace fieldundoshortcuts;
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
    } else if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QLineEdit *field = lineEditOf(watched);
        if (field && !field->isModified() && (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo))) {
            // Not taken by the field: the window's shortcut runs.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
