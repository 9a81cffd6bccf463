#pragma once

#include "lexoria/core/settingsstore.h"

#include <memory>

namespace lexoria {

/// The settings store that the desktop program keeps in the Windows registry:
/// below HKEY_CURRENT_USER\Software\Quorvane\Lexoria one key per section,
/// integers as REG_DWORD, strings as REG_SZ, nothing cached (each operation
/// opens its section's key and closes it again). Names and strings pass as
/// UTF-16, in which the registry keeps them whatever code page wrote them.
/// A section that cannot be opened reads as its defaults. Windows only.
std::unique_ptr<SettingsStore> openRegistrySettings();

} // namespace lexoria
