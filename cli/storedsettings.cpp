#include "cli/storedsettings.h"

#include "platform/programmodule.h"

#include "cli/messages.h"
#include "lexoria/core/settingsmodule.h"

#include "lexoria/core/settingsstore.h"
#include "lexoria/version.h"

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
    const std::string file = std::string(SettingsModuleName) + loadableModuleSuffix();
    const std::vector<std::string> places
        = programModulePlaces(file, LEXORIA_SETTINGS_MODULE_DIR, &where);
    if (places.empty()) {
        m_failure = Internal::tr(
            "cannot find the settings module: where the program is is unknown (%1)", { where });
        *why = m_failure;
        return nullptr;
    }
    using Kind = ProgramModuleFailure::Kind;
    ProgramModuleFailure failure;
    m_module = loadProgramModule(
        places, SettingsModuleNoteName, SettingsModuleVersionFunction, LEXORIA_VERSION, &failure);
    std::string symbolWhy;
    const auto open = m_module ? reinterpret_cast<SettingsModuleOpen *>(
                          m_module->function(SettingsModuleOpenFunction, &symbolWhy))
                               : nullptr;
    if (m_module && !open)
        failure = { Kind::NotOurs, failure.path, symbolWhy };
    if (open) {
        m_store.reset(open());
        if (m_store)
            return m_store.get();
        m_failure = Internal::tr("the settings module %1 gave no settings store", { failure.path });
    } else if (failure.kind == Kind::NotFound && places.size() > 1) {
        m_failure = Internal::tr("cannot find the settings module %1 (looked in %2 and %3)",
            { file, places.front(), places.back() });
    } else if (failure.kind == Kind::NotFound) {
        m_failure = Internal::tr(
            "cannot find the settings module %1 (looked in %2)", { file, places.front() });
    } else if (failure.kind == Kind::CannotLoad) {
        m_failure = Internal::tr(
            "cannot load the settings module %1: %2", { failure.path, failure.reason });
    } else if (failure.kind == Kind::OtherVersion) {
        m_failure = Internal::tr("the settings module %1 belongs to version %2, not %3",
            { failure.path, failure.reason, LEXORIA_VERSION });
    } else {
        m_failure = Internal::tr("the settings module %1 is not one of this program's: %2",
            { failure.path, failure.reason });
    }
    m_module.reset();
    *why = m_failure;
    return nullptr;
}

} // namespace lexoria::Cli
