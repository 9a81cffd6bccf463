#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lexoria::Settings {

// Every section and value name of the settings store, spelled once.
// The organisation and application name select the store's root.
inline constexpr std::string_view Organization = "Quorvane";
inline constexpr std::string_view Application = "Lexoria";

inline constexpr std::string_view Modes = "Modes";
inline constexpr std::string_view Window = "Window";
inline constexpr std::string_view UserTable = "CodeTableQuorvane";
inline constexpr std::string_view RecentFiles = "Recent File List";
inline constexpr std::string_view SettingsSection = "Settings";

enum class Type { Integer, String };

struct Key
{
    std::string_view section;
    std::string_view name;
    Type type;
    std::int32_t defaultValue; // integers; strings default to "" here
};

// clang-format off
inline constexpr Key CurrentTable    {Modes, "CurrentTable", Type::Integer, 1};
inline constexpr Key TerminalMode    {Modes, "TerminalMode", Type::Integer, 1};
inline constexpr Key DirectionCyrLat {Modes, "DirectionCyrLat", Type::Integer, 1};
inline constexpr Key DirectionLatCyr {Modes, "DirectionLatCyr", Type::Integer, 0};
inline constexpr Key ColorCyr        {Modes, "ColorCyr", Type::Integer, 0x00FFFFFF};
inline constexpr Key ColorLat        {Modes, "ColorLat", Type::Integer, 0x00FFFF00};
// The faithful way between the scripts (0: the pass-order way).
inline constexpr Key Faithful        {Modes, "Faithful", Type::Integer, 0};

inline constexpr Key Iconic          {Window, "Iconic", Type::Integer, 0};
inline constexpr Key Maximized       {Window, "Maximized", Type::Integer, 0};
// The four edges default to the rectangle the system gave the new window; the
// 0 here is never used as such.
inline constexpr Key Left            {Window, "Left", Type::Integer, 0};
inline constexpr Key Top             {Window, "Top", Type::Integer, 0};
inline constexpr Key Right           {Window, "Right", Type::Integer, 0};
inline constexpr Key Bottom          {Window, "Bottom", Type::Integer, 0};
inline constexpr Key SplitterPos     {Window, "SplitterPos", Type::Integer, 0};

inline constexpr Key PreviewPages    {SettingsSection, "PreviewPages", Type::Integer, 0};
// clang-format on

/// Number of entries of the recent-file list; values File1..File4, File1 newest.
inline constexpr int RecentFileCount = 4;
inline std::string recentFileName(int number)
{
    return "File" + std::to_string(number);
}

inline constexpr Key AllKeys[] = {
    CurrentTable,
    TerminalMode,
    DirectionCyrLat,
    DirectionLatCyr,
    ColorCyr,
    ColorLat,
    Faithful,
    Iconic,
    Maximized,
    Left,
    Top,
    Right,
    Bottom,
    SplitterPos,
    PreviewPages,
};

/// Value name of user-table entry `index`: the letter (UTF-8) followed by _U
/// for upper-case (even) entries or _L for lower-case (odd) ones, so the two
/// forms of a letter stay distinct even where names compare without case.
std::string userTableValueName(int index);

/// Every section the program keeps, for a complete removal.
inline constexpr std::string_view AllSections[]
    = { Modes, Window, UserTable, RecentFiles, SettingsSection };

} // namespace lexoria::Settings
