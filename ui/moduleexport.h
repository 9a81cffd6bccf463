#pragma once

// What every module of the window's services (servicemodule.h) carries: its
// version as a note in the file and as its exported function, both checked
// before the program uses it.

#include "lexoria/core/settingsmodule.h"
#include "lexoria/version.h"

namespace lexoria {

/// Exported by every such module: the version it was built for.
inline constexpr char ServiceModuleVersionFunction[] = "lexoria_module_version";

} // namespace lexoria

// The modules are built with everything hidden but what this marks.
#define LEXORIA_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

// The module's version, in its note and its exported function (the name
// ServiceModuleVersionFunction gives).
#define LEXORIA_SERVICE_MODULE_VERSION()                                                           \
    LEXORIA_SETTINGS_MODULE_NOTE(LEXORIA_VERSION);                                                 \
    LEXORIA_MODULE_EXPORT const char *lexoria_module_version()                                     \
    {                                                                                              \
        return LEXORIA_VERSION;                                                                    \
    }                                                                                              \
    static_assert(true)
