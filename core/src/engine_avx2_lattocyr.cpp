// Windows-1251 Latin to Cyrillic in one left-to-right pass, AVX2 form, taken
// where the processor has AVX2 but not the AVX-512 of engine_avx512.cpp: the
// same classifier and scan (engine_lattocyr_runs.cpp, engine_runs_scan.h),
// its lookups by pshufb over eight rows of sixteen entries, and the results
// packed eight bytes at a time.

#include "engine_impl.h"
#include "engine_onepass.h"

#if LEXORIA_AVX2

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
#endif

#include "engine_runs_scan.h"

namespace lexoria {

using namespace OnePass;
using Internal::LatRunTables;

namespace {

// As in engine_avx512.cpp: the scan's reads and writes stay within the text
// and the room of what is left while this many bytes are left.
constexpr std::size_t Lookahead = 160;

// The offsets that pick row h of a table: a byte below 0x80 at or above row
// h gives an index with its high bit clear, any other one with it set
// (pshufb then gives 0), so the rows up to a byte's own XOR to its entry.
struct BandIndex
{
    __m256i at[8];
    explicit BandIndex(__m256i x)
    {
        const __m256i high = _mm256_or_si256(x, _mm256_cmpgt_epi8(_mm256_setzero_si256(), x));
        for (int h = 0; h < 8; ++h)
            at[h] = _mm256_sub_epi8(high, _mm256_set1_epi8(char(16 * h)));
    }
};

// All eight rows, even those all 0: skipping them by the table's mask cost
// more in branches than the shuffles it saved (x0.8 on Windows-1251).
inline __m256i lookup(const LatRunTables::Bands &t, const BandIndex &i)
{
    __m256i r = _mm256_setzero_si256();
    for (int h = 0; h < 8; ++h) {
        r = _mm256_xor_si256(r,
            _mm256_shuffle_epi8(
                _mm256_load_si256(reinterpret_cast<const __m256i *>(t.row[h].data())), i.at[h]));
    }
    return r;
}

inline std::uint64_t bitsWhere(__m256i nonzero, int half)
{
    const auto zero
        = std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(nonzero, _mm256_setzero_si256())));
    return std::uint64_t(~zero) << (32 * half);
}

// 0xFF in the bytes whose bit is set.
inline __m256i bytesOf(std::uint32_t bits)
{
    const __m256i spread = _mm256_shuffle_epi8(_mm256_set1_epi32(int(bits)),
        _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3,
            3, 3, 3, 3, 3, 3, 3));
    const __m256i bit = _mm256_set1_epi64x(std::int64_t(0x8040201008040201));
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
}

// Per mask of eight bytes to keep, the shuffle that moves them to the front.
struct ByteCompaction
{
    unsigned char shuffle[256][8];
};

constexpr ByteCompaction makeByteCompaction()
{
    ByteCompaction c {};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned j = 0; j < 8; ++j) {
            if ((m >> j) & 1)
                c.shuffle[m][k++] = static_cast<unsigned char>(j);
        }
        for (; k < 8; ++k)
            c.shuffle[m][k] = 0x80;
    }
    return c;
}

alignas(64) constexpr ByteCompaction KeepBytes = makeByteCompaction();

// Writes the bytes of v that `keep` names at o, one after the other, eight
// bytes stored at a time; returns the end of them.
inline char *keepBytes(__m256i v, std::uint32_t keep, char *o)
{
    const __m128i halves[2] = { _mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1) };
    for (int g = 0; g < 4; ++g) {
        const __m128i h = halves[g >> 1];
        const __m128i bytes = g & 1 ? _mm_unpackhi_epi64(h, h) : h;
        const unsigned m = (keep >> (8 * g)) & 0xFF;
        const __m128i shuffle
            = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(KeepBytes.shuffle[m]));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(o), _mm_shuffle_epi8(bytes, shuffle));
        o += _mm_popcnt_u32(m);
    }
    return o;
}

} // namespace

std::size_t Converter::Impl::latToCyrRuns1251Avx2(
    const unsigned char *src, std::size_t n, char *out) const
{
    const LatRunTables &t = latRunsTables(false);
    const StopStepper steps { t.stopOf.data(), t.stopPairs.data(), t.stopRows.data() };
    const unsigned char *p = src;
    const unsigned char *const end = src + n;
    char *o = out;
    const auto look = [steps](const unsigned char *at) { return stepAt(steps, at); };
    const auto takes = [](std::uint64_t v) { return stepTakes1251(v); };
    const auto step = [&](const unsigned char *&at) { stepWith<false>(steps, at, end, o); };
    const __m256i twoBits = _mm256_set1_epi8(char(t.twoClasses));
    const __m256i longBits = _mm256_set1_epi8(char(~t.twoClasses));
    const __m256i always = _mm256_set1_epi8(char(0x80));
    const __m256i places = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
        16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    while (t.usable && std::size_t(end - p) >= Lookahead) {
        RunClasses c;
        __m256i one[2], pair[2];
        for (int k = 0; k < 2; ++k) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32 * k));
            const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32 * k + 1));
            const BandIndex ix(x), iy(y);
            const __m256i starts = lookup(t.startsBands, ix);
            const __m256i follows = lookup(t.followsBands, iy);
            c.two |= bitsWhere(_mm256_and_si256(_mm256_and_si256(starts, follows), twoBits), k);
            c.longer |= bitsWhere(
                _mm256_and_si256(
                    _mm256_and_si256(starts, _mm256_or_si256(follows, always)), longBits),
                k);
            one[k] = _mm256_xor_si256(lookup(t.firstBands, ix), x);
            pair[k] = _mm256_add_epi8(lookup(t.pairFirstBands, ix), lookup(t.pairSecondBands, iy));
        }
        scanChunk(
            p, c, look, takes,
            [&](unsigned q, std::uint64_t v) {
                const __m256i at = _mm256_cmpeq_epi8(places, _mm256_set1_epi8(char(q & 31)));
                one[q >> 5] = _mm256_blendv_epi8(one[q >> 5], _mm256_set1_epi8(char(v)), at);
            },
            [&](std::uint64_t taken, std::uint64_t keep) {
                for (int k = 0; k < 2; ++k) {
                    const __m256i v = _mm256_blendv_epi8(
                        one[k], pair[k], bytesOf(std::uint32_t(taken >> (32 * k))));
                    o = keepBytes(v, std::uint32_t(keep >> (32 * k)), o);
                }
            },
            step);
    }
    // The rest step by step: p is where no match taken lies across, as at
    // the start of a text.
    return std::size_t(o - out) + latToCyrRunsRest<false>(t, p, end, o);
}

} // namespace lexoria

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else // no AVX2 in this build: never called (routeForm never gives Avx2)

namespace lexoria {

std::size_t Converter::Impl::latToCyrRuns1251Avx2(
    const unsigned char *src, std::size_t n, char *out) const
{
    return latToCyrOnePass1251(reinterpret_cast<const char *>(src), n, out, true);
}

} // namespace lexoria

#endif
