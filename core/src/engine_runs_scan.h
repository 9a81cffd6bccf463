#pragma once

// The scan of 64 bytes shared by the routes of engine_lattocyr_runs.cpp's
// classifier (AVX-512, AVX2), given which pairs make a two-byte step and
// which a longer one. Included by each of those files after it asks for its
// instructions, so that each gets a copy built for them that it can inline
// (internal linkage: the copies do not meet).

#include <cstdint>

namespace lexoria {
namespace {

// What the 64 bytes at a place do: the pairs (a byte and the next) that make
// a two-byte step the classifier writes, and those stepped one by one.
struct RunClasses
{
    std::uint64_t two = 0, longer = 0;
};

// Which of the pairs of `two` the scan steps at, from the first byte on: one
// is stepped at unless its first byte is the second of one stepped at before
// it, just as a backslash escapes the next character unless it is escaped
// itself. The subtraction runs through each stretch of `two`, and which bits
// it leaves says whether the stretch began at an even or odd place.
struct Parse
{
    std::uint64_t taken, covered;
    explicit Parse(std::uint64_t two)
    {
        constexpr std::uint64_t Odd = 0xAAAAAAAAAAAAAAAA;
        const std::uint64_t code = (((two << 1) | Odd) - two) ^ Odd;
        covered = code ^ two;
        taken = code & two;
    }
};

// Runs the scan over the 64 bytes at `base` from p: up to the first pair
// stepped one by one that is not the second byte of a step, then on from
// where that step ends. `write(taken, keep)` writes the results of the bytes
// of `keep` (`taken`: the bytes whose results are two-byte steps' results);
// `step(p)` takes one step.
template<typename Write, typename Step>
inline void scan64(
    const unsigned char *&p, const unsigned char *base, const RunClasses &c, Write write, Step step)
{
    for (;;) {
        const unsigned from = unsigned(p - base);
        const Parse parse(c.two >> from);
        const std::uint64_t stop = (c.longer >> from) & ~parse.covered;
        const unsigned q = stop ? unsigned(__builtin_ctzll(stop)) : 64 - from;
        const std::uint64_t below = q < 64 ? (std::uint64_t(1) << q) - 1 : ~std::uint64_t(0);
        const std::uint64_t taken = parse.taken << from;
        write(taken, (~parse.covered & below) << from);
        if (from + q == 64) {
            p = base + 64 + (taken >> 63); // the 65th byte may be a second one
            return;
        }
        p = base + from + q;
        step(p);
        if (p >= base + 64)
            return;
    }
}

// The same, mostly without stepping one by one: the pairs stepped one by one
// are looked up all at once (`look(at)`), and where such a step takes only
// bytes that would each have been a one-byte step (`takes(v)` bytes; 0:
// not known without walking the trie), the scan after it is the one that
// went on through them, so its result is put in the place of the first
// (`patch(q, v)`) and the others are left out. Otherwise the scan goes on as
// scan64 from that pair.
template<typename Look, typename Takes, typename Patch, typename Write, typename Step>
inline void scanChunk(const unsigned char *&p, const RunClasses &c, Look look, Takes takes,
    Patch patch, Write write, Step step)
{
    const unsigned char *const base = p;
    const Parse parse(c.two);
    const std::uint64_t plain = ~(c.two | c.longer | parse.covered);
    std::uint64_t keep = ~parse.covered;
    unsigned next = 64 + unsigned(parse.taken >> 63); // the 65th byte may be a second one
    for (std::uint64_t stops = c.longer & ~parse.covered; stops != 0; stops &= stops - 1) {
        const unsigned q = unsigned(__builtin_ctzll(stops));
        const auto v = look(base + q);
        const unsigned len = takes(v);
        const std::uint64_t at = std::uint64_t(1) << q;
        const std::uint64_t inner = (((std::uint64_t(1) << len) - 1) << q) & ~at;
        if (len == 0 || (inner & ~plain) != 0) {
            write(parse.taken, keep & (at - 1));
            p = base + q;
            step(p);
            if (p < base + 64)
                scan64(p, base, c, write, step);
            return;
        }
        patch(q, v);
        keep &= ~inner;
        next = q + len > 64 ? q + len : next;
    }
    write(parse.taken, keep);
    p = base + next;
}

} // namespace
} // namespace lexoria
