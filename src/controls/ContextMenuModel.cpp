/*
 * Turns a list of plain menu items into a QMenu and offers lookups on the same list.
 * buildContextMenu makes the top menu, and fill walks the items, calling itself with the same
 * callback for each submenu. A chosen action hands that callback its item as it was when the menu
 * was built.
 */
#include "controls/ContextMenuModel.h"

#include <QAction>
#include <QMenu>

// The result points into `items`, so it holds only while that list lives unchanged.
const ContextMenuItem *findContextMenuItem(const ContextMenuItems &items, const QString &title)
{
    for (const ContextMenuItem &item : items)
        if (!item.isSeparator && item.title == title)
            return &item;
    return nullptr;
}

QStringList contextMenuTitles(const ContextMenuItems &items)
{
    QStringList titles;
    for (const ContextMenuItem &item : items)
        titles << (item.isSeparator ? QStringLiteral("-") : item.title);
    return titles;
}

QString menuText(const QString &title)
{
    QString text = title;
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

namespace contextmenumodel {

void fill(QMenu *menu, const ContextMenuItems &items, const std::function<void(const ContextMenuItem &)> &run)
{
    for (const ContextMenuItem &item : items) {
        if (item.isSeparator) {
            menu->addSeparator();
            continue;
        }
        // A submenu takes precedence: the item's command and check mark are then ignored.
        if (!item.submenu.isEmpty()) {
            QMenu *sub = menu->addMenu(menuText(item.title));
            sub->setEnabled(item.enabled);
            fill(sub, item.submenu, run);
            continue;
        }
        QAction *action = menu->addAction(menuText(item.title));
        action->setData(item.representedObject);
        if (item.checked) {
            // QAction ignores setChecked until it is checkable.
            action->setCheckable(true);
            action->setChecked(true);
        }
        action->setEnabled(item.enabled && item.command != 0);
        // The lambda copies `run` and the item, so the caller's list may be gone when the action
        // fires.
        if (item.command != 0)
            QObject::connect(action, &QAction::triggered, menu, [run, item] { run(item); });
    }
}

} // namespace contextmenumodel

QMenu *buildContextMenu(const QString &title, const ContextMenuItems &items,
                        const std::function<void(const ContextMenuItem &)> &run, QWidget *parent)
{
    auto *menu = new QMenu(menuText(title), parent);
    contextmenumodel::fill(menu, items, run);
    return menu;
}
