// The faithful reader's one pass, AVX-512 form, taken where the processor has
// AVX-512 with byte permutes (Internal::routeForm gives Avx512): sixteen
// characters at a time, each pair's step gathered from the same table as the
// plain pass (and a longer look's from its own), the characters that start a
// step found from the steps of two, and their letters packed by one
// compression; a sign is a step of one whose letter is found apart. Only what
// this file defines is built for those instructions, and it runs only after
// that check.

#include "faithful_impl.h"

#if LEXORIA_AVX2

#include <immintrin.h>

#include <bit>

#if defined(__clang__)
#pragma clang attribute push(                                                                      \
    __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi,bmi,bmi2,popcnt"))),                   \
    apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512vbmi,bmi,bmi2,popcnt")
// GCC 12's own intrinsics start their results from a value left undefined
// on purpose, which it then takes for one used before it is set.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace lexoria {

FaithfulConverter::Impl::Passed FaithfulConverter::Impl::passAvx512(const char32_t *in,
    std::size_t n, std::size_t next, std::size_t j, std::uint16_t *pair, char32_t *out,
    std::size_t o, std::uint64_t *signs, std::size_t &signCount) const
{
    const std::uint32_t *const fast = fastStep.data();
    const std::uint32_t *const walk = walkStep.data();
    const std::uint8_t *const flat = symFlat.data();
    const unsigned shiftBy = shift;
    const __m512i symbolsLow = _mm512_loadu_si512(flat);
    const __m512i symbolsHigh = _mm512_loadu_si512(flat + 64);
    const __m128i shiftCount = _mm_cvtsi32_si128(int(shiftBy));
    const __m512i ascii = _mm512_set1_epi32(0x80);
    const __m512i letterBits = _mm512_set1_epi32(0x1FFFFF);
    const __m512i stepOfOne = _mm512_set1_epi32(1 << FastShift);
    const __m512i stepOfTwo = _mm512_set1_epi32(int(2u << FastShift));
    const auto symbols = [&](__m512i c) {
        const __m512i bytes = _mm512_castsi128_si512(_mm512_cvtepi32_epi8(c));
        const __m512i s = _mm512_permutex2var_epi8(symbolsLow, bytes, symbolsHigh);
        return _mm512_cvtepu8_epi32(_mm512_castsi512_si128(s));
    };
    const auto symbol
        = [&](char32_t c) -> std::size_t { return c < FlatLimit ? flat[c] : farSymbol(c); };
    std::size_t kept = signCount;
    const __m512i rowBits = _mm512_set1_epi32(0xFFFF);
    const __m512i sign = _mm512_set1_epi32(int(FastSign));
    const __m512i risky = _mm512_set1_epi32(int(FastRisky));
    const __m512i walks = _mm512_set1_epi32(int(FastWalk));
    const __m512i oneOn = _mm512_set_epi32(15, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m512i capital = _mm512_set1_epi32(int(FastCapital));
    alignas(64) std::uint32_t stepAt[16];
    // Whether a capital was written in the word that goes on at j (where
    // the word began before this pass, it may have been).
    bool capitalOpen = j > 0 && std::size_t(pair[j - 1]) >> shiftBy != EndSymbol;
    // Sixteen characters at a time from a step's start; the next sixteen
    // start one further where the last pair is a step of two (`carry`),
    // which keeps the loads out of the steps' way.
    unsigned carry = 0;
    bool stopped = false;
    // The next sixteen's characters, symbols and steps are gathered before
    // this sixteen's signs are read, so that their wait overlaps that work.
    struct Chunk
    {
        __m512i c, after, ownSymbols, afterSymbols, p, f;
        bool ascii;
    };
    const auto load = [&](std::size_t at) {
        Chunk k;
        k.c = _mm512_loadu_si512(in + at);
        // The character after each, so the last pair's too.
        k.after = _mm512_loadu_si512(in + at + 1);
        // The symbols of ASCII only, by permutes over their 128 entries.
        k.ascii = _mm512_cmpge_epu32_mask(_mm512_or_si512(k.c, k.after), ascii) == 0;
        k.afterSymbols = symbols(k.after);
        k.ownSymbols = symbols(k.c);
        k.p = _mm512_or_si512(_mm512_sll_epi32(k.ownSymbols, shiftCount), k.afterSymbols);
        k.f = k.ascii ? _mm512_i32gather_epi32(k.p, fast, 4) : _mm512_setzero_si512();
        return k;
    };
    Chunk ahead;
    if (j + 16 < n)
        ahead = load(j);
    while (j + 16 < n) {
        const Chunk now = ahead;
        if (!now.ascii)
            break;
        if (j + 32 < n)
            ahead = load(j + 16);
        const __m512i c = now.c;
        const __m512i afterSymbols = now.afterSymbols;
        const __m512i ownSymbols = now.ownSymbols;
        const __m512i p = now.p;
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(pair + j), _mm512_cvtepi32_epi16(p));
        __m512i f = now.f;
        // A step that looks one symbol further: its step by that symbol
        // (two on), of one, two or three characters; at the last character
        // there is none here, and it stops.
        const unsigned walked = _mm512_test_epi32_mask(f, walks);
        unsigned threes = 0;
        if (walked != 0) {
            const __m512i row = _mm512_sll_epi32(_mm512_and_si512(f, rowBits), shiftCount);
            const __m512i twoOn = _mm512_permutexvar_epi32(oneOn, afterSymbols);
            f = _mm512_mask_i32gather_epi32(
                f, __mmask16(walked & 0x7FFF), _mm512_or_si512(row, twoOn), walk, 4);
            f = _mm512_mask_mov_epi32(f, __mmask16(walked & 0x8000), _mm512_setzero_si512());
            threes = _mm512_test_epi32_mask(f, stepOfOne) & _mm512_test_epi32_mask(f, stepOfTwo)
                & walked;
        }
        // A sign is a step of one, its letter found apart.
        const unsigned signs_ = _mm512_test_epi32_mask(f, sign);
        // A step of two covers the next character. In a run of steps of
        // two the steps start at the run's first, third, ... character
        // (the first one starts: the character before it took one or
        // none): the runs that start at an even place, found by the carry
        // that ends them, cover their odd places, the others their even.
        const unsigned two = _mm512_test_epi32_mask(f, stepOfTwo) & ~carry;
        const unsigned one = _mm512_test_epi32_mask(f, stepOfOne) | signs_;
        const unsigned runStarts = two & ~(two << 1);
        const unsigned evenRuns = ((two + (runStarts & 0x5555)) ^ two) & two;
        const unsigned firsts = (evenRuns & 0x5555) | (two & ~evenRuns & 0xAAAA);
        const unsigned covered = firsts << 1 | carry;
        const unsigned starts = ~covered & 0xFFFF;
        // A step of three: its third character is a step of one that
        // writes nothing, unless that one starts a step of two, or lies
        // beyond the sixteen.
        const unsigned thirds = (threes & starts) << 2;
        unsigned stop = ~(two | one) & starts & ~thirds;
        stop |= (thirds & (two | 0x30000)) >> 2;
        // A sign that might need another reading is left to readBlock.
        stop |= signs_ & starts & _mm512_test_epi32_mask(f, risky);
        const unsigned before = stop != 0 ? (1u << std::countr_zero(stop)) - 1 : 0xFFFF;
        const unsigned written = starts & before & ~thirds;
        // Beside the steps' own table, a sign is its character (for now)
        // and a longer step's letter itself.
        __m512i letters = _mm512_xor_si512(c, _mm512_and_si512(f, letterBits));
        letters = _mm512_mask_mov_epi32(letters, __mmask16(signs_), c);
        letters
            = _mm512_mask_mov_epi32(letters, __mmask16(walked), _mm512_and_si512(f, letterBits));
        letters = _mm512_maskz_compress_epi32(__mmask16(written), letters);
        const unsigned count = unsigned(std::popcount(written));
        _mm512_mask_storeu_epi32(out + o, __mmask16((1u << count) - 1), letters);
        // A sign after a consonant of its word (the letter written before
        // it) is a letter where its pair allows, in lower case until the
        // word's case is known.
        // Where the words end, and the capitals written: they tell the
        // signs' words that have none.
        const unsigned ends = _mm512_testn_epi32_mask(ownSymbols, ownSymbols) & before;
        const unsigned capitals = _mm512_test_epi32_mask(f, capital) & written;
        if (const unsigned signsRead = signs_ & written; signsRead != 0) {
            _mm512_store_si512(stepAt, f);
            for (unsigned m = signsRead; m != 0; m &= m - 1) {
                const unsigned lane = unsigned(std::countr_zero(m));
                const std::size_t at = o + unsigned(std::popcount(written & ((1u << lane) - 1)));
                const std::size_t from = j + lane;
                if (at == 0 || from == 0 || std::size_t(pair[from - 1]) >> shiftBy == EndSymbol
                    || (wordFlags(out[at - 1]) & ConsonantLetter) == 0
                    || (stepAt[lane] & FastStands) == 0)
                    continue;
                // A capital in its word before it, after it (up to the end
                // of what was read here), or a word that goes on beyond.
                const unsigned below = (1u << lane) - 1;
                const unsigned endsBelow = ends & below;
                const unsigned wordBelow = endsBelow != 0
                    ? below & ~((2u << (31 - std::countl_zero(endsBelow))) - 1)
                    : below;
                const unsigned endsAbove = ends & ~below & ~(1u << lane);
                const unsigned wordAbove = endsAbove != 0
                    ? ((1u << std::countr_zero(endsAbove)) - 1) & ~below & ~(1u << lane)
                    : 0;
                const bool check = !capitalsKnown || (capitals & (wordBelow | wordAbove)) != 0
                    || (endsBelow == 0 && capitalOpen) || endsAbove == 0;
                signs[kept++] = std::uint64_t(at) << 32 | (check ? SignCheck : 0) | from;
                out[at] = char32_t(stepAt[lane] & 0x1FFFFF);
            }
        }
        // Of the word that goes on after these sixteen: a capital in it?
        if (ends != 0)
            capitalOpen = (capitals >> (31 - std::countl_zero(ends))) != 0;
        else
            capitalOpen = capitalOpen || capitals != 0;
        o += count;
        if (stop == 0) [[likely]] {
            carry = covered >> 16;
            j += 16;
            continue;
        }
        j += unsigned(std::countr_zero(stop));
        carry = 0;
        stopped = true;
        break;
    }
    signCount = kept;
    // A character that the last step of two covered has its pair too.
    if (carry != 0)
        pair[j] = std::uint16_t(symbol(in[j]) << shiftBy | (j + 1 < n ? symbol(in[j + 1]) : next));
    return { j + carry, o, stopped };
}

} // namespace lexoria

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

#else // no AVX-512 in this build: never called (routeForm never gives Avx512)

namespace lexoria {

FaithfulConverter::Impl::Passed FaithfulConverter::Impl::passAvx512(const char32_t *, std::size_t,
    std::size_t, std::size_t j, std::uint16_t *, char32_t *, std::size_t o, std::uint64_t *,
    std::size_t &) const
{
    return { j, o, false };
}

} // namespace lexoria

#endif
