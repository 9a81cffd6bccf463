#include "lexoria/core/codepage.h"
#include "lexoria/core/settingskeys.h"
#include "lexoria/core/settingsstore.h"
#include "lexoria/core/tables.h"
#include "lexoria/core/transliterator.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace lexoria;

namespace {

// In-memory store: enough to observe what the table operations read and write.
class MemoryStore : public SettingsStore
{
public:
    std::map<std::pair<std::string, std::string>, std::int32_t> ints;
    std::map<std::pair<std::string, std::string>, Text> strings;
    std::vector<std::string> writes;

    std::int32_t ReadInt(std::string_view s, std::string_view n, std::int32_t d) override
    {
        const auto it = ints.find({std::string(s), std::string(n)});
        return it == ints.end() ? d : it->second;
    }
    bool WriteInt(std::string_view s, std::string_view n, std::int32_t v) override
    {
        ints[{std::string(s), std::string(n)}] = v;
        writes.push_back(std::string(n));
        return true;
    }
    Text ReadString(std::string_view s, std::string_view n, const Text &d) override
    {
        const auto it = strings.find({std::string(s), std::string(n)});
        return it == strings.end() ? d : it->second;
    }
    bool WriteString(std::string_view s, std::string_view n, const Text &v) override
    {
        strings[{std::string(s), std::string(n)}] = v;
        writes.push_back(std::string(n));
        return true;
    }
    bool DeleteSection(std::string_view) override { return true; }
};

TEST(UserTableNames, FollowLetterAndCase)
{
    EXPECT_EQ(Settings::userTableValueName(0), "А_U");
    EXPECT_EQ(Settings::userTableValueName(1), "а_L");
    EXPECT_EQ(Settings::userTableValueName(12), "Ё_U");
    EXPECT_EQ(Settings::userTableValueName(13), "ё_L");
    EXPECT_EQ(Settings::userTableValueName(65), "я_L");
    // Distinct even when compared without regard to case.
    std::set<Text> folded;
    for (int i = 0; i < TableSize; ++i) {
        Text n = fromUtf8(Settings::userTableValueName(i));
        const int k = letterIndex(n[0]);
        n[0] = builtinCyrLetters()[k & ~1][0];
        folded.insert(n);
    }
    EXPECT_EQ(folded.size(), std::size_t(TableSize));
}

TEST(ActiveTable, InitialisationFollowsCurrentTable)
{
    struct Case
    {
        const char *name;
        bool stored;
        std::int32_t current;
        bool gostInUse;
    } cases[] = {{"empty store", false, 0, true}, {"gost", true, 1, true},
                 {"user", true, 0, false}, {"other value", true, 2, false}};
    for (const Case &c : cases) {
        MemoryStore store;
        Transliterator t(&store);
        t.CurrentTable = c.stored ? c.current : 1;
        t.BuildTables();
        t.InitActiveTable();
        EXPECT_EQ(t.CurrentTable, c.stored ? c.current : 1) << c.name;
        EXPECT_EQ(t.activeTable(), c.gostInUse ? builtinGostTable() : builtinDefaultUserTable())
            << c.name;
        EXPECT_EQ(t.LatOrder, SortLatOrder(t.activeTable())) << c.name;
    }
}

TEST(ActiveTable, StoredEntriesFallBackOneByOne)
{
    MemoryStore store;
    store.strings[{"CodeTableQuorvane", Settings::userTableValueName(0)}] = U"Ah";
    store.strings[{"CodeTableQuorvane", Settings::userTableValueName(3)}] = U""; // empty is a value
    Transliterator t(&store);
    t.BuildTables();
    const Table loaded = t.LoadUserTable();
    Table expected = builtinDefaultUserTable();
    expected[0] = U"Ah";
    expected[3] = U"";
    EXPECT_EQ(loaded, expected);
}

TEST(ActiveTable, SwitchingAndStoring)
{
    MemoryStore store;
    Transliterator t(&store);
    t.BuildTables();
    t.CurrentTable = 1;
    t.InitActiveTable();

    Table mine = builtinDefaultUserTable();
    mine[0] = U"AA";
    t.UseUserTable(mine);
    EXPECT_EQ(t.CurrentTable, 0);
    Text s = U"AAA";
    t.LatToCyr(s);
    EXPECT_EQ(s, U"АA"); // two-byte AA first

    // Storing writes all 66 in order and does not touch the table in use.
    Table stored = mine;
    stored[0] = U"Q";
    t.StoreUserTable(stored);
    ASSERT_EQ(store.writes.size(), std::size_t(TableSize));
    for (int i = 0; i < TableSize; ++i)
        EXPECT_EQ(store.writes[i], Settings::userTableValueName(i));
    EXPECT_EQ(t.activeTable(), mine);
    EXPECT_EQ(t.LoadUserTable(), stored);

    t.UseGostTable();
    EXPECT_EQ(t.CurrentTable, 1);
    EXPECT_EQ(t.activeTable(), builtinGostTable());
    EXPECT_EQ(t.LatOrder, SortLatOrder(builtinGostTable()));
}

} // namespace
