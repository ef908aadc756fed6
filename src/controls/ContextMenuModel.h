#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QMenu;
class QWidget;

// A context menu as data: what the owner of a menu builds afresh at every right click and
// its tests read, turned into a QMenu only to be shown. `command` is the owner's own
// command number (0 for an item without an action, which shows disabled); an item with a
// submenu opens it. Main thread.
struct ContextMenuItem
{
    QString title;
    int command = 0;
    QVariant representedObject;
    bool enabled = true;
    bool checked = false;
    bool isSeparator = false;
    QList<ContextMenuItem> submenu;

    static ContextMenuItem make(const QString &title, int command, const QVariant &object = {})
    {
        ContextMenuItem item;
        item.title = title;
        item.command = command;
        item.representedObject = object;
        return item;
    }
    static ContextMenuItem separator()
    {
        ContextMenuItem item;
        item.isSeparator = true;
        return item;
    }
};

using ContextMenuItems = QList<ContextMenuItem>;

// The first item titled `title` at the top level (null when none).
const ContextMenuItem *findContextMenuItem(const ContextMenuItems &items, const QString &title);

// The items' titles in order, "-" for a separator (what a menu reads as, for tests and logs).
QStringList contextMenuTitles(const ContextMenuItems &items);

// The text that makes a menu (or a button) show `title` as it stands: Qt reads a single "&"
// as the mark of a mnemonic ("Trim & Edit..." would show "Trim _Edit..."), so each is doubled.
// For every title built from text: the system's own, an effect's, a marker's or a clip's name.
QString menuText(const QString &title);

// A QMenu titled `title` holding `items`; choosing an item with a command calls `run` with
// it. Items with command 0 and no submenu carry no action and show disabled. The titles are
// shown as they stand (see menuText).
QMenu *buildContextMenu(const QString &title, const ContextMenuItems &items,
                        const std::function<void(const ContextMenuItem &)> &run, QWidget *parent);
