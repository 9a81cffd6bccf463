#pragma once

// What a prepared Converter holds, shared by the two directions' sources.

#include "lexoria/core/engine.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// The vector forms this build can hold. AVX2 is left out on Windows: GCC
// there does not align the stack for 32-byte values it spills.
#if defined(__SSE2__) || defined(_M_X64)
#define LEXORIA_SSE2 1
#else
#define LEXORIA_SSE2 0
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define LEXORIA_AVX2 1
#else
#define LEXORIA_AVX2 0
#endif

namespace lexoria {

namespace Internal {

// What the byte routes run as, from byteRoutes() and what the processor has:
// Portable is the vector routes' steps without vector instructions.
enum class RouteForm { Plain, Portable, Sse2, Avx2, Avx512 };
RouteForm routeForm();

// Code points below this bound are looked up in flat arrays; the rest (rare in
// tables and texts) in hash maps.
constexpr char32_t FlatLimit = 0x800;
constexpr std::size_t Saturated = MaxTextLength + 1;

inline std::size_t saturatingAdd(std::size_t a, std::size_t b)
{
    return a + b > Saturated || a + b < a ? Saturated : a + b;
}

// Resizes without writing the new elements first: the caller's `write`
// fills the storage and returns the length it used. Where the library
// cannot do that, the new elements are zeroed first (slower, same result).
template<typename String, typename Write>
void resizeForOverwrite(String &s, std::size_t n, Write write)
{
#if defined(__cpp_lib_string_resize_and_overwrite)
    s.resize_and_overwrite(
        n, [&](typename String::value_type *p, std::size_t) { return write(p); });
#else
    s.resize(n);
    s.resize(write(s.data()));
#endif
}

// An expansion of up to 16 bytes, copied whole and advanced by its length.
struct ByteSlot
{
    char bytes[16];
};

// What the AVX-512 Latin to Cyrillic routes look up per byte below 0x80
// (engine_lattocyr_runs.cpp says what each entry means).
struct LatRunTables
{
    bool usable = false;
    using Entries = std::array<std::uint8_t, 128>;
    alignas(64) Entries first, firstSecond; // a one-byte step's result (first XOR the byte)
    alignas(64) Entries starts; // a bit per class of first bytes (0x80: always stepped)
    alignas(64) Entries follows; // the classes for which this second byte makes more
    // A two-byte step's result: pairFirst of its first byte plus pairSecond
    // of its second, for each of (up to) two bytes.
    alignas(64) Entries pairFirst, pairFirst2, pairSecond, pairSecond2;
    std::uint8_t twoClasses = 0; // the bits of classes of two-byte steps
    // The same for the AVX2 route's lookups: sixteen entries a row, doubled
    // for both halves of a vector; row h holds those of bytes 16h .. 16h + 15
    // XOR those of the row before (row 0: themselves).
    struct Bands
    {
        alignas(32) std::array<std::array<std::uint8_t, 32>, 8> row {};
    };
    Bands firstBands, startsBands, followsBands, pairFirstBands, pairSecondBands;
    // The steps where the scan stops, in the symbol steps' form with each
    // byte's own result in place: per first byte that may begin such a step,
    // a row by the second byte (`stopOf`: its number; 0: none, never read),
    // and rows by the third byte where the step walks the trie. A few KiB: a
    // table of every pair would cost a fresh process a page fault for each
    // 4 KiB that it zeroes.
    std::array<std::uint8_t, 256> stopOf {};
    std::vector<std::uint64_t> stopPairs;
    std::vector<std::uint64_t> stopRows;
};

} // namespace Internal

using Internal::FlatLimit;
using Internal::Saturated;

// One occurrence found by the sweep: where it ends and the automaton's state
// there (which says which patterns end).
struct SweepHit
{
    std::uint32_t end;
    std::uint32_t state;
};

struct ConversionScratch::Buffers
{
    std::unique_ptr<SweepHit[]> hits;
    std::size_t hitsCapacity = 0;
    std::unique_ptr<std::uint32_t[]> starts; // occurrence starts grouped by pass
    std::size_t startsCapacity = 0;
    std::unique_ptr<std::uint64_t[]> taken; // positions inside a match
    std::unique_ptr<std::uint64_t[]> skip; // ... other than its first
    std::size_t bitWords = 0;
    std::vector<std::size_t> first;

    // Raw storage: written before it is read, so never zero-filled.
    template<typename T>
    static void ensure(std::unique_ptr<T[]> &p, std::size_t &capacity, std::size_t n)
    {
        if (capacity >= n)
            return;
        p.reset(new T[n]);
        capacity = n;
    }
};

// Latin to Cyrillic cuts a text into this many stretches and works on them
// side by side: independent chains of loads instead of one.
inline constexpr int LatStretches = 4;

// Cuts [0, n) into up to LatStretches stretches, each but the first starting
// after an element whose symbol is 0: a character in no pattern, where no
// match can lie across and matching starts afresh. Where none lies within
// 4096 elements of a cut's place, the cut falls back on the one before and
// leaves a stretch empty.
template<std::size_t N, typename Elem, typename Sym>
void cutStretches(const Elem *buf, std::size_t n, Sym sym, std::size_t (&cut)[N + 1])
{
    cut[0] = 0;
    for (std::size_t k = 1; k < N; ++k) {
        std::size_t i = std::max(cut[k - 1], n / N * k);
        const std::size_t limit = std::min(n, i + 4096);
        while (i < limit && sym(buf[i]) != 0)
            ++i;
        cut[k] = i < limit ? i + 1 : cut[k - 1];
    }
    cut[N] = n;
}

struct Converter::Impl
{
    Table cyrLetters;
    Table active;
    PassOrder latOrder;

    // --- Cyrillic to Latin -------------------------------------------------
    // Each letter's final expansion: its entry with every letter of a higher
    // index replaced by that letter's own expansion (what the later passes do
    // to it). Conversion is then one substitution per character.
    bool cyrFast = false;
    std::array<std::int8_t, FlatLimit> cyrIndex; // -1: no letter
    std::array<std::size_t, TableSize> expLength {}; // saturated
    std::array<std::array<char32_t, 4>, TableSize> expShort {};
    // Every code point below FlatLimit with its short expansion (itself when it
    // is no letter), so the common loop has no branch on the character.
    // Made on first use (34 KiB that a run of the filter does not need).
    struct FlatExpansions
    {
        std::array<std::array<char32_t, 4>, FlatLimit> exp;
        std::array<std::uint8_t, FlatLimit> len;
    };
    mutable std::once_flag flatBuilt;
    mutable std::unique_ptr<FlatExpansions> flat;
    const FlatExpansions &flatExpansions() const;
    std::array<Text, TableSize> expLong; // materialised when of moderate size
    std::size_t maxExpLength = 0;
    std::size_t maxShortLength = 1; // of FlatExpansions::len

    // The same expansions as encoded bytes: for Windows-1251 one slot per
    // byte; for UTF-8 one per two-byte sequence D0 80 .. D1 BF (U+0400 ..
    // U+047F, where every letter lies), all other bytes passing unchanged.
    bool cyrBytes1251 = false;
    bool cyrBytesUtf8 = false;
    std::size_t cyrGrowth1251 = 1;
    std::size_t cyrGrowthUtf8 = 1;
    std::array<Internal::ByteSlot, 256> cyrSlot1251 {};
    std::array<std::uint8_t, 256> cyrLen1251 {};
    std::array<Internal::ByteSlot, 128> cyrSlotUtf8 {};
    std::array<std::uint8_t, 128> cyrLenUtf8 {};
    // When no result is longer than seven bytes: the bytes and, in the top
    // byte, their number; one load and one store a character.
    bool cyrPacked1251 = false;
    bool cyrPackedUtf8 = false;
    std::array<std::uint64_t, 256> cyrPack1251 {};
    std::array<std::uint64_t, 128> cyrPackUtf8 {};
    // When no result is longer than three bytes, two characters' results fit
    // one packed word: a table of every Windows-1251 byte pair (the first byte
    // in the low half of the index), one load and one store per two bytes.
    // Built on first use; most converters never see bytes.
    bool cyrPairs1251 = false;
    mutable std::once_flag cyrPairsBuilt;
    mutable std::unique_ptr<std::uint64_t[]> cyrPair1251;
    const std::uint64_t *pairTable1251() const;
    // Packed results per unit for the UTF-8 vector route, built on first use.
    static constexpr std::size_t UnitNothing = 384;
    static constexpr std::size_t UnitCount = 385;
    mutable std::once_flag cyrUnitsBuilt;
    mutable std::unique_ptr<std::uint64_t[]> cyrUnits;
    const std::uint64_t *unitTable() const;
    std::pair<std::size_t, std::size_t> cyrToLatUtf8Vector(
        const unsigned char *src, std::size_t n, char *out) const;
    // Where no result is longer than three bytes: per byte, each byte of its
    // result and their number, for the AVX-512 route's lookups.
    alignas(64) std::array<std::array<std::uint8_t, 256>, 4> cyrLanes1251 {};
    std::pair<std::size_t, std::size_t> cyrToLat1251Avx512(
        const unsigned char *src, std::size_t n, char *out) const;
    std::pair<std::size_t, std::size_t> cyrToLatUtf8Avx2(
        const unsigned char *src, std::size_t n, char *out) const;

    // --- Latin to Cyrillic -------------------------------------------------
    bool latFast = false;
    struct Pass
    {
        Text pattern;
        char32_t letter;
    };
    std::vector<Pass> matchPasses; // passes resolved by matching, in pass order
    std::vector<std::uint32_t> passLength;
    std::array<char32_t, FlatLimit> singleFlat; // trailing one-character passes
    std::unordered_map<char32_t, char32_t> singleMap;
    bool singleAny = false;

    // Aho-Corasick automaton over the distinct match-pass patterns, built on
    // first use (the one-pass routes never need it) where it fits.
    bool automatonFits = false;
    mutable std::once_flag automatonBuilt;
    bool haveAutomaton() const;
    void buildAutomaton() const;
    mutable bool automaton = false;
    std::array<std::uint16_t, FlatLimit> symFlat {};
    std::unordered_map<char32_t, std::uint16_t> symMap;
    int symbols = 1; // 0: a character that occurs in no pattern
    // The transitions packed for the sweep: symbols padded to a power of two,
    // each entry (next state << shift) << 1, low bit set when the next state
    // ends a pattern. One load per character on the hot path.
    mutable std::vector<std::uint32_t> packed;
    mutable unsigned shift = 0;
    mutable std::vector<std::int32_t> outStart; // per state, into outList
    mutable std::vector<std::int32_t> outList; // pass numbers

    // Characters of all non-empty entries: anything else is a safe cut.
    std::array<bool, FlatLimit> entryCharFlat {};
    std::unordered_set<char32_t> entryCharSet;

    // Bytes to bytes. Patterns and letters in each encoding; a pattern that
    // the encoding cannot hold never matches there (empty here).
    bool latBytes1251 = false;
    bool latBytesUtf8 = false;
    std::size_t latGrowthUtf8 = 1;
    std::vector<std::string> pattern1251;
    std::vector<std::string> patternUtf8;
    std::array<std::uint16_t, 256> sym1251 {};
    std::array<std::uint16_t, 256> symUtf8 {};
    std::array<bool, 256> break1251 {};
    std::array<bool, 256> breakUtf8 {};
    std::array<char, 256> single1251 {}; // byte after the one-character passes
    std::array<std::uint32_t, 256> singleUtf8 {}; // up to four bytes, ...
    std::array<std::uint8_t, 256> singleUtf8Len {}; // ... this many
    std::vector<char> letter1251; // per match pass
    std::vector<std::uint32_t> letterUtf8;
    std::vector<std::uint8_t> letterUtf8Len;

    // --- Latin to Cyrillic in one left-to-right pass -------------------------
    // Where the table's order never lets a match to the right win over an
    // overlapping one to the left (see prepareLatOnePass), taking the longest
    // match at each free position from the left gives the passes' result.
    bool latOnePass = false;
    // Trie of the match passes' patterns over their symbols: child of node
    // `v` by symbol `a` at v * symbols + a (0: none; the root is node 0 and is
    // nobody's child); per node the pass that ends there, or -1.
    std::vector<std::uint16_t> trieNext;
    std::vector<std::int32_t> triePass;
    // Per match pass, the passes whose occurrences beat it when they start
    // this far into it (and end after it).
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> beatenBy;
    std::vector<bool> trieHasChild;
    // Per pair of characters, what one step does, built on first use: over
    // symbols for Text, over bytes for each encoding.
    unsigned latStepShift = 0;
    mutable std::once_flag latStepSymBuilt, latStep1251Built, latStepUtf8Built;
    mutable std::unique_ptr<std::uint32_t[]> latStepSym; // [s0 << latStepShift | s1]
    mutable std::unique_ptr<std::uint16_t[]> latStep1251; // [b0 | b1 << 8]
    mutable std::unique_ptr<std::uint64_t[]> latStepUtf8; // [b0 | b1 << 8]
    // Rows of steps by a third byte (RowShift1251, RowShiftUtf8), built with
    // the pair steps.
    mutable std::vector<std::uint16_t> latThird1251;
    mutable std::vector<std::uint64_t> latThirdUtf8;
    template<typename Step, typename StepOf>
    void addThirdRows(Step *pairs, Step longer, Step undecided, unsigned rowShift,
        std::vector<Step> &rows, StepOf stepOf) const;
    const std::uint32_t *latStepSymTable() const;
    const std::uint16_t *latStep1251Table() const;
    const std::uint64_t *latStepUtf8Table() const;
    // The same steps per pair of symbols, worked out when asked, for
    // making the run routes' tables (engine_lattocyr_runs.cpp) without the
    // byte tables: those take 128 and 512 KiB, which a fresh process pays for
    // in page faults and filling at more than a megabyte's conversion. One
    // form for both encodings, that of the UTF-8 steps (a Windows-1251 result
    // is its one byte): the step of the pair at p, and where that walks the
    // trie, the step by the third byte.
    struct SymbolStepper
    {
        const Impl *d;
        bool utf8;
        const std::uint16_t *sym;
        std::uint64_t result(std::int32_t pass, unsigned char b0) const;
        std::uint64_t pair(const unsigned char *p) const;
        std::uint64_t row(std::uint64_t v, const unsigned char *p) const;
    };
    // The same from the run tables' steps at the pairs the scan stops at
    // (LatRunTables::stopPairs), which are looked up by the bytes themselves.
    struct StopStepper
    {
        const std::uint8_t *stopOf;
        const std::uint64_t *pairs, *rows;
        std::uint64_t pair(const unsigned char *p) const;
        std::uint64_t row(std::uint64_t v, const unsigned char *p) const;
    };
    // The step's value at p (three bytes there) without walking, the pair's
    // or its row's by the third byte; and one step as stepRows1251 /
    // stepRowsUtf8 take it.
    static std::uint64_t stepAt(const StopStepper &t, const unsigned char *p);
    template<bool Utf8>
    void stepWith(
        const StopStepper &t, const unsigned char *&p, const unsigned char *end, char *&o) const;
    // The run routes' scan one step at a time, for the rest of a text that
    // is shorter than their lookahead; returns the length written.
    template<bool Utf8>
    std::size_t latToCyrRunsRest(const Internal::LatRunTables &t, const unsigned char *p,
        const unsigned char *end, char *out) const;
    // The AVX-512 routes find the steps that take one or two bytes 64 bytes
    // at a time and write them in bulk (engine_lattocyr_runs.cpp); their
    // tables are made from the symbol steps, on first use.
    mutable std::once_flag latRuns1251Built, latRunsUtf8Built;
    mutable Internal::LatRunTables latRuns1251, latRunsUtf8;
    const Internal::LatRunTables &latRunsTables(bool utf8) const;
    std::size_t latToCyrRuns1251Avx512(const unsigned char *in, std::size_t n, char *out) const;
    std::size_t latToCyrRuns1251Avx2(const unsigned char *in, std::size_t n, char *out) const;
    std::size_t latToCyrRunsUtf8Avx512(const unsigned char *in, std::size_t n, char *out) const;
    // One step of the vector routes at p, with the third byte's row where
    // the pair's step walks the trie: writes its result at o and moves both
    // on. Needs two bytes left before `end`.
    void stepRows1251(const std::uint16_t *steps, const unsigned char *&p, const unsigned char *end,
        char *&o) const;
    void stepRowsUtf8(const std::uint64_t *steps, const unsigned char *&p, const unsigned char *end,
        char *&o) const;
    // How many bytes a step by stepAt takes, in each encoding (0: the trie
    // must be walked, or the result is not written in one place).
    static unsigned stepTakes1251(std::uint64_t v);
    static unsigned stepTakesUtf8(std::uint64_t v);
    // The step at two characters of symbols s0 and s1: the pass taken (-1:
    // none) and how many characters it takes, or 0 when the trie must be
    // walked (a longer pattern may start here, or the match may be beaten).
    int onePassStep(std::size_t s0, std::size_t s1, std::int32_t &pass) const;
    // Where a step walks the trie and three characters decide it: per pair of
    // symbols (as for latStepSym) a row + 1 (0: none), and per row and third
    // symbol the pass + 1 and the characters taken.
    std::vector<std::uint16_t> thirdSlot;
    std::vector<std::uint16_t> thirdStep;
    void prepareThirdSteps();
    bool resolveThree(const std::uint32_t (&s)[3], std::int32_t &pass, std::size_t &len) const;
    template<typename Elem, typename Sym, typename OccursAt>
    std::size_t takenAt(
        const Elem *p, const Elem *end, Sym sym, OccursAt occursAt, std::int32_t &pass) const;

    void prepareCyr();
    void prepareLatOnePass();
    void prepareCyrBytes();
    void prepareLat();
    void prepareLatBytes();
    void emitExpansion(int letter, char32_t *&out) const;
    void emitExpansionPart(int letter, std::size_t &skip, std::size_t &count, Text &out) const;
    std::uint16_t symbolOf(char32_t c) const
    {
        if (c < FlatLimit)
            return symFlat[c];
        const auto it = symMap.find(c);
        return it == symMap.end() ? 0 : it->second;
    }
    char32_t singleOf(char32_t c) const
    {
        if (c < FlatLimit)
            return singleFlat[c];
        if (singleMap.empty())
            return c;
        const auto it = singleMap.find(c);
        return it == singleMap.end() ? c : it->second;
    }

    // The matching shared by every route: which occurrences each pass takes.
    // Marks them in the scratch bitmaps and writes `startValue(pass)` over the
    // first element of each. False when the automaton route would keep too
    // many occurrences and `mayFallBack` is false.
    template<typename Elem, typename Sym, typename PatternOf, typename StartValue>
    bool matchPassesOver(Elem *buf, std::size_t n, Sym sym, PatternOf patternOf,
        StartValue startValue, ConversionScratch::Buffers &scratch, bool mayFallBack) const;
    template<typename Elem, typename Sym>
    void sweep(const Elem *buf, std::size_t n, Sym sym, SweepHit *hits,
        std::size_t (&regionBegin)[LatStretches], std::size_t (&regionEnd)[LatStretches]) const;
    void latToCyrFast(Text &text, ConversionScratch::Buffers &scratch) const;
    std::size_t latToCyrOnePass(char32_t *buf, std::size_t n) const;
    std::size_t latToCyrOnePass1251(const char *in, std::size_t n, char *out, bool many) const;
    // One step that walks the trie: writes one element at `o` and returns the
    // elements it takes.
    std::size_t walkText(const char32_t *p, const char32_t *end, char32_t *o) const;
    std::size_t walk1251(const unsigned char *p, const unsigned char *end, char *o) const;
    std::size_t walkUtf8(const unsigned char *p, const unsigned char *end, char *&o) const;
    std::size_t latToCyrOnePassUtf8(const char *in, std::size_t n, char *out, bool many) const;
};

} // namespace lexoria
