#pragma once

#include "app/commands.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <vector>

namespace lexoria {

/// Everything the user sees of one command, as the window uses it: its row
/// (app/commands.h) in the toolkit's types.
struct CommandInfo
{
    Command id;
    const char *name; // the command's name, also the objectName of its action
    /// The menu item's text as the menu shows it: & before the access key,
    /// "\t" before the key shown right-aligned. Empty: no menu item.
    QString menuText;
    /// Keys, the one the menu shows first. A key not named after "\t" in the
    /// menu text works without being shown (Ctrl+R for the preview).
    QList<QKeySequence> keys;
    bool checkable = false; // has a check mark (tool bar: drawn pressed)
    ToolBarPlace toolBar = {};
    const char *picture = "";
    QString prompt; // the status-bar prompt
    QString toolTip; // the button's tip
    QString helpTopic; // the manual page; empty: the first one
    /// Checkable items of one choice (exactly one is checked) share a group
    /// name; null: none.
    const char *group = nullptr;

    bool hasMenuItem() const { return !menuText.isEmpty(); }
    bool hasButton() const { return toolBar.group != ToolGroup::None; }
    /// Something the user can do issues it: menu item, button or key.
    bool userIssued() const { return hasMenuItem() || hasButton() || !keys.isEmpty(); }
    /// The menu text without the shown key.
    QString menuLabel() const { return menuText.section(QLatin1Char('\t'), 0, 0); }
    /// The key shown in the menu ("Ctrl+N"), empty when none is shown.
    QString shownKey() const { return menuText.section(QLatin1Char('\t'), 1); }
};

/// Every command, in number order, the four recent-file commands included.
const std::vector<CommandInfo> &commandTable();
/// The entry of a command, nullptr for a number that is no command.
const CommandInfo *findCommand(Command id);

/// One node of the menu tree.
struct MenuNode
{
    enum class Kind { Submenu, Item, Separator, RecentFiles };
    Kind kind;
    Command id = Command(0); // Item only
    QString text; // Submenu only; items take theirs from the command table
    const char *objectName = nullptr; // Submenu only
    std::vector<MenuNode> children; // Submenu only
};

/// The menu bar: one Submenu node per menu, in order. The RecentFiles node
/// stands for the recent-file commands: their grayed placeholder while the
/// list is empty, one item per file otherwise.
const std::vector<MenuNode> &menuTree();

/// The tool bar from left to right, as the rows place it: by group, then by
/// order within the group; a null command marks a separator between groups.
inline constexpr Command ToolBarSeparator = Command(0);
const std::vector<Command> &toolBarLayout();

/// A command's status-bar prompt and tool tip (empty for a number that is no
/// command).
QString promptText(Command id);
QString toolTipText(Command id);

/// The first recent-file command and how many the list uses.
inline constexpr int RecentFileCount = RecentFileCommands;
inline Command recentFileCommand(int index)
{
    return Command(CMD_RECENT_FILE_1 + index);
}
inline bool isRecentFileCommand(Command id)
{
    return id >= CMD_RECENT_FILE_1 && id < CMD_RECENT_FILE_1 + RecentFileCount;
}

} // namespace lexoria
