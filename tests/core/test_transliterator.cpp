#include "support/memorystore.h"

#include "lexoria/core/codepage.h"
#include "lexoria/core/settingskeys.h"
#include "lexoria/core/settingsstore.h"
#include "lexoria/core/tables.h"
#include "lexoria/core/transliterator.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using namespace lexoria;

namespace {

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
    } cases[] = { { "empty store", false, 0, true }, { "gost", true, 1, true },
        { "user", true, 0, false }, { "other value", true, 2, false } };
    for (const Case &c : cases) {
        MemoryStore store;
        Transliterator t(&store);
        if (c.stored)
            store.setInt(Settings::Modes, "CurrentTable", c.current);
        t.BuildTables();
        t.UseStoredTable();
        EXPECT_EQ(t.CurrentTable, c.stored ? c.current : 1) << c.name;
        EXPECT_EQ(t.activeTable(), c.gostInUse ? builtinGostTable() : builtinDefaultUserTable())
            << c.name;
        EXPECT_EQ(t.LatOrder, SortLatOrder(t.activeTable())) << c.name;
    }
}

TEST(ActiveTable, StoredEntriesFallBackOneByOne)
{
    MemoryStore store;
    store.setString("CodeTableQuorvane", Settings::userTableValueName(0), U"Ah");
    store.setString("CodeTableQuorvane", Settings::userTableValueName(3), U""); // empty is a value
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
    t.UseStoredTable(); // nothing stored: the GOST table
    ASSERT_EQ(t.CurrentTable, 1);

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

// Counts the reports of a changed table, and what the table converted to at
// that moment.
class Watched : public Transliterator
{
public:
    using Transliterator::Transliterator;
    int changes = 0;
    Text aAtChange;

protected:
    void tableChanged() override
    {
        ++changes;
        aAtChange = U"а";
        CyrToLat(aAtChange);
    }
};

TEST(ActiveTable, EveryChangeIsReportedWithTheConverterReady)
{
    MemoryStore store;
    store.setInt(Settings::Modes, "CurrentTable", 0);
    Table mine = builtinDefaultUserTable();
    mine[1] = U"q"; // а
    struct Step
    {
        const char *name;
        std::function<void(Watched &)> run;
        Text a; // what а converts to afterwards
        std::int32_t current;
    };
    const Text gostA = builtinGostTable()[1];
    const Text userA = builtinDefaultUserTable()[1];
    const Step steps[] = {
        { "stored user table", [](Watched &t) { t.UseStoredTable(); }, userA, 0 },
        { "gost", [](Watched &t) { t.UseGostTable(); }, gostA, 1 },
        { "given user table", [&mine](Watched &t) { t.UseUserTable(mine); }, U"q", 0 },
        { "same again", [&mine](Watched &t) { t.UseUserTable(mine); }, U"q", 0 },
        { "again from the store", [](Watched &t) { t.InitActiveTable(); }, userA, 0 },
    };
    Watched t(&store);
    int expectedChanges = 0;
    for (const Step &step : steps) {
        step.run(t);
        ++expectedChanges;
        EXPECT_EQ(t.changes, expectedChanges) << step.name;
        EXPECT_EQ(t.aAtChange, step.a) << step.name;
        EXPECT_EQ(t.CurrentTable, step.current) << step.name;
        EXPECT_EQ(t.LatOrder, SortLatOrder(t.activeTable())) << step.name;
        Text converted = U"а";
        t.CyrToLat(converted);
        EXPECT_EQ(converted, step.a) << step.name;
    }
    // Storing the user table changes what is stored, not the table in use.
    t.StoreUserTable(mine);
    EXPECT_EQ(t.changes, expectedChanges);
}

TEST(ActiveTable, TheFaithfulWayFollowsTheTableInUse)
{
    MemoryStore store;
    Transliterator t(&store);
    t.UseGostTable();
    EXPECT_FALSE(t.Faithful());
    EXPECT_EQ(t.faithfulConverter(), nullptr);
    const auto latToCyr = [&t](const char *latin) {
        Text s = fromUtf8(latin);
        t.LatToCyr(s);
        return toUtf8(s);
    };
    EXPECT_EQ(latToCyr("den' rajjon"), "денЬ раjён");
    t.UseFaithful(true);
    ASSERT_NE(t.faithfulConverter(), nullptr);
    EXPECT_EQ(latToCyr("den' rajjon"), "день район");
    Text zhuk = U"Жук";
    t.CyrToLat(zhuk);
    EXPECT_EQ(zhuk, U"Zhuk");
    // A new table is read faithfully as well: the user table's ь is `.
    t.UseUserTable(builtinDefaultUserTable());
    EXPECT_EQ(latToCyr("den` ob``ezd"), "день объезд");
    t.UseFaithful(false);
    EXPECT_EQ(latToCyr("den` ob``ezd"), "денЬ обЪезд");
}

} // namespace
