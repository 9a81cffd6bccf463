#pragma once

#include "lexoria/core/engine.h"
#include "lexoria/core/text.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace lexoria {

class SettingsStore;

/// The tables and the table in use, as the application object owns them.
/// Member names follow the program's vocabulary; the class has no Qt and no
/// I/O of its own besides the settings store it is given.
class Transliterator
{
public:
    explicit Transliterator(SettingsStore *store = nullptr);
    virtual ~Transliterator();

    void setSettingsStore(SettingsStore *store) { m_store = store; }
    SettingsStore *settingsStore() const { return m_store; }

    /// Fills CyrLetters, GostTable and DefaultUserTable (66 entries each).
    void BuildTables();
    /// GOST table when CurrentTable is 1, otherwise the stored user table.
    void InitActiveTable();
    /// The table the settings name as the one in use: CurrentTable as stored
    /// (its default when absent or without a store), then InitActiveTable.
    /// The window and the filter both choose their table through it.
    void UseStoredTable();
    void UseGostTable();
    void UseUserTable(const Table &representations);
    /// The stored user table, each absent entry falling back on its own to
    /// DefaultUserTable; an empty stored string is a value, not an absence.
    Table LoadUserTable();
    /// Writes all 66 entries in index order, as one batch of the store;
    /// failures are ignored.
    void StoreUserTable(const Table &representations);
    /// Recomputes LatOrder from ActiveTable (and the prepared converter).
    void SortLatOrder();

    /// Converts in place with the table in use. On TooLarge the text is left
    /// as it was.
    ConvertStatus CyrToLat(Text &text) const;
    ConvertStatus LatToCyr(Text &text) const;
    /// The prepared converter for the table in use (valid after InitActiveTable).
    const Converter &converter() const { return *m_converter; }

    static Table toTable(const std::vector<Text> &v);
    Table activeTable() const { return toTable(ActiveTable); }

    std::int32_t CurrentTable = 0;
    std::vector<Text> DefaultUserTable;
    std::vector<Text> GostTable;
    std::vector<Text> CyrLetters;
    std::vector<Text> ActiveTable;
    PassOrder LatOrder {};

private:
    SettingsStore *m_store;
    std::optional<Converter> m_converter;
};

} // namespace lexoria
