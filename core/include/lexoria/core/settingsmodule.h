#pragma once

// The settings store as a loadable module, for programs that need the stored
// settings only on some runs (the command-line filter): the module carries the
// store and the toolkit it is built on, the program links neither.

#include <cstddef>
#include <cstdint>

namespace lexoria {

class SettingsStore;

/// The module's file name, without the system's ending (".so", ".dll").
inline constexpr char SettingsModuleName[] = "lexoria-settings";

/// Exported by the module: the version of the program it was built with, so
/// that a module of another build is refused rather than used.
inline constexpr char SettingsModuleVersionFunction[] = "lexoria_settings_module_version";
using SettingsModuleVersion = const char *();

/// The module's file carries the same version as a note of this owner name
/// (type 1, an ELF note), which the filter reads from the file before it
/// loads it: no code of a module of another build runs, not even its
/// constructors.
inline constexpr char SettingsModuleNoteName[] = "Lexoria";

/// The note's layout in the file: its header, the owner name and the text,
/// each padded to 4 bytes. Define one with LEXORIA_SETTINGS_MODULE_NOTE.
template<std::size_t TextSize>
struct SettingsModuleNote
{
    std::uint32_t nameSize;
    std::uint32_t textSize;
    std::uint32_t type;
    char name[(sizeof(SettingsModuleNoteName) + 3) / 4 * 4];
    char text[(TextSize + 3) / 4 * 4];
};

template<std::size_t TextSize>
constexpr SettingsModuleNote<TextSize> settingsModuleNote(const char (&text)[TextSize])
{
    SettingsModuleNote<TextSize> note {};
    note.nameSize = sizeof(SettingsModuleNoteName);
    note.textSize = TextSize;
    note.type = 1;
    for (std::size_t i = 0; i < sizeof(SettingsModuleNoteName); ++i)
        note.name[i] = SettingsModuleNoteName[i];
    for (std::size_t i = 0; i < TextSize; ++i)
        note.text[i] = text[i];
    return note;
}

#ifdef __ELF__
// A section whose name starts with .note is a note section, which the
// linker gathers into the file's note segment.
#define LEXORIA_SETTINGS_MODULE_NOTE(text)                                                         \
    __attribute__((                                                                                \
        section(".note.lexoria"), used, aligned(4))) constexpr auto lexoriaSettingsModuleNote      \
        = lexoria::settingsModuleNote(text)
#else
#define LEXORIA_SETTINGS_MODULE_NOTE(text) static_assert(true)
#endif

/// Exported by the module: a new store of the user's own settings, which the
/// caller deletes before it unloads the module.
inline constexpr char SettingsModuleOpenFunction[] = "lexoria_open_settings_store";
using SettingsModuleOpen = SettingsStore *();

} // namespace lexoria
