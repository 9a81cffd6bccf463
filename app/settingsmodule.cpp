#include "lexoria/core/settingsmodule.h"

#include "app/qtsettingsstore.h"

#include "lexoria/version.h"

// The module is built with everything hidden but these two.
#define LEXORIA_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

LEXORIA_SETTINGS_MODULE_NOTE(LEXORIA_VERSION);

LEXORIA_MODULE_EXPORT const char *lexoria_settings_module_version()
{
    return LEXORIA_VERSION;
}

LEXORIA_MODULE_EXPORT lexoria::SettingsStore *lexoria_open_settings_store()
{
    return new lexoria::QtSettingsStore();
}
