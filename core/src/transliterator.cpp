#include "lexoria/core/transliterator.h"

#include "lexoria/core/settingskeys.h"
#include "lexoria/core/settingsstore.h"
#include "lexoria/core/tables.h"

namespace lexoria {

Transliterator::Transliterator(SettingsStore *store)
    : m_store(store)
{
}

Transliterator::~Transliterator() = default;

Table Transliterator::toTable(const std::vector<Text> &v)
{
    Table t;
    for (std::size_t i = 0; i < t.size() && i < v.size(); ++i)
        t[i] = v[i];
    return t;
}

void Transliterator::BuildTables()
{
    const auto fill
        = [](std::vector<Text> &dst, const Table &src) { dst.assign(src.begin(), src.end()); };
    fill(CyrLetters, builtinCyrLetters());
    fill(GostTable, builtinGostTable());
    fill(DefaultUserTable, builtinDefaultUserTable());
}

void Transliterator::InitActiveTable()
{
    if (CurrentTable == 1) {
        ActiveTable = GostTable;
    } else {
        const Table t = LoadUserTable();
        ActiveTable.assign(t.begin(), t.end());
    }
    SortLatOrder();
}

void Transliterator::UseStoredTable()
{
    CurrentTable = m_store ? m_store->ReadInt(Settings::CurrentTable.section,
                       Settings::CurrentTable.name, Settings::CurrentTable.defaultValue)
                           : Settings::CurrentTable.defaultValue;
    InitActiveTable();
}

void Transliterator::UseGostTable()
{
    CurrentTable = 1;
    ActiveTable = GostTable;
    SortLatOrder();
}

void Transliterator::UseUserTable(const Table &representations)
{
    CurrentTable = 0;
    ActiveTable.assign(representations.begin(), representations.end());
    SortLatOrder();
}

Table Transliterator::LoadUserTable()
{
    const Table defaults = DefaultUserTable.size() == TableSize ? toTable(DefaultUserTable)
                                                                : builtinDefaultUserTable();
    if (!m_store)
        return defaults;
    Table t;
    for (int i = 0; i < TableSize; ++i)
        t[i] = m_store->ReadString(
            Settings::UserTable, Settings::userTableValueName(i), defaults[i]);
    return t;
}

void Transliterator::StoreUserTable(const Table &representations)
{
    if (!m_store)
        return;
    // All 66 entries or none, and the store written once rather than 66 times.
    SettingsBatch batch(m_store);
    for (int i = 0; i < TableSize; ++i)
        m_store->WriteString(
            Settings::UserTable, Settings::userTableValueName(i), representations[i]);
    batch.commit();
}

void Transliterator::SortLatOrder()
{
    const Table active = toTable(ActiveTable);
    LatOrder = lexoria::SortLatOrder(active);
    const Table letters
        = CyrLetters.size() == TableSize ? toTable(CyrLetters) : builtinCyrLetters();
    m_converter.emplace(letters, active, LatOrder);
}

ConvertStatus Transliterator::CyrToLat(Text &text) const
{
    return m_converter->cyrToLat(text);
}

ConvertStatus Transliterator::LatToCyr(Text &text) const
{
    return m_converter->latToCyr(text);
}

} // namespace lexoria
