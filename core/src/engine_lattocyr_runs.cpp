// The tables of the AVX-512 Latin to Cyrillic routes (engine_avx512.cpp)
// and the AVX2 one (engine_avx2_lattocyr.cpp), made from the pair steps.
//
// Most steps take one byte, and their result depends on that byte alone;
// many others take two bytes and are not walked. The routes find both kinds
// 64 bytes at a time with a classifier and write them in bulk; only at a
// pair that makes a longer step does the scan step as the other routes do
// (stepRows1251 and stepRowsUtf8). Which pairs make which step comes from the
// pair steps themselves, so the routes give what those give on any table.
//
// The classifier. A byte pair (b0, b1) makes a two-byte step or a longer one
// when the classes of b0 (`starts`, a bit per distinct set of such b1) meet
// those that b1 completes (`follows`); `twoClasses` says which bits are
// which. Bit 0x80 of `starts` marks a byte that is always stepped one by one.
// A two-byte step's result is pairFirst[b0] + pairSecond[b1], byte by byte.
// Bytes from 0x80 up must make one-byte steps that pass them unchanged,
// whatever follows and whatever comes before them (checked; otherwise the
// routes are not taken): they are in no pattern, and a lookup gives 0 for
// them.

#include "engine_impl.h"
#include "engine_onepass.h"

#include <bitset>
#include <vector>

namespace lexoria {

using namespace OnePass;

namespace {

using Internal::LatRunTables;

// A pair's step as the classifier sees it.
enum class Kind { One, Two, Long };
struct PairStep
{
    Kind kind = Kind::Long;
    std::uint8_t first = 0, second = 0; // the result: one or two bytes
};

void putBands(const LatRunTables::Entries &entries, LatRunTables::Bands &t)
{
    t.rows = 0;
    for (std::size_t h = 0; h < 8; ++h) {
        for (std::size_t l = 0; l < 16; ++l) {
            const std::uint8_t before = h > 0 ? entries[16 * (h - 1) + l] : 0;
            const auto v = std::uint8_t(entries[16 * h + l] ^ before);
            t.row[h][l] = t.row[h][l + 16] = v;
            t.rows |= v != 0 ? 1u << h : 0;
        }
    }
}

// Per byte below 0x80 as a first byte: the second bytes (below 0x80) that
// make a two-byte step, those that make a longer one, and the one-byte
// step's result.
struct FirstByte
{
    std::bitset<128> two, longer;
    bool always = false; // always stepped one by one
    bool haveOne = false;
    std::uint8_t one[2] = {};
};

// A two-byte step's result is written as pairFirst[b0] + pairSecond[b1]
// (each of its bytes): a solution over the graph of first and second bytes
// joined by their steps, one component at a time. Where a component has
// none, its first bytes' two-byte steps are stepped one by one.
using PairResults = std::vector<std::array<std::array<std::uint8_t, 2>, 128>>; // [b0][b1]

void solvePairs(std::array<FirstByte, 128> &bytes, const PairResults &result,
    std::array<std::uint8_t, 128> (&a)[2], std::array<std::uint8_t, 128> (&b)[2])
{
    std::array<int, 128> seenA {}, seenB {};
    int component = 0;
    for (unsigned start = 0; start < 128; ++start) {
        if (bytes[start].two.none() || seenA[start] != 0)
            continue;
        ++component;
        std::vector<unsigned> firsts = { start }, queue = { start };
        seenA[start] = component;
        a[0][start] = a[1][start] = 0;
        bool agrees = true;
        // Queue entries: first bytes as they are, second bytes + 128.
        for (std::size_t at = 0; at < queue.size(); ++at) {
            const unsigned node = queue[at];
            for (unsigned other = 0; other < 128; ++other) {
                const unsigned b0 = node < 128 ? node : other, b1 = node < 128 ? other : node - 128;
                if (!bytes[b0].two.test(b1))
                    continue;
                for (int k = 0; k < 2; ++k) {
                    if (node < 128 && seenB[b1] == 0)
                        b[k][b1] = std::uint8_t(result[b0][b1][k] - a[k][b0]);
                    else if (node >= 128 && seenA[b0] == 0)
                        a[k][b0] = std::uint8_t(result[b0][b1][k] - b[k][b1]);
                    agrees = agrees && std::uint8_t(a[k][b0] + b[k][b1]) == result[b0][b1][k];
                }
                if (node < 128 && seenB[b1] == 0) {
                    seenB[b1] = component;
                    queue.push_back(b1 + 128);
                } else if (node >= 128 && seenA[b0] == 0) {
                    seenA[b0] = component;
                    firsts.push_back(b0);
                    queue.push_back(b0);
                }
            }
        }
        if (!agrees) {
            for (const unsigned b0 : firsts) {
                bytes[b0].longer |= bytes[b0].two;
                bytes[b0].two.reset();
            }
        }
    }
}

// `read(v)` says what step v does.
template<typename Step, typename Read>
void buildRunTables(const Step *steps, Read read, LatRunTables &t)
{
    for (unsigned b0 = 0x80; b0 < 256; ++b0) {
        for (unsigned b1 = 0; b1 < 256; ++b1) {
            const PairStep s = read(steps[b0 | b1 << 8]);
            if (s.kind != Kind::One || s.first != b0 || s.second != 0)
                return; // not usable
        }
    }
    std::array<FirstByte, 128> bytes;
    PairResults result(128);
    for (unsigned b0 = 0; b0 < 0x80; ++b0) {
        FirstByte &f = bytes[b0];
        for (unsigned b1 = 0; b1 < 256; ++b1) {
            const PairStep s = read(steps[b0 | b1 << 8]);
            if (s.kind == Kind::One) {
                // A one-byte result depends on its byte alone; checked all the same.
                f.always = f.always || (f.haveOne && (s.first != f.one[0] || s.second != f.one[1]));
                f.haveOne = true;
                f.one[0] = s.first;
                f.one[1] = s.second;
                continue;
            }
            if (b1 >= 0x80) {
                f.always = true;
                continue;
            }
            if (s.kind == Kind::Two) {
                f.two.set(b1);
                result[b0][b1][0] = s.first;
                result[b0][b1][1] = s.second;
            } else {
                f.longer.set(b1);
            }
        }
    }
    std::array<std::uint8_t, 128> pairA[2] {}, pairB[2] {};
    solvePairs(bytes, result, pairA, pairB);
    // Seven bits for the classes. Those of longer steps may share one (a
    // pair is then stepped one by one that need not be); those of two-byte
    // steps may not, and beyond six, when there are longer ones, the last
    // gives way (its first bytes' two-byte steps are then stepped too).
    std::vector<std::bitset<128>> twos, longers;
    for (;;) {
        twos.clear();
        longers.clear();
        const auto classOf = [](std::vector<std::bitset<128>> &classes, const std::bitset<128> &s) {
            if (std::find(classes.begin(), classes.end(), s) == classes.end())
                classes.push_back(s);
        };
        for (const FirstByte &f : bytes) {
            if (f.always)
                continue;
            if (f.two.any())
                classOf(twos, f.two);
            if (f.longer.any())
                classOf(longers, f.longer);
        }
        if (twos.size() + (longers.empty() ? 0 : 1) <= 7)
            break;
        for (FirstByte &f : bytes) {
            if (f.two == twos.back()) {
                f.longer |= f.two;
                f.two.reset();
            }
        }
    }
    std::array<std::uint8_t, 128> starts {}, follows {}, first {}, firstSecond {};
    const auto bitOf = [&](const std::bitset<128> &s, bool two) -> unsigned {
        const std::vector<std::bitset<128>> &classes = two ? twos : longers;
        const std::size_t c
            = std::size_t(std::find(classes.begin(), classes.end(), s) - classes.begin());
        return 1u << (two ? c : std::min<std::size_t>(twos.size() + c, 6));
    };
    for (unsigned b0 = 0; b0 < 0x80; ++b0) {
        const FirstByte &f = bytes[b0];
        first[b0] = std::uint8_t(f.one[0] ^ b0);
        firstSecond[b0] = f.one[1];
        if (f.always) {
            starts[b0] = 0x80;
            continue;
        }
        unsigned bits = 0;
        if (f.two.any())
            bits |= bitOf(f.two, true);
        if (f.longer.any())
            bits |= bitOf(f.longer, false);
        starts[b0] = std::uint8_t(bits);
        for (unsigned b1 = 0; b1 < 0x80; ++b1) {
            if (f.two.test(b1))
                follows[b1] |= std::uint8_t(bitOf(f.two, true));
            if (f.longer.test(b1))
                follows[b1] |= std::uint8_t(bitOf(f.longer, false));
        }
    }
    t.twoClasses = std::uint8_t((1u << twos.size()) - 1);
    t.first = first;
    t.firstSecond = firstSecond;
    t.starts = starts;
    t.follows = follows;
    t.pairFirst = pairA[0];
    t.pairFirst2 = pairA[1];
    t.pairSecond = pairB[0];
    t.pairSecond2 = pairB[1];
    putBands(t.first, t.firstBands);
    putBands(t.starts, t.startsBands);
    putBands(t.follows, t.followsBands);
    putBands(t.pairFirst, t.pairFirstBands);
    putBands(t.pairSecond, t.pairSecondBands);
    t.usable = true;
}

} // namespace

const LatRunTables &Converter::Impl::latRuns1251Tables() const
{
    std::call_once(latRuns1251Built, [this] {
        buildRunTables(
            latStep1251Table(),
            [](std::uint16_t v) {
                PairStep s;
                s.kind = v & Longer1251 ? Kind::Long : v & Two1251 ? Kind::Two : Kind::One;
                s.first = std::uint8_t(v);
                return s;
            },
            latRuns1251);
    });
    return latRuns1251;
}

const LatRunTables &Converter::Impl::latRunsUtf8Tables() const
{
    std::call_once(latRunsUtf8Built, [this] {
        buildRunTables(
            latStepUtf8Table(),
            [](std::uint64_t v) {
                PairStep s;
                const unsigned count = unsigned(v >> 32) & 7;
                s.kind = v & LongerUtf8 || count == 0 || count > 2 ? Kind::Long
                    : v & TwoUtf8                                  ? Kind::Two
                                                                   : Kind::One;
                s.first = std::uint8_t(v);
                s.second = count == 2 ? std::uint8_t(v >> 8) : 0;
                return s;
            },
            latRunsUtf8);
    });
    return latRunsUtf8;
}

} // namespace lexoria
