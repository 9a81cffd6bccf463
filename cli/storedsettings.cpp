#include "cli/storedsettings.h"

#include "cli/messages.h"
#include "lexoria/core/settingsmodule.h"

#include "lexoria/core/settingsstore.h"
#include "lexoria/version.h"

#include <cstring>
#include <vector>

#ifndef LEXORIA_SETTINGS_MODULE_DIR
#error "LEXORIA_SETTINGS_MODULE_DIR: the module's folder relative to the executable's"
#endif

namespace lexoria::Cli {

StoredSettings::~StoredSettings()
{
    m_store.reset();
    m_module.reset();
}

SettingsStore *StoredSettings::store(std::string *why)
{
    if (m_store)
        return m_store.get();
    if (!m_failure.empty()) {
        *why = m_failure;
        return nullptr;
    }
    std::string where;
    const std::string folder = executableFolder(&where);
    if (folder.empty()) {
        m_failure = Internal::tr(
            "cannot find the settings module: where the program is is unknown (%1)", { where });
        *why = m_failure;
        return nullptr;
    }
    const std::string file = std::string(SettingsModuleName) + loadableModuleSuffix();
    std::vector<std::string> places { folder + "/" + file };
    if (std::strcmp(LEXORIA_SETTINGS_MODULE_DIR, ".") != 0)
        places.push_back(folder + "/" LEXORIA_SETTINGS_MODULE_DIR "/" + file);

    std::string path;
    std::string reason;
    for (const std::string &place : places) {
        std::string loadWhy;
        bool missing = false;
        if (moduleNotesSupported()) {
            // The version the file says it is, before any of its code runs.
            const auto note = moduleNote(place, SettingsModuleNoteName, &loadWhy, &missing);
            if (!note && missing)
                continue;
            if (!note) {
                reason = loadWhy;
                path = place;
                break;
            }
            if (*note != LEXORIA_VERSION) {
                m_failure = Internal::tr("the settings module %1 belongs to version %2, not %3",
                    { place, *note, LEXORIA_VERSION });
                *why = m_failure;
                return nullptr;
            }
        }
        m_module = LoadableModule::load(place, &loadWhy, &missing);
        if (m_module) {
            path = place;
            break;
        }
        // A file that is there but cannot be loaded is reported as it is,
        // not passed over for another.
        if (!missing) {
            reason = loadWhy;
            path = place;
            break;
        }
    }
    if (!m_module) {
        if (!path.empty())
            m_failure = Internal::tr("cannot load the settings module %1: %2", { path, reason });
        else if (places.size() > 1)
            m_failure = Internal::tr("cannot find the settings module %1 (looked in %2 and %3)",
                { file, places.front(), places.back() });
        else
            m_failure = Internal::tr(
                "cannot find the settings module %1 (looked in %2)", { file, places.front() });
        *why = m_failure;
        return nullptr;
    }
    std::string symbolWhy;
    const auto version = reinterpret_cast<SettingsModuleVersion *>(
        m_module->function(SettingsModuleVersionFunction, &symbolWhy));
    const auto open = version ? reinterpret_cast<SettingsModuleOpen *>(
                          m_module->function(SettingsModuleOpenFunction, &symbolWhy))
                              : nullptr;
    if (!version || !open) {
        m_failure = Internal::tr(
            "the settings module %1 is not one of this program's: %2", { path, symbolWhy });
    } else if (std::strcmp(version(), LEXORIA_VERSION) != 0) {
        m_failure = Internal::tr("the settings module %1 belongs to version %2, not %3",
            { path, version(), LEXORIA_VERSION });
    } else {
        m_store.reset(open());
        if (m_store)
            return m_store.get();
        m_failure = Internal::tr("the settings module %1 gave no settings store", { path });
    }
    m_module.reset();
    *why = m_failure;
    return nullptr;
}

} // namespace lexoria::Cli
