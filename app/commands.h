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
    // textEncodings().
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

} // namespace lexoria
