// Reading Latin text faithfully, word by word. Most words of a text have
// exactly one reading, found left to right with one table step per pair of
// symbols; any other word goes to the search (faithful_search.cpp) or, where
// no reading covers it, the pass-order way.

#include "faithful_impl.h"

#include <algorithm>

namespace lexoria {

using namespace Faithful;

// One word from its start, step by step: its letters, its signs by their
// place, its case where it has signs, or another reading of the whole.
FaithfulConverter::Impl::Reached FaithfulConverter::Impl::readSteps(const char32_t *in,
    std::size_t n, const std::uint16_t *pair, std::size_t start, std::size_t fresh, char32_t *out,
    std::size_t o, Scratch &scratch) const
{
    const std::uint64_t *pairs = pairStep.data();
    const auto symbolAt = [&](std::size_t j) { return std::size_t(pair[j]) >> shift; };
    const std::size_t wordStart = start;
    std::size_t i = start;
    // The letters go straight out. `out` may be `in`: a letter never
    // lands after the characters it was read from, so what it covers
    // has been read, and is known again from its symbols should the
    // word need another reading (as is the text before `fresh`).
    char32_t *const word = out + o;
    char32_t *const wordLimit = word + FaithfulWordLimit;
    char32_t *w = word;
    // What decides the word's case (each letter's vote, and whether the
    // first one is a capital) and where its signs stand.
    std::uint64_t last = 0; // the last letter's step; 0 after a sign
    bool anyLetter = false;
    std::int64_t votes = 0;
    std::int64_t firstCapital = 0;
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
                *w++ = symbolChar[symbolAt(i)];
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
    const std::size_t known = std::min(std::max(i, fresh), end);
    for (std::size_t j = wordStart; j < known; ++j)
        original[j - wordStart] = symbolChar[symbolAt(j)];
    std::copy(in + known, in + end, original.begin() + std::ptrdiff_t(known - wordStart));
    return { end, o + readWord(original.data(), end - wordStart, word, scratch) };
}

// The one pass from `j` (a word's start or a character between words) to
// where a step of another kind starts, or to the end. Steps go one or two
// characters, so whether a character starts a step follows from the
// character before alone: it does unless that one started a step of two.
// Each character's letter is written where the next one goes, and counts
// only where it starts a step.
FaithfulConverter::Impl::Reached FaithfulConverter::Impl::passOver(const char32_t *in,
    std::size_t n, std::size_t next, std::size_t j, std::uint16_t *pair, char32_t *out,
    std::size_t o) const
{
    const std::uint32_t *const fast = fastStep.data();
    const std::uint8_t *const flat = symFlat.data();
    const unsigned shiftBy = shift;
    const auto symbol = [&](char32_t c) -> std::size_t {
        if (c < FlatLimit) [[likely]]
            return flat[c];
        return farSymbol(c);
    };
    std::size_t s0 = symbol(in[j]);
    std::uint32_t c0 = in[j];
    // Whether the character starts a step, as the lowest bit of a step's
    // length: then a step of none is a smaller number.
    constexpr std::uint32_t Starts = 1u << FastShift;
    std::uint32_t starts = Starts;
    // Whether the character at j stops the pass; else it is read.
    const auto stops = [&](std::uint32_t c1, std::size_t s1) {
        const std::size_t p = s0 << shiftBy | s1;
        pair[j] = std::uint16_t(p);
        const std::uint32_t f = fast[p];
        if (f < starts)
            return true;
        out[o] = char32_t((f & 0x1FFFFF) ^ c0);
        o += starts >> FastShift;
        // A step of two (the higher bit of its length) covers the next one.
        starts = (starts & f >> 1) ^ Starts;
        s0 = s1;
        c0 = c1;
        return false;
    };
    for (; j + 1 < n; ++j) {
        const std::uint32_t c1 = in[j + 1];
        if (stops(c1, symbol(c1)))
            return { j, o };
    }
    if (stops(0, next))
        return { j, o };
    return { n, o };
}

std::size_t FaithfulConverter::Impl::readBlock(const char32_t *in, std::size_t n, std::size_t next,
    std::uint16_t *pair, std::uint64_t *signs, char32_t *out, Scratch &scratch, bool vector) const
{
    const std::uint32_t *const fast = fastStep.data();
    const std::uint32_t *const walk = walkStep.data();
    const std::uint8_t *const flat = symFlat.data();
    const unsigned shiftBy = shift;
    const auto symbol
        = [&](char32_t c) -> std::size_t { return c < FlatLimit ? flat[c] : farSymbol(c); };
    pair[n] = pair[n + 1] = EndSymbol << shiftBy | EndSymbol;
    // Each character's pair of symbols, kept for the words read step by step.
    const auto pairAt = [&](std::size_t j) {
        const std::size_t p = symbol(in[j]) << shiftBy | (j + 1 < n ? symbol(in[j + 1]) : next);
        pair[j] = std::uint16_t(p);
    };
    const auto wordStartBefore = [&](std::size_t j) {
        while (j > 0 && std::size_t(pair[j - 1]) >> shiftBy != EndSymbol)
            --j;
        return j;
    };
    // A word of FaithfulWordLimit - 1 characters or more (a block of that
    // word alone) is read step by step as a whole.
    if (n >= FaithfulWordLimit - 1) {
        for (std::size_t j = 0; j < n; ++j)
            pairAt(j);
        return readSteps(in, n, pair, 0, 0, out, 0, scratch).o;
    }

    // Letters and the characters between words in one pass (passOver);
    // where it stops, a sign or a step that looks one symbol further is read
    // apart and the pass goes on. A sign is a letter after a consonant, as
    // its pair allows, else the character it is; which case the letter is,
    // the word's other letters decide once it has been read: where the signs
    // that stand went is kept for that. At a step of any other kind the word
    // goes again from its start, step by step.
    std::size_t o = 0;
    std::size_t signCount = 0;
    std::size_t j = 0;
    while (j < n) {
        Reached passed { j, o };
        if (vector) {
            const Passed wide = passAvx512(in, n, next, j, pair, out, o, signs, signCount);
            passed = { wide.i, wide.o };
            if (!wide.stopped && wide.i < n)
                passed = passOver(in, n, next, wide.i, pair, out, wide.o);
        } else {
            passed = passOver(in, n, next, j, pair, out, o);
        }
        j = passed.i;
        o = passed.o;
        if (j == n)
            break;
        // A sign, or a step that looks one symbol further: read here, and
        // the pass goes on after it.
        const std::uint32_t f = fast[pair[j]];
        if ((f & FastWalk) != 0) {
            const std::size_t s2 = j + 2 < n ? symbol(in[j + 2]) : j + 2 == n ? next : 0;
            const std::uint32_t step = walk[std::size_t(f & 0xFFFF) << shiftBy | s2];
            const std::size_t advance = step >> FastShift;
            if (advance != 0) {
                out[o++] = char32_t(step & 0x1FFFFF);
                for (std::size_t k = j + 1; k < j + advance; ++k)
                    pairAt(k);
                j += advance;
                continue;
            }
        } else if ((f & FastSign) != 0) {
            // After a consonant (the letter written last, in this word) a
            // letter, where the sign's pair allows; else the character it
            // is.
            const bool afterConsonant = j > 0 && std::size_t(pair[j - 1]) >> shiftBy != EndSymbol
                && (wordFlags(out[o - 1]) & ConsonantLetter) != 0;
            if (!afterConsonant || (f & FastStands) == 0) {
                out[o++] = in[j++];
                continue;
            }
            if ((f & FastRisky) == 0) {
                signs[signCount++] = std::uint64_t(o) << 32 | SignCheck | j;
                out[o++] = char32_t(f & 0x1FFFFF);
                ++j;
                continue;
            }
        }
        // The rest of the word's symbols, and one more.
        std::size_t k = j + 1;
        while (k < n && std::size_t(pair[k - 1]) >> shiftBy != EndSymbol)
            pairAt(k++);
        // Back to the word's start, and to where its letters began; its
        // signs are read again.
        const std::size_t start = wordStartBefore(j);
        std::size_t letters = 0;
        for (std::size_t m = start; m < j; m += fastAt(pair, m) >> FastShift & 3)
            ++letters;
        while (signCount > 0 && (signs[signCount - 1] & SignPlace) >= start)
            --signCount;
        const Reached r = readSteps(in, n, pair, start, j, out, o - letters, scratch);
        j = r.i;
        o = r.o;
    }

    // The signs in words in capitals are capitals too: more capitals after
    // the first letter than letters against capitals.
    for (std::size_t s = 0; s < signCount;) {
        if ((signs[s] & SignCheck) == 0) {
            ++s;
            continue;
        }
        const std::size_t at = signs[s] & SignPlace;
        // Most words have no capital at all: the letters and signs written
        // around the sign (its word, perhaps more) tell.
        const std::size_t written = signs[s] >> 32;
        if (!capitalNear(out, o, written)) {
            ++s;
            continue;
        }
        const std::size_t start = wordStartBefore(at);
        std::int64_t votes = 0;
        std::int64_t firstCapital = -1;
        std::size_t m = start;
        while (std::size_t(pair[m]) >> shiftBy != EndSymbol) {
            const std::uint32_t f = fastAt(pair, m);
            if ((f & FastSign) == 0) {
                if (firstCapital < 0)
                    firstCapital = (f & FastCapital) != 0;
                votes += std::int64_t(f >> FastVoteShift & 3) - 1;
            }
            if ((f >> FastShift & 3) == 0)
                break;
            m += f >> FastShift & 3;
        }
        const bool capitals = votes - std::max<std::int64_t>(firstCapital, 0) > 0;
        m = std::max(m, at + 1);
        for (; s < signCount && (signs[s] & SignPlace) < m; ++s) {
            if (capitals)
                out[signs[s] >> 32]
                    = letter[(pairStep[pair[signs[s] & SignPlace]] >> 40 & 0xFF) - 1];
        }
    }
    return o;
}

void FaithfulConverter::Impl::prepareWordFlags()
{
    for (char32_t c = 0; c < FlatLimit; ++c) {
        const int index = letterIndex(c);
        wordFlat[c] = std::uint8_t((index >= 0 || classOf(c) == Sign ? InWord : 0)
            | (index >= 0 && index % 2 == 0 ? CapitalLetter : 0)
            | (index >= 0 && isConsonant(index) ? ConsonantLetter : 0));
    }
}

bool FaithfulConverter::Impl::capitalNear(
    const char32_t *out, std::size_t o, std::size_t written) const
{
    for (std::size_t q = written; q > 0; --q) {
        const std::uint8_t flags = wordFlags(out[q - 1]);
        if ((flags & CapitalLetter) != 0)
            return true;
        if ((flags & InWord) == 0)
            break;
    }
    for (std::size_t q = written + 1; q < o; ++q) {
        const std::uint8_t flags = wordFlags(out[q]);
        if ((flags & CapitalLetter) != 0)
            return true;
        if ((flags & InWord) == 0)
            break;
    }
    return false;
}

std::size_t FaithfulConverter::Impl::readText(
    const char32_t *in, std::size_t n, char32_t *out) const
{
    // Blocks that end where a word ends, small enough for their symbols to
    // stay near at hand while they are read.
    constexpr std::size_t BlockChars = 2048;
    const bool vector = Internal::routeForm() == Internal::RouteForm::Avx512;
    Scratch scratch;
    std::vector<std::uint16_t> pair;
    std::vector<std::uint64_t> signs;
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
        if (pair.size() < length + 2) {
            pair.resize(length + 2);
            signs.resize(length + 1);
        }
        const std::size_t next = end < n ? symbolOf(in[end]) : EndSymbol;
        // `out + o` is never past `in + pos`.
        o += readBlock(in + pos, length, next, pair.data(), signs.data(), out + o, scratch, vector);
        pos = end;
    }
    return o;
}

std::size_t FaithfulConverter::Impl::readWord(
    const char32_t *w, std::size_t n, char32_t *out, Scratch &scratch) const
{
    if (n > FaithfulWordLimit)
        return readPassOrder(w, n, out);
    // A short word read before in this text reads as it did (the reading
    // depends on the word's characters alone); a few thousand are kept, in
    // a table that grows with them.
    constexpr std::size_t MemoLength = 48, FirstSlots = 256, MostSlots = 16384;
    std::vector<std::uint32_t> &slots = scratch.memoSlots;
    std::uint32_t hash = 2166136261u;
    std::size_t slot = 0;
    const bool memo = n <= MemoLength;
    const auto place = [&](std::uint32_t h) {
        std::size_t at = h & (slots.size() - 1);
        while (slots[at] != 0)
            at = (at + 1) & (slots.size() - 1);
        return at;
    };
    if (memo) {
        for (std::size_t i = 0; i < n; ++i)
            hash = (hash ^ std::uint32_t(w[i])) * 16777619u;
        if (slots.empty())
            slots.assign(FirstSlots, 0);
        for (slot = hash & (slots.size() - 1); slots[slot] != 0;
             slot = (slot + 1) & (slots.size() - 1)) {
            const Scratch::Memo &m = scratch.memos[slots[slot] - 1];
            const char32_t *kept = scratch.memoChars.data() + m.at;
            if (m.hash == hash && m.length == n && std::equal(w, w + n, kept)) {
                std::copy(kept + n, kept + n + m.letters, out);
                return m.letters;
            }
        }
    }
    // Read whole before anything is written: `out` may overlap `w`.
    std::vector<char32_t> &letters = scratch.read;
    letters.resize(std::max(letters.size(), n));
    const std::size_t got = readSearched(w, n, letters.data(), scratch);
    if (memo && got <= MemoLength && scratch.memos.size() < MostSlots / 2) {
        if (scratch.memos.size() + 1 > slots.size() / 2) {
            slots.assign(slots.size() * 2, 0);
            for (std::size_t m = 0; m < scratch.memos.size(); ++m)
                slots[place(scratch.memos[m].hash)] = std::uint32_t(m + 1);
            slot = place(hash);
        }
        std::vector<char32_t> &chars = scratch.memoChars;
        scratch.memos.push_back(
            { hash, std::uint32_t(chars.size()), std::uint16_t(n), std::uint16_t(got) });
        slots[slot] = std::uint32_t(scratch.memos.size());
        chars.insert(chars.end(), w, w + n);
        chars.insert(chars.end(), letters.data(), letters.data() + got);
    }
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
