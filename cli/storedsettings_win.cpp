#include "cli/storedsettings.h"

#include "platform/registrysettings.h"

// On Windows the desktop program's settings are in the registry, which the
// filter reads itself: there is no module to load.

namespace lexoria::Cli {

StoredSettings::~StoredSettings()
{
    m_store.reset();
}

SettingsStore *StoredSettings::store(std::string *)
{
    if (!m_store)
        m_store = openRegistrySettings();
    return m_store.get();
}

} // namespace lexoria::Cli
