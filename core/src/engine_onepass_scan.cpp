// Latin to Cyrillic in one left-to-right pass: the scan. engine_onepass.cpp
// says why it gives what the passes give and builds the step tables.
//
// A character that no pattern holds is never inside a match, so the scan is
// at a fresh start after it: the text is cut there into four stretches that
// are scanned side by side, four independent chains of work.

#include "engine_impl.h"
#include "engine_onepass.h"

namespace lexoria {

using namespace OnePass;

namespace {

// Runs `step(p, end, o)` over the four stretches side by side while each has
// two elements left, then over each to its end, and `last(p, end, o)` for a
// final lone element. Every step reads at p and
// writes at o; stretch k writes from `scale` * cut[k] on, never ahead of
// where it reads when `scale` is 1, so `out` may then be `in`. The pieces
// are then moved together. Returns the length written.
template<typename Elem, typename Out, typename Step, typename Last>
std::size_t scanStretches(const Elem *in, Out *out, const std::size_t (&cut)[LatStretches + 1],
    std::size_t scale, Step step, Last last)
{
    const Elem *p0 = in + cut[0], *p1 = in + cut[1], *p2 = in + cut[2], *p3 = in + cut[3];
    const Elem *const e0 = in + cut[1], *const e1 = in + cut[2];
    const Elem *const e2 = in + cut[3], *const e3 = in + cut[4];
    Out *const start[LatStretches] = { out + scale * cut[0], out + scale * cut[1],
        out + scale * cut[2], out + scale * cut[3] };
    Out *o0 = start[0], *o1 = start[1], *o2 = start[2], *o3 = start[3];
    while (p0 + 1 < e0 && p1 + 1 < e1 && p2 + 1 < e2 && p3 + 1 < e3) {
        step(p0, e0, o0);
        step(p1, e1, o1);
        step(p2, e2, o2);
        step(p3, e3, o3);
    }
    const Elem *const *const ends[LatStretches] = { &e0, &e1, &e2, &e3 };
    const Elem **const ps[LatStretches] = { &p0, &p1, &p2, &p3 };
    Out **const os[LatStretches] = { &o0, &o1, &o2, &o3 };
    std::size_t length = 0;
    for (int k = 0; k < LatStretches; ++k) {
        const Elem *p = *ps[k];
        const Elem *const e = *ends[k];
        Out *o = *os[k];
        while (p + 1 < e)
            step(p, e, o);
        if (p < e)
            last(p, e, o);
        const std::size_t written = std::size_t(o - start[k]);
        if (k > 0 && written > 0)
            std::memmove(out + length, start[k], written * sizeof(Out));
        length += written;
    }
    return length;
}

// The byte routes' vector form scans more stretches side by side, as many
// as there are registers for: ManyStretches chains of loads at once. The
// stretches are stepped together by `bulk` while every one has room for steps
// of the longest pattern (a bulk step may take two steps and read four
// elements), and then each to its end by `step`.
constexpr std::size_t ManyStretches = 8;

template<typename Out, typename Bulk, typename Step, typename Last>
std::size_t scanManyStretches(const unsigned char *in, std::size_t n, Out *out, std::size_t scale,
    Bulk bulk, Step step, Last last, const std::uint16_t *symTable)
{
    constexpr std::size_t N = ManyStretches;
    std::size_t cut[N + 1];
    cutStretches<N>(
        in, n, [symTable](unsigned char b) { return symTable[b]; }, cut);
    const unsigned char *p[N];
    const unsigned char *e[N];
    Out *start[N];
    Out *o[N];
    for (std::size_t k = 0; k < N; ++k) {
        p[k] = in + cut[k];
        e[k] = in + cut[k + 1];
        start[k] = o[k] = out + scale * cut[k];
    }
    for (;;) {
        std::size_t room = n;
        for (std::size_t k = 0; k < N; ++k)
            room = std::min(room, std::size_t(e[k] - p[k]));
        // Each step takes at most LongestOnePassPattern elements.
        if (room < 2 + LongestOnePassPattern)
            break;
        for (std::size_t steps = (room - 2) / LongestOnePassPattern; steps > 0; --steps) {
#if defined(__GNUC__)
#pragma GCC unroll 8
#endif
            for (std::size_t k = 0; k < N; ++k)
                bulk(p[k], e[k], o[k]);
        }
    }
    std::size_t length = 0;
    for (std::size_t k = 0; k < N; ++k) {
        while (p[k] + 1 < e[k])
            step(p[k], e[k], o[k]);
        if (p[k] < e[k])
            last(p[k], e[k], o[k]);
        const std::size_t written = std::size_t(o[k] - start[k]);
        if (k > 0 && written > 0)
            std::memmove(out + length, start[k], written * sizeof(Out));
        length += written;
    }
    return length;
}

// The match taken at p (the stretch ends at `end`): the longest pattern that
// starts there and is not beaten by an occurrence that `occursAt(pass, at)`
// finds. Its length and pass, or 0 and -1 when none is taken.
template<typename Elem, typename Sym, typename OccursAt>
std::size_t matchAt(const Elem *p, const Elem *end, Sym sym, const std::uint16_t *next,
    const std::int32_t *passAt, std::size_t symbols,
    const std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> &beaten,
    OccursAt occursAt, std::int32_t &pass)
{
    std::size_t found[LongestOnePassPattern];
    std::int32_t foundPass[LongestOnePassPattern];
    std::size_t count = 0, node = 0;
    for (const Elem *q = p; q < end; ++q) {
        node = next[node * symbols + sym(*q)];
        if (node == 0)
            break;
        if (passAt[node] >= 0) {
            found[count] = std::size_t(q - p) + 1;
            foundPass[count++] = passAt[node];
        }
    }
    while (count > 0) {
        --count;
        bool isBeaten = false;
        for (const auto &[by, offset] : beaten[std::size_t(foundPass[count])])
            isBeaten = isBeaten || occursAt(by, p + offset, end);
        if (!isBeaten) {
            pass = foundPass[count];
            return found[count];
        }
    }
    pass = -1;
    return 0;
}

} // namespace

// The steps that walk the trie are rare and kept out of line, so that the
// common step stays small in the loop that runs four of them side by side.
#if defined(__GNUC__)
#define LEXORIA_OUT_OF_LINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define LEXORIA_OUT_OF_LINE __declspec(noinline)
#else
#define LEXORIA_OUT_OF_LINE
#endif

template<typename Elem, typename Sym, typename OccursAt>
std::size_t Converter::Impl::takenAt(
    const Elem *p, const Elem *end, Sym sym, OccursAt occursAt, std::int32_t &pass) const
{
    const unsigned sh = latStepShift;
    if (end - p >= 3) {
        const std::size_t slot = thirdSlot[sym(p[0]) << sh | sym(p[1])];
        if (slot != 0) {
            const std::uint16_t r = thirdStep[(slot - 1) << sh | sym(p[2])];
            if (!(r & ThirdUndecided)) {
                pass = std::int32_t(r & 0xFF) - 1;
                return pass >= 0 ? std::size_t(r >> 8) : 0;
            }
        }
    }
    return matchAt(p, end, sym, trieNext.data(), triePass.data(), std::size_t(symbols), beatenBy,
        occursAt, pass);
}

LEXORIA_OUT_OF_LINE std::size_t Converter::Impl::walkText(
    const char32_t *p, const char32_t *end, char32_t *o) const
{
    const auto sym = [this](char32_t c) -> std::uint32_t { return symbolOf(c); };
    const auto occursAt = [this](std::uint32_t q, const char32_t *at, const char32_t *stop) {
        const Text &pattern = matchPasses[q].pattern;
        return std::size_t(stop - at) >= pattern.size()
            && std::equal(pattern.begin(), pattern.end(), at);
    };
    std::int32_t pass;
    const std::size_t len = takenAt(p, end, sym, occursAt, pass);
    *o = len ? matchPasses[std::size_t(pass)].letter : singleOf(*p);
    return len ? len : 1;
}

LEXORIA_OUT_OF_LINE std::size_t Converter::Impl::walk1251(
    const unsigned char *p, const unsigned char *end, char *o) const
{
    const auto sym = [this](unsigned char b) -> std::uint32_t { return sym1251[b]; };
    const auto occursAt
        = [this](std::uint32_t q, const unsigned char *at, const unsigned char *stop) {
              // Empty where the encoding cannot hold the pattern: then it never occurs.
              const std::string &pattern = pattern1251[q];
              return !pattern.empty() && std::size_t(stop - at) >= pattern.size()
                  && std::memcmp(pattern.data(), at, pattern.size()) == 0;
          };
    std::int32_t pass;
    const std::size_t len = takenAt(p, end, sym, occursAt, pass);
    *o = len ? letter1251[std::size_t(pass)] : single1251[*p];
    return len ? len : 1;
}

LEXORIA_OUT_OF_LINE std::size_t Converter::Impl::walkUtf8(
    const unsigned char *p, const unsigned char *end, char *&o) const
{
    const auto sym = [this](unsigned char b) -> std::uint32_t { return symUtf8[b]; };
    const auto occursAt
        = [this](std::uint32_t q, const unsigned char *at, const unsigned char *stop) {
              const std::string &pattern = patternUtf8[q];
              return std::size_t(stop - at) >= pattern.size()
                  && std::memcmp(pattern.data(), at, pattern.size()) == 0;
          };
    std::int32_t pass;
    const std::size_t len = takenAt(p, end, sym, occursAt, pass);
    const std::uint32_t bytes = len ? letterUtf8[std::size_t(pass)] : singleUtf8[*p];
    const std::size_t count = len ? letterUtf8Len[std::size_t(pass)] : singleUtf8Len[*p];
    std::memcpy(o, &bytes, count);
    o += count;
    return len ? len : 1;
}

std::size_t Converter::Impl::latToCyrOnePass(char32_t *buf, std::size_t n) const
{
    const std::uint32_t *const steps = latStepSymTable();
    const unsigned sh = latStepShift;
    const std::uint16_t *const sf = symFlat.data();
    const char32_t *const single = singleFlat.data();
    const bool wideSymbols = !symMap.empty();
    const bool wideSingles = !singleMap.empty();
    const auto sym = [&](char32_t c) -> std::uint32_t {
        if (c < FlatLimit) [[likely]]
            return sf[c];
        return wideSymbols ? symbolOf(c) : 0;
    };
    const auto plain = [&](char32_t c) -> char32_t {
        if (c < FlatLimit) [[likely]]
            return single[c];
        return wideSingles ? singleOf(c) : c;
    };
    const auto walk = [this](const char32_t *&p, const char32_t *end, char32_t *&o) {
        p += walkText(p, end, o++);
    };
    const auto step = [&](const char32_t *&p, const char32_t *end, char32_t *&o) {
        const char32_t c = p[0];
        const std::uint32_t v = steps[sym(c) << sh | sym(p[1])];
        if (v & LongerSym) [[unlikely]] {
            walk(p, end, o);
            return;
        }
        const char32_t letter = v & LetterBits;
        const char32_t other = plain(c);
        *o++ = (v & HasLetterSym) ? letter : other;
        p += 1 + ((v & TwoSym) ? 1 : 0);
    };
    std::size_t cut[LatStretches + 1];
    cutStretches<LatStretches>(buf, n, sym, cut);
    return scanStretches(buf, buf, cut, 1, step, walk);
}

std::size_t Converter::Impl::latToCyrOnePass1251(
    const char *in, std::size_t n, char *out, bool many) const
{
    const std::uint16_t *const steps = latStep1251Table();
    const auto *const src = reinterpret_cast<const unsigned char *>(in);
    const std::uint16_t *const symTable = sym1251.data();
    const auto sym = [symTable](unsigned char b) -> std::uint32_t { return symTable[b]; };
    const auto walk = [this](const unsigned char *&p, const unsigned char *end, char *&o) {
        p += walk1251(p, end, o++);
    };
    const auto step = [&](const unsigned char *&p, const unsigned char *end, char *&o) {
        const std::uint16_t v = steps[p[0] | unsigned(p[1]) << 8];
        if (v & Longer1251) [[unlikely]] {
            walk(p, end, o);
            return;
        }
        *o++ = char(v);
        p += 1 + ((v & Two1251) ? 1 : 0);
    };
    if (many) {
        // Where a pair's step walks the trie, the third byte mostly decides
        // it (the pair's row of steps by that byte); only the rest is walked.
        const auto stepMany = [&](const unsigned char *&p, const unsigned char *end, char *&o) {
            stepRows1251(steps, p, end, o);
        };
        // Two steps at once: the second's pair is looked up at both places
        // where it may start while the first's is, which halves the chain of
        // loads from one step to the next. Reads four elements.
        const auto stepTwo = [&](const unsigned char *&p, const unsigned char *end, char *&o) {
            const std::uint16_t v = steps[p[0] | unsigned(p[1]) << 8];
            const std::uint16_t a = steps[p[1] | unsigned(p[2]) << 8];
            const std::uint16_t b = steps[p[2] | unsigned(p[3]) << 8];
            if (v & Longer1251) [[unlikely]] {
                stepMany(p, end, o);
                return;
            }
            const unsigned x = (v >> ExtraShift1251) & 3;
            const std::uint16_t w = x ? b : a;
            o[0] = char(v);
            if (w & Longer1251) [[unlikely]] {
                ++o;
                p += 1 + x;
                return;
            }
            o[1] = char(w);
            o += 2;
            p += 2 + x + ((w >> ExtraShift1251) & 3);
        };
        return scanManyStretches(src, n, out, 1, stepTwo, stepMany, walk, symTable);
    }
    std::size_t cut[LatStretches + 1];
    cutStretches<LatStretches>(src, n, sym, cut);
    return scanStretches(src, out, cut, 1, step, walk);
}

std::size_t Converter::Impl::latToCyrOnePassUtf8(
    const char *in, std::size_t n, char *out, bool many) const
{
    const std::uint64_t *const steps = latStepUtf8Table();
    const auto *const src = reinterpret_cast<const unsigned char *>(in);
    const std::uint16_t *const symTable = symUtf8.data();
    const auto sym = [symTable](unsigned char b) -> std::uint32_t { return symTable[b]; };
    const auto walk = [this](const unsigned char *&p, const unsigned char *end, char *&o) {
        p += walkUtf8(p, end, o);
    };
    // Four bytes are stored each time and the output advances by the real
    // number. With two elements left in its stretch, a stretch has written
    // at most `growth` bytes for each element before them, so the four bytes
    // stay within its share when `growth` is at least two (this route is
    // taken only then); a lone last element is walked, which writes only the
    // real bytes.
    const auto step = [&](const unsigned char *&p, const unsigned char *end, char *&o) {
        const std::uint64_t v = steps[p[0] | unsigned(p[1]) << 8];
        if (v & LongerUtf8) [[unlikely]] {
            walk(p, end, o);
            return;
        }
        const std::uint32_t bytes = std::uint32_t(v);
        std::memcpy(o, &bytes, 4);
        o += (v >> 32) & 7;
        p += 1 + ((v & TwoUtf8) ? 1 : 0);
    };
    if (many) {
        const auto stepMany = [&](const unsigned char *&p, const unsigned char *end, char *&o) {
            stepRowsUtf8(steps, p, end, o);
        };
        // Two steps at once, as for Windows-1251, measured slower here.
        return scanManyStretches(src, n, out, latGrowthUtf8, stepMany, stepMany, walk, symTable);
    }
    std::size_t cut[LatStretches + 1];
    cutStretches<LatStretches>(src, n, sym, cut);
    return scanStretches(src, out, cut, latGrowthUtf8, step, walk);
}

} // namespace lexoria
