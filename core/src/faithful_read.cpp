// Reading Latin text faithfully, word by word. Most words of a text have
// exactly one reading, found left to right with one table step per pair of
// symbols; any other word goes to the search (faithful_search.cpp) or, where
// no reading covers it, the pass-order way.

#include "faithful_impl.h"

#include <algorithm>

namespace lexoria {

using namespace Faithful;

// The rest of a word from `i` on, step by step: its letters, its signs by
// their place, its case where it has signs, or another reading of the whole.
FaithfulConverter::Impl::Reached FaithfulConverter::Impl::readSteps(const char32_t *in,
    std::size_t n, const std::uint16_t *pair, std::size_t i, char32_t *out, std::size_t o,
    const WordSoFar &sofar, Scratch &scratch) const
{
    const std::uint64_t *pairs = pairStep.data();
    const auto symbolAt = [&](std::size_t j) { return std::size_t(pair[j]) >> shift; };
    const std::size_t wordStart = sofar.start;
    // The letters go straight out. `out` may be `in`: a letter never
    // lands after the characters it was read from, so what it covers
    // has been read, and is known again from its symbols should the
    // word need another reading.
    char32_t *const word = out + sofar.outStart;
    char32_t *const wordLimit = word + FaithfulWordLimit;
    char32_t *w = out + o;
    // What decides the word's case (each letter's vote, and whether the
    // first one is a capital) and where its signs stand. The letters so far
    // were each one step of a pair.
    std::uint64_t last = sofar.last;
    bool anyLetter = wordStart < i;
    std::int64_t votes = sofar.votes;
    std::int64_t firstCapital = anyLetter ? std::int64_t(pairs[pair[wordStart]] >> 32 & 1) : 0;
    std::size_t signs[64];
    unsigned signIndex[64];
    std::size_t signCount = 0;
    bool plain = true;
    while (i < n) {
        if (w == wordLimit) {
            plain = false;
            break;
        }
        const std::size_t s1 = pair[i] & (stride - 1);
        std::uint64_t st = pairs[pair[i]];
        std::uint64_t kind = st >> 28 & 15;
        std::size_t steps = (st >> 24) & 3;
        if (kind == Walk) {
            std::uint32_t v = 0;
            st = step(Stop);
            for (std::size_t j = i; j < n; ++j) {
                v = trie[std::size_t(v) * stride + symbolAt(j)];
                if (v == 0)
                    break;
                if (nodeStep[v] != 0) {
                    st = nodeStep[v];
                    steps = j + 1 - i;
                }
            }
            kind = st >> 28 & 15;
        }
        if (kind == Emit) {
            *w++ = char32_t(st & 0x1FFFFF);
            if (!anyLetter)
                firstCapital = std::int64_t(st >> 32 & 1);
            anyLetter = true;
            votes += std::int64_t(st) >> 56;
            last = st;
            i += steps;
            continue;
        }
        if (kind == WordEnd)
            break;
        if (kind == SignStep) {
            const bool soft = (st >> 35) & 1;
            const bool previousConsonant = (last >> 34) & 1;
            const bool stands = previousConsonant && (soft || s1 >= firstPlainSymbol);
            if (stands) {
                // A sign read here makes a sign letter next one of two
                // signs in a row, which the search weighs.
                const std::uint64_t next = pairs[pair[i + 1]];
                const std::uint64_t nextKind = next >> 28 & 15;
                if (signCount == std::size(signs) || nextKind == Walk
                    || (nextKind == Emit && (next & SignLetterBit) != 0)) {
                    plain = false;
                    break;
                }
                signIndex[signCount] = unsigned(st >> 40) & 0xFF;
                signs[signCount++] = std::size_t(w - word);
                *w++ = char32_t(st & 0x1FFFFF);
            } else {
                *w++ = in[i];
            }
            last = 0;
            ++i;
            continue;
        }
        plain = false;
        break;
    }
    if (plain && i - wordStart <= FaithfulWordLimit) {
        // More capitals after the first letter than letters against
        // capitals: a word in capitals, whose signs are capitals too.
        if (signCount != 0 && votes - firstCapital > 0) {
            for (std::size_t s = 0; s < signCount; ++s)
                word[signs[s]] = letter[signIndex[s] - 1];
        }
        return { i, std::size_t(w - out) };
    }
    // Some other reading: the whole word again, as it was.
    std::size_t end = wordStart;
    while (end < n && symbolAt(end) != EndSymbol)
        ++end;
    std::vector<char32_t> &original = scratch.word;
    original.resize(end - wordStart);
    for (std::size_t j = wordStart; j < i; ++j)
        original[j - wordStart] = symbolChar[symbolAt(j)];
    std::copy(in + i, in + end, original.begin() + std::ptrdiff_t(i - wordStart));
    return { end, sofar.outStart + readWord(original.data(), end - wordStart, word, scratch) };
}

std::size_t FaithfulConverter::Impl::readBlock(const char32_t *in, std::size_t n, std::size_t next,
    std::uint16_t *pair, char32_t *out, Scratch &scratch) const
{
    const std::uint32_t *const fast = fastStep.data();
    const std::uint8_t *const flat = symFlat.data();
    const unsigned shiftBy = shift;
    const auto symbol
        = [&](char32_t c) -> std::size_t { return c < FlatLimit ? flat[c] : symbolOf(c); };
    pair[n] = pair[n + 1] = EndSymbol << shiftBy | EndSymbol;
    // Each character's pair of symbols, kept for the words read step by step.
    const auto pairAt = [&](std::size_t j) {
        const std::size_t p = symbol(in[j]) << shiftBy | (j + 1 < n ? symbol(in[j + 1]) : next);
        pair[j] = std::uint16_t(p);
    };
    // A word of FaithfulWordLimit - 1 characters or more (a block of that
    // word alone) is read step by step as a whole.
    if (n >= FaithfulWordLimit - 1) {
        for (std::size_t j = 0; j < n; ++j)
            pairAt(j);
        return readSteps(in, n, pair, 0, out, 0, WordSoFar {}, scratch).o;
    }

    // Letters and the characters between words, where the case of a word
    // does not matter: a word of letters alone has one reading. Steps go one
    // or two characters, so whether a character starts a step follows from
    // the character before alone: it does unless that one started a step of
    // two. Each character's letter is written where the next one goes, and
    // counts only where it starts a step. At a step of another kind (a sign,
    // a form that needs a longer look, a word too long) the rest of the word
    // goes step by step, knowing what the word was so far.
    std::size_t o = 0;
    std::size_t j = 0;
    while (j < n) {
        std::size_t s0 = symbol(in[j]);
        std::uint32_t c0 = in[j];
        std::uint32_t starts = 1;
        // Whether the character at j stops the reading; else it is read.
        const auto stops = [&](std::uint32_t c1, std::size_t s1) {
            const std::size_t p = s0 << shiftBy | s1;
            pair[j] = std::uint16_t(p);
            const std::uint32_t f = fast[p];
            const std::uint32_t advance = f >> FastShift;
            if ((starts & std::uint32_t(advance == 0)) != 0)
                return true;
            // Between words the character itself.
            const std::uint32_t keep = 0u - std::uint32_t(s0 == EndSymbol);
            out[o] = char32_t((f & 0x1FFFFF) | (c0 & keep));
            o += starts;
            starts = (starts & advance >> 1) ^ 1;
            s0 = s1;
            c0 = c1;
            return false;
        };
        bool stopped = false;
        for (; j + 1 < n; ++j) {
            const std::uint32_t c1 = in[j + 1];
            if (stops(c1, symbol(c1))) {
                stopped = true;
                break;
            }
        }
        if (!stopped) {
            if (!stops(0, next))
                break;
        }
        // The rest of the word's symbols, and one more.
        std::size_t k = j + 1;
        while (k < n && std::size_t(pair[k - 1]) >> shiftBy != EndSymbol)
            pairAt(k++);
        // Back to the word's start, and over its letters again for their
        // votes on its case.
        WordSoFar sofar;
        sofar.start = j;
        while (sofar.start > 0 && std::size_t(pair[sofar.start - 1]) >> shiftBy != EndSymbol)
            --sofar.start;
        std::size_t letters = 0;
        for (std::size_t m = sofar.start; m < j; m += fast[pair[m]] >> FastShift) {
            sofar.last = pairStep[pair[m]];
            sofar.votes += std::int64_t(sofar.last) >> 56;
            ++letters;
        }
        sofar.outStart = o - letters;
        const Reached r = readSteps(in, n, pair, j, out, o, sofar, scratch);
        j = r.i;
        o = r.o;
    }
    return o;
}

std::size_t FaithfulConverter::Impl::readText(
    const char32_t *in, std::size_t n, char32_t *out) const
{
    // Blocks that end where a word ends, small enough for their symbols to
    // stay near at hand while they are read.
    constexpr std::size_t BlockChars = 2048;
    Scratch scratch;
    std::vector<std::uint16_t> pair;
    std::size_t pos = 0, o = 0;
    while (pos < n) {
        std::size_t end = std::min(n, pos + BlockChars);
        if (end < n) {
            std::size_t e = end;
            while (e > pos && symbolOf(in[e - 1]) != EndSymbol)
                --e;
            if (e > pos)
                end = e;
            else
                while (end < n && symbolOf(in[end]) != EndSymbol)
                    ++end;
        }
        const std::size_t length = end - pos;
        if (pair.size() < length + 2)
            pair.resize(length + 2);
        const std::size_t next = end < n ? symbolOf(in[end]) : EndSymbol;
        // `out + o` is never past `in + pos`.
        o += readBlock(in + pos, length, next, pair.data(), out + o, scratch);
        pos = end;
    }
    return o;
}

std::size_t FaithfulConverter::Impl::readWord(
    const char32_t *w, std::size_t n, char32_t *out, Scratch &scratch) const
{
    if (n > FaithfulWordLimit)
        return readPassOrder(w, n, out);
    // Read whole before anything is written: `out` may overlap `w`.
    std::vector<char32_t> &letters = scratch.read;
    letters.resize(std::max(letters.size(), n));
    const std::size_t got = readSearched(w, n, letters.data(), scratch);
    std::copy(letters.data(), letters.data() + got, out);
    return got;
}

std::size_t FaithfulConverter::Impl::readPassOrder(
    const char32_t *w, std::size_t n, char32_t *out) const
{
    Text piece(w, n);
    passOrder.latToCyr(piece);
    std::copy(piece.begin(), piece.end(), out);
    return piece.size();
}

} // namespace lexoria
