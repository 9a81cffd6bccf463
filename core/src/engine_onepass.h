#pragma once

// The one-pass Latin to Cyrillic route's shared constants: the bounds and
// the bits of its step tables, which engine_onepass.cpp builds and
// engine_onepass_scan.cpp and engine_avx512.cpp read; and the step of the
// vector routes that both take.

#include "engine_impl.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lexoria::OnePass {

inline constexpr std::size_t LongestOnePassPattern = 16; // bounds the walk at a position

// Steps over symbol pairs: the letter, whether the step takes two characters,
// whether it has a letter at all (otherwise the first character goes through
// the one-character passes), and whether a longer pattern may start here or
// the match may be beaten (then the trie is walked).
inline constexpr std::uint32_t LetterBits = 0x1FFFFF;
inline constexpr std::uint32_t TwoSym = 1u << 21;
inline constexpr std::uint32_t HasLetterSym = 1u << 22;
inline constexpr std::uint32_t LongerSym = 1u << 23;
// Steps over Windows-1251 byte pairs: the byte to write, then the same flags.
inline constexpr std::uint16_t Two1251 = 1u << 8;
inline constexpr std::uint16_t Longer1251 = 1u << 9;
// Steps over UTF-8 byte pairs: up to four bytes to write, their number (bits
// 32 to 34), then the same flags.
inline constexpr std::uint64_t TwoUtf8 = std::uint64_t(1) << 35;
inline constexpr std::uint64_t LongerUtf8 = std::uint64_t(1) << 36;
// The result at three characters: pass + 1 (0: none), then the characters
// taken; or not decided by three.
inline constexpr std::uint16_t ThirdUndecided = 1u << 12;
// Where a byte pair's step walks the trie, the vector routes look the step
// up by the third byte: the pair's step holds a row (1 .. MaxThirdRows; 0:
// none) of steps by that byte. A step of a row holds, where the two flags of
// a pair's step are, the bytes it takes beyond the first (0 to 2), or it
// says that three bytes do not decide it (then the trie is walked).
inline constexpr unsigned MaxThirdRows = 63;
inline constexpr unsigned RowShift1251 = 10;
inline constexpr unsigned RowShiftUtf8 = 40;
inline constexpr unsigned ExtraShift1251 = 8;
inline constexpr unsigned ExtraShiftUtf8 = 35;
inline constexpr std::uint16_t Three1251 = 2u << ExtraShift1251;
inline constexpr std::uint64_t ThreeUtf8 = std::uint64_t(2) << ExtraShiftUtf8;
inline constexpr std::uint16_t Undecided1251 = 1u << 10;
inline constexpr std::uint64_t UndecidedUtf8 = std::uint64_t(1) << 37;
static_assert(Two1251 == 1u << ExtraShift1251 && TwoUtf8 == std::uint64_t(1) << ExtraShiftUtf8);
// Symbol steps (Converter::Impl::SymbolStepper) and stop steps
// (LatRunTables::stopPairs) are in the UTF-8 steps' form, with a row of up to
// 255 at RowShiftUtf8.

} // namespace lexoria::OnePass

namespace lexoria {

// Where a pair's step walks the trie, the third byte mostly decides it (the
// pair's row of steps by that byte); only the rest is walked.
inline void Converter::Impl::stepRows1251(
    const std::uint16_t *steps, const unsigned char *&p, const unsigned char *end, char *&o) const
{
    using namespace OnePass;
    std::uint16_t v = steps[p[0] | unsigned(p[1]) << 8];
    if (v & Longer1251) [[unlikely]] {
        if (end - p < 3 || (v = latThird1251[(v >> RowShift1251) << 8 | p[2]]) & Undecided1251) {
            p += walk1251(p, end, o++);
            return;
        }
    }
    *o++ = char(v);
    p += 1 + ((v >> ExtraShift1251) & 3);
}

// As stepRows1251; four bytes are stored and the output moves on by the real
// number (the caller leaves room).
inline void Converter::Impl::stepRowsUtf8(
    const std::uint64_t *steps, const unsigned char *&p, const unsigned char *end, char *&o) const
{
    using namespace OnePass;
    std::uint64_t v = steps[p[0] | unsigned(p[1]) << 8];
    if (v & LongerUtf8) [[unlikely]] {
        if (end - p < 3 || (v = latThirdUtf8[(v >> RowShiftUtf8) << 8 | p[2]]) & UndecidedUtf8) {
            p += walkUtf8(p, end, o);
            return;
        }
    }
    const std::uint32_t bytes = std::uint32_t(v);
    std::memcpy(o, &bytes, 4);
    o += (v >> 32) & 7;
    p += 1 + ((v >> ExtraShiftUtf8) & 3);
}

inline std::uint64_t Converter::Impl::StopStepper::pair(const unsigned char *p) const
{
    return pairs[std::size_t(stopOf[p[0]]) << 8 | p[1]];
}

inline std::uint64_t Converter::Impl::StopStepper::row(
    std::uint64_t v, const unsigned char *p) const
{
    return rows[((v >> OnePass::RowShiftUtf8) & 0xFF) << 8 | p[2]];
}

inline std::uint64_t Converter::Impl::stepAt(const StopStepper &t, const unsigned char *p)
{
    const std::uint64_t v = t.pair(p);
    const std::uint64_t r = t.row(v, p);
    return v & OnePass::LongerUtf8 ? r : v;
}

template<bool Utf8>
inline void Converter::Impl::stepWith(
    const StopStepper &t, const unsigned char *&p, const unsigned char *end, char *&o) const
{
    using namespace OnePass;
    std::uint64_t v = t.pair(p);
    if (v & LongerUtf8) [[unlikely]] {
        if (end - p < 3 || (v = t.row(v, p)) & UndecidedUtf8) {
            if constexpr (Utf8)
                p += walkUtf8(p, end, o);
            else
                p += walk1251(p, end, o++);
            return;
        }
    }
    if constexpr (Utf8) {
        const std::uint32_t bytes = std::uint32_t(v);
        std::memcpy(o, &bytes, 4);
        o += (v >> 32) & 7;
    } else {
        *o++ = char(v);
    }
    p += 1 + ((v >> ExtraShiftUtf8) & 3);
}

inline unsigned Converter::Impl::stepTakes1251(std::uint64_t v)
{
    using namespace OnePass;
    return v & UndecidedUtf8 ? 0u : 1u + unsigned((v >> ExtraShiftUtf8) & 3);
}

// Results of up to two bytes only (what the vector routes put in one place).
inline unsigned Converter::Impl::stepTakesUtf8(std::uint64_t v)
{
    using namespace OnePass;
    const unsigned count = unsigned(v >> 32) & 7;
    return v & UndecidedUtf8 || count == 0 || count > 2 ? 0u
                                                        : 1u + unsigned((v >> ExtraShiftUtf8) & 3);
}

} // namespace lexoria
