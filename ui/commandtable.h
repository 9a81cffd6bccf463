#pragma once

#include "app/commands.h"
#include "ui/icons.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <vector>

namespace lexoria {

/// A command's button: its position among the tool-bar buttons from 1 (0:
/// no button), and whether a separator comes before it.
struct ToolBarPlace
{
    int button = 0;
    bool separatorBefore = false;
};

/// Everything the user sees of one command, in one row: where it sits, how
/// it is reached and what its button shows. Its prompt and tool tip are the
/// command's text in the one string table (app/texts.h), under the same
/// number; menuPrompt() and toolTip() read them from there. The menu tree
/// below places the items; their texts are here.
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
    Picture picture = Picture::None;
    /// Checkable items of one choice (exactly one is checked) share a group
    /// name; null: none.
    const char *group = nullptr;

    bool hasMenuItem() const { return !menuText.isEmpty(); }
    bool hasButton() const { return toolBar.button > 0; }
    /// Something the user can do issues it: menu item, button or key.
    bool userIssued() const { return hasMenuItem() || hasButton() || !keys.isEmpty(); }
    /// The menu text without the shown key.
    QString menuLabel() const { return menuText.section(QLatin1Char('\t'), 0, 0); }
    /// The key shown in the menu ("Ctrl+N"), empty when none is shown.
    QString shownKey() const { return menuText.section(QLatin1Char('\t'), 1); }
    /// The status-bar prompt and the button's tool tip.
    QString prompt() const;
    QString toolTip() const;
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

/// The tool bar from left to right, as the rows place it; a null command
/// marks a separator.
inline constexpr Command ToolBarSeparator = Command(0);
const std::vector<Command> &toolBarLayout();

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
