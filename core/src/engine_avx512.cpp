// Latin to Cyrillic in one left-to-right pass, AVX-512 form, taken where the
// processor has AVX-512 with byte permutes and byte compression (VBMI, VBMI2;
// Internal::routeForm): the classifier of engine_lattocyr_runs.cpp, each of
// its lookups one permute over the 128 entries, and the results of the 64
// bytes packed by one compression. Only what this file defines is built for
// those instructions, and it runs only after that check.

#include "engine_impl.h"
#include "engine_onepass.h"

#if LEXORIA_AVX2

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(                                                                      \
    __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt"))),       \
    apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")
#endif

#include "engine_runs_scan.h"

namespace lexoria {

using namespace OnePass;
using Internal::LatRunTables;

namespace {

// The scan moves on 64 bytes at a time while this many are left: the
// classifier reads one byte past the 64, a step at the last of them reads on
// up to the longest pattern, and each write stores 64 bytes (of which only
// the first are the result), which stays within the room of what is left.
constexpr std::size_t Lookahead = 160;

struct Lookup
{
    __m512i low, high;
    explicit Lookup(const LatRunTables::Entries &t)
        : low(_mm512_load_si512(t.data()))
        , high(_mm512_load_si512(t.data() + 64))
    {
    }
    // 0 for bytes from 0x80 up (outside `ascii`).
    __m512i operator()(__m512i x, __mmask64 ascii) const
    {
        return _mm512_maskz_permutex2var_epi8(ascii, low, x, high);
    }
};

// The 64 bytes at p and the 64 after each: what the classifier reads.
struct Bytes
{
    __m512i x, y;
    __mmask64 asciiX, asciiY;
    explicit Bytes(const unsigned char *p)
        : x(_mm512_loadu_si512(p))
        , y(_mm512_loadu_si512(p + 1))
        , asciiX(~_mm512_movepi8_mask(x))
        , asciiY(~_mm512_movepi8_mask(y))
    {
    }
};

// The pairs of the 64 that make a two-byte step the classifier writes, and
// those stepped one by one.
struct Classes : RunClasses
{
    Classes(const LatRunTables &t, const Bytes &b)
    {
        const __m512i starts = Lookup(t.starts)(b.x, b.asciiX);
        const __m512i follows = Lookup(t.follows)(b.y, b.asciiY);
        two = _mm512_test_epi8_mask(
            _mm512_and_si512(starts, follows), _mm512_set1_epi8(char(t.twoClasses)));
        longer = _mm512_test_epi8_mask(
            _mm512_and_si512(starts, _mm512_or_si512(follows, _mm512_set1_epi8(char(0x80)))),
            _mm512_set1_epi8(char(~t.twoClasses)));
    }
};

} // namespace

std::size_t Converter::Impl::latToCyrRuns1251Avx512(
    const unsigned char *src, std::size_t n, char *out) const
{
    const LatRunTables &t = latRunsTables(false);
    const StopStepper steps { t.stopOf.data(), t.stopPairs.data(), t.stopRows.data() };
    const unsigned char *p = src;
    const unsigned char *const end = src + n;
    char *o = out;
    const Lookup first(t.first), pairFirst(t.pairFirst), pairSecond(t.pairSecond);
    const auto look = [steps](const unsigned char *at) { return stepAt(steps, at); };
    const auto takes = [](std::uint64_t v) { return stepTakes1251(v); };
    const auto step = [&](const unsigned char *&at) { stepWith<false>(steps, at, end, o); };
    while (t.usable && std::size_t(end - p) >= Lookahead) {
        const Bytes b(p);
        const Classes c(t, b);
        __m512i one = _mm512_xor_si512(first(b.x, b.asciiX), b.x);
        const __m512i pair = _mm512_add_epi8(pairFirst(b.x, b.asciiX), pairSecond(b.y, b.asciiY));
        scanChunk(
            p, c, look, takes,
            [&](unsigned q, std::uint64_t v) {
                one = _mm512_mask_set1_epi8(one, std::uint64_t(1) << q, char(v));
            },
            [&](std::uint64_t taken, std::uint64_t keep) {
                const __m512i v = _mm512_mask_blend_epi8(taken, one, pair);
                _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, v));
                o += _mm_popcnt_u64(keep);
            },
            step);
    }
    // The rest step by step: p is where no match taken lies across, as at
    // the start of a text.
    return std::size_t(o - out) + latToCyrRunsRest<false>(t, p, end, o);
}

std::size_t Converter::Impl::latToCyrRunsUtf8Avx512(
    const unsigned char *src, std::size_t n, char *out) const
{
    const LatRunTables &t = latRunsTables(true);
    const StopStepper steps { t.stopOf.data(), t.stopPairs.data(), t.stopRows.data() };
    const unsigned char *p = src;
    const unsigned char *const end = src + n;
    char *o = out;
    const Lookup first(t.first), firstSecond(t.firstSecond);
    const Lookup pairFirst(t.pairFirst), pairFirst2(t.pairFirst2);
    const Lookup pairSecond(t.pairSecond), pairSecond2(t.pairSecond2);
    // Each byte's result as two bytes side by side, for the first 32 bytes
    // and the last.
    alignas(64) static constexpr auto Interleave = [] {
        std::array<std::array<unsigned char, 64>, 2> at {};
        for (unsigned h = 0; h < 2; ++h) {
            for (unsigned j = 0; j < 32; ++j) {
                at[h][2 * j] = static_cast<unsigned char>(32 * h + j);
                at[h][2 * j + 1] = static_cast<unsigned char>(64 + 32 * h + j);
            }
        }
        return at;
    }();
    const __m512i interleave[2]
        = { _mm512_load_si512(Interleave[0].data()), _mm512_load_si512(Interleave[1].data()) };
    constexpr std::uint64_t Even = 0x5555555555555555, OddBits = ~Even;
    const auto look = [steps](const unsigned char *at) { return stepAt(steps, at); };
    const auto takes = [](std::uint64_t v) { return stepTakesUtf8(v); };
    const auto step = [&](const unsigned char *&at) { stepWith<true>(steps, at, end, o); };
    while (t.usable && std::size_t(end - p) >= Lookahead) {
        const Bytes b(p);
        const Classes c(t, b);
        __m512i one = _mm512_xor_si512(first(b.x, b.asciiX), b.x);
        __m512i oneSecond = firstSecond(b.x, b.asciiX);
        const __m512i pair = _mm512_add_epi8(pairFirst(b.x, b.asciiX), pairSecond(b.y, b.asciiY));
        const __m512i pairSecondByte
            = _mm512_add_epi8(pairFirst2(b.x, b.asciiX), pairSecond2(b.y, b.asciiY));
        scanChunk(
            p, c, look, takes,
            [&](unsigned q, std::uint64_t v) {
                const std::uint64_t at = std::uint64_t(1) << q;
                one = _mm512_mask_set1_epi8(one, at, char(v));
                oneSecond = _mm512_mask_set1_epi8(
                    oneSecond, at, ((v >> 32) & 7) == 2 ? char(v >> 8) : char(0));
            },
            [&](std::uint64_t taken, std::uint64_t keep) {
                const __m512i lead = _mm512_mask_blend_epi8(taken, one, pair);
                const __m512i second = _mm512_mask_blend_epi8(taken, oneSecond, pairSecondByte);
                const std::uint64_t seconds = keep & _mm512_test_epi8_mask(second, second);
                for (int h = 0; h < 2; ++h) {
                    const __m512i both = _mm512_permutex2var_epi8(lead, interleave[h], second);
                    const std::uint64_t k = _pdep_u64(keep >> (32 * h), Even)
                        | _pdep_u64(seconds >> (32 * h), OddBits);
                    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(k, both));
                    o += _mm_popcnt_u64(k);
                }
            },
            step);
    }
    return std::size_t(o - out) + latToCyrRunsRest<true>(t, p, end, o);
}

// --- Cyrillic to Latin in Windows-1251 -------------------------------------
// Where no result is longer than three bytes: each of the 64 bytes' result
// looked up as its three bytes and their number, put four bytes a byte in
// order, and packed by one compression per sixteen bytes.
std::pair<std::size_t, std::size_t> Converter::Impl::cyrToLat1251Avx512(
    const unsigned char *src, std::size_t n, char *out) const
{
    // 64 bytes in, four stores of 64 bytes out: the last store ends at most
    // 64 bytes after the result, within the room of the 64 bytes after them.
    constexpr std::size_t Room = 128;
    __m512i lanes[4][4];
    for (std::size_t k = 0; k < 4; ++k) {
        for (std::size_t q = 0; q < 4; ++q)
            lanes[k][q] = _mm512_load_si512(cyrLanes1251[k].data() + 64 * q);
    }
    // Each byte's result bytes 0 and 1 side by side, then with byte 2 four a
    // byte; and each byte's length four times, to compare with 0 1 2 3.
    alignas(64) static constexpr auto Order = [] {
        struct
        {
            std::array<unsigned char, 64> pairs[2], units[4], lengths[4], places;
        } o {};
        for (unsigned h = 0; h < 2; ++h) {
            for (unsigned j = 0; j < 32; ++j) {
                o.pairs[h][2 * j] = static_cast<unsigned char>(32 * h + j);
                o.pairs[h][2 * j + 1] = static_cast<unsigned char>(64 + 32 * h + j);
            }
        }
        for (unsigned q = 0; q < 4; ++q) {
            for (unsigned u = 0; u < 16; ++u) {
                const unsigned at = 16 * (q % 2) + u; // within pairs[q / 2]
                o.units[q][4 * u] = static_cast<unsigned char>(2 * at);
                o.units[q][4 * u + 1] = static_cast<unsigned char>(2 * at + 1);
                o.units[q][4 * u + 2] = static_cast<unsigned char>(64 + 16 * q + u);
                o.units[q][4 * u + 3] = 0;
                for (unsigned k = 0; k < 4; ++k)
                    o.lengths[q][4 * u + k] = static_cast<unsigned char>(16 * q + u);
            }
        }
        for (unsigned b = 0; b < 64; ++b)
            o.places[b] = static_cast<unsigned char>(b % 4);
        return o;
    }();
    const __m512i places = _mm512_load_si512(Order.places.data());
    char *o = out;
    std::size_t i = 0;
    for (; i + Room <= n; i += 64) {
        const __m512i x = _mm512_loadu_si512(src + i);
        const __mmask64 high = _mm512_movepi8_mask(x);
        __m512i byte[4];
        for (int k = 0; k < 4; ++k) {
            byte[k] = _mm512_mask_blend_epi8(high,
                _mm512_permutex2var_epi8(lanes[k][0], x, lanes[k][1]),
                _mm512_permutex2var_epi8(lanes[k][2], x, lanes[k][3]));
        }
        const __m512i pairs[2] = { _mm512_permutex2var_epi8(
                                       byte[0], _mm512_load_si512(Order.pairs[0].data()), byte[1]),
            _mm512_permutex2var_epi8(byte[0], _mm512_load_si512(Order.pairs[1].data()), byte[1]) };
        for (int q = 0; q < 4; ++q) {
            const __m512i units = _mm512_permutex2var_epi8(
                pairs[q / 2], _mm512_load_si512(Order.units[q].data()), byte[2]);
            const __mmask64 keep
                = _mm512_cmpgt_epu8_mask(_mm512_maskz_permutexvar_epi8(~__mmask64(0),
                                             _mm512_load_si512(Order.lengths[q].data()), byte[3]),
                    places);
            _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, units));
            o += _mm_popcnt_u64(keep);
        }
    }
    return { i, std::size_t(o - out) };
}

} // namespace lexoria

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else // no AVX-512 in this build: never called (routeForm never gives Avx512)

namespace lexoria {

std::size_t Converter::Impl::latToCyrRuns1251Avx512(
    const unsigned char *src, std::size_t n, char *out) const
{
    return latToCyrOnePass1251(reinterpret_cast<const char *>(src), n, out, true);
}

std::size_t Converter::Impl::latToCyrRunsUtf8Avx512(
    const unsigned char *src, std::size_t n, char *out) const
{
    return latToCyrOnePassUtf8(reinterpret_cast<const char *>(src), n, out, true);
}

std::pair<std::size_t, std::size_t> Converter::Impl::cyrToLat1251Avx512(
    const unsigned char *, std::size_t, char *) const
{
    return { 0, 0 };
}

} // namespace lexoria

#endif
