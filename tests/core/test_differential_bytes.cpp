// The byte routes against decoding, the reference and encoding again, over
// random tables and bytes, every result length and the built-in tables.
#include "helper_differential.h"

#include "lexoria/core/codepage.h"
#include "lexoria/core/engine.h"
#include "lexoria/core/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <vector>

using namespace lexoria;
using namespace lexoria::Testing;

namespace {

// The byte routes against decoding, the reference and encoding again.
std::string referenceBytes(
    std::string_view bytes, ByteEncoding encoding, const Table &t, bool toLatin, bool *encodable)
{
    Text text = encoding == ByteEncoding::Utf8 ? decodeUtf8(bytes) : decodeWindows1251(bytes);
    const Table &cyr = builtinCyrLetters();
    const ConvertStatus status = toLatin ? Reference::CyrToLat(text, cyr, t)
                                         : Reference::LatToCyr(text, cyr, t, SortLatOrder(t));
    EXPECT_EQ(status, ConvertStatus::Done);
    if (encoding == ByteEncoding::Utf8)
        return encodeUtf8(text);
    const auto encoded = encodeWindows1251(text);
    *encodable = encoded.has_value();
    return encoded ? *encoded : std::string();
}

// Random bytes that are mostly what the table reads: its entries and letters
// in the encoding, and now and then any byte at all.
std::string randomBytes(Generator &g, const Table &t, ByteEncoding encoding, int pieces)
{
    const auto encode = [&](const Text &s) {
        if (encoding == ByteEncoding::Utf8)
            return encodeUtf8(s);
        const auto e = encodeWindows1251(s);
        return e ? *e : std::string();
    };
    std::string s;
    for (int i = 0; i < pieces; ++i) {
        switch (g.pick(6)) {
        case 0:
            s.push_back(char(g.pick(256)));
            break;
        case 1:
            s += encode(builtinCyrLetters()[g.pick(TableSize)]);
            break;
        case 2:
            s += encode(Text(1, g.latinChar()));
            break;
        default: {
            const Text &e = t[g.pick(TableSize)];
            s += encode(e.substr(g.pick(int(e.size()) + 1)));
        }
        }
    }
    return s;
}

void checkBytes(const Table &t, const std::string &input, const char *what, int round)
{
    const Converter c(builtinCyrLetters(), t, SortLatOrder(t));
    ConversionScratch scratch;
    const EachByteRoute restore;
    for (const ByteEncoding e : { ByteEncoding::Utf8, ByteEncoding::Windows1251 }) {
        const char *enc = e == ByteEncoding::Utf8 ? "utf-8" : "windows-1251";
        std::string wantLatin, wantCyrillic;
        if (c.cyrToLatTakesBytes(e)) {
            bool encodable = true;
            wantLatin = referenceBytes(input, e, t, true, &encodable);
            ASSERT_TRUE(encodable) << what << " " << enc << " round " << round;
            // The room the converter asks for holds the whole result.
            ASSERT_LE(wantLatin.size(), input.size() * c.cyrToLatByteGrowth(e) + 16)
                << what << " cyr->lat " << enc << " round " << round;
        }
        if (c.latToCyrTakesBytes(e)) {
            bool encodable = true;
            wantCyrillic = referenceBytes(input, e, t, false, &encodable);
            ASSERT_TRUE(encodable) << what << " " << enc << " round " << round;
            ASSERT_LE(wantCyrillic.size(), input.size() * c.latToCyrByteGrowth(e) + 4)
                << what << " lat->cyr " << enc << " round " << round;
        }
        for (const ByteRoutes route : EachByteRoute::all()) {
            setByteRoutes(route);
            const char *routeName = EachByteRoute::name(route);
            if (c.cyrToLatTakesBytes(e)) {
                std::string out(input.size() * c.cyrToLatByteGrowth(e) + 16, '\0');
                out.resize(c.cyrToLatBytes(input, e, out.data()));
                ASSERT_EQ(out, wantLatin)
                    << what << " cyr->lat " << enc << " " << routeName << " round " << round;
            }
            if (c.latToCyrTakesBytes(e)) {
                std::string out(input.size() * c.latToCyrByteGrowth(e) + 4, '\0');
                const std::size_t n = c.latToCyrBytes(input, e, out.data(), scratch);
                if (n == std::string::npos)
                    continue; // the caller's Text route, checked above
                out.resize(n);
                ASSERT_EQ(out, wantCyrillic)
                    << what << " lat->cyr " << enc << " " << routeName << " round " << round;
            }
        }
    }
}

TEST(Differential, ByteRoutesOnRandomTables)
{
    Generator g(20261223);
    int taken[2] = {};
    for (int round = 0; round < 2000; ++round) {
        Table t = g.table(false);
        if (round % 2) {
            // ASCII only, so that UTF-8 Latin input goes the byte route too.
            for (Text &e : t)
                for (char32_t &ch : e)
                    ch = ch < 0x80 ? ch : U'c';
        }
        const Converter c(builtinCyrLetters(), t, SortLatOrder(t));
        taken[0] += c.latToCyrTakesBytes(ByteEncoding::Utf8);
        taken[1] += c.cyrToLatTakesBytes(ByteEncoding::Windows1251);
        for (const ByteEncoding e : { ByteEncoding::Utf8, ByteEncoding::Windows1251 })
            checkBytes(t, randomBytes(g, t, e, 1 + g.pick(80)), "random", round);
    }
    // The generator must reach the routes it is here to check.
    EXPECT_GT(taken[0], 500);
    EXPECT_GT(taken[1], 500);
}

TEST(Differential, ByteRoutesForEveryResultLength)
{
    // Windows-1251 to Latin has one loop for results of up to three bytes (two
    // characters a step), one for up to seven and one for up to sixteen. Each
    // table here has entries of up to `longest` characters, some empty and
    // some holding other letters, and texts of every length up to 40 bytes
    // (every remainder of the loops' steps) and two longer, any byte value
    // included.
    Generator g(1251);
    static const char32_t latin[] = U"ab\"'` \n";
    const Table &cyr = builtinCyrLetters();
    struct Row
    {
        const char *name;
        std::size_t least, most; // of the longest letter's result in bytes
    };
    const Row rows[] = {
        { "one byte", 1, 1 },
        { "up to three bytes", 2, 3 },
        { "up to seven bytes", 4, 7 },
        { "up to sixteen bytes", 8, 16 },
    };
    for (const Row &row : rows) {
        int seen = 0;
        for (int round = 0; round < 150; ++round) {
            // Mostly short entries, a few as long as the row allows; letters
            // inside entries lengthen other letters' results.
            Table t;
            for (Text &e : t) {
                const bool isLong = g.pick(20) == 0;
                const std::size_t len = isLong
                    ? row.least + std::size_t(g.pick(int(row.most - row.least) + 1))
                    : std::size_t(g.pick(int(row.least) + 1));
                for (std::size_t i = 0; i < len; ++i)
                    e.push_back(!isLong && g.pick(8) == 0
                            ? cyr[g.pick(TableSize)][0]
                            : latin[g.pick(int(std::size(latin)) - 1)]);
            }
            std::size_t longest = 0;
            bool encodable = true;
            for (int b = 0; b < 256; ++b) {
                const std::string one(1, char(b));
                longest = std::max(longest,
                    referenceBytes(one, ByteEncoding::Windows1251, t, true, &encodable).size());
            }
            if (!encodable || longest < row.least || longest > row.most)
                continue;
            ++seen;
            const Converter c(cyr, t, SortLatOrder(t));
            ASSERT_TRUE(c.cyrToLatTakesBytes(ByteEncoding::Windows1251)) << row.name;
            // And two long enough for the loop that takes 64 bytes at a time.
            std::vector<int> lengths(41);
            std::iota(lengths.begin(), lengths.end(), 0);
            lengths.insert(lengths.end(), { 200, 333 });
            for (const int len : lengths) {
                std::string s;
                for (int i = 0; i < len; ++i)
                    s.push_back(g.pick(3) == 0 ? char(g.pick(256)) : char(0xC0 + g.pick(64)));
                checkBytes(t, s, row.name, round);
            }
        }
        // The generator must reach the loop each row is here to check.
        EXPECT_GT(seen, 30) << row.name;
    }
}

TEST(Differential, ByteRoutesWithFourByteResultsSideBySide)
{
    // Two results of four bytes are one too many for the loop that writes
    // two characters a step: runs of such a letter, of odd and even length.
    Table t = builtinGostTable();
    t[0] = U"ABCD";
    for (int len = 1; len <= 9; ++len)
        checkBytes(t, std::string(std::size_t(len), char(0xC0)), "four-byte А", len);
}

// Which tables the one left-to-right pass serves, written out plainly. It
// takes the longest match at each free position unless a pattern of an
// earlier pass starts inside that match and ends after it (a beater); it
// serves a table when no pattern of an earlier pass lies within a longer one
// of a later pass, and each beater overlaps neither itself nor a pattern of an
// earlier pass and lies within no other pattern.
enum class LeftToRight { WithoutBeaters, WithBeaters, No };

LeftToRight leftToRightKind(const Table &t, const PassOrder &order)
{
    std::vector<Text> passes; // the patterns that can match, in pass order
    for (const std::int32_t k : order) {
        const Text &e = t[std::size_t(k)];
        if (!e.empty() && std::find(passes.begin(), passes.end(), e) == passes.end())
            passes.push_back(e);
    }
    // Whether `right` placed `at` characters into `left` overlaps its end.
    const auto overhangs = [](const Text &left, const Text &right, std::size_t at) {
        const std::size_t shared = left.size() - at;
        return shared < right.size() && left.compare(at, shared, right, 0, shared) == 0;
    };
    const auto overlaps = [&](const Text &left, const Text &right) {
        for (std::size_t at = 1; at < left.size(); ++at) {
            if (overhangs(left, right, at))
                return true;
        }
        return false;
    };
    std::vector<bool> beater(passes.size(), false);
    for (std::size_t later = 0; later < passes.size(); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            const Text &p = passes[later], &q = passes[earlier];
            if (q.size() < p.size() && p.find(q) != Text::npos)
                return LeftToRight::No;
            beater[earlier] = beater[earlier] || overlaps(p, q);
        }
    }
    bool any = false;
    for (std::size_t b = 0; b < passes.size(); ++b) {
        if (!beater[b])
            continue;
        any = true;
        const Text &q = passes[b];
        if (overlaps(q, q))
            return LeftToRight::No;
        for (std::size_t r = 0; r < passes.size(); ++r) {
            const Text &other = passes[r];
            if (r != b && other.size() > q.size() && other.find(q) != Text::npos)
                return LeftToRight::No;
            if (r < b && (overlaps(other, q) || overlaps(q, other)))
                return LeftToRight::No;
        }
    }
    return any ? LeftToRight::WithBeaters : LeftToRight::WithoutBeaters;
}

// Latin to Cyrillic on bytes in both encodings, where the converter takes
// them, against `want` (the reference's result for `input`).
void checkLatToCyrBytes(
    const Converter &c, const Text &input, const Text &want, const char *what, int round)
{
    const EachByteRoute restore;
    for (const ByteRoutes route : EachByteRoute::all()) {
        setByteRoutes(route);
        for (const ByteEncoding e : { ByteEncoding::Windows1251, ByteEncoding::Utf8 }) {
            const bool utf8 = e == ByteEncoding::Utf8;
            const auto bytes = utf8 ? std::optional(encodeUtf8(input)) : encodeWindows1251(input);
            if (!bytes || !c.latToCyrTakesBytes(e))
                continue;
            const auto expected = utf8 ? std::optional(encodeUtf8(want)) : encodeWindows1251(want);
            ASSERT_TRUE(expected.has_value()) << what;
            std::string out(bytes->size() * c.latToCyrByteGrowth(e) + 4, '\0');
            ConversionScratch scratch;
            const std::size_t n = c.latToCyrBytes(*bytes, e, out.data(), scratch);
            if (n == std::string::npos)
                continue; // the caller's Text route, checked on its own
            out.resize(n);
            ASSERT_EQ(out, *expected)
                << what << (utf8 ? " utf-8 " : " windows-1251 ") << EachByteRoute::name(route)
                << " round " << round << " input " << toUtf8(input);
        }
    }
}

TEST(Differential, LeftToRightTablesInAnyOrder)
{
    // Tables whose entries overlap now and then, over a wider alphabet, with
    // every pass order from the sorted one to random ones: many of them can be
    // converted in one left-to-right pass, many cannot, and all must agree
    // with the passes on Text and on bytes in both encodings. Texts are long
    // enough to be cut into several stretches at characters in no entry.
    Generator g(4044);
    static const char32_t alphabet[] = U"abcdefghABCDxyz'`\"";
    const Table &cyr = builtinCyrLetters();
    int kinds[3] = {};
    for (int round = 0; round < 1500; ++round) {
        // Mostly single characters and a few longer entries, fewer or more
        // of them from table to table.
        Table t;
        const int longer = 2 + g.pick(9);
        for (int j = 0; j < TableSize; ++j) {
            const int kind = g.pick(4);
            const int len = j >= longer ? (g.pick(8) == 0 ? 0 : 1)
                : kind < 2              ? 2
                : kind < 3              ? 3
                                        : 4 + g.pick(14);
            for (int i = 0; i < len; ++i)
                t[std::size_t(j)].push_back(alphabet[g.pick(int(std::size(alphabet)) - 1)]);
        }
        for (int i = TableSize - 1; i > 0; --i)
            std::swap(t[std::size_t(i)], t[std::size_t(g.pick(i + 1))]);
        PassOrder order = SortLatOrder(t);
        if (round % 3 == 1) {
            // Equal lengths in another order.
            for (int i = 0; i < 20; ++i) {
                const int a = g.pick(TableSize), b = g.pick(TableSize);
                if (t[std::size_t(order[a])].size() == t[std::size_t(order[b])].size())
                    std::swap(order[a], order[b]);
            }
        } else if (round % 3 == 2) {
            for (int i = TableSize - 1; i > 0; --i)
                std::swap(order[i], order[g.pick(i + 1)]);
        }
        ++kinds[int(leftToRightKind(t, order))];
        const Converter c(cyr, t, order);
        for (int k = 0; k < 3; ++k) {
            const Text input = g.text(t, 1 + g.pick(k == 2 ? 900 : 40)) + U" x";
            Text fast = input, ref = input;
            ASSERT_EQ(c.latToCyr(fast), Reference::LatToCyr(ref, cyr, t, order));
            ASSERT_EQ(fast, ref) << "round " << round << " input " << toUtf8(input);
            checkLatToCyrBytes(c, input, ref, "random", round);
        }
    }
    // The generator must reach every kind of table.
    EXPECT_GT(kinds[int(LeftToRight::WithoutBeaters)], 200);
    EXPECT_GT(kinds[int(LeftToRight::WithBeaters)], 100);
    EXPECT_GT(kinds[int(LeftToRight::No)], 200);
}

TEST(Differential, LeftToRightOverlapsAtTheEdges)
{
    // Overlaps where the pass order and the leftmost match differ or agree,
    // each placed at the text's start and end, around characters in no entry
    // and with runs long enough for every stretch.
    struct Row
    {
        const char *name;
        std::vector<Text> entries; // in pass order, for letters 0, 1, ...
        Text piece;
    };
    const Row rows[] = {
        { "right wins over left", { U"bc", U"ab" }, U"abc" },
        { "right wins, decided past three characters", { U"bcd", U"ab" }, U"abcd" },
        { "left wins over right", { U"ab", U"bc" }, U"abc" },
        { "one entry overlapping itself", { U"aa" }, U"aaa" },
        { "shorter first inside longer", { U"b", U"abc" }, U"abc" },
        { "longer first around shorter", { U"abc", U"b" }, U"abcb" },
        { "prefix first", { U"ab", U"abc" }, U"abcab" },
        { "chain of overlaps", { U"ab", U"bc", U"cd" }, U"abcd" },
        { "three long", { U"abcd", U"cdef", U"b" }, U"abcdef" },
        { "right wins, then a shorter left one", { U"cd", U"abc", U"ab" }, U"abcdabc" },
        { "right wins over a run", { U"ao", U"aa" }, U"aaaoaao" },
        { "right wins over two", { U"cx", U"bc", U"abc" }, U"abcxbcx" },
        { "right wins but is beaten itself", { U"de", U"cd", U"bc" }, U"bcdebcd" },
        { "right wins and beats the one before it", { U"xc", U"cd", U"bc" }, U"bcdxcd" },
        { "right wins but overlaps itself", { U"cc", U"bc" }, U"bccc" },
    };
    const Table &cyr = builtinCyrLetters();
    for (const Row &row : rows) {
        Table t;
        PassOrder order;
        for (int i = 0; i < TableSize; ++i)
            order[i] = i;
        for (std::size_t i = 0; i < row.entries.size(); ++i)
            t[i] = row.entries[i];
        const Converter c(cyr, t, order);
        for (const Text &input : { row.piece, row.piece + U" " + row.piece,
                 Text(U"xy") + row.piece + U"q" + row.piece + row.piece + U"z" }) {
            Text long_ = input;
            for (int i = 0; i < 200; ++i)
                long_ += (i % 7 == 0 ? Text(U" ") : Text()) + input;
            for (const Text &text : { input, long_ }) {
                Text fast = text, ref = text;
                c.latToCyr(fast);
                Reference::LatToCyr(ref, cyr, t, order);
                ASSERT_EQ(fast, ref) << row.name << ": " << toUtf8(text);
                checkLatToCyrBytes(c, text, ref, row.name, 0);
            }
        }
    }
}

TEST(Differential, ByteRoutesWithTheBuiltInTables)
{
    Generator g(42);
    for (const Table *t : { &builtinGostTable(), &builtinDefaultUserTable() }) {
        const Converter c(builtinCyrLetters(), *t, SortLatOrder(*t));
        for (const ByteEncoding e : { ByteEncoding::Utf8, ByteEncoding::Windows1251 }) {
            EXPECT_TRUE(c.cyrToLatTakesBytes(e));
            EXPECT_TRUE(c.latToCyrTakesBytes(e));
        }
        for (int round = 0; round < 200; ++round)
            for (const ByteEncoding e : { ByteEncoding::Utf8, ByteEncoding::Windows1251 })
                checkBytes(*t, randomBytes(g, *t, e, 400), "builtin", round);
        // A run of the letter whose result grows most, in both encodings.
        std::string shch1251(64, char(0xF9)), shchUtf8;
        for (int i = 0; i < 64; ++i)
            shchUtf8 += "щ";
        checkBytes(*t, shch1251, "run of shch", 0);
        checkBytes(*t, shchUtf8, "run of shch", 0);
    }
}

TEST(Differential, ByteRoutesWhereTwoCharacterEntriesMeet)
{
    // The widest routes write the results of two-character entries 64 bytes
    // at a time, each as a part of its first character's plus a part of its
    // second's, with a few classes of characters that may begin them. Tables
    // here have results that no such parts give, more classes than there is
    // room for, longer entries sharing those characters, and texts of runs
    // of two-character entries across every place of 64-byte groups; and in
    // Windows-1251, entries whose second character is a byte from 0x80 up,
    // which only the first byte's class can tell.
    struct Row
    {
        const char *name;
        std::vector<Text> entries; // for letters 0, 2, 4, ... (capitals)
        bool in1251 = false; // the texts in Windows-1251 (else UTF-8)
    };
    const Row rows[] = {
        { "parts disagree", { U"ab", U"ac", U"dc", U"db", U"a", U"b", U"c", U"d" } },
        { "many classes",
            { U"ak", U"bk", U"bl", U"cl", U"dm", U"em", U"en", U"fn", U"go", U"ho", U"hp", U"ip",
                U"jq", U"a", U"k", U"q" } },
        { "many longer",
            { U"akl", U"blm", U"cmn", U"dno", U"eop", U"fpq", U"gqr", U"hrs", U"ist", U"jtk", U"ak",
                U"cm", U"ep", U"gq", U"a", U"j" } },
        { "runs in GOST", {} },
        { "second from 0x80", { U"a\u2019", U"b\u00AB", U"a", U"b" }, true },
    };
    Generator g(2264);
    for (const Row &row : rows) {
        Table t = builtinGostTable();
        if (!row.entries.empty()) {
            t = Table();
            for (std::size_t i = 0; i < row.entries.size(); ++i)
                t[2 * i] = row.entries[i];
        }
        static const char32_t *const pieces[]
            = { U"ab", U"ac", U"db", U"dc", U"ak", U"bl", U"hp", U"jq", U"akl", U"ist", U"jj",
                  U"jo", U"zh", U"sh", U"shh", U"JA", U"x", U"'", U" ", U"a\u2019", U"b\u00AB" };
        for (int round = 0; round < 6; ++round) {
            Text run;
            while (run.size() < 400)
                run += pieces[g.pick(round < 3 ? 10 + 3 * round : int(std::size(pieces)))];
            for (std::size_t lead = 0; lead <= 70; ++lead) {
                const Text text = Text(lead, U'x') + run;
                checkBytes(t, row.in1251 ? *encodeWindows1251(text) : encodeUtf8(text), row.name,
                    int(lead));
            }
        }
    }
}

TEST(Differential, ByteRoutesOnLongTexts)
{
    // Long enough for the four stretches of the sweep and for the bitmaps'
    // word boundaries; entries longer than 64 characters cross several words.
    Generator g(8);
    for (int round = 0; round < 20; ++round) {
        Table t = g.table(false);
        t[g.pick(TableSize)] = Text(70, U'a');
        t[g.pick(TableSize)] = Text(65, U'a') + U'b';
        for (const ByteEncoding e : { ByteEncoding::Utf8, ByteEncoding::Windows1251 }) {
            std::string s = randomBytes(g, t, e, 6000) + std::string(300, 'a');
            checkBytes(t, s, "long", round);
        }
    }
}

TEST(Differential, ByteRoutesAtEveryLengthAndByteValue)
{
    // The vector routes work in groups, blocks and stretches with a few
    // elements of lookahead: every length up to several groups, and every byte
    // value at places around the edges of groups (16 and 32 bytes), blocks (64)
    // and stretches of units (512), on the built-in tables, a table of long
    // and overlapping entries, and random ones.
    Generator g(2212);
    std::vector<Table> tables = { builtinGostTable(), builtinDefaultUserTable() };
    Table overlapping = builtinGostTable();
    overlapping[0] = U"shh";
    overlapping[2] = U"hhs";
    overlapping[4] = U"jjjj";
    tables.push_back(overlapping);
    for (int i = 0; i < 4; ++i)
        tables.push_back(g.table(false));
    int round = 0;
    for (const Table &t : tables) {
        for (const ByteEncoding e : { ByteEncoding::Utf8, ByteEncoding::Windows1251 }) {
            const std::string base = randomBytes(g, t, e, 500);
            for (std::size_t len = 0; len <= 260 && len <= base.size(); ++len)
                checkBytes(t, base.substr(0, len), "length", ++round);
            for (int b = 0; b < 256; ++b) {
                for (const bool leads : { false, true }) {
                    std::string s = base.substr(0, 600);
                    for (const std::size_t at : { 0, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 127,
                             128, 129, 150, 511, 512, 513 }) {
                        if (at < s.size())
                            s[at] = char(b);
                        // A lead byte of a Cyrillic letter after it as well.
                        if (leads && at + 1 < s.size())
                            s[at + 1] = char(0xD0 | (b & 1));
                    }
                    checkBytes(t, s, "byte", b);
                }
            }
        }
    }
}

} // namespace
