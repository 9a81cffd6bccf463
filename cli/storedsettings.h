#pragma once

#include "platform/loadablemodule.h"

#include "lexoria/core/settingsstore.h"

#include <memory>
#include <string>

namespace lexoria {

namespace Cli {

/// The user's stored settings for the filter, through the settings module,
/// loaded the first time they are asked for: a run with a named table never
/// loads it, nor the toolkit the store is built on.
///
/// The module is looked for only at fixed places beside the executable's real
/// location: in the same folder (a build tree, a Windows installation) and in
/// the installation's library folder. Neither the working folder nor any
/// search path or environment variable can put another library in its place.
/// On Windows (storedsettings_win.cpp) the store reads the registry, where the
/// desktop program keeps its settings, and no module is loaded.
class StoredSettings
{
public:
    StoredSettings() = default;
    ~StoredSettings();
    StoredSettings(const StoredSettings &) = delete;
    StoredSettings &operator=(const StoredSettings &) = delete;

    /// The store; null, with the reason in `why`, when the module cannot be
    /// found, loaded or used.
    SettingsStore *store(std::string *why);

private:
    std::unique_ptr<LoadableModule> m_module;
    std::unique_ptr<SettingsStore> m_store; // made by the module, so gone before it
    std::string m_failure;
};

} // namespace Cli
} // namespace lexoria
