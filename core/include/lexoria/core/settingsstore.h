#pragma once

#include "lexoria/core/text.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace lexoria {

/// Per-user persistent settings: sections of named 32-bit integers and
/// strings. Section and value names are UTF-8; string values are code points,
/// so every Windows-1251 byte value survives a round trip.
///
/// Reads never fail: a value that is absent, unreadable or of the wrong type
/// yields the default. Writes report success, but the program's callers do
/// not act on it: a setting that cannot be stored is simply lost.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;

    virtual std::int32_t ReadInt(std::string_view section, std::string_view name,
                                 std::int32_t defaultValue) = 0;
    virtual bool WriteInt(std::string_view section, std::string_view name, std::int32_t value) = 0;
    virtual Text ReadString(std::string_view section, std::string_view name,
                            const Text &defaultValue) = 0;
    virtual bool WriteString(std::string_view section, std::string_view name,
                             const Text &value) = 0;
    virtual bool DeleteSection(std::string_view section) = 0;
};

} // namespace lexoria
