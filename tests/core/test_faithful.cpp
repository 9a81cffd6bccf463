// The faithful conversions: what they read in Russian text, and the prepared
// converter against the plain reading over random tables and texts.
#include "helper_differential.h"

#include "lexoria/core/codepage.h"
#include "lexoria/core/engine.h"
#include "lexoria/core/faithful.h"
#include "lexoria/core/presets.h"
#include "lexoria/core/tables.h"

#include <gtest/gtest.h>

#include <random>

using namespace lexoria;

namespace {

const Table &tableNamed(const std::string &name)
{
    static const Table iso9 = *presetTable("iso9");
    static const Table scientific = *presetTable("scientific");
    if (name == "gost")
        return builtinGostTable();
    if (name == "user")
        return builtinDefaultUserTable();
    return name == "iso9" ? iso9 : scientific;
}

std::string latToCyr(const std::string &table, const std::string &latin)
{
    Text t = fromUtf8(latin);
    FaithfulConverter(builtinCyrLetters(), tableNamed(table)).latToCyr(t);
    return toUtf8(t);
}

std::string cyrToLat(const std::string &table, const std::string &cyrillic)
{
    Text t = fromUtf8(cyrillic);
    EXPECT_EQ(
        FaithfulConverter(builtinCyrLetters(), tableNamed(table)).cyrToLat(t), ConvertStatus::Done);
    return toUtf8(t);
}

struct Case
{
    const char *table;
    const char *latin;
    const char *cyrillic;
};

// Each line: what a person writes in Latin letters and the Russian it stands
// for, and whether the pass-order reading gets it right too.
struct ReadingCase
{
    const char *table;
    const char *latin;
    const char *cyrillic;
    bool passOrderToo;
};

const ReadingCase ReadingCases[] = {
    { "gost", "den' ob\"ezd \"slovo\" rajjon", "день объезд \"слово\" район", false },
    { "gost", "DEN' OB\"EZD", "ДЕНЬ ОБЪЕЗД", true },
    { "gost", "Zhuk, ZHUK, Shhuka", "Жук, ЖУК, Щука", false },
    { "gost", "'slovo' i \"slovo\"", "'слово' и \"слово\"", false },
    { "gost", "Pod\"jom", "Подъём", false },
    { "gost", "Jjog", "Йог", false },
    { "user", "Shyol s`hyotkoy", "Шёл щёткой", false },
    { "user", "ob``ezd", "объезд", false },
    // Two signs in a row only where every letter is doubled; elsewhere the
    // capital, though the word is in lower case.
    { "iso9", "polʹʹzovatelʹ", "полЬзователь", true },
    { "iso9", "ddeennʹʹ", "ддеенньь", false },
    { "scientific", "ppoollʹʹ", "ппоолльь", false },
    { "iso9", "DENʹʹ", "ДЕНЬ", true },
    { "scientific", "Ščuka jula", "Щука юла", true },
};

TEST(Faithful, ReadsRussianWrittenInLatinLetters)
{
    for (const ReadingCase &c : ReadingCases) {
        SCOPED_TRACE(std::string(c.table) + ": " + c.latin);
        EXPECT_EQ(latToCyr(c.table, c.latin), c.cyrillic);
        Text passOrder = fromUtf8(c.latin);
        const Table &t = tableNamed(c.table);
        Converter(builtinCyrLetters(), t, SortLatOrder(t)).latToCyr(passOrder);
        EXPECT_EQ(toUtf8(passOrder) == c.cyrillic, c.passOrderToo);
    }
}

TEST(Faithful, CapitalsOfSeveralCharactersInWordsThatGoOnInLowerCase)
{
    const Case cases[] = {
        { "gost", "Zhuk ZHUK ZH Shhuka JA", "Жук ЖУК Ж Щука Я" },
        { "gost", "ZHZhuk Zhzh", "ЖЖук Жж" },
        { "user", "S`hyoka Yozh", "Щёка Ёж" },
        { "scientific", "Ščuka JuLa", "Щука ЮЛа" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cyrillic);
        EXPECT_EQ(cyrToLat(c.table, c.cyrillic), c.latin);
        EXPECT_EQ(latToCyr(c.table, c.latin), c.cyrillic);
    }
}

TEST(Faithful, AWordNoReadingCoversIsConvertedInPassOrder)
{
    // h and j stand only in forms of two letters, so no reading covers these
    // words: the whole word goes the old way.
    const Table &gost = builtinGostTable();
    const Converter passOrder(builtinCyrLetters(), gost, SortLatOrder(gost));
    for (const char *word : { "hello", "j'ob\"", "shhh'", "Zhh'" }) {
        Text expected = fromUtf8(word);
        passOrder.latToCyr(expected);
        EXPECT_EQ(latToCyr("gost", std::string("(") + word + ")"), "(" + toUtf8(expected) + ")")
            << word;
    }
}

TEST(Faithful, ALetterInNoFormEndsAWord)
{
    // q, w and ʹ are in no form of the table, nor are Cyrillic letters: the
    // Latin on either side is read as words of their own.
    const Case cases[] = {
        { "gost", "qrajjon", "qрайон" },
        { "gost", "rajjonw'", "районw'" },
        { "gost", "den'ʹ", "деньʹ" },
        { "gost", "OB\"EZDq'", "ОБЪЕЗДq'" },
        { "gost", "den'ь slovo", "деньь слово" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(latToCyr(c.table, c.latin), c.cyrillic) << c.latin;
}

TEST(Faithful, LongWordsArePassOrder)
{
    const Table &gost = builtinGostTable();
    const Converter passOrder(builtinCyrLetters(), gost, SortLatOrder(gost));
    const FaithfulConverter faithful(builtinCyrLetters(), gost);
    // With and without a sign early in the word, alone and between words,
    // one character over the limit and many.
    for (const char32_t *piece : { U"rajjon'", U"rajjon", U"shhuka" }) {
        for (const std::size_t length : { FaithfulWordLimit + 1, 3 * FaithfulWordLimit }) {
            Text word;
            while (word.size() < length)
                word += piece;
            word.resize(length);
            Text expected = word;
            passOrder.latToCyr(expected);
            Text got = word;
            faithful.latToCyr(got);
            EXPECT_EQ(got, expected) << toUtf8(Text(piece)) << " " << length;
            got = U"den' " + word + U" ob\"ezd";
            faithful.latToCyr(got);
            EXPECT_EQ(got, U"день " + expected + U" объезд")
                << toUtf8(Text(piece)) << " " << length;
        }
    }
}

class Generator
{
public:
    explicit Generator(unsigned seed)
        : m_rng(seed)
    {
    }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    char32_t latinChar()
    {
        static const char32_t alphabet[] = U"abcABC\"'` -č";
        return alphabet[pick(int(std::size(alphabet) - 1))];
    }

    Table table()
    {
        Table t;
        for (Text &e : t) {
            const int len = pick(8) == 0 ? 0 : 1 + pick(3);
            e.clear();
            for (int i = 0; i < len; ++i)
                e.push_back(latinChar());
        }
        // Shared forms of both cases, duplicates and near-duplicates.
        for (int i = 0; i < 8; ++i) {
            const int k = 2 * pick(TableSize / 2);
            t[k + 1] = t[k];
        }
        for (int i = 0; i < 6; ++i)
            t[pick(TableSize)] = t[pick(TableSize)];
        for (int i = 0; i < 6; ++i) {
            const int k = 2 * pick(TableSize / 2);
            if (t[k + 1].size() >= 2) {
                t[k] = t[k + 1];
                t[k][0] = t[k][0] == U'a' ? U'A' : t[k][0] == U'b' ? U'B' : U'C';
            }
        }
        return t;
    }

    // Words of a few pieces of the table's forms and of single characters.
    Text text(const Table &t, int words)
    {
        Text s;
        for (int w = 0; w < words; ++w) {
            const int pieces = 1 + pick(4);
            for (int i = 0; i < pieces; ++i) {
                if (pick(4) == 0)
                    s.push_back(latinChar());
                else
                    s += t[pick(TableSize)];
            }
            s.push_back(pick(3) == 0 ? U'.' : U' ');
        }
        return s;
    }

private:
    std::mt19937 m_rng;
};

// Latin read both ways that the processor allows: the plain pass and the
// widest one.
void expectSameAsReference(const Table &t, const Text &latin, const Text &cyrillic)
{
    const FaithfulConverter fast(builtinCyrLetters(), t);
    Text got;
    Text expected = latin;
    Reference::FaithfulLatToCyr(expected, builtinCyrLetters(), t);
    const Testing::EachByteRoute restore;
    for (const ByteRoutes route : { ByteRoutes::Plain, ByteRoutes::Vector }) {
        setByteRoutes(route);
        got = latin;
        fast.latToCyr(got);
        ASSERT_EQ(got, expected) << Testing::EachByteRoute::name(route)
                                 << " Latin: " << toUtf8(latin);
    }
    got = cyrillic;
    expected = cyrillic;
    ASSERT_EQ(fast.cyrToLat(got), Reference::FaithfulCyrToLat(expected, builtinCyrLetters(), t));
    ASSERT_EQ(got, expected) << "Cyrillic: " << toUtf8(cyrillic);
}

Text randomCyrillic(Generator &g, int length)
{
    Text s;
    for (int i = 0; i < length; ++i)
        s += g.pick(6) == 0 ? Text(1, U' ') : builtinCyrLetters()[g.pick(TableSize)];
    return s;
}

TEST(FaithfulDifferential, RandomTables)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        Generator g(seed);
        const Table t = g.table();
        SCOPED_TRACE(seed);
        expectSameAsReference(t, g.text(t, 12), randomCyrillic(g, 40));
    }
}

TEST(FaithfulDifferential, StandardTablesOnRussianWords)
{
    // Latin text made from random Cyrillic in each direction, and garbled.
    for (const char *name : { "gost", "user", "iso9", "scientific" }) {
        const Table &t = tableNamed(name);
        for (unsigned seed = 1; seed <= 40; ++seed) {
            Generator g(seed);
            const Text cyrillic = randomCyrillic(g, 60);
            Text latin = cyrillic;
            Converter(builtinCyrLetters(), t, SortLatOrder(t)).cyrToLat(latin);
            for (int i = 0; i < 6; ++i)
                latin[g.pick(int(latin.size()))] = g.latinChar();
            SCOPED_TRACE(std::string(name) + " " + std::to_string(seed));
            expectSameAsReference(t, latin, cyrillic);
        }
    }
}

TEST(FaithfulDifferential, PiecesCutWhereTheConverterAllows)
{
    // A stream converted block by block: cut at every allowed place, the
    // pieces give the whole text's result.
    for (unsigned seed = 1; seed <= 60; ++seed) {
        Generator g(seed);
        const Table t = seed % 3 == 0 ? builtinGostTable() : g.table();
        const FaithfulConverter f(builtinCyrLetters(), t);
        const Text latin = g.text(t, 20);
        Text whole = latin;
        f.latToCyr(whole);
        Text pieces, piece;
        for (const char32_t c : latin) {
            if (f.isLatBreak(c) && g.pick(2) == 0) {
                f.latToCyr(piece);
                pieces += piece;
                piece.clear();
            }
            piece.push_back(c);
        }
        f.latToCyr(piece);
        pieces += piece;
        ASSERT_EQ(pieces, whole) << seed;

        const Text cyrillic = randomCyrillic(g, 80) + U"Жук ЖУК Щука";
        Text all = cyrillic;
        ASSERT_EQ(f.cyrToLat(all), ConvertStatus::Done);
        EXPECT_EQ(all.size(), f.cyrToLatLength(cyrillic));
        pieces.clear();
        std::size_t from = 0;
        for (std::size_t i = 1; i < cyrillic.size(); ++i) {
            if (f.mayCutCyrillic(cyrillic[i - 1], cyrillic[i]) && g.pick(2) == 0) {
                piece = cyrillic.substr(from, i - from);
                f.cyrToLat(piece);
                pieces += piece;
                from = i;
            }
        }
        piece = cyrillic.substr(from);
        f.cyrToLat(piece);
        pieces += piece;
        ASSERT_EQ(pieces, all) << seed;
    }
    const FaithfulConverter gost(builtinCyrLetters(), builtinGostTable());
    EXPECT_FALSE(gost.mayCutCyrillic(U'Ж', U'у'));
    EXPECT_TRUE(gost.mayCutCyrillic(U'Ж', U'У'));
    EXPECT_FALSE(gost.isLatBreak(U'\''));
    EXPECT_TRUE(gost.isLatBreak(U' '));
    // The faithful way cuts a Latin text where the pass-order way does.
    const Converter passOrder(
        builtinCyrLetters(), builtinGostTable(), SortLatOrder(builtinGostTable()));
    for (const char32_t c : U"'\" wʹж1-")
        EXPECT_EQ(gost.isLatBreak(c), passOrder.isLatBreak(c)) << std::uint32_t(c);
}

TEST(FaithfulDifferential, ShorterFormsWhereTheWordsCaseWantsThem)
{
    // Tables where a word could take a longer form, but its case makes the
    // shorter ones likelier: a capital's form that begins a lower-case
    // letter's (С as s beside ш as sh) in a word in capitals, and a
    // lower-case letter's form that begins a capital's (с as S beside Ш as
    // Sh) inside a word in lower case.
    struct ShorterCase
    {
        std::vector<std::pair<int, const char32_t *>> forms;
        const char *latin;
        const char *cyrillic;
    };
    const ShorterCase cases[] = {
        { { { 36, U"s" }, { 37, U"q" }, { 44, U"h" }, { 45, U"x" } }, "shABV sh", "СХАБВ ш" },
        { { { 36, U"Q" }, { 37, U"S" }, { 50, U"Sh" } }, "aSh Sha", "асх Ша" },
    };
    for (const ShorterCase &c : cases) {
        Table t = builtinDefaultUserTable();
        for (const auto &[index, form] : c.forms)
            t[std::size_t(index)] = form;
        Text got = fromUtf8(c.latin);
        FaithfulConverter(builtinCyrLetters(), t).latToCyr(got);
        EXPECT_EQ(toUtf8(got), c.cyrillic);
        expectSameAsReference(t, fromUtf8(c.latin), Text());
    }
}

TEST(FaithfulDifferential, TablesWhoseLongerFormsShareBeginnings)
{
    // The initial user table with letters written anew from a few Latin
    // letters: forms that begin other forms (y and yo, s and sh), end them,
    // or run across them, in capitals or not, a capital's form beside its
    // title form or not; so that where a word can be read two ways the
    // longest form is sometimes the cheaper reading and sometimes not.
    // Russian text written with each table, some of its letters changed.
    const char32_t letters[] = U"yhsoaeb";
    for (unsigned seed = 1; seed <= 200; ++seed) {
        Generator g(seed);
        Table t = builtinDefaultUserTable();
        for (int i = 0; i < 1 + g.pick(4); ++i) {
            const int k = 2 * g.pick(TableSize / 2);
            Text lower;
            for (int c = 0; c < 1 + g.pick(3); ++c)
                lower.push_back(letters[g.pick(int(std::size(letters)) - 1)]);
            // Mostly a capital's form begins with a capital, and a lower
            // case letter's has none.
            Text upper = lower;
            for (std::size_t c = 0; c < lower.size(); ++c) {
                if (g.pick(c == 0 ? 6 : 2) != 0)
                    upper[c] = upper[c] - U'a' + U'A';
                if (g.pick(8) == 0)
                    lower[c] = lower[c] - U'a' + U'A';
            }
            t[k] = upper;
            t[k + 1] = lower;
        }
        Text cyrillic = randomCyrillic(g, 80) + U" Шёл ШЁЛ щётка Йод";
        // Words in capitals, where a shorter form may be the likelier one.
        for (int i = 0; i < 40; ++i)
            cyrillic += g.pick(5) == 0 ? Text(1, U' ') : builtinCyrLetters()[2 * g.pick(33)];
        Text latin = cyrillic;
        Converter(builtinCyrLetters(), t, SortLatOrder(t)).cyrToLat(latin);
        for (int i = 0; i < 4; ++i)
            latin[g.pick(int(latin.size()))] = letters[g.pick(int(std::size(letters)) - 1)];
        SCOPED_TRACE(seed);
        expectSameAsReference(t, latin, cyrillic);
    }
}

TEST(FaithfulDifferential, TablesWithCyrillicAndEmptyForms)
{
    for (unsigned seed = 1; seed <= 100; ++seed) {
        Generator g(seed);
        Table t = g.table();
        for (int i = 0; i < 5; ++i)
            t[g.pick(TableSize)] = builtinCyrLetters()[g.pick(TableSize)] + Text(1, g.latinChar());
        t[g.pick(TableSize)].clear();
        Text latin = g.text(t, 10);
        latin += builtinCyrLetters()[g.pick(TableSize)];
        SCOPED_TRACE(seed);
        expectSameAsReference(t, latin, randomCyrillic(g, 30));
    }
}

} // namespace

TEST(FaithfulDifferential, LongTextsAcrossTheReadersBlocks)
{
    // Texts read in blocks that end where a word ends: many words, and
    // words about as long as a block or the word limit at every place
    // around a block's end.
    for (unsigned seed = 1; seed <= 8; ++seed) {
        Generator g(seed);
        const Table t = seed % 4 == 0 ? builtinGostTable()
            : seed % 4 == 1           ? builtinDefaultUserTable()
                                      : g.table();
        SCOPED_TRACE(seed);
        expectSameAsReference(t, g.text(t, 450), randomCyrillic(g, 300));
        if (seed > 4)
            continue;
        for (const std::size_t length : { std::size_t(2047), std::size_t(2049),
                 FaithfulWordLimit - 2, FaithfulWordLimit - 1, FaithfulWordLimit }) {
            // One word: of the forms' characters that do not end a word.
            const FaithfulConverter f(builtinCyrLetters(), t);
            Text word;
            while (word.size() < length) {
                for (const char32_t c : t[g.pick(TableSize)]) {
                    if (!f.isLatBreak(c))
                        word.push_back(c);
                }
            }
            word.resize(length);
            const Text before = g.text(t, 1 + g.pick(300));
            expectSameAsReference(t, before + word + U" " + g.text(t, 3), Text());
        }
    }
}

TEST(FaithfulDifferential, SignsAndLongerLooksInLongWords)
{
    // Signs read where they stand, their case settled by the whole word,
    // and forms that need a look past the next character: in words with
    // more signs than a word usually has, in capitals and not, and between
    // words of a text long enough for several blocks.
    const auto repeated = [](const char *piece, int times) {
        std::string s;
        for (int i = 0; i < times; ++i)
            s += piece;
        return s;
    };
    const std::string words[] = {
        repeated("b'", 70),
        repeated("B'", 70),
        repeated("B'", 70) + repeated("a", 71),
        repeated("Bb'", 40),
        repeated("sh'", 30) + "shh",
        repeated("ShH\"", 30),
        "pis'shh ves'sh'ju SHHI'' Shh'ju ob\"\"ezd s\"s\"h",
        // Signs at every place of sixteen, the capitals before them in
        // the sixteen before.
        repeated("BBBBBBBBBBBBBBBB'", 20),
        repeated("BBBBBBBBBBBBBBBBBB'", 20) + repeated("b", 300),
        "B" + repeated("bbbbbbbbbbbbbbbb'", 20),
        repeated("bbbbbbbbbbbbbbbbb'", 20) + repeated("B", 400),
        repeated("B", 14) + "' " + repeated("a", 20),
        repeated("B", 15) + "'' " + repeated("a", 20),
        repeated("B", 16) + "' " + repeated("a", 20),
        repeated("B", 17) + "'a " + repeated("a", 20),
        "aaaa " + repeated("B", 11) + "' " + repeated("a", 20),
        "BBBBBBBBBA'sb' " + repeated("a", 20),
        "a " + repeated("B", 30) + repeated("b", 16) + "' " + repeated("a", 20),
    };
    for (const char *name : { "gost", "user", "iso9", "scientific" }) {
        const Table &t = tableNamed(name);
        std::string all;
        for (const std::string &w : words) {
            SCOPED_TRACE(std::string(name) + " " + w);
            expectSameAsReference(t, fromUtf8(w), Text());
            all += w + " ";
        }
        SCOPED_TRACE(name);
        expectSameAsReference(t, fromUtf8(repeated(all.c_str(), 12)), Text());
    }
}

TEST(FaithfulDifferential, WordsSaidAgainReadAsBefore)
{
    // A text says its words again: each is read as it was the first time,
    // beside words that begin or end with it or differ in case, and after
    // more words than the reader keeps.
    for (unsigned seed = 1; seed <= 12; ++seed) {
        Generator g(seed);
        const Table t = seed % 3 == 0 ? builtinDefaultUserTable()
            : seed % 3 == 1           ? tableNamed("gost")
                                      : g.table();
        Text latin = randomCyrillic(g, 120);
        Converter(builtinCyrLetters(), t, SortLatOrder(t)).cyrToLat(latin);
        std::vector<Text> pool;
        for (std::size_t from = 0, to = 0; to <= latin.size(); ++to) {
            if (to < latin.size() && latin[to] != U' ')
                continue;
            if (to > from + 1) {
                const Text w = latin.substr(from, to - from);
                pool.insert(pool.end(),
                    { w, w.substr(1), w.substr(0, w.size() - 1), w + w.substr(0, 1),
                        Text(1, w.back()) + w });
            }
            from = to + 1;
        }
        Text text;
        for (int i = 0; i < 1500; ++i)
            text += pool[std::size_t(g.pick(int(pool.size())))] + Text(1, U" \n"[g.pick(2)]);
        SCOPED_TRACE(seed);
        expectSameAsReference(t, text, Text());
    }
    // More words for the search than are kept, then the first ones again.
    Text many;
    for (int i = 0; i < 9000; ++i) {
        many += U"s`";
        for (int k = i; k != 0; k /= 6)
            many.push_back(U"abdekh"[k % 6]);
        many.push_back(U' ');
    }
    expectSameAsReference(builtinDefaultUserTable(), many + many.substr(0, 4000), Text());
}

TEST(FaithfulDifferential, TheWidePassStopsWhereTheTextAsks)
{
    // Sixteen characters at a time where the processor allows: texts of
    // the standard tables' forms, cut anywhere, with signs, punctuation and
    // characters beyond ASCII, so that a step of two, a sign, a longer look
    // or a word with no reading falls at every place of the sixteen and at
    // the text's end.
    const char32_t *const others[] = { U"'", U"\"", U" ", U"\u00AB.,", U"\U0001F600", U"Shh" };
    for (unsigned seed = 1; seed <= 240; ++seed) {
        Generator g(seed);
        const Table &t = tableNamed(seed % 2 == 0 ? "gost" : "user");
        Text latin;
        const std::size_t length = 17 + std::size_t(g.pick(120));
        while (latin.size() < length) {
            if (g.pick(4) == 0) {
                latin += others[g.pick(int(std::size(others)))];
            } else {
                const Text &e = t[g.pick(TableSize)];
                latin += e.substr(std::size_t(g.pick(int(e.size()) + 1)));
            }
        }
        SCOPED_TRACE(seed);
        expectSameAsReference(t, latin, Text());
    }
}
