// The production conversions against the literal passes, over random tables
// and texts built to provoke the cases where pass order decides.
#include "lexoria/core/codepage.h"
#include "lexoria/core/engine.h"
#include "lexoria/core/tables.h"

#include <gtest/gtest.h>

#include <random>

using namespace lexoria;

namespace {

class Generator
{
public:
    explicit Generator(unsigned seed)
        : m_rng(seed)
    {
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    // A small alphabet makes entries share prefixes and overlap often.
    char32_t latinChar()
    {
        static const char32_t alphabet[] = U"abcABC\"'`\n č";
        return alphabet[pick(int(std::size(alphabet) - 1))];
    }

    Text entry(bool allowCyrillic)
    {
        const int kind = pick(10);
        const int len = kind == 0 ? 0 : kind < 8 ? 1 + pick(3) : 4 + pick(12);
        Text e;
        for (int i = 0; i < len; ++i) {
            if (allowCyrillic && pick(4) == 0)
                e += builtinCyrLetters()[pick(TableSize)];
            else
                e.push_back(latinChar());
        }
        return e;
    }

    Table table(bool allowCyrillic)
    {
        Table t;
        for (Text &e : t)
            e = entry(allowCyrillic);
        // Duplicates and prefix sharing on purpose.
        for (int i = 0; i < 10; ++i)
            t[pick(TableSize)] = t[pick(TableSize)];
        for (int i = 0; i < 6; ++i) {
            const Text &src = t[pick(TableSize)];
            t[pick(TableSize)] = src.substr(0, src.size() / 2 + 1) + latinChar();
        }
        return t;
    }

    // Texts built from pieces of the table's own entries, so matches abound.
    Text text(const Table &t, int pieces)
    {
        Text s;
        for (int i = 0; i < pieces; ++i) {
            switch (pick(4)) {
            case 0:
                s.push_back(latinChar());
                break;
            case 1:
                s += builtinCyrLetters()[pick(TableSize)];
                break;
            default: {
                const Text &e = t[pick(TableSize)];
                s += e.substr(pick(int(e.size()) + 1));
            }
            }
        }
        return s;
    }

private:
    std::mt19937 m_rng;
};

void checkAgreement(const Table &t, const Text &input, const char *what, int round)
{
    const Table &cyr = builtinCyrLetters();
    const PassOrder order = SortLatOrder(t);
    const Converter c(cyr, t, order);

    Text fast = input, ref = input;
    const ConvertStatus fs = c.cyrToLat(fast);
    const ConvertStatus rs = Reference::CyrToLat(ref, cyr, t);
    ASSERT_EQ(fs, rs) << what << " round " << round;
    ASSERT_EQ(fast, ref) << what << " cyr->lat round " << round << " input " << toUtf8(input);

    fast = input;
    ref = input;
    ASSERT_EQ(c.latToCyr(fast), Reference::LatToCyr(ref, cyr, t, order));
    ASSERT_EQ(fast, ref) << what << " lat->cyr round " << round << " input " << toUtf8(input);
}

TEST(Differential, RandomLatinTables)
{
    Generator g(20261222);
    for (int round = 0; round < 3000; ++round) {
        const Table t = g.table(false);
        for (int k = 0; k < 3; ++k)
            checkAgreement(t, g.text(t, 1 + g.pick(60)), "latin", round);
    }
}

TEST(Differential, RandomTablesWithCyrillicEntries)
{
    Generator g(7);
    for (int round = 0; round < 1500; ++round) {
        const Table t = g.table(true);
        for (int k = 0; k < 3; ++k)
            checkAgreement(t, g.text(t, 1 + g.pick(40)), "cyrillic", round);
    }
}

TEST(Differential, BuiltInTablesOnRandomText)
{
    Generator g(99);
    for (const Table *t : {&builtinGostTable(), &builtinDefaultUserTable()}) {
        for (int round = 0; round < 300; ++round)
            checkAgreement(*t, g.text(*t, 200), "builtin", round);
    }
}

TEST(Differential, LongTextsTakeTheSameRoute)
{
    // Long enough for the occurrence buckets and the long-pattern path.
    Generator g(3);
    for (int round = 0; round < 20; ++round) {
        Table t = g.table(false);
        t[g.pick(TableSize)] = Text(40, U'a');
        t[g.pick(TableSize)] = Text(33, U'a') + U'b';
        Text s = g.text(t, 4000);
        s += Text(500, U'a');
        checkAgreement(t, s, "long", round);
    }
}

} // namespace

namespace {

// The plain definition of ReplaceAll, comparing at every place.
int naiveReplaceAll(Text &text, const Text &search, const Text &replacement)
{
    if (search.empty())
        return 0;
    Text out;
    int count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, search.size(), search) == 0) {
            out += replacement;
            i += search.size();
            ++count;
        } else {
            out += text[i++];
        }
    }
    text = out;
    return count;
}

TEST(Differential, LongSearchStringsAmongNearMisses)
{
    // Long patterns over a two-letter alphabet: texts full of partial matches
    // and overlapping occurrences.
    std::mt19937 rng(5);
    for (int round = 0; round < 400; ++round) {
        const std::size_t len = 17 + rng() % 40;
        Text search;
        for (std::size_t i = 0; i < len; ++i)
            search.push_back(rng() % 5 == 0 ? U'b' : U'a');
        Text text;
        const int pieces = 1 + int(rng() % 30);
        for (int p = 0; p < pieces; ++p)
            text += rng() % 2 ? search.substr(rng() % len) : Text(1 + rng() % 20, U'a');
        Text fast = text, plain = text;
        ASSERT_EQ(ReplaceAll(fast, search, U"Ж"), naiveReplaceAll(plain, search, U"Ж"));
        ASSERT_EQ(fast, plain) << "round " << round;
    }
}

TEST(Differential, HugeEntriesTakeThePassByPassRoute)
{
    // Entries long and varied enough that no automaton is built for them.
    Generator g(11);
    for (int round = 0; round < 6; ++round) {
        Table t = g.table(false);
        Text huge;
        for (int i = 0; i < 3000; ++i)
            huge.push_back(char32_t(0x4E00 + (i * 7919) % 2500));
        t[g.pick(TableSize)] = huge;
        t[g.pick(TableSize)] = huge.substr(0, 1500) + U'a';
        Text s = g.text(t, 300) + huge + huge.substr(0, 1500) + U'a' + g.text(t, 50);
        checkAgreement(t, s, "huge", round);
    }
}

} // namespace
