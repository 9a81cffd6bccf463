#pragma once

// What a prepared Converter holds, shared by the two directions' sources.

#include "lexoria/core/engine.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lexoria {

namespace Internal {

// Code points below this bound are looked up in flat arrays; the rest (rare in
// tables and texts) in hash maps.
constexpr char32_t FlatLimit = 0x800;
constexpr std::size_t Saturated = MaxTextLength + 1;

inline std::size_t saturatingAdd(std::size_t a, std::size_t b)
{
    return a + b > Saturated || a + b < a ? Saturated : a + b;
}

} // namespace Internal

using Internal::FlatLimit;
using Internal::Saturated;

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
    std::array<std::array<char32_t, 4>, FlatLimit> flatExp {};
    std::array<std::uint8_t, FlatLimit> flatLen {};
    std::array<Text, TableSize> expLong; // materialised when of moderate size
    std::size_t maxExpLength = 0;

    // --- Latin to Cyrillic -------------------------------------------------
    bool latFast = false;
    struct Pass
    {
        Text pattern;
        char32_t letter;
    };
    std::vector<Pass> matchPasses; // passes resolved by matching, in pass order
    std::array<char32_t, FlatLimit> singleFlat; // trailing one-character passes
    std::unordered_map<char32_t, char32_t> singleMap;
    bool singleAny = false;

    // Aho-Corasick automaton over the distinct match-pass patterns.
    bool automaton = false;
    std::array<std::uint16_t, FlatLimit> symFlat {};
    std::unordered_map<char32_t, std::uint16_t> symMap;
    int symbols = 1; // 0: a character that occurs in no pattern
    // The same transitions packed for the sweep: symbols padded to a power of
    // two, each entry (next state << shift) << 1, low bit set when the next
    // state ends a pattern. One load per character on the hot path.
    std::vector<std::uint32_t> packed;
    unsigned shift = 0;
    std::vector<std::int32_t> outStart; // per state, into outList
    std::vector<std::int32_t> outList; // pass numbers
    std::vector<std::uint32_t> firstOut; // per state: its first pass, or 0
    bool singleOutputs = true; // no state ends more than one pattern

    // Characters of all non-empty entries: anything else is a safe cut.
    std::array<bool, FlatLimit> entryCharFlat {};
    std::unordered_set<char32_t> entryCharSet;

    void prepareCyr();
    void prepareLat();
    void emitExpansion(int letter, char32_t *&out) const;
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
    struct Occurrence
    {
        std::uint32_t pos;
        std::uint32_t pass;
    };
    std::vector<std::uint32_t> passLength;
    // Occurrences live in raw storage: most of it is written once and read
    // once, and zero-filling it would cost as much as the sweep.
    struct Occurrences
    {
        std::unique_ptr<Occurrence[]> data;
        std::size_t capacity = 0;
        void reserveUninitialised(std::size_t n, std::size_t keep)
        {
            std::unique_ptr<Occurrence[]> grown(new Occurrence[n]);
            if (keep)
                std::memcpy(grown.get(), data.get(), keep * sizeof(Occurrence));
            data = std::move(grown);
            capacity = n;
        }
    };
    std::size_t sweepAutomaton(const char32_t *buf, std::size_t n, Occurrences &occ) const;
    void latToCyrFast(Text &text) const;
};

} // namespace lexoria
