// A settings module that leaves a mark when any of its code runs (its
// constructor runs as it is loaded) and says it is of version
// LEXORIA_TEST_MODULE_VERSION, in its note and through its function. It has no
// store: a filter that loads it reports it as not one of its own.
#include "lexoria/core/settingsmodule.h"
#include "lexoria/version.h"

#include <cstdio>
#include <cstdlib>

LEXORIA_SETTINGS_MODULE_NOTE(LEXORIA_TEST_MODULE_VERSION);

__attribute__((constructor)) static void leaveMark()
{
    if (const char *path = std::getenv("LEXORIA_TEST_MODULE_MARK")) {
        if (FILE *f = std::fopen(path, "w"))
            std::fclose(f);
    }
}

extern "C" __attribute__((visibility("default"))) const char *lexoria_settings_module_version()
{
    return LEXORIA_TEST_MODULE_VERSION;
}
