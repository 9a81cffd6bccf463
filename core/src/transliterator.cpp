#include "lexoria/core/transliterator.h"

#include "lexoria/core/settingskeys.h"
#include "lexoria/core/settingsstore.h"
#include "lexoria/core/tables.h"

namespace lexoria {

Transliterator::Transliterator(SettingsStore *store)
    : m_store(store)
{
    BuildTables();
}

Transliterator::~Transliterator() = default;

void Transliterator::BuildTables()
{
    m_cyrLetters = builtinCyrLetters();
    m_gostTable = builtinGostTable();
    m_defaultUserTable = builtinDefaultUserTable();
}

void Transliterator::setActiveTable(
    std::int32_t currentTable, const Table &table, const ContextTable *contexts)
{
    m_currentTable = currentTable;
    m_activeTable = table;
    m_contextTable.reset();
    m_context.reset();
    if (contexts) {
        m_contextTable = *contexts;
        m_context.emplace(*contexts, m_faithful.has_value());
    }
    // LatOrder and the prepared converter always match the table in use.
    m_latOrder = lexoria::SortLatOrder(m_activeTable);
    m_converter.emplace(m_cyrLetters, m_activeTable, m_latOrder);
    if (m_faithful)
        m_faithful.emplace(m_cyrLetters, m_activeTable);
    tableChanged();
}

void Transliterator::InitActiveTable()
{
    // CurrentTable keeps its value, also one other than 0 and 1.
    setActiveTable(m_currentTable, m_currentTable == 1 ? m_gostTable : LoadUserTable());
}

void Transliterator::UseStoredTable()
{
    m_currentTable = m_store ? m_store->ReadInt(Settings::CurrentTable.section,
                         Settings::CurrentTable.name, Settings::CurrentTable.defaultValue)
                             : Settings::CurrentTable.defaultValue;
    InitActiveTable();
}

void Transliterator::UseGostTable()
{
    setActiveTable(1, m_gostTable);
}

void Transliterator::UseUserTable(const Table &representations)
{
    setActiveTable(0, representations);
}

Table Transliterator::LoadUserTable()
{
    const Table &defaults = m_defaultUserTable;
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

void Transliterator::UseContextTable(const ContextTable &table)
{
    setActiveTable(0, table.plain, table.hasVariants() ? &table : nullptr);
}

void Transliterator::UseFaithful(bool on)
{
    if (!on)
        m_faithful.reset();
    else if (!m_faithful)
        m_faithful.emplace(m_cyrLetters, m_activeTable);
    // The context converter is prepared the same either way.
    if (m_context)
        m_context->setFaithful(on);
}

ConvertStatus Transliterator::CyrToLat(Text &text) const
{
    if (const TextRoute *route = faithfulConverter())
        return route->cyrToLat(text);
    return m_converter->cyrToLat(text);
}

ConvertStatus Transliterator::LatToCyr(Text &text) const
{
    if (const TextRoute *route = faithfulConverter())
        return route->latToCyr(text);
    return m_converter->latToCyr(text);
}

} // namespace lexoria
