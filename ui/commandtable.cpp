#include "ui/commandtable.h"

#include "app/texts.h"

#include <algorithm>

namespace lexoria {

namespace {

QKeySequence key(int combination)
{
    return QKeySequence(combination);
}

std::vector<CommandInfo> buildTable()
{
    using K = QList<QKeySequence>;
    const int ctrl = Qt::CTRL;
    const int shift = Qt::SHIFT;
    const int alt = Qt::ALT;
    // The menu texts are the items' texts exactly as the menus show them.
    return {
        { CMD_CYR_TO_LAT, "CMD_CYR_TO_LAT", QStringLiteral("&Кириллица - латиница"), {}, false,
            { 11, true }, Picture::GreenArrowDown },
        { CMD_LAT_TO_CYR, "CMD_LAT_TO_CYR", QStringLiteral("&Латиница - кириллица"), {}, false,
            { 12 }, Picture::GreenArrowUp },
        // A text only: nothing issues it.
        { CMD_TABLE_VIEW, "CMD_TABLE_VIEW", {}, {} },
        { CMD_TERMINAL_TOGGLE, "CMD_TERMINAL_TOGGLE", {}, {}, true, { 13, true },
            Picture::CapitalT },
        { CMD_SEND_IN_BODY, "CMD_SEND_IN_BODY", QStringLiteral("Отправить в теле &письма"), {},
            false, { 4 }, Picture::EnvelopeWithArrow },
        { CMD_COLOR_CYR, "CMD_COLOR_CYR", QStringLiteral("&Кириллический текст"), {}, false, { 14 },
            Picture::UpperPaneGreen },
        { CMD_COLOR_LAT, "CMD_COLOR_LAT", QStringLiteral("&Транслитерированный текст"), {}, false,
            { 15 }, Picture::LowerPaneCyan },
        { CMD_TABLE_GOST, "CMD_TABLE_GOST", QStringLiteral("По &ГОСТ 16876"), {}, true },
        { CMD_TABLE_USER, "CMD_TABLE_USER", QStringLiteral("&Пользовательская"), {}, true },
        { CMD_TERMINAL_ON, "CMD_TERMINAL_ON", QStringLiteral("&Вкл."), {}, true },
        { CMD_TERMINAL_OFF, "CMD_TERMINAL_OFF", QStringLiteral("В&ыкл."), {}, true },
        { CMD_TERMINAL_BOTH, "CMD_TERMINAL_BOTH", QStringLiteral("&Оба направления"), {}, true },
        { CMD_TERMINAL_CYR_LAT, "CMD_TERMINAL_CYR_LAT", QStringLiteral("Кир. - Лат."), {}, true },
        { CMD_TERMINAL_LAT_CYR, "CMD_TERMINAL_LAT_CYR", QStringLiteral("Лат. - Кир."), {}, true },
        { CMD_FAITHFUL, "CMD_FAITHFUL", QStringLiteral("&Точное преобразование"), {}, true },
        { CMD_REOPEN_WINDOWS_1251, "CMD_REOPEN_WINDOWS_1251",
            QStringLiteral("Открыть заново в &Windows-1251"), {} },
        { CMD_REOPEN_UTF8, "CMD_REOPEN_UTF8", QStringLiteral("Открыть заново в &UTF-8"), {} },
        { CMD_REOPEN_KOI8_R, "CMD_REOPEN_KOI8_R", QStringLiteral("Открыть заново в &KOI8-R"), {} },
        { CMD_REOPEN_IBM866, "CMD_REOPEN_IBM866", QStringLiteral("Открыть заново в &IBM866 (DOS)"),
            {} },
        { CMD_SAVE_WINDOWS_1251, "CMD_SAVE_WINDOWS_1251",
            QStringLiteral("Сохранять в W&indows-1251"), {}, true, {}, Picture::None,
            "saveEncoding" },
        { CMD_SAVE_UTF8, "CMD_SAVE_UTF8", QStringLiteral("Сохранять в U&TF-8"), {}, true, {},
            Picture::None, "saveEncoding" },
        { CMD_SAVE_KOI8_R, "CMD_SAVE_KOI8_R", QStringLiteral("Сохранять в K&OI8-R"), {}, true, {},
            Picture::None, "saveEncoding" },
        { CMD_SAVE_IBM866, "CMD_SAVE_IBM866", QStringLiteral("Сохранять в IBM&866 (DOS)"), {}, true,
            {}, Picture::None, "saveEncoding" },
        { CMD_FIND_PREVIOUS, "CMD_FIND_PREVIOUS", QStringLiteral("Найти &ранее\tShift+F3"),
            K { key(shift | Qt::Key_F3) } },

        { CMD_NEW_TEXT, "CMD_NEW_TEXT", QStringLiteral("&Новый текст\tCtrl+N"),
            K { key(ctrl | Qt::Key_N) }, false, { 1 }, Picture::BlankPage },
        { CMD_OPEN, "CMD_OPEN", QStringLiteral("&Открыть\tCtrl+O"), K { key(ctrl | Qt::Key_O) },
            false, { 2 }, Picture::OpeningFolder },
        { CMD_SAVE, "CMD_SAVE", QStringLiteral("&Сохранить\tCtrl+S"), K { key(ctrl | Qt::Key_S) },
            false, { 3 }, Picture::Diskette },
        // Ctrl+Shift+S works, as elsewhere on the desktop, without being shown.
        { CMD_SAVE_AS, "CMD_SAVE_AS", QStringLiteral("Сохранить &как..."),
            K { key(ctrl | shift | Qt::Key_S) } },
        { CMD_PRINT_SETUP, "CMD_PRINT_SETUP", QStringLiteral("&Установки печати"), {} },
        { CMD_PRINT, "CMD_PRINT", QStringLiteral("&Печать\tCtrl+P"), K { key(ctrl | Qt::Key_P) },
            false, { 6 }, Picture::Printer },
        // Issued only when the program is started to print a file.
        { CMD_PRINT_DIRECT, "CMD_PRINT_DIRECT", {}, {} },
        // Ctrl+R works although the menu item shows no key.
        { CMD_PRINT_PREVIEW, "CMD_PRINT_PREVIEW", QStringLiteral("П&росмотр"),
            K { key(ctrl | Qt::Key_R) }, false, { 5, true }, Picture::PageUnderMagnifier },
        { CMD_SEND_ATTACHMENT, "CMD_SEND_ATTACHMENT", QStringLiteral("Отправить как &вложение"),
            {} },
        // The placeholder text; while files are listed the items show "&1 path".
        { recentFileCommand(0), "CMD_RECENT_FILE_1", QStringLiteral("Открывавшиеся файлы"), {} },
        { recentFileCommand(1), "CMD_RECENT_FILE_2", {}, {} },
        { recentFileCommand(2), "CMD_RECENT_FILE_3", {}, {} },
        { recentFileCommand(3), "CMD_RECENT_FILE_4", {}, {} },
        { CMD_COPY, "CMD_COPY", QStringLiteral("&Копировать\tCtrl+C"),
            K { key(ctrl | Qt::Key_C), key(ctrl | Qt::Key_Insert) }, false, { 8 },
            Picture::TwoPages },
        { CMD_CUT, "CMD_CUT", QStringLiteral("&Вырезать\tCtrl+X"),
            K { key(ctrl | Qt::Key_X), key(shift | Qt::Key_Delete) }, false, { 7, true },
            Picture::Scissors },
        { CMD_FIND, "CMD_FIND", QStringLiteral("&Найти...\tCtrl+F"), K { key(ctrl | Qt::Key_F) } },
        { CMD_PASTE, "CMD_PASTE", QStringLiteral("&Вставить\tCtrl+V"),
            K { key(ctrl | Qt::Key_V), key(shift | Qt::Key_Insert) }, false, { 9 },
            Picture::ClipboardWithPage },
        { CMD_FIND_NEXT, "CMD_FIND_NEXT", QStringLiteral("Найти &далее\tF3"),
            K { key(Qt::Key_F3) } },
        { CMD_SELECT_ALL, "CMD_SELECT_ALL", QStringLiteral("Выделить все\tCtrl+A"),
            K { key(ctrl | Qt::Key_A) } },
        { CMD_UNDO, "CMD_UNDO", QStringLiteral("&Отменить\tCtrl+Z"),
            K { key(ctrl | Qt::Key_Z), key(alt | Qt::Key_Backspace) }, false, { 10, true },
            Picture::GreyPen },
        { CMD_REDO, "CMD_REDO", QStringLiteral("&Повторить\tCtrl+Y"),
            K { key(ctrl | Qt::Key_Y), key(ctrl | shift | Qt::Key_Z) } },
        { CMD_ABOUT, "CMD_ABOUT", QStringLiteral("&О программе..."), {} },
        { CMD_EXIT, "CMD_EXIT", QStringLiteral("&Выход"), K { key(ctrl | Qt::Key_Q) } },
        { CMD_HELP_CONTENTS, "CMD_HELP_CONTENTS", QStringLiteral("Содержание"), {}, false,
            { 16, true }, Picture::YellowQuestionMark },
        { CMD_HELP_INDEX, "CMD_HELP_INDEX", QStringLiteral("&Справочная система программы"), {} },
        { CMD_HELP_USING, "CMD_HELP_USING", QStringLiteral("Как пользоваться справкой"), {} },
        { CMD_CONTEXT_HELP, "CMD_CONTEXT_HELP", {}, K { key(shift | Qt::Key_F1) }, true, { 17 },
            Picture::PointerWithQuestionMark },
        { CMD_HELP, "CMD_HELP", {}, K { key(Qt::Key_F1) } },
        // Issued by the help machinery, never by the user.
        { CMD_DEFAULT_HELP, "CMD_DEFAULT_HELP", {}, {} },
        { CMD_NEXT_PANE, "CMD_NEXT_PANE", {}, K { key(Qt::Key_F6) } },
        { CMD_PREV_PANE, "CMD_PREV_PANE", {}, K { key(shift | Qt::Key_F6) } },
        { CMD_VIEW_TOOLBAR, "CMD_VIEW_TOOLBAR", QStringLiteral("&Панель инструментов"), {}, true },
        { CMD_VIEW_STATUS_BAR, "CMD_VIEW_STATUS_BAR", QStringLiteral("&Строка состояния"), {},
            true },
    };
}

MenuNode item(Command id)
{
    return { MenuNode::Kind::Item, id, {}, nullptr, {} };
}

MenuNode separator()
{
    return { MenuNode::Kind::Separator, Command(0), {}, nullptr, {} };
}

MenuNode submenu(const QString &text, const char *objectName, std::vector<MenuNode> children)
{
    return { MenuNode::Kind::Submenu, Command(0), text, objectName, std::move(children) };
}

std::vector<MenuNode> buildMenuTree()
{
    const MenuNode recent { MenuNode::Kind::RecentFiles, recentFileCommand(0), {}, nullptr, {} };
    return {
        submenu(QStringLiteral("&Файлы"), "menuFile",
            { item(CMD_NEW_TEXT), item(CMD_OPEN), item(CMD_SAVE), item(CMD_SAVE_AS),
                submenu(QStringLiteral("Ко&дировка"), "menuEncoding",
                    { item(CMD_REOPEN_WINDOWS_1251), item(CMD_REOPEN_UTF8), item(CMD_REOPEN_KOI8_R),
                        item(CMD_REOPEN_IBM866), separator(), item(CMD_SAVE_WINDOWS_1251),
                        item(CMD_SAVE_UTF8), item(CMD_SAVE_KOI8_R), item(CMD_SAVE_IBM866) }),
                separator(),
                submenu(QStringLiteral("Отпра&вить"), "menuSend",
                    { item(CMD_SEND_ATTACHMENT), item(CMD_SEND_IN_BODY) }),
                separator(), item(CMD_PRINT), item(CMD_PRINT_PREVIEW), item(CMD_PRINT_SETUP),
                separator(), recent, separator(), item(CMD_EXIT) }),
        submenu(QStringLiteral("&Правка"), "menuEdit",
            { item(CMD_UNDO), item(CMD_REDO), separator(), item(CMD_CUT), item(CMD_COPY),
                item(CMD_PASTE), separator(), item(CMD_SELECT_ALL), separator(), item(CMD_FIND),
                item(CMD_FIND_NEXT), item(CMD_FIND_PREVIOUS) }),
        submenu(QStringLiteral("&Вид"), "menuView",
            { item(CMD_VIEW_TOOLBAR), item(CMD_VIEW_STATUS_BAR) }),
        submenu(QStringLiteral("&Транслитерация"), "menuTransliteration",
            { item(CMD_CYR_TO_LAT), item(CMD_LAT_TO_CYR), separator(), item(CMD_FAITHFUL) }),
        submenu(QStringLiteral("&Настройки"), "menuSettings",
            { submenu(QStringLiteral("&Таблица транслитерации"), "menuTable",
                  { item(CMD_TABLE_GOST), item(CMD_TABLE_USER) }),
                submenu(QStringLiteral("\"Терминальный\" &режим"), "menuTerminal",
                    { item(CMD_TERMINAL_ON), item(CMD_TERMINAL_OFF), separator(),
                        item(CMD_TERMINAL_CYR_LAT), item(CMD_TERMINAL_LAT_CYR),
                        item(CMD_TERMINAL_BOTH) }),
                submenu(QStringLiteral("&Цвета"), "menuColors",
                    { item(CMD_COLOR_CYR), item(CMD_COLOR_LAT) }) }),
        submenu(QStringLiteral("&Справки"), "menuHelp",
            { item(CMD_HELP_INDEX), item(CMD_HELP_CONTENTS), separator(), item(CMD_HELP_USING),
                separator(), item(CMD_ABOUT) }),
    };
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
        std::sort(buttons.begin(), buttons.end(), [](const CommandInfo *a, const CommandInfo *b) {
            return a->toolBar.button < b->toolBar.button;
        });
        std::vector<Command> items;
        for (const CommandInfo *c : buttons) {
            if (c->toolBar.separatorBefore)
                items.push_back(ToolBarSeparator);
            items.push_back(c->id);
        }
        return items;
    }();
    return layout;
}

QString CommandInfo::prompt() const
{
    return promptText(id);
}

QString CommandInfo::toolTip() const
{
    return toolTipText(id);
}

} // namespace lexoria
