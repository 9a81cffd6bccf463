#pragma once

// The settings store as a loadable module, for programs that need the stored
// settings only on some runs (the command-line filter): the module carries the
// store and the toolkit it is built on, the program links neither.

namespace lexoria {

class SettingsStore;

/// The module's file name, without the system's ending (".so", ".dll").
inline constexpr char SettingsModuleName[] = "lexoria-settings";

/// Exported by the module: the version of the program it was built with, so
/// that a module of another build is refused rather than used.
inline constexpr char SettingsModuleVersionFunction[] = "lexoria_settings_module_version";
using SettingsModuleVersion = const char *();

/// Exported by the module: a new store of the user's own settings, which the
/// caller deletes before it unloads the module.
inline constexpr char SettingsModuleOpenFunction[] = "lexoria_open_settings_store";
using SettingsModuleOpen = SettingsStore *();

} // namespace lexoria
