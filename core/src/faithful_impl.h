#pragma once

// The faithful converter's prepared state for one table, shared by the files
// that prepare it (faithful_prepare.cpp), read Latin words with it
// (faithful_read.cpp, faithful_search.cpp) and write capitals on the way to
// Latin (faithful_capitals.cpp).

#include "lexoria/core/faithful.h"

#include "engine_impl.h"
#include "faithful_rules.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace lexoria {

namespace Faithful {

enum CharClass : std::uint8_t {
    Boundary, ///< ends a word
    Plain, ///< a letter of the forms read left to right
    Sign, ///< the one form of a sign that both its cases share
    Searched, ///< a word holding it needs the search
};

} // namespace Faithful

struct FaithfulConverter::Impl
{
    Table cyrLetters;
    Table active;
    Converter passOrder;
    bool enabled = false; // single-character letters; otherwise pass order
    std::array<char32_t, TableSize> letter {};
    std::vector<Faithful::Pattern> patterns;
    // Per pattern: whether it may stand for a capital apart from its word's
    // case (a choice that is a capital and not shared by both cases).
    std::vector<bool> capitalForm;

    std::array<std::uint8_t, FlatLimit> classFlat {};
    std::unordered_map<char32_t, std::uint8_t> classMap;
    std::array<std::int16_t, FlatLimit> signFlat {}; // sign: its lower-case index
    std::unordered_map<char32_t, std::int16_t> signMap;

    // The left-to-right reading. Symbols: 0 a character that ends a word,
    // 1 one that needs another reading, then one for each sign and one for
    // each character of the plain forms.
    bool plainWalk = false;
    static constexpr std::uint8_t EndSymbol = 0, OtherSymbol = 1;
    std::size_t symbols = 2;
    unsigned shift = 1; // rows of the tables: 1 << shift symbols
    std::size_t stride = 2;
    std::size_t firstPlainSymbol = 2;
    std::array<std::uint8_t, FlatLimit> symFlat {};
    std::unordered_map<char32_t, std::uint8_t> symMap;
    std::vector<char32_t> symbolChar; // the character of each sign or plain symbol
    // Trie of the plain forms (0: no child); per node the step that a form
    // ending there makes, or 0.
    std::vector<std::uint32_t> trie; // node * stride + symbol
    std::vector<std::uint64_t> nodeStep;
    // The step at each pair of symbols: what the first character starts.
    enum StepKind : std::uint64_t { Emit = 0, Walk = 1, Stop = 2, WordEnd = 3, SignStep = 4 };
    static std::uint64_t step(
        StepKind kind, char32_t cp = 0, unsigned advance = 0, unsigned index = 0)
    {
        return std::uint64_t(cp) | std::uint64_t(advance) << 24 | std::uint64_t(kind) << 28
            | std::uint64_t(index % 2 == 0) << 32
            | std::uint64_t(Faithful::isConsonant(int(index))) << 34
            | std::uint64_t(index / 2 == Faithful::SoftSign) << 35
            | std::uint64_t(Faithful::isSign(int(index))) << 36 | std::uint64_t(index) << 40;
    }
    static constexpr std::uint64_t TitleBit = std::uint64_t(1) << 33;
    static constexpr std::uint64_t SignLetterBit = std::uint64_t(1) << 36;
    // A step between words: the character stays as it is.
    static constexpr unsigned KeepShift = 37;
    std::vector<std::uint64_t> pairStep; // [s0 << shift | s1]
    // Per pair, for the one pass over plain words: the letter its step
    // writes (for a letter the bits that turn the first character into it,
    // 0 between words; a sign's lower-case letter itself), at FastShift how
    // far the step goes (0: the pass leaves the step to another reading),
    // and what the word's case and a sign need to know. A pair whose step
    // needs a longer look (FastWalk) names a row of walkStep, the step by
    // the symbol after it. A sign's step goes one character, read apart.
    static constexpr unsigned FastShift = 30;
    static constexpr std::uint32_t FastCapital = 1u << 21; // a capital letter
    static constexpr unsigned FastVoteShift = 22; // its vote on the case, plus 1
    static constexpr std::uint32_t FastConsonant = 1u << 24;
    static constexpr std::uint32_t FastSign = 1u << 25;
    static constexpr std::uint32_t FastStands = 1u << 26; // a sign, after a consonant
    static constexpr std::uint32_t FastRisky = 1u << 27; // ... that needs another reading
    static constexpr std::uint32_t FastWalk = 1u << 28;
    std::vector<std::uint32_t> fastStep;
    // Where a sign that stands was read and its letter went, as kept for its
    // case: the place read in the low bits, SignCheck unless its word is
    // known to have no capital, the place written from bit 32.
    static constexpr std::uint64_t SignPlace = 0x7FFFFFFF;
    static constexpr std::uint32_t SignCheck = 0x80000000u;
    // Whether the steps' capitals are all the capitals among the letters
    // they write, and no ASCII character is a letter: the letters all apart
    // and none ASCII.
    bool capitalsKnown = false;
    std::vector<std::uint32_t> walkStep; // [row << shift | symbol]

    // Automaton over all forms, for the search.
    struct Node
    {
        std::vector<std::pair<char32_t, std::int32_t>> children;
        std::int32_t fail = 0;
        std::int32_t pattern = -1;
        std::int32_t dict = -1; // nearest node down the failure chain with a pattern
    };
    std::vector<Node> nodes;
    std::unordered_map<std::uint64_t, std::int32_t> edges;
    // The same automaton with every move worked out, where it is small:
    // per node and per character of the forms (0: one in none), the next
    // node. Empty for the large automata of hostile tables.
    std::size_t formChars = 1;
    std::array<std::uint8_t, FlatLimit> formCharFlat {};
    std::unordered_map<char32_t, std::uint8_t> formCharMap;
    std::vector<std::int32_t> moves; // [node * formChars + character]
    std::uint8_t formCharOf(char32_t c) const
    {
        if (c < FlatLimit)
            return formCharFlat[c];
        const auto it = formCharMap.find(c);
        return it == formCharMap.end() ? 0 : it->second;
    }

    // Cyrillic to Latin: capitals written with one capital character.
    bool anyTitle = false;
    std::array<Text, TableSize> titleExp;
    std::array<std::size_t, TableSize> letterLength {}; // of each letter's written form
    std::unordered_map<char32_t, int> indexOf;

    Impl(const Table &letters, const Table &table)
        : cyrLetters(letters)
        , active(table)
        , passOrder(letters, table, SortLatOrder(table))
    {
    }

    std::uint8_t classOf(char32_t c) const
    {
        if (c < FlatLimit)
            return classFlat[c];
        const auto it = classMap.find(c);
        if (it != classMap.end())
            return it->second;
        return Faithful::Boundary;
    }
    std::uint8_t symbolOf(char32_t c) const
    {
        if (c < FlatLimit)
            return symFlat[c];
        const auto it = symMap.find(c);
        if (it != symMap.end())
            return it->second;
        return EndSymbol;
    }
    // symbolOf beyond FlatLimit, out of the way of the loops that call it.
    std::uint8_t farSymbol(char32_t c) const;
    std::int16_t signOf(char32_t c) const { return c < FlatLimit ? signFlat[c] : signMap.at(c); }
    std::array<std::int8_t, FlatLimit> indexFlat;
    int letterIndex(char32_t c) const
    {
        if (c < FlatLimit)
            return indexFlat[c];
        const auto it = indexOf.find(c);
        return it == indexOf.end() ? -1 : it->second;
    }

    bool isConsonantLetter(char32_t c) const
    {
        const int index = letterIndex(c);
        return index >= 0 && Faithful::isConsonant(index);
    }
    // Per character of the flat table, what the sign's reading asks of the
    // letters written before and after it: whether it belongs to a word (a
    // letter or a sign's character), is a capital, is a consonant.
    static constexpr std::uint8_t InWord = 1, CapitalLetter = 2, ConsonantLetter = 4;
    std::array<std::uint8_t, FlatLimit> wordFlat {};
    std::uint8_t wordFlags(char32_t c) const
    {
        if (c < FlatLimit) [[likely]]
            return wordFlat[c];
        const int index = letterIndex(c);
        return std::uint8_t((index >= 0 || classOf(c) == Faithful::Sign ? InWord : 0)
            | (index >= 0 && index % 2 == 0 ? CapitalLetter : 0)
            | (index >= 0 && Faithful::isConsonant(index) ? ConsonantLetter : 0));
    }
    void prepareWordFlags();
    // Whether a capital stands in the word of the sign whose letter went to
    // `written` (of the block's `o`).
    bool capitalNear(const char32_t *out, std::size_t o, std::size_t written) const;

    void prepareClasses();
    void preparePlainWalk();
    void prepareAutomaton();
    void prepareTitles();

    // Working memory of the search, kept over the words of one text.
    struct Step
    {
        std::int32_t pattern; // -1: the character kept
        std::int16_t choice;
        std::int8_t from;
    };
    struct Scratch
    {
        std::vector<char32_t> word; // a word's letters before they go out
        std::vector<char32_t> read; // ... when another reading took it
        std::vector<std::int32_t> ends;
        std::vector<std::uint32_t> endStart;
        std::vector<std::int64_t> cost[2];
        std::vector<Step> step[2];
        // The short words read by the search in this text, and what they
        // were read as: a text says its words again and again. Slots of an
        // open table (0: none, else an entry + 1); each entry's word and
        // letters stand one after the other in `memoChars`.
        struct Memo
        {
            std::uint32_t hash;
            std::uint32_t at;
            std::uint16_t length;
            std::uint16_t letters;
        };
        std::vector<std::uint32_t> memoSlots;
        std::vector<Memo> memos;
        std::vector<char32_t> memoChars;
    };
    // A text without words too long to be read.
    ConvertStatus latToCyrWords(Text &text) const;
    // Each writes the letters at `out` and returns how many.
    std::size_t readText(const char32_t *in, std::size_t n, char32_t *out) const;
    struct Reached
    {
        std::size_t i;
        std::size_t o;
    };
    Reached passOver(const char32_t *in, std::size_t n, std::size_t next, std::size_t j,
        std::uint16_t *pair, char32_t *out, std::size_t o) const;
    // The same pass sixteen ASCII characters at a time (faithful_avx512.cpp),
    // from a step's start while sixteen and one more are left, the signs and
    // the steps that look one symbol further read in it too (the signs that
    // stand kept in `signs`, as readBlock keeps them): where it stopped at
    // another step, or how far it came.
    struct Passed
    {
        std::size_t i;
        std::size_t o;
        bool stopped;
    };
    Passed passAvx512(const char32_t *in, std::size_t n, std::size_t next, std::size_t j,
        std::uint16_t *pair, char32_t *out, std::size_t o, std::uint64_t *signs,
        std::size_t &signCount) const;
    // One block of the text that ends where a word ends (`next`: the symbol
    // after it), with room for its symbols and its signs.
    std::size_t readBlock(const char32_t *in, std::size_t n, std::size_t next, std::uint16_t *pair,
        std::uint64_t *signs, char32_t *out, Scratch &scratch, bool vector) const;
    // The one pass's step at `j` of a word whose pairs are known.
    std::uint32_t fastAt(const std::uint16_t *pair, std::size_t j) const
    {
        const std::uint32_t f = fastStep[pair[j]];
        if ((f & FastSign) != 0)
            return f | 1u << FastShift;
        if ((f & FastWalk) == 0)
            return f;
        return walkStep[std::size_t(f & 0xFFFF) << shift | (pair[j + 1] & (stride - 1))];
    }
    // The word from `start` on, step by step, its letters written at `o`;
    // the text from `fresh` on is as it was.
    Reached readSteps(const char32_t *in, std::size_t n, const std::uint16_t *pair,
        std::size_t start, std::size_t fresh, char32_t *out, std::size_t o, Scratch &scratch) const;
    std::size_t readWord(const char32_t *w, std::size_t n, char32_t *out, Scratch &scratch) const;
    std::size_t readSearched(
        const char32_t *w, std::size_t n, char32_t *out, Scratch &scratch) const;
    std::size_t readPassOrder(const char32_t *w, std::size_t n, char32_t *out) const;
};

} // namespace lexoria
