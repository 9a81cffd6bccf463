#include "lexoria/core/codepage.h"
#include "lexoria/core/engine.h"
#include "lexoria/core/presets.h"
#include "lexoria/core/tablefile.h"
#include "lexoria/core/tables.h"

#include <gtest/gtest.h>

#include <set>

using namespace lexoria;

namespace {

struct Example
{
    const char *cyrillic;
    const char *latin;
};

std::string toLatin(const Table &table, const char *cyrillic)
{
    Text text = fromUtf8(cyrillic);
    const Converter converter(builtinCyrLetters(), table, SortLatOrder(table));
    EXPECT_EQ(converter.cyrToLat(text), ConvertStatus::Done);
    return toUtf8(text);
}

std::string toCyrillic(const Table &table, const char *latin)
{
    Text text = fromUtf8(latin);
    const Converter converter(builtinCyrLetters(), table, SortLatOrder(table));
    EXPECT_EQ(converter.latToCyr(text), ConvertStatus::Done);
    return toUtf8(text);
}

Table preset(std::string_view name)
{
    const std::optional<Table> table = presetTable(name);
    EXPECT_TRUE(table.has_value()) << name;
    return table.value_or(Table {});
}

// Examples as the standards and their tables of names give them.
TEST(Presets, Iso9GivesTheStandardsExamplesBothWays)
{
    const Table table = preset("iso9");
    for (const Example &e : {
             Example { "Щёлково", "Ŝëlkovo" },
             Example { "Чебоксары", "Čeboksary" },
             Example { "Ярославль", "Âroslavlʹ" },
             Example { "объезд", "obʺezd" },
             Example { "Юрьев-Польский", "Ûrʹev-Polʹskij" },
             Example { "Хабаровск", "Habarovsk" },
             Example { "Эртиль", "Èrtilʹ" },
             Example { "Жуковский", "Žukovskij" },
             Example { "Цимлянск", "Cimlânsk" },
         }) {
        EXPECT_EQ(toLatin(table, e.cyrillic), e.latin) << e.cyrillic;
        EXPECT_EQ(toCyrillic(table, e.latin), e.cyrillic) << e.latin;
    }
}

TEST(Presets, Iso9RoundTripsEveryLetter)
{
    const Table table = preset("iso9");
    // Each letter alone, then in words and in capitals. Two hard or soft signs
    // in a row, which Russian never writes, are the one thing the table cannot
    // give back: they read as the doubled capital sign.
    std::string all;
    for (const Text &letter : builtinCyrLetters())
        all += toUtf8(letter) + " ";
    all += "Съешь же ещё этих мягких французских булок, да выпей чаю. ПОДЪЕЗД ОБЪЁМ ЛЬЁТ";
    const std::string latin = toLatin(table, all.c_str());
    EXPECT_EQ(toCyrillic(table, latin.c_str()), all);
    // One Latin letter per Cyrillic letter, the capital signs apart.
    std::set<Text> forms(table.begin(), table.end());
    EXPECT_EQ(forms.size(), std::size_t(TableSize));
}

TEST(Presets, IcaoGivesPassportSpellings)
{
    const Table table = preset("icao");
    for (const Example &e : {
             Example { "Дмитрий", "Dmitrii" },
             Example { "Юлия", "Iuliia" },
             Example { "Щукин", "Shchukin" },
             Example { "Фёдор", "Fedor" },
             Example { "Хрущёв", "Khrushchev" },
             Example { "Наталья", "Natalia" },
             Example { "Подъячев", "Podieiachev" },
             Example { "Цой", "Tsoi" },
             Example { "Эльвира", "Elvira" },
             Example { "Жанна", "Zhanna" },
         })
        EXPECT_EQ(toLatin(table, e.cyrillic), e.latin) << e.cyrillic;
}

TEST(Presets, ScientificGivesTheSystemsExamplesBothWays)
{
    const Table table = preset("scientific");
    for (const Example &e : {
             Example { "Щука", "Ščuka" },
             Example { "Хрущёв", "Xruščëv" },
             Example { "Юрьев", "Jurʹev" },
             Example { "объём", "obʺëm" },
             Example { "Чайковский", "Čajkovskij" },
             Example { "Ягода", "Jagoda" },
             Example { "эхо", "èxo" },
             Example { "жизнь", "žiznʹ" },
         }) {
        EXPECT_EQ(toLatin(table, e.cyrillic), e.latin) << e.cyrillic;
        EXPECT_EQ(toCyrillic(table, e.latin), e.cyrillic) << e.latin;
    }
}

TEST(Presets, ShippedFilesReadBackAsTheirTables)
{
    std::set<std::string_view> names;
    for (const PresetTable &p : presetTables()) {
        SCOPED_TRACE(std::string(p.name));
        EXPECT_TRUE(names.insert(p.name).second);
        EXPECT_FALSE(p.title.empty());
        TableFileError error;
        const std::optional<Table> parsed = parseTableFile(p.fileText, &error);
        ASSERT_TRUE(parsed) << error.line << ": " << error.reason;
        // Every preset explains itself in its comment.
        EXPECT_EQ(p.fileText.substr(0, 2), "# ");
    }
    EXPECT_EQ(names, (std::set<std::string_view> { "iso9", "icao", "scientific" }));
    EXPECT_FALSE(presetTable("gost"));
    EXPECT_FALSE(presetTable(""));
}

} // namespace
