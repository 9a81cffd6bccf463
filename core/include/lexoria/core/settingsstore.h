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

    virtual std::int32_t ReadInt(
        std::string_view section, std::string_view name, std::int32_t defaultValue)
        = 0;
    virtual bool WriteInt(std::string_view section, std::string_view name, std::int32_t value) = 0;
    virtual Text ReadString(
        std::string_view section, std::string_view name, const Text &defaultValue)
        = 0;
    virtual bool WriteString(std::string_view section, std::string_view name, const Text &value)
        = 0;
    virtual bool DeleteSection(std::string_view section) = 0;

    /// Writes and deletions between BeginBatch and EndBatch may be held back
    /// and stored together, in one step that keeps all or none of them; reads
    /// in between already see them. Batches nest: the outermost EndBatch
    /// stores, and tells whether that worked. A store that writes at once
    /// needs neither.
    virtual void BeginBatch() { }
    virtual bool EndBatch() { return true; }
};

/// The writes of one scope as one batch; commit() ends it and reports, the
/// destructor ends it when commit() was not called.
class SettingsBatch
{
public:
    explicit SettingsBatch(SettingsStore *store)
        : m_store(store)
    {
        if (m_store)
            m_store->BeginBatch();
    }
    ~SettingsBatch() { commit(); }
    SettingsBatch(const SettingsBatch &) = delete;
    SettingsBatch &operator=(const SettingsBatch &) = delete;

    bool commit()
    {
        SettingsStore *store = m_store;
        m_store = nullptr;
        return store ? store->EndBatch() : true;
    }

private:
    SettingsStore *m_store;
};

} // namespace lexoria
