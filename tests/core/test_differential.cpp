// The production conversions against the literal passes, over random tables
// and texts built to provoke the cases where pass order decides.
#include "helper_differential.h"

#include "lexoria/core/codepage.h"
#include "lexoria/core/engine.h"
#include "lexoria/core/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

using namespace lexoria;
using namespace lexoria::Testing;

namespace {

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
    for (const Table *t : { &builtinGostTable(), &builtinDefaultUserTable() }) {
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

// The definition itself, pass by pass with the plain ReplaceAll above: owes
// nothing to the search code that the production routes share.
Text naiveLatToCyr(Text text, const Table &t)
{
    const PassOrder order = SortLatOrder(t);
    for (const std::int32_t k : order)
        naiveReplaceAll(text, t[k], builtinCyrLetters()[k]);
    return text;
}

TEST(Differential, PassByPassRouteAgainstTheDefinition)
{
    // A huge entry keeps the automaton from being built, so every pass scans
    // the text on its own. Short entries over two letters make occurrences
    // overlap, also with those an earlier pass took.
    std::mt19937 rng(13);
    Text huge;
    for (int i = 0; i < 3000; ++i)
        huge.push_back(char32_t(0x4E00 + (i * 7919) % 2500));
    for (int round = 0; round < 300; ++round) {
        Table t;
        for (Text &e : t) {
            const std::size_t len = 1 + rng() % 4;
            for (std::size_t i = 0; i < len; ++i)
                e.push_back(rng() % 2 ? U'a' : U'b');
        }
        t[rng() % TableSize] = huge;
        Text text;
        const std::size_t len = 1 + rng() % 80;
        for (std::size_t i = 0; i < len; ++i)
            text.push_back(rng() % 7 == 0 ? U' ' : rng() % 2 ? U'a' : U'b');
        if (round % 10 == 0)
            text += huge;
        const Converter c(builtinCyrLetters(), t, SortLatOrder(t));
        Text fast = text;
        ASSERT_EQ(c.latToCyr(fast), ConvertStatus::Done);
        ASSERT_EQ(fast, naiveLatToCyr(text, t)) << "round " << round << " " << toUtf8(text);
    }
}

TEST(Differential, PassByPassRouteFindsOccurrencesOverlappingATakenOne)
{
    // The huge entry keeps the automaton away. A longer entry takes the first
    // character of the first occurrence of a self-overlapping long one, so
    // only its next occurrence, two characters on, inside the first, is free.
    Text huge;
    for (int i = 0; i < 3000; ++i)
        huge.push_back(char32_t(0x4E00 + (i * 7919) % 2500));
    Table t;
    t[0] = huge;
    t[1] = Text(17, U'c') + U'a';
    t[2] = U"ababababababababa"; // 17 characters
    Text text = Text(17, U'c');
    for (int i = 0; i < 9; ++i)
        text += U"ab";
    text += U'a';
    const Converter c(builtinCyrLetters(), t, SortLatOrder(t));
    Text fast = text;
    ASSERT_EQ(c.latToCyr(fast), ConvertStatus::Done);
    EXPECT_EQ(fast, naiveLatToCyr(text, t)) << toUtf8(fast);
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

TEST(Differential, LongEntriesThatOverlap)
{
    // Two entries over 32 characters, the second starting with the
    // character that ends the first: texts that hold both, overlapping and
    // apart, in every order.
    Generator g(17);
    for (int round = 0; round < 60; ++round) {
        Table t = g.table(false);
        Text first, second;
        for (int i = 0; i < 33 + g.pick(40); ++i)
            first.push_back(g.pick(3) ? U'a' : U'b');
        second.push_back(first.back());
        for (int i = 0; i < 33 + g.pick(40); ++i)
            second.push_back(g.pick(3) ? U'a' : U'c');
        t[g.pick(TableSize)] = first;
        t[g.pick(TableSize)] = second;
        Text s;
        for (int i = 0; i < 40; ++i) {
            switch (g.pick(5)) {
            case 0:
                s += first + second.substr(1);
                break;
            case 1:
                s += second + first;
                break;
            case 2:
                s += first;
                break;
            case 3:
                s += second;
                break;
            default:
                s += g.text(t, 3);
            }
        }
        checkAgreement(t, s, "overlapping long", round);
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
