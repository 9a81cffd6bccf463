// The tables of the AVX-512 Latin to Cyrillic routes (engine_avx512.cpp)
// and the AVX2 one (engine_avx2_lattocyr.cpp), made from the pair steps.
//
// Most steps take one byte, and their result depends on that byte alone;
// many others take two bytes and are not walked. The routes find both kinds
// 64 bytes at a time with a classifier and write them in bulk; only at a
// pair that makes a longer step does the scan step as the other routes do,
// by the stop steps made here. Everything comes from the symbol steps
// (Converter::Impl::SymbolStepper), which give what the byte pair steps give,
// so the routes give what those give on any table; the byte pair tables
// themselves (128 and 512 KiB) are not needed.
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
    for (std::size_t h = 0; h < 8; ++h) {
        for (std::size_t l = 0; l < 16; ++l) {
            const std::uint8_t before = h > 0 ? entries[16 * (h - 1) + l] : 0;
            const auto v = std::uint8_t(entries[16 * h + l] ^ before);
            t.row[h][l] = t.row[h][l + 16] = v;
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
// none, its first bytes' two-byte steps are stepped one by one. `read(b0,
// b1)` gives the steps.
template<typename Read>
void solvePairs(std::array<FirstByte, 128> &bytes, Read read, std::array<std::uint8_t, 128> (&a)[2],
    std::array<std::uint8_t, 128> (&b)[2])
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
                const PairStep s = read(b0, b1);
                const std::uint8_t result[2] = { s.first, s.second };
                for (int k = 0; k < 2; ++k) {
                    if (node < 128 && seenB[b1] == 0)
                        b[k][b1] = std::uint8_t(result[k] - a[k][b0]);
                    else if (node >= 128 && seenA[b0] == 0)
                        a[k][b0] = std::uint8_t(result[k] - b[k][b1]);
                    agrees = agrees && std::uint8_t(a[k][b0] + b[k][b1]) == result[k];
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

// `read(b0, b1)` says what the step at that pair does; it depends on b1
// only by its symbol, `sym[b1]`, so one byte of each symbol stands for all.
template<typename Read>
void buildRunTables(const std::uint16_t *sym, Read read, LatRunTables &t)
{
    const std::size_t symbols = 1 + *std::max_element(sym, sym + 256);
    std::vector<std::bitset<128>> lowOf(symbols); // the bytes below 0x80 of each
    std::vector<unsigned> all; // a byte of each symbol below 0x80, and of each from it
    std::vector<bool> seen(2 * symbols, false);
    for (unsigned b = 0; b < 256; ++b) {
        const std::size_t at = sym[b] + (b < 0x80 ? 0 : symbols);
        if (b < 0x80)
            lowOf[sym[b]].set(b);
        if (!seen[at])
            all.push_back(b);
        seen[at] = true;
    }
    // Symbol 0 is in no pattern, so a step from a byte of it is the same
    // whatever follows: one follower says it.
    const std::vector<unsigned> one = { all.front() };
    for (unsigned b0 = 0x80; b0 < 256; ++b0) {
        for (const unsigned b1 : sym[b0] == 0 ? one : all) {
            const PairStep s = read(b0, b1);
            if (s.kind != Kind::One || s.first != b0 || s.second != 0)
                return; // not usable
        }
    }
    std::array<FirstByte, 128> bytes;
    for (unsigned b0 = 0; b0 < 0x80; ++b0) {
        FirstByte &f = bytes[b0];
        for (const unsigned b1 : sym[b0] == 0 ? one : all) {
            const PairStep s = read(b0, b1);
            if (s.kind == Kind::One) {
                // A one-byte result depends on its byte alone; checked all the same.
                f.always = f.always || (f.haveOne && (s.first != f.one[0] || s.second != f.one[1]));
                f.haveOne = true;
                f.one[0] = s.first;
                f.one[1] = s.second;
            } else if (b1 >= 0x80) {
                f.always = true;
            } else {
                (s.kind == Kind::Two ? f.two : f.longer) |= lowOf[sym[b1]];
            }
        }
    }
    std::array<std::uint8_t, 128> pairA[2] {}, pairB[2] {};
    solvePairs(bytes, read, pairA, pairB);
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
        const unsigned twoBit = f.two.any() ? bitOf(f.two, true) : 0;
        const unsigned longerBit = f.longer.any() ? bitOf(f.longer, false) : 0;
        starts[b0] = std::uint8_t(twoBit | longerBit);
        for (unsigned b1 = 0; starts[b0] != 0 && b1 < 0x80; ++b1) {
            if (f.two.test(b1))
                follows[b1] |= std::uint8_t(twoBit);
            if (f.longer.test(b1))
                follows[b1] |= std::uint8_t(longerBit);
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

// The stop steps (LatRunTables::stopPairs) of the first bytes whose classes
// are those of longer steps or always stepped: the symbol steps with each
// byte's own result put in, and the rows by the third byte made per first
// byte's own result and symbol row (up to 255; the rest are walked).
template<typename Stepper>
void buildStopSteps(const Stepper &s, LatRunTables &t)
{
    t.stopPairs.assign(256, 0); // row 0: never read
    t.stopRows.assign(256, UndecidedUtf8);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> made; // (own, symbol row) per row
    unsigned char at[3] = {};
    for (unsigned b0 = 0; b0 < 0x80; ++b0) {
        if ((t.starts[b0] & ~t.twoClasses) == 0)
            continue;
        t.stopOf[b0] = std::uint8_t(t.stopPairs.size() / 256);
        at[0] = static_cast<unsigned char>(b0);
        for (unsigned b1 = 0; b1 < 256; ++b1) {
            at[1] = static_cast<unsigned char>(b1);
            std::uint64_t v = s.pair(at);
            const std::uint64_t row = (v >> RowShiftUtf8) & 0xFF;
            if (v & LongerUtf8 && row != 0) {
                const std::pair<std::uint64_t, std::uint64_t> key(s.result(-1, at[0]), row);
                auto found = std::find(made.begin(), made.end(), key);
                if (found == made.end() && made.size() < 255) {
                    made.push_back(key);
                    found = made.end() - 1;
                    for (unsigned b2 = 0; b2 < 256; ++b2) {
                        at[2] = static_cast<unsigned char>(b2);
                        t.stopRows.push_back(s.row(v, at));
                    }
                }
                const auto number
                    = std::uint64_t(found == made.end() ? 0 : 1 + (found - made.begin()));
                v = (v & ~(std::uint64_t(0xFF) << RowShiftUtf8)) | number << RowShiftUtf8;
            }
            t.stopPairs.push_back(v);
        }
    }
}

} // namespace

const LatRunTables &Converter::Impl::latRunsTables(bool utf8) const
{
    LatRunTables &t = utf8 ? latRunsUtf8 : latRuns1251;
    std::call_once(utf8 ? latRunsUtf8Built : latRuns1251Built, [&] {
        const SymbolStepper steps { this, utf8, utf8 ? symUtf8.data() : sym1251.data() };
        buildRunTables(
            steps.sym,
            [&](unsigned b0, unsigned b1) {
                const unsigned char at[2]
                    = { static_cast<unsigned char>(b0), static_cast<unsigned char>(b1) };
                const std::uint64_t v = steps.pair(at);
                // Results of up to two bytes only: one place of each vector.
                const unsigned count = unsigned(v >> 32) & 7;
                PairStep s;
                s.kind = v & LongerUtf8 || count == 0 || count > 2 ? Kind::Long
                    : v & TwoUtf8                                  ? Kind::Two
                                                                   : Kind::One;
                s.first = std::uint8_t(v);
                s.second = count == 2 ? std::uint8_t(v >> 8) : 0;
                return s;
            },
            t);
        if (t.usable)
            buildStopSteps(steps, t);
    });
    return t;
}

template<bool Utf8>
std::size_t Converter::Impl::latToCyrRunsRest(
    const LatRunTables &t, const unsigned char *p, const unsigned char *end, char *out) const
{
    if (!t.usable) {
        const auto *const in = reinterpret_cast<const char *>(p);
        return Utf8 ? latToCyrOnePassUtf8(in, std::size_t(end - p), out, true)
                    : latToCyrOnePass1251(in, std::size_t(end - p), out, true);
    }
    // As the scan of 64 bytes decides each pair, byte by byte.
    const StopStepper stops { t.stopOf.data(), t.stopPairs.data(), t.stopRows.data() };
    char *o = out;
    while (end - p >= 2) {
        const unsigned b0 = p[0], b1 = p[1];
        const unsigned starts = b0 < 0x80 ? t.starts[b0] : 0;
        const unsigned follows = b1 < 0x80 ? t.follows[b1] : 0;
        if (starts & (follows | 0x80) & ~unsigned(t.twoClasses)) {
            stepWith<Utf8>(stops, p, end, o);
        } else if (starts & follows & t.twoClasses) {
            *o++ = char(t.pairFirst[b0] + t.pairSecond[b1]);
            const auto second = std::uint8_t(t.pairFirst2[b0] + t.pairSecond2[b1]);
            if (Utf8 && second != 0)
                *o++ = char(second);
            p += 2;
        } else if (b0 >= 0x80) {
            *o++ = char(b0); // passes unchanged (the tables are made only then)
            ++p;
        } else {
            *o++ = char(t.first[b0] ^ b0);
            if (Utf8 && t.firstSecond[b0] != 0)
                *o++ = char(t.firstSecond[b0]);
            ++p;
        }
    }
    if (p < end) {
        if constexpr (Utf8)
            walkUtf8(p, end, o);
        else
            walk1251(p, end, o++);
    }
    return std::size_t(o - out);
}

template std::size_t Converter::Impl::latToCyrRunsRest<false>(
    const LatRunTables &, const unsigned char *, const unsigned char *, char *) const;
template std::size_t Converter::Impl::latToCyrRunsRest<true>(
    const LatRunTables &, const unsigned char *, const unsigned char *, char *) const;

} // namespace lexoria
