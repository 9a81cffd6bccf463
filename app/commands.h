#pragma once

#include <cstdint>

namespace lexoria {

/// Command numbers. The program's own commands are 32771..32777,
/// 32786..32793, 32800..32811 and 32820; the numbers from 57600 up are the standard commands
/// (find, find next and redo under the framework's own numbers for them).
enum Command : std::uint16_t {
    CMD_CYR_TO_LAT = 32771,
    CMD_LAT_TO_CYR = 32772,
    CMD_TABLE_VIEW = 32773, // a text only: nothing issues or handles it
    CMD_TERMINAL_TOGGLE = 32774,
    CMD_SEND_IN_BODY = 32775,
    CMD_COLOR_CYR = 32776,
    CMD_COLOR_LAT = 32777,
    CMD_TABLE_GOST = 32786,
    CMD_TABLE_USER = 32787,
    CMD_TERMINAL_ON = 32788,
    CMD_TERMINAL_OFF = 32789,
    CMD_TERMINAL_BOTH = 32790,
    CMD_TERMINAL_CYR_LAT = 32791,
    CMD_TERMINAL_LAT_CYR = 32792,
    CMD_FAITHFUL = 32793,
    // Reading the document's file again in an encoding, and the encoding the
    // next save writes: one command per encoding, in the order of
    // textEncodings() (lexoria/core/textformat.h), whose rows give their
    // texts; the numbers run on from these for a further encoding.
    CMD_REOPEN_WINDOWS_1251 = 32800,
    CMD_REOPEN_UTF8 = 32801,
    CMD_REOPEN_KOI8_R = 32802,
    CMD_REOPEN_IBM866 = 32803,
    CMD_SAVE_WINDOWS_1251 = 32808,
    CMD_SAVE_UTF8 = 32809,
    CMD_SAVE_KOI8_R = 32810,
    CMD_SAVE_IBM866 = 32811,
    CMD_FIND_PREVIOUS = 32820, // the framework has find next only

    CMD_NEW_TEXT = 57600,
    CMD_OPEN = 57601,
    CMD_SAVE = 57603,
    CMD_SAVE_AS = 57604,
    CMD_PRINT_SETUP = 57606,
    CMD_PRINT = 57607,
    CMD_PRINT_DIRECT = 57608,
    CMD_PRINT_PREVIEW = 57609,
    CMD_SEND_ATTACHMENT = 57612,
    CMD_RECENT_FILE_1 = 57616, // up to 57631 reserved for the list; 4 are used
    CMD_COPY = 57634,
    CMD_CUT = 57635,
    CMD_FIND = 57636,
    CMD_PASTE = 57637,
    CMD_FIND_NEXT = 57640,
    CMD_SELECT_ALL = 57642,
    CMD_UNDO = 57643,
    CMD_REDO = 57644,
    CMD_ABOUT = 57664,
    CMD_EXIT = 57665,
    CMD_HELP_CONTENTS = 57666,
    CMD_HELP_INDEX = 57667,
    CMD_HELP_USING = 57668,
    CMD_CONTEXT_HELP = 57669,
    CMD_HELP = 57670,
    CMD_DEFAULT_HELP = 57671,
    CMD_NEXT_PANE = 57680,
    CMD_PREV_PANE = 57681,
    CMD_VIEW_TOOLBAR = 59392,
    CMD_VIEW_STATUS_BAR = 59393,
};

inline constexpr int RecentFileCommands = 4;

/// The tool bar's groups of buttons, left to right, a separator between two
/// groups; None: no button.
enum class ToolGroup : std::uint8_t { None, File, Print, Clipboard, Undo, Convert, Modes, Help };

/// A command's button: its group, and its order within the group (a new
/// button takes a number between two others; nothing is renumbered).
struct ToolBarPlace
{
    ToolGroup group = ToolGroup::None;
    int order = 0;
};

/// Everything the user meets of one command, in one row: its menu text, its
/// status-bar prompt and tool tip, its keys, its button and the manual page
/// that F1 shows for it. The window builds its actions from these rows
/// (ui/commandtable.h); a new command is a row here, its place in MenuBar
/// below, and its handler. Texts are UTF-8. The encodings' commands come from
/// the encodings' rows instead (textEncodings()).
struct CommandRow
{
    Command id;
    const char *name; ///< also the object name of its action
    /// As the menu shows it: & before the access key, "\t" before the key
    /// shown right-aligned. Empty: no menu item.
    const char *menuText = "";
    const char *prompt = ""; ///< the status-bar prompt
    const char *toolTip = ""; ///< the button's tip; empty: none
    /// Keys in Qt's portable form, "; " between two, the one the menu shows
    /// first. A key the menu text does not name works without being shown.
    const char *keys = "";
    bool checkable = false; ///< has a check mark (a button: drawn pressed)
    ToolBarPlace toolBar = {};
    /// The button's picture: one that ui/icons.cpp draws, or an SVG file of
    /// that name in resources/toolbar/.
    const char *picture = "";
    /// The manual page that context help shows for it; empty: the first page.
    const char *helpTopic = "";
    /// Checkable items of one choice (exactly one is checked) share a group
    /// name; null: none.
    const char *group = nullptr;
};

// clang-format off
/// Every command, in number order, the four recent-file commands included.
inline constexpr CommandRow CommandRows[] = {
    { .id = CMD_CYR_TO_LAT, .name = "CMD_CYR_TO_LAT", .menuText = "&Кириллица - латиница", .prompt = "Транслитерация всего кириллического текста в латинский", .toolTip = "Кириллица - латиница", .toolBar = { ToolGroup::Convert, 10 }, .picture = "GreenArrowDown", .helpTopic = "panes.html#convert" },
    { .id = CMD_LAT_TO_CYR, .name = "CMD_LAT_TO_CYR", .menuText = "&Латиница - кириллица", .prompt = "Транслитерация латинского текста в кириллический", .toolTip = "Латиница - кириллица", .toolBar = { ToolGroup::Convert, 20 }, .picture = "GreenArrowUp", .helpTopic = "panes.html#convert" },
    // A text only: nothing issues it.
    { .id = CMD_TABLE_VIEW, .name = "CMD_TABLE_VIEW", .prompt = "Просмотр и изменение таблицы транслитерации", .helpTopic = "tables.html" },
    { .id = CMD_TERMINAL_TOGGLE, .name = "CMD_TERMINAL_TOGGLE", .prompt = "Включение/выключение режима немедленного преобразования вводимых символов", .toolTip = "Режим \"терминала\"", .checkable = true, .toolBar = { ToolGroup::Modes, 10 }, .picture = "CapitalT", .helpTopic = "terminal.html" },
    { .id = CMD_SEND_IN_BODY, .name = "CMD_SEND_IN_BODY", .menuText = "Отправить в теле &письма", .prompt = "Отправить документ по электронной почте в теле письма", .toolTip = "Отправить письмо", .toolBar = { ToolGroup::File, 40 }, .picture = "EnvelopeWithArrow", .helpTopic = "mail.html" },
    { .id = CMD_COLOR_CYR, .name = "CMD_COLOR_CYR", .menuText = "&Кириллический текст", .prompt = "Установка цвета фона верхнего окна с кириллическим текстом", .toolTip = "Цвет верхнего окна", .toolBar = { ToolGroup::Modes, 20 }, .picture = "UpperPaneGreen", .helpTopic = "window.html" },
    { .id = CMD_COLOR_LAT, .name = "CMD_COLOR_LAT", .menuText = "&Транслитерированный текст", .prompt = "Установка цвета фона нижнего окна с транслитерированным текстом", .toolTip = "Цвет нижнего окна", .toolBar = { ToolGroup::Modes, 30 }, .picture = "LowerPaneCyan", .helpTopic = "window.html" },
    { .id = CMD_TABLE_GOST, .name = "CMD_TABLE_GOST", .menuText = "По &ГОСТ 16876", .prompt = "Просмотр и выбор для работы таблицы преобразований по ГОСТ 16876", .checkable = true, .helpTopic = "tables.html" },
    { .id = CMD_TABLE_USER, .name = "CMD_TABLE_USER", .menuText = "&Пользовательская", .prompt = "Просмотр, редактирование и выбор пользовательской таблицы преобразований", .checkable = true, .helpTopic = "tables.html" },
    { .id = CMD_TERMINAL_ON, .name = "CMD_TERMINAL_ON", .menuText = "&Вкл.", .prompt = "Включение режима немедленного преобразования вводимых символов", .toolTip = "Режим \"терминала\"", .checkable = true, .helpTopic = "terminal.html" },
    { .id = CMD_TERMINAL_OFF, .name = "CMD_TERMINAL_OFF", .menuText = "В&ыкл.", .prompt = "Выключение режима немедленного преобразования вводимых символов", .toolTip = "Режим \"терминала\"", .checkable = true, .helpTopic = "terminal.html" },
    { .id = CMD_TERMINAL_BOTH, .name = "CMD_TERMINAL_BOTH", .menuText = "&Оба направления", .prompt = "Включение режима немедленного преобразования для обоих направлений", .checkable = true, .helpTopic = "terminal.html" },
    { .id = CMD_TERMINAL_CYR_LAT, .name = "CMD_TERMINAL_CYR_LAT", .menuText = "Кир. - Лат.", .prompt = "Направление немедленного преобразования \"кириллица - латиница\"", .checkable = true, .helpTopic = "terminal.html" },
    { .id = CMD_TERMINAL_LAT_CYR, .name = "CMD_TERMINAL_LAT_CYR", .menuText = "Лат. - Кир.", .prompt = "Направление немедленного преобразования \"латиница - кириллица\"", .checkable = true, .helpTopic = "terminal.html" },
    { .id = CMD_FAITHFUL, .name = "CMD_FAITHFUL", .menuText = "&Точное преобразование", .prompt = "Включение/выключение точного преобразования: знаки, кавычки и заглавные буквы по их месту в слове", .checkable = true },
    { .id = CMD_FIND_PREVIOUS, .name = "CMD_FIND_PREVIOUS", .menuText = "Найти &ранее\tShift+F3", .prompt = "Поиск предыдущего вхождения искомого текста", .toolTip = "Найти ранее", .keys = "Shift+F3", .helpTopic = "panes.html#find" },
    { .id = CMD_NEW_TEXT, .name = "CMD_NEW_TEXT", .menuText = "&Новый текст\tCtrl+N", .prompt = "Очистка окон и подготовка к вводу нового текста", .toolTip = "Новый текст", .keys = "Ctrl+N", .toolBar = { ToolGroup::File, 10 }, .picture = "BlankPage", .helpTopic = "files.html" },
    { .id = CMD_OPEN, .name = "CMD_OPEN", .menuText = "&Открыть\tCtrl+O", .prompt = "Открытие существующего файла с транслитерированным или кириллическим текстом", .toolTip = "Открыть", .keys = "Ctrl+O", .toolBar = { ToolGroup::File, 20 }, .picture = "OpeningFolder", .helpTopic = "files.html" },
    { .id = CMD_SAVE, .name = "CMD_SAVE", .menuText = "&Сохранить\tCtrl+S", .prompt = "Сохранение кириллического или транслитерированного текста в файле", .toolTip = "Сохранить", .keys = "Ctrl+S", .toolBar = { ToolGroup::File, 30 }, .picture = "Diskette", .helpTopic = "files.html" },
    // Ctrl+Shift+S works, as elsewhere on the desktop, without being shown.
    { .id = CMD_SAVE_AS, .name = "CMD_SAVE_AS", .menuText = "Сохранить &как...", .prompt = "Сохранение кириллического или транслитерированного текста в файле", .toolTip = "Сохранить", .keys = "Ctrl+Shift+S", .helpTopic = "files.html" },
    { .id = CMD_PRINT_SETUP, .name = "CMD_PRINT_SETUP", .menuText = "&Установки печати", .prompt = "Настройка размеров страницы и параметров принтера", .toolTip = "Режимы печати", .helpTopic = "printing.html" },
    { .id = CMD_PRINT, .name = "CMD_PRINT", .menuText = "&Печать\tCtrl+P", .prompt = "Печать кириллического или транслитерированного текста", .toolTip = "Печать", .keys = "Ctrl+P", .toolBar = { ToolGroup::Print, 20 }, .picture = "Printer", .helpTopic = "printing.html" },
    // Issued only when the program is started to print a file.
    { .id = CMD_PRINT_DIRECT, .name = "CMD_PRINT_DIRECT", .helpTopic = "printing.html" },
    // Ctrl+R works although the menu item shows no key.
    { .id = CMD_PRINT_PREVIEW, .name = "CMD_PRINT_PREVIEW", .menuText = "П&росмотр", .prompt = "Просмотр документа перед печатью", .toolTip = "Просмотр", .keys = "Ctrl+R", .toolBar = { ToolGroup::Print, 10 }, .picture = "PageUnderMagnifier", .helpTopic = "printing.html" },
    { .id = CMD_SEND_ATTACHMENT, .name = "CMD_SEND_ATTACHMENT", .menuText = "Отправить как &вложение", .prompt = "Отправить документ по электронной почте как присоединенный файл", .helpTopic = "mail.html" },
    // The placeholder text; while files are listed the items show "&1 path".
    { .id = CMD_RECENT_FILE_1, .name = "CMD_RECENT_FILE_1", .menuText = "Открывавшиеся файлы", .prompt = "Открыть этот документ", .helpTopic = "files.html" },
    { .id = Command(CMD_RECENT_FILE_1 + 1), .name = "CMD_RECENT_FILE_2", .prompt = "Открыть этот документ", .helpTopic = "files.html" },
    { .id = Command(CMD_RECENT_FILE_1 + 2), .name = "CMD_RECENT_FILE_3", .prompt = "Открыть этот документ", .helpTopic = "files.html" },
    { .id = Command(CMD_RECENT_FILE_1 + 3), .name = "CMD_RECENT_FILE_4", .prompt = "Открыть этот документ", .helpTopic = "files.html" },
    { .id = CMD_COPY, .name = "CMD_COPY", .menuText = "&Копировать\tCtrl+C", .prompt = "Копирование выделенного текста в буфер обмена", .toolTip = "Копировать", .keys = "Ctrl+C; Ctrl+Ins", .toolBar = { ToolGroup::Clipboard, 20 }, .picture = "TwoPages", .helpTopic = "panes.html" },
    { .id = CMD_CUT, .name = "CMD_CUT", .menuText = "&Вырезать\tCtrl+X", .prompt = "Удаление фрагмента текста и его сохранение в буфере обмена", .toolTip = "Вырезать", .keys = "Ctrl+X; Shift+Del", .toolBar = { ToolGroup::Clipboard, 10 }, .picture = "Scissors", .helpTopic = "panes.html" },
    { .id = CMD_FIND, .name = "CMD_FIND", .menuText = "&Найти...\tCtrl+F", .prompt = "Поиск указанного текста в активном окне", .toolTip = "Найти", .keys = "Ctrl+F", .helpTopic = "panes.html#find" },
    { .id = CMD_PASTE, .name = "CMD_PASTE", .menuText = "&Вставить\tCtrl+V", .prompt = "Вставка текста из буфера обмена", .toolTip = "Вставить", .keys = "Ctrl+V; Shift+Ins", .toolBar = { ToolGroup::Clipboard, 30 }, .picture = "ClipboardWithPage", .helpTopic = "panes.html" },
    { .id = CMD_FIND_NEXT, .name = "CMD_FIND_NEXT", .menuText = "Найти &далее\tF3", .prompt = "Поиск следующего вхождения искомого текста", .toolTip = "Найти далее", .keys = "F3", .helpTopic = "panes.html#find" },
    { .id = CMD_SELECT_ALL, .name = "CMD_SELECT_ALL", .menuText = "Выделить все\tCtrl+A", .prompt = "Выделить содержимое всего документа", .toolTip = "Выделить все", .keys = "Ctrl+A", .helpTopic = "panes.html" },
    { .id = CMD_UNDO, .name = "CMD_UNDO", .menuText = "&Отменить\tCtrl+Z", .prompt = "Отмена последнего выполненного действия", .toolTip = "Отменить", .keys = "Ctrl+Z; Alt+Backspace", .toolBar = { ToolGroup::Undo, 10 }, .picture = "GreyPen", .helpTopic = "panes.html" },
    { .id = CMD_REDO, .name = "CMD_REDO", .menuText = "&Повторить\tCtrl+Y", .prompt = "Повтор последнего отмененного действия", .toolTip = "Повторить", .keys = "Ctrl+Y; Ctrl+Shift+Z", .helpTopic = "panes.html" },
    { .id = CMD_ABOUT, .name = "CMD_ABOUT", .menuText = "&О программе...", .prompt = "Информация о версии программы и адрес разработчика", .toolTip = "О программе" },
    { .id = CMD_EXIT, .name = "CMD_EXIT", .menuText = "&Выход", .prompt = "Завершение работы с программой и сохранение текстов", .toolTip = "Выход", .keys = "Ctrl+Q", .helpTopic = "files.html" },
    { .id = CMD_HELP_CONTENTS, .name = "CMD_HELP_CONTENTS", .menuText = "Содержание", .prompt = "Открывает содержание справочной системы", .toolTip = "Содержание справочной системы", .toolBar = { ToolGroup::Help, 10 }, .picture = "YellowQuestionMark", .helpTopic = "usinghelp.html" },
    { .id = CMD_HELP_INDEX, .name = "CMD_HELP_INDEX", .menuText = "&Справочная система программы", .prompt = "Вызов справочной системы программы", .toolTip = "Справки", .helpTopic = "usinghelp.html" },
    { .id = CMD_HELP_USING, .name = "CMD_HELP_USING", .menuText = "Как пользоваться справкой", .prompt = "Инструкции по использованию справочной системы", .toolTip = "Справки", .helpTopic = "usinghelp.html" },
    { .id = CMD_CONTEXT_HELP, .name = "CMD_CONTEXT_HELP", .prompt = "Справки для выбранных кнопок, меню и окон", .toolTip = "Справки", .keys = "Shift+F1", .checkable = true, .toolBar = { ToolGroup::Help, 20 }, .picture = "PointerWithQuestionMark", .helpTopic = "usinghelp.html" },
    { .id = CMD_HELP, .name = "CMD_HELP", .keys = "F1", .helpTopic = "usinghelp.html" },
    // Issued by the help machinery, never by the user.
    { .id = CMD_DEFAULT_HELP, .name = "CMD_DEFAULT_HELP", .helpTopic = "usinghelp.html" },
    { .id = CMD_NEXT_PANE, .name = "CMD_NEXT_PANE", .keys = "F6", .helpTopic = "panes.html" },
    { .id = CMD_PREV_PANE, .name = "CMD_PREV_PANE", .keys = "Shift+F6", .helpTopic = "panes.html" },
    { .id = CMD_VIEW_TOOLBAR, .name = "CMD_VIEW_TOOLBAR", .menuText = "&Панель инструментов", .prompt = "Показать или скрыть панель инструментов", .toolTip = "Панель инструментов", .checkable = true, .helpTopic = "window.html" },
    { .id = CMD_VIEW_STATUS_BAR, .name = "CMD_VIEW_STATUS_BAR", .menuText = "&Строка состояния", .prompt = "Показать или скрыть строку состояния", .toolTip = "Строка состояния", .checkable = true, .helpTopic = "window.html" },
};
// clang-format on

/// The texts of the encodings' commands, before the encoding's own label or
/// menu label (lexoria/core/textformat.h).
inline constexpr char ReopenMenuText[] = "Открыть заново в ";
inline constexpr char ReopenPrompt[] = "Чтение файла заново в кодировке ";
inline constexpr char SaveMenuText[] = "Сохранять в ";
inline constexpr char SavePrompt[] = "Сохранение файла в кодировке ";

/// The menu bar, written as it reads: a menu, its entries, its end.
struct MenuEntry
{
    enum class Kind : std::uint8_t { Menu, End, Item, Separator, RecentFiles, Encodings };
    Kind kind;
    Command id = Command(0); ///< Item
    const char *text = ""; ///< Menu: its title, UTF-8
    const char *objectName = ""; ///< Menu
};

namespace Menus {
constexpr MenuEntry menu(const char *text, const char *objectName)
{
    return { MenuEntry::Kind::Menu, Command(0), text, objectName };
}
constexpr MenuEntry end()
{
    return { MenuEntry::Kind::End };
}
constexpr MenuEntry item(Command id)
{
    return { MenuEntry::Kind::Item, id };
}
constexpr MenuEntry separator()
{
    return { MenuEntry::Kind::Separator };
}
/// The recent-file commands: a grayed placeholder while the list is empty,
/// one item per file otherwise.
constexpr MenuEntry recentFiles()
{
    return { MenuEntry::Kind::RecentFiles, CMD_RECENT_FILE_1 };
}
/// Reading again in each encoding, a separator, saving in each: one command
/// of each kind per row of textEncodings().
constexpr MenuEntry encodings()
{
    return { MenuEntry::Kind::Encodings };
}
} // namespace Menus

// clang-format off
inline constexpr MenuEntry MenuBar[] = {
    Menus::menu("&Файлы", "menuFile"),
        Menus::item(CMD_NEW_TEXT), Menus::item(CMD_OPEN), Menus::item(CMD_SAVE),
        Menus::item(CMD_SAVE_AS),
        Menus::menu("Ко&дировка", "menuEncoding"),
            Menus::encodings(),
        Menus::end(),
        Menus::separator(),
        Menus::menu("Отпра&вить", "menuSend"),
            Menus::item(CMD_SEND_ATTACHMENT), Menus::item(CMD_SEND_IN_BODY),
        Menus::end(),
        Menus::separator(),
        Menus::item(CMD_PRINT), Menus::item(CMD_PRINT_PREVIEW), Menus::item(CMD_PRINT_SETUP),
        Menus::separator(),
        Menus::recentFiles(),
        Menus::separator(),
        Menus::item(CMD_EXIT),
    Menus::end(),
    Menus::menu("&Правка", "menuEdit"),
        Menus::item(CMD_UNDO), Menus::item(CMD_REDO),
        Menus::separator(),
        Menus::item(CMD_CUT), Menus::item(CMD_COPY), Menus::item(CMD_PASTE),
        Menus::separator(),
        Menus::item(CMD_SELECT_ALL),
        Menus::separator(),
        Menus::item(CMD_FIND), Menus::item(CMD_FIND_NEXT), Menus::item(CMD_FIND_PREVIOUS),
    Menus::end(),
    Menus::menu("&Вид", "menuView"),
        Menus::item(CMD_VIEW_TOOLBAR), Menus::item(CMD_VIEW_STATUS_BAR),
    Menus::end(),
    Menus::menu("&Транслитерация", "menuTransliteration"),
        Menus::item(CMD_CYR_TO_LAT), Menus::item(CMD_LAT_TO_CYR),
        Menus::separator(),
        Menus::item(CMD_FAITHFUL),
    Menus::end(),
    Menus::menu("&Настройки", "menuSettings"),
        Menus::menu("&Таблица транслитерации", "menuTable"),
            Menus::item(CMD_TABLE_GOST), Menus::item(CMD_TABLE_USER),
        Menus::end(),
        Menus::menu("\"Терминальный\" &режим", "menuTerminal"),
            Menus::item(CMD_TERMINAL_ON), Menus::item(CMD_TERMINAL_OFF),
            Menus::separator(),
            Menus::item(CMD_TERMINAL_CYR_LAT), Menus::item(CMD_TERMINAL_LAT_CYR),
            Menus::item(CMD_TERMINAL_BOTH),
        Menus::end(),
        Menus::menu("&Цвета", "menuColors"),
            Menus::item(CMD_COLOR_CYR), Menus::item(CMD_COLOR_LAT),
        Menus::end(),
    Menus::end(),
    Menus::menu("&Справки", "menuHelp"),
        Menus::item(CMD_HELP_INDEX), Menus::item(CMD_HELP_CONTENTS),
        Menus::separator(),
        Menus::item(CMD_HELP_USING),
        Menus::separator(),
        Menus::item(CMD_ABOUT),
    Menus::end(),
};
// clang-format on

} // namespace lexoria
