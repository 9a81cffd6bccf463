// Conversions with a table of variants for contexts: the BGN/PCGN preset
// against the standard's own examples, the faithful reading as the inverse
// of the writing on random tables, and hostile tables.

#include "lexoria/core/codepage.h"
#include "lexoria/core/contextconverter.h"
#include "lexoria/core/faithful.h"
#include "lexoria/core/presets.h"
#include "lexoria/core/tablefile.h"
#include "lexoria/core/tables.h"
#include "lexoria/core/transliterator.h"

#include <gtest/gtest.h>

#include <random>

using namespace lexoria;

namespace {

ContextTable bgn()
{
    const std::optional<ContextTable> t = presetContextTable("bgn");
    EXPECT_TRUE(t && t->hasVariants());
    return t.value_or(ContextTable {});
}

std::string convert(const ContextConverter &c, bool toLatin, const char *text)
{
    Text t = fromUtf8(text);
    EXPECT_EQ(toLatin ? c.cyrToLat(t) : c.latToCyr(t), ConvertStatus::Done);
    return toUtf8(t);
}

// The examples of the BGN/PCGN 1947 tables for Russian, letter by letter
// (the place names the standard gives); the middle dot, which the standard
// recommends but leaves to the writer, is always written (Irkut·sk, which it
// also prints as Irkutsk). All but э after a consonant read back.
TEST(ContextConverter, BgnGivesTheStandardsExamples)
{
    const struct
    {
        const char *cyrillic;
        const char *latin;
        bool readsBack;
    } rows[] = {
        { "Азов", "Azov", true },
        { "Тамбов", "Tambov", true },
        { "Барнаул", "Barnaul", true },
        { "Кубань", "Kubanʹ", true },
        { "Владимир", "Vladimir", true },
        { "Ульяновск", "Ulʹyanovsk", true },
        { "Грозный", "Groznyy", true },
        { "Волгодонск", "Volgodonsk", true },
        { "Дзержинский", "Dzerzhinskiy", true },
        { "Нелидово", "Nelidovo", true },
        { "Елизово", "Yelizovo", true }, // е at the start of a word
        { "Чапаевск", "Chapayevsk", true }, // after a vowel
        { "Мейеровка", "Meyyerovka", true }, // after й
        { "Юрьев", "Yurʹyev", true }, // after ь
        { "Подъездной", "Podʺyezdnoy", true }, // after ъ
        { "Белкино", "Belkino", true },
        { "Ёдва", "Yëdva", true },
        { "Озёрный", "Ozërnyy", true },
        { "Жуков", "Zhukov", true },
        { "Лужники", "Luzhniki", true },
        { "Звенигород", "Zvenigorod", true },
        { "Вязьма", "Vyazʹma", true },
        { "Иркутск", "Irkut·sk", true },
        { "Апатиты", "Apatity", true },
        { "Йошкар-Ола", "Yoshkar-Ola", true },
        { "Бийск", "Biysk", true },
        { "Киров", "Kirov", true },
        { "Енисейск", "Yeniseysk", true },
        { "Ломоносов", "Lomonosov", true },
        { "Кольчугино", "Kolʹchugino", true },
        { "Мурманск", "Murmansk", true },
        { "Кемерово", "Kemerovo", true },
        { "Новгород", "Novgorod", true },
        { "Кинешма", "Kineshma", true },
        { "Омск", "Omsk", true },
        { "Подольск", "Podolʹsk", true },
        { "Петрозаводск", "Petrozavodsk", true },
        { "Серпухов", "Serpukhov", true },
        { "Ростов", "Rostov", true },
        { "Северобайкальск", "Severobaykalʹsk", true },
        { "Тверь", "Tverʹ", true },
        { "Мытищи", "Mytishchi", true },
        { "Улан-Удэ", "Ulan-Ude", false }, // э after a consonant reads as е
        { "Сургут", "Surgut", true },
        { "Фурманов", "Furmanov", true },
        { "Уфа", "Ufa", true },
        { "Хабаровск", "Khabarovsk", true },
        { "Прохладный", "Prokhladnyy", true },
        { "Цимлянск", "Tsimlyansk", true },
        { "Елец", "Yelets", true },
        { "Чебоксары", "Cheboksary", true },
        { "Печора", "Pechora", true },
        { "Шахтёрск", "Shakhtërsk", true },
        { "Мичуринск", "Michurinsk", true },
        { "Щёлково", "Shchëlkovo", true },
        { "Ртищево", "Rtishchevo", true },
        { "Подъярский", "Podʺyarskiy", true },
        // A word that starts with ы, which Russian words do not: read as й.
        { "Ыттык-Кюёль", "Yttyk-Kyuyëlʹ", false },
        { "Тында", "Tynda", true },
        { "Эртиль", "Ertilʹ", true }, // э at the start of a word
        { "Юрга", "Yurga", true },
        { "Якутск", "Yakut·sk", true },
        { "Брянск", "Bryansk", true },
        // The middle dot: тс, шч, and й or ы before а, у, ы, э.
        { "Советск", "Sovet·sk", true },
        { "Веснушчатый", "Vesnush·chatyy", true },
        { "Тыайа", "Ty·ay·a", true },
        { "Быэ", "By·e", true },
        // Capitals: in full in a word in capitals, the first character
        // only before lower case.
        { "ЩЁЛКОВО", "SHCHËLKOVO", true },
        { "ЕЛИЗОВО", "YELIZOVO", true },
        { "ОБЪЕЗД", "OBʺYEZD", true },
    };
    const ContextTable table = bgn();
    const ContextConverter writer(table, false);
    const ContextConverter faithful(table, true);
    for (const auto &r : rows) {
        EXPECT_EQ(convert(writer, true, r.cyrillic), r.latin);
        EXPECT_EQ(convert(faithful, true, r.cyrillic), r.latin);
        const std::string back = convert(faithful, false, r.latin);
        if (r.readsBack)
            EXPECT_EQ(back, r.cyrillic) << r.latin;
        else
            EXPECT_NE(back, r.cyrillic) << r.latin;
    }
}

// A reading takes a form only where the writing gives it, so whatever a word
// is read as is written back as that very word.
void expectReadingsWrittenBack(const ContextTable &table, const std::vector<Text> &words)
{
    const ContextConverter c(table, true);
    for (const Text &word : words) {
        Text latin = word;
        ASSERT_EQ(c.cyrToLat(latin), ConvertStatus::Done);
        Text read = latin;
        c.latToCyr(read);
        Text again = read;
        c.cyrToLat(again);
        EXPECT_EQ(toUtf8(again), toUtf8(latin))
            << toUtf8(word) << " -> " << toUtf8(latin) << " -> " << toUtf8(read);
    }
}

std::vector<Text> randomWords(std::mt19937 &rng, int count, bool capitals)
{
    const Table &letters = builtinCyrLetters();
    std::vector<Text> words;
    for (int w = 0; w < count; ++w) {
        Text word;
        const int n = 1 + int(rng() % 9);
        const bool upper = capitals && rng() % 4 == 0;
        for (int i = 0; i < n; ++i) {
            const int a = int(rng() % 33);
            const bool capital = upper || (capitals && i == 0 && rng() % 2 == 0);
            word += letters[std::size_t(2 * a + (capital ? 0 : 1))];
        }
        words.push_back(word);
    }
    return words;
}

TEST(ContextConverter, ReadsOnlyWhatItWrites)
{
    std::mt19937 rng(20);
    expectReadingsWrittenBack(bgn(), randomWords(rng, 3000, true));
    // Random tables: forms of a few letters, variants with random contexts.
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        ContextTable t;
        const auto form = [&] {
            Text f;
            const int n = 1 + int(rng() % 3);
            for (int i = 0; i < n; ++i)
                f.push_back(char32_t(U'a' + rng() % 12));
            if (rng() % 8 == 0)
                f.push_back(U'·');
            return f;
        };
        for (int k = 0; k < TableSize; ++k) {
            t.plain[std::size_t(k)] = form();
            const int variants = int(rng() % 3);
            for (int v = 0; v < variants; ++v) {
                TableVariant variant;
                variant.form = form();
                LetterContext c;
                const int slot = int(rng() % ContextCount);
                c.kind = slot < 8 ? LetterContext::Kind(slot)
                                  : (slot < 8 + 33 ? LetterContext::Kind::AfterLetter
                                                   : LetterContext::Kind::BeforeLetter);
                c.letter = slot < 8 ? -1 : std::int8_t((slot - 8) % 33);
                variant.contexts.push_back(c);
                t.variants[std::size_t(k)].push_back(variant);
            }
        }
        expectReadingsWrittenBack(t, randomWords(rng, 40, false));
    }
}

TEST(ContextConverter, TheTransliteratorAndTheFilesGoByTheVariants)
{
    Transliterator t;
    t.UseContextTable(bgn());
    EXPECT_EQ(t.CurrentTable, 0);
    EXPECT_EQ(t.ActiveTable, bgn().plain);
    Text text = U"Ёлка, ель";
    EXPECT_EQ(t.CyrToLat(text), ConvertStatus::Done);
    EXPECT_EQ(toUtf8(text), "Yëlka, yelʹ");
    // Without the faithful way the plain entries are read, in pass order.
    EXPECT_EQ(t.LatToCyr(text), ConvertStatus::Done);
    EXPECT_NE(toUtf8(text), "Ёлка, ель");
    text = fromUtf8("Yëlka, yelʹ");
    t.UseFaithful(true);
    EXPECT_EQ(t.LatToCyr(text), ConvertStatus::Done);
    EXPECT_EQ(toUtf8(text), "Ёлка, ель");
    ASSERT_NE(t.faithfulConverter(), nullptr);
    EXPECT_FALSE(t.faithfulConverter()->mayCutCyrillic(U'т', U'с'));
    EXPECT_TRUE(t.faithfulConverter()->mayCutCyrillic(U'т', U' '));
    // Off again: the plain entries in pass order once more.
    t.UseFaithful(false);
    text = fromUtf8("Yëlka, yelʹ");
    EXPECT_EQ(t.LatToCyr(text), ConvertStatus::Done);
    EXPECT_NE(toUtf8(text), "Ёлка, ель");
    t.UseFaithful(true);
    // Another table ends the variants.
    t.UseGostTable();
    text = U"ель";
    t.CyrToLat(text);
    EXPECT_EQ(toUtf8(text), "el'");
    // The preset's file as --print-table writes it reads back the same, and
    // the 66-entry reader refuses it at its first variant.
    const std::optional<std::string> written = formatContextTableFile(bgn());
    ASSERT_TRUE(written);
    EXPECT_EQ(parseContextTableFile(*written, nullptr), bgn());
    TableFileError error;
    EXPECT_FALSE(parseTableFile(*written, &error));
    EXPECT_EQ(error.kind, TableFileError::Kind::HasContexts);
    EXPECT_FALSE(presetTable("bgn"));
}

// Every entry with every context, forms that overlap everywhere, and huge
// ones: prepared and converted (a reading without its limit of work would
// take hours here), the huge forms written but not read, a result past the
// bound refused.
TEST(ContextConverter, HostileTablesConvertInBoundedTime)
{
    ContextTable t;
    for (int k = 0; k < TableSize; ++k) {
        t.plain[std::size_t(k)] = Text(std::size_t(k % 3 + 1), U'x');
        for (int slot = 0; slot < ContextCount; ++slot) {
            LetterContext c;
            c.kind = slot < 8 ? LetterContext::Kind(slot)
                              : (slot < 8 + 33 ? LetterContext::Kind::AfterLetter
                                               : LetterContext::Kind::BeforeLetter);
            c.letter = slot < 8 ? -1 : std::int8_t((slot - 8) % 33);
            const std::size_t length = slot == 0 ? 100000 : std::size_t(slot % 5 + 1);
            t.variants[std::size_t(k)].push_back({ { c }, Text(length, U'x') });
        }
    }
    // Each context once a letter: the file reads back.
    const std::optional<std::string> file = formatContextTableFile(t);
    ASSERT_TRUE(file);
    EXPECT_EQ(parseContextTableFile(*file, nullptr), t);
    const ContextConverter c(t, true);
    Text latin;
    for (int i = 0; i < 200; ++i)
        latin += Text(std::size_t(1 + i * 20), U'x') + U' ';
    Text read = latin;
    EXPECT_EQ(c.latToCyr(read), ConvertStatus::Done);
    Text cyrillic = Text(20000, U'а');
    EXPECT_EQ(c.cyrToLat(cyrillic), ConvertStatus::Done);
    // A word start writes 100,000 x: one letter after a blank each time.
    Text starts;
    for (int i = 0; i < 2000; ++i)
        starts += U"а ";
    EXPECT_EQ(c.cyrToLatLength(starts), std::size_t(2000) * 100001);
    // Past the longest text a conversion may write: refused, the text kept.
    for (int i = 0; i < 6; ++i)
        starts += starts;
    EXPECT_GT(c.cyrToLatLength(starts), MaxTextLength);
    const Text before = starts;
    EXPECT_EQ(c.cyrToLat(starts), ConvertStatus::TooLarge);
    EXPECT_EQ(starts, before);
}

} // namespace
