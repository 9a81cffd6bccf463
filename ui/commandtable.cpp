/*
 * Turns the static rows CommandRows and MenuBar, together with the list of text encodings, into
 * the command table, the menu tree and the tool bar order. Each of the three is built on first use
 * in a function-local static and then stays unchanged, so pointers and references into them hold
 * while the program runs. The tool bar order and the lookups read the finished table; nothing
 * called while the table is being built may therefore ask for it, as that would re-enter its own
 * initialisation.
 */
#include "ui/commandtable.h"

#include "lexoria/core/textformat.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace lexoria {

namespace {

QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QList<QKeySequence> keysOf(const char *keys)
{
    QList<QKeySequence> out;
    // The separator is a semicolon with a space, so "F1; Ctrl+H" gives two sequences in that
    // order. An empty string gives an empty list, not one blank sequence.
    for (const QString &key : utf8(keys).split(QStringLiteral("; "), Qt::SkipEmptyParts))
        out.append(QKeySequence::fromString(key, QKeySequence::PortableText));
    return out;
}

// A name that lives as long as the table.
const char *keptName(std::string name)
{
    static std::deque<std::string> names;
    // A deque leaves its elements in place when it grows at the end, so pointers handed out
    // earlier stay valid; a vector would move the strings.
    return names.emplace_back(std::move(name)).c_str();
}

std::vector<CommandInfo> buildTable()
{
    std::vector<CommandInfo> table;
    for (const CommandRow &row : CommandRows) {
        table.push_back(
            { row.id, row.name, utf8(row.menuText), keysOf(row.keys), row.checkable, row.toolBar,
                row.picture, utf8(row.prompt), utf8(row.toolTip), utf8(row.helpTopic), row.group });
    }
    // Reading again and saving in each encoding, from the encodings' rows.
    const std::span<const TextEncodingName> encodings = textEncodings();
    for (std::size_t i = 0; i < encodings.size(); ++i) {
        const TextEncodingName &e = encodings[i];
        const std::string suffix(e.commandName);
        // The id is the first reopen command plus the row's index, so the command numbers must run
        // in the order of textEncodings(); buildMenu() computes the same ids.
        table.push_back({ Command(CMD_REOPEN_WINDOWS_1251 + i), keptName("CMD_REOPEN_" + suffix),
            utf8(ReopenMenuText) + utf8(e.reopenMenuLabel), {}, false, {}, "",
            utf8(ReopenPrompt) + utf8(e.label), utf8(e.shortLabel), {} });
        table.push_back({ Command(CMD_SAVE_WINDOWS_1251 + i), keptName("CMD_SAVE_" + suffix),
            utf8(SaveMenuText) + utf8(e.saveMenuLabel), {}, true, {}, "",
            utf8(SavePrompt) + utf8(e.label), utf8(e.shortLabel), QStringLiteral("files.html"),
            "saveEncoding" });
    }
    // The encoding rows were appended last; sorting moves them to their place by id.
    std::stable_sort(table.begin(), table.end(),
        [](const CommandInfo &a, const CommandInfo &b) { return a.id < b.id; });
    return table;
}

// Builds the children of the menu that starts before `at`, up to its end.
std::vector<MenuNode> buildMenu(const MenuEntry *&at, const MenuEntry *last)
{
    std::vector<MenuNode> nodes;
    for (; at != last; ++at) {
        switch (at->kind) {
        case MenuEntry::Kind::End:
            return nodes;
        case MenuEntry::Kind::Item:
            nodes.push_back({ MenuNode::Kind::Item, at->id, {}, nullptr, {} });
            break;
        case MenuEntry::Kind::Separator:
            nodes.push_back({ MenuNode::Kind::Separator, Command(0), {}, nullptr, {} });
            break;
        case MenuEntry::Kind::RecentFiles:
            nodes.push_back({ MenuNode::Kind::RecentFiles, at->id, {}, nullptr, {} });
            break;
        case MenuEntry::Kind::Encodings: {
            const std::size_t count = textEncodings().size();
            for (std::size_t i = 0; i < count; ++i)
                nodes.push_back({ MenuNode::Kind::Item, Command(CMD_REOPEN_WINDOWS_1251 + i), {},
                    nullptr, {} });
            nodes.push_back({ MenuNode::Kind::Separator, Command(0), {}, nullptr, {} });
            for (std::size_t i = 0; i < count; ++i)
                nodes.push_back(
                    { MenuNode::Kind::Item, Command(CMD_SAVE_WINDOWS_1251 + i), {}, nullptr, {} });
            break;
        }
        case MenuEntry::Kind::Menu: {
            const MenuEntry &menu = *at;
            // `at` is shared with the nested call, which leaves it on the submenu's End for this
            // loop's ++at to step over. With Menu, Item, End, Item at 0 to 3, the nested call
            // starts at 1 and returns at 2, and the loop goes on at 3. Each Menu thus needs its
            // own End.
            ++at;
            nodes.push_back({ MenuNode::Kind::Submenu, Command(0), utf8(menu.text), menu.objectName,
                buildMenu(at, last) });
            break;
        }
        }
    }
    return nodes;
}

std::vector<MenuNode> buildMenuTree()
{
    const MenuEntry *at = std::begin(MenuBar);
    return buildMenu(at, std::end(MenuBar));
}

} // namespace

const std::vector<CommandInfo> &commandTable()
{
    static const std::vector<CommandInfo> table = buildTable();
    return table;
}

const CommandInfo *findCommand(Command id)
{
    const auto &table = commandTable();
    const auto it = std::find_if(
        table.begin(), table.end(), [id](const CommandInfo &c) { return c.id == id; });
    return it == table.end() ? nullptr : &*it;
}

const std::vector<MenuNode> &menuTree()
{
    static const std::vector<MenuNode> tree = buildMenuTree();
    return tree;
}

const std::vector<Command> &toolBarLayout()
{
    static const std::vector<Command> layout = [] {
        std::vector<const CommandInfo *> buttons;
        for (const CommandInfo &c : commandTable()) {
            if (c.hasButton())
                buttons.push_back(&c);
        }
        std::stable_sort(
            buttons.begin(), buttons.end(), [](const CommandInfo *a, const CommandInfo *b) {
                return std::pair(a->toolBar.group, a->toolBar.order)
                    < std::pair(b->toolBar.group, b->toolBar.order);
            });
        std::vector<Command> items;
        for (const CommandInfo *c : buttons) {
            // A separator goes in only where the group changes: groups 1, 1, 2 give button,
            // button, separator, button. A button always follows it at once, so items.back() is a
            // table command here and the lookup finds it.
            if (!items.empty() && findCommand(items.back())->toolBar.group != c->toolBar.group)
                items.push_back(ToolBarSeparator);
            items.push_back(c->id);
        }
        return items;
    }();
    return layout;
}

QString promptText(Command id)
{
    const CommandInfo *c = findCommand(id);
    return c ? c->prompt : QString();
}

QString toolTipText(Command id)
{
    const CommandInfo *c = findCommand(id);
    return c ? c->toolTip : QString();
}

} // namespace lexoria
