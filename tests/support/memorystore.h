#pragma once

#include "lexoria/core/settingsstore.h"

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lexoria {

/// A settings store in memory, for tests: sections of named integers and
/// strings, a log of the names written, and a switch that makes every write
/// fail and change nothing (a store that cannot be written).
class MemoryStore : public SettingsStore
{
public:
    using Value = std::variant<std::int32_t, Text>;
    using Section = std::map<std::string, Value>;

    std::map<std::string, Section> sections;
    /// The value names of the writes that succeeded, in order.
    std::vector<std::string> writes;
    bool refuseWrites = false;

    /// Puts a value in place without logging it, as a store that already
    /// held it would.
    void setInt(std::string_view section, std::string_view name, std::int32_t value)
    {
        sections[std::string(section)][std::string(name)] = value;
    }
    void setString(std::string_view section, std::string_view name, const Text &value)
    {
        sections[std::string(section)][std::string(name)] = value;
    }

    std::int32_t ReadInt(std::string_view s, std::string_view n, std::int32_t d) override
    {
        const Value *v = find(s, n);
        return v && std::holds_alternative<std::int32_t>(*v) ? std::get<std::int32_t>(*v) : d;
    }
    bool WriteInt(std::string_view s, std::string_view n, std::int32_t v) override
    {
        if (refuseWrites)
            return false;
        setInt(s, n, v);
        writes.push_back(std::string(n));
        return true;
    }
    Text ReadString(std::string_view s, std::string_view n, const Text &d) override
    {
        const Value *v = find(s, n);
        return v && std::holds_alternative<Text>(*v) ? std::get<Text>(*v) : d;
    }
    bool WriteString(std::string_view s, std::string_view n, const Text &v) override
    {
        if (refuseWrites)
            return false;
        setString(s, n, v);
        writes.push_back(std::string(n));
        return true;
    }
    bool DeleteSection(std::string_view s) override
    {
        if (refuseWrites)
            return false;
        sections.erase(std::string(s));
        return true;
    }

private:
    const Value *find(std::string_view s, std::string_view n) const
    {
        const auto sec = sections.find(std::string(s));
        if (sec == sections.end())
            return nullptr;
        const auto val = sec->second.find(std::string(n));
        return val == sec->second.end() ? nullptr : &val->second;
    }
};

} // namespace lexoria
