#include "cli/storedsettings.h"

#include "app/settingsmodule.h"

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
        m_failure
            = "cannot find the settings module: where the program is is unknown (" + where + ")";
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
        m_failure = path.empty() ? "cannot find the settings module " + file + " (looked in "
                + places.front() + (places.size() > 1 ? " and " + places.back() : "") + ")"
                                 : "cannot load the settings module " + path + ": " + reason;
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
        m_failure = "the settings module " + path + " is not one of this program's: " + symbolWhy;
    } else if (std::strcmp(version(), LEXORIA_VERSION) != 0) {
        m_failure = "the settings module " + path + " belongs to version " + std::string(version())
            + ", not " + LEXORIA_VERSION;
    } else {
        m_store.reset(open());
        if (m_store)
            return m_store.get();
        m_failure = "the settings module " + path + " gave no settings store";
    }
    m_module.reset();
    *why = m_failure;
    return nullptr;
}

} // namespace lexoria::Cli
