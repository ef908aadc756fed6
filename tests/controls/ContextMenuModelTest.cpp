// Context menus made from their items: every title shows as it stands, a "&" included, and
// no item carries a mnemonic it was never given.

#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include <functional>
#include <memory>

#include "controls/ContextMenuModel.h"

TEST(ContextMenuModel, TitlesShowAsTheyStandWithoutMnemonics)
{
    ContextMenuItem markers = ContextMenuItem::make(QStringLiteral("Go to marker"), 0);
    markers.submenu << ContextMenuItem::make(QStringLiteral("Intro & Outro - 1.00 s"), 2, 1.0);
    ContextMenuItems items{ContextMenuItem::make(QStringLiteral("Trim & Edit..."), 1), ContextMenuItem::separator(),
                           markers, ContextMenuItem::make(QStringLiteral("Black & White"), 3)};
    QList<int> run;
    std::unique_ptr<QMenu> menu(buildContextMenu(QStringLiteral("Rock & Roll"), items,
                                                 [&run](const ContextMenuItem &item) { run << item.command; }, nullptr));
    // What Qt shows of a menu text: a doubled "&" is one, a single one marks the mnemonic.
    const auto shown = [](QString text) { return text.replace(QLatin1String("&&"), QLatin1String("&")); };
    EXPECT_TRUE(QKeySequence::mnemonic(menu->title()).isEmpty());
    EXPECT_EQ(shown(menu->title()), QStringLiteral("Rock & Roll"));
    QStringList titles;
    const std::function<void(const QMenu *)> walk = [&](const QMenu *m) {
        for (QAction *action : m->actions()) {
            if (action->isSeparator())
                continue;
            EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty()) << action->text().toStdString();
            titles << shown(action->text());
            if (action->menu())
                walk(action->menu());
        }
    };
    walk(menu.get());
    EXPECT_EQ(titles, (QStringList{"Trim & Edit...", "Go to marker", "Intro & Outro - 1.00 s", "Black & White"}));
    menu->actions().first()->trigger();
    menu->actions().at(2)->menu()->actions().first()->trigger();
    EXPECT_EQ(run, (QList<int>{1, 2}));
}
