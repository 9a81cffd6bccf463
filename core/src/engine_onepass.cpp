// Latin to Cyrillic in one left-to-right pass, for the tables where that
// gives exactly what the passes give: at each position not yet inside a match,
// the longest pattern that starts there and is not beaten (see below) is
// taken, otherwise the character goes through the one-character passes.
//
// Why the results agree. The passes take occurrences in the order (pass,
// position), each when none of its characters is taken yet. Such a choice
// depends only on which of any two overlapping occurrences comes first: an
// occurrence is taken exactly when no overlapping occurrence before it is,
// which decides every occurrence from the first on. Two occurrences, x of P at
// a and y of Q at b >= a, overlap in one of two ways:
// - y lies within x (b == a, or y ends before x does): Q is a substring of P.
//   prepareLatOnePass requires P's pass to come first here, so x comes first.
// - y starts inside x and ends after it: a proper suffix of P is a proper
//   prefix of Q. Usually P's pass does not come after Q's, so x comes first
//   (a pass of its own takes x first anyway). Where Q's pass comes first, y
//   beats x; prepareLatOnePass then requires that no occurrence can ever come
//   before one of Q: Q overlaps no pattern of an earlier pass, lies within no
//   other pattern and does not overlap itself (the last two are stricter than
//   needed, and keep the argument short). Every occurrence of Q is taken.
// Scanning from the left, at a position i that no taken match covers, every
// occurrence that starts before i is decided and none of those taken
// overlaps one that starts at i. Of the occurrences at i, longest first, one
// is taken unless a longer one at i was or an occurrence of a beating Q
// starts inside it and ends after it, which is checked by reading on; what
// starts inside a taken match comes after it. So the scan takes what the
// passes take.
//
// A character that no pattern holds is never inside a match, so the scan is
// at a fresh start after it: the text is cut there into four stretches that
// are scanned side by side, four independent chains of work.

#include "engine_impl.h"

namespace lexoria {

namespace {

constexpr std::size_t LongestOnePassPattern = 16; // bounds the walk at a position

// Steps over symbol pairs: the letter, whether the step takes two characters,
// whether it has a letter at all (otherwise the first character goes through
// the one-character passes), and whether a longer pattern may start here or
// the match may be beaten (then the trie is walked).
constexpr std::uint32_t LetterBits = 0x1FFFFF;
constexpr std::uint32_t TwoSym = 1u << 21;
constexpr std::uint32_t HasLetterSym = 1u << 22;
constexpr std::uint32_t LongerSym = 1u << 23;
// Steps over Windows-1251 byte pairs: the byte to write, then the same flags.
constexpr std::uint16_t Two1251 = 1u << 8;
constexpr std::uint16_t Longer1251 = 1u << 9;
// Steps over UTF-8 byte pairs: up to four bytes to write, their number (bits
// 32 to 34), then the same flags.
constexpr std::uint64_t TwoUtf8 = std::uint64_t(1) << 35;
constexpr std::uint64_t LongerUtf8 = std::uint64_t(1) << 36;
// The result at three characters: pass + 1 (0: none), then the characters
// taken; or not decided by three.
constexpr std::uint16_t ThirdUndecided = 1u << 12;

// Calls `visit(k)` for every k where the last k characters of `p` are the
// first k of `q`, k shorter than both: `q` starting inside `p` and ending
// after it.
template<typename Visit>
void forEachOverlap(const Text &p, const Text &q, Visit visit)
{
    for (std::size_t k = 1; k < p.size() && k < q.size(); ++k) {
        if (p.compare(p.size() - k, k, q, 0, k) == 0)
            visit(k);
    }
}

bool overlapsAny(const Text &p, const Text &q)
{
    bool any = false;
    forEachOverlap(p, q, [&](std::size_t) { any = true; });
    return any;
}

// The conditions above, for passes in pass order. Fills `beaten` with, per
// pass, the passes whose occurrences beat it and where they start relative
// to it.
template<typename Passes>
bool onePassAgrees(
    const Passes &passes, std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> &beaten)
{
    beaten.assign(passes.size(), {});
    std::vector<bool> beats(passes.size(), false);
    for (std::size_t a = 0; a < passes.size(); ++a) {
        const Text &p = passes[a].pattern;
        for (std::size_t b = 0; b < a; ++b) {
            const Text &q = passes[b].pattern;
            if (q.size() < p.size() && p.find(q) != Text::npos)
                return false;
            forEachOverlap(p, q, [&](std::size_t k) {
                beaten[a].emplace_back(std::uint32_t(b), std::uint32_t(p.size() - k));
                beats[b] = true;
            });
        }
    }
    for (std::size_t b = 0; b < passes.size(); ++b) {
        if (!beats[b])
            continue;
        const Text &q = passes[b].pattern;
        if (overlapsAny(q, q))
            return false;
        for (std::size_t r = 0; r < passes.size(); ++r) {
            const Text &other = passes[r].pattern;
            if (r == b)
                continue;
            if (other.size() > q.size() && other.find(q) != Text::npos)
                return false;
            if (r < b && (overlapsAny(other, q) || overlapsAny(q, other)))
                return false;
        }
    }
    return true;
}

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
// stretches are stepped together while every one has room for steps of the
// longest pattern, and then each to its end.
constexpr std::size_t ManyStretches = 8;

template<typename Out, typename Step, typename Last>
std::size_t scanManyStretches(const unsigned char *in, std::size_t n, Out *out, std::size_t scale,
    Step step, Last last, const std::uint16_t *symTable)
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
                step(p[k], e[k], o[k]);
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

} // namespace

void Converter::Impl::prepareLatOnePass()
{
    if (matchPasses.empty() || symbols >= 0xFFFF || symbols > 256)
        return;
    for (const Pass &p : matchPasses) {
        if (p.pattern.size() > LongestOnePassPattern)
            return;
    }
    if (!onePassAgrees(matchPasses, beatenBy))
        return;
    const std::size_t k = std::size_t(symbols);
    trieNext.assign(k, 0);
    triePass.assign(1, -1);
    for (std::size_t p = 0; p < matchPasses.size(); ++p) {
        std::size_t node = 0;
        for (const char32_t c : matchPasses[p].pattern) {
            const std::size_t at = node * k + symbolOf(c);
            if (trieNext[at] == 0) {
                trieNext[at] = std::uint16_t(triePass.size());
                triePass.push_back(-1);
                trieNext.resize(triePass.size() * k, 0);
            }
            node = trieNext[at];
        }
        triePass[node] = std::int32_t(p); // patterns are distinct
    }
    trieHasChild.assign(triePass.size(), false);
    for (std::size_t v = 0; v < triePass.size(); ++v) {
        for (std::size_t a = 0; a < k; ++a)
            trieHasChild[v] = trieHasChild[v] || trieNext[v * k + a] != 0;
    }
    while ((1u << latStepShift) < unsigned(k))
        ++latStepShift;
    prepareThirdSteps();
    latOnePass = true;
}

int Converter::Impl::onePassStep(std::size_t s0, std::size_t s1, std::int32_t &pass) const
{
    const std::size_t k = std::size_t(symbols);
    const std::size_t n1 = trieNext[s0];
    const std::size_t n2 = n1 ? trieNext[n1 * k + s1] : 0;
    pass = -1;
    if (n2 != 0 && trieHasChild[n2])
        return 0;
    if (n2 != 0 && triePass[n2] >= 0) {
        pass = triePass[n2];
        return beatenBy[std::size_t(pass)].empty() ? 2 : 0;
    }
    if (n1 != 0)
        pass = triePass[n1];
    return 1;
}

const std::uint32_t *Converter::Impl::latStepSymTable() const
{
    std::call_once(latStepSymBuilt, [this] {
        const std::size_t k = std::size_t(symbols);
        // Rows padded to a power of two: the index is a shift and an or.
        const unsigned sh = latStepShift;
        latStepSym.reset(new std::uint32_t[std::size_t(1) << (2 * sh)]());
        for (std::size_t s0 = 0; s0 < k; ++s0) {
            for (std::size_t s1 = 0; s1 < k; ++s1) {
                std::int32_t pass;
                const int len = onePassStep(s0, s1, pass);
                std::uint32_t v = len == 0 ? LongerSym : len == 2 ? TwoSym : 0;
                if (pass >= 0)
                    v |= HasLetterSym | std::uint32_t(matchPasses[std::size_t(pass)].letter);
                latStepSym[s0 << sh | s1] = v;
            }
        }
    });
    return latStepSym.get();
}

const std::uint16_t *Converter::Impl::latStep1251Table() const
{
    std::call_once(latStep1251Built, [this] {
        latStep1251.reset(new std::uint16_t[256 * 256]);
        for (unsigned b0 = 0; b0 < 256; ++b0) {
            for (unsigned b1 = 0; b1 < 256; ++b1) {
                std::int32_t pass;
                const int len = onePassStep(sym1251[b0], sym1251[b1], pass);
                const char byte = pass >= 0 ? letter1251[std::size_t(pass)] : single1251[b0];
                std::uint16_t v = static_cast<unsigned char>(byte);
                v |= len == 0 ? Longer1251 : len == 2 ? Two1251 : 0;
                latStep1251[b0 | b1 << 8] = v;
            }
        }
    });
    return latStep1251.get();
}

const std::uint64_t *Converter::Impl::latStepUtf8Table() const
{
    std::call_once(latStepUtf8Built, [this] {
        latStepUtf8.reset(new std::uint64_t[256 * 256]);
        for (unsigned b0 = 0; b0 < 256; ++b0) {
            for (unsigned b1 = 0; b1 < 256; ++b1) {
                std::int32_t pass;
                const int len = onePassStep(symUtf8[b0], symUtf8[b1], pass);
                const std::uint64_t bytes
                    = pass >= 0 ? letterUtf8[std::size_t(pass)] : singleUtf8[b0];
                const std::uint64_t count
                    = pass >= 0 ? letterUtf8Len[std::size_t(pass)] : singleUtf8Len[b0];
                std::uint64_t v = bytes | count << 32;
                v |= len == 0 ? LongerUtf8 : len == 2 ? TwoUtf8 : 0;
                latStepUtf8[b0 | b1 << 8] = v;
            }
        }
    });
    return latStepUtf8.get();
}

namespace {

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

bool Converter::Impl::resolveThree(
    const std::uint32_t (&s)[3], std::int32_t &pass, std::size_t &len) const
{
    const std::size_t k = std::size_t(symbols);
    std::size_t found[3];
    std::int32_t foundPass[3];
    std::size_t count = 0, node = 0, depth = 0;
    for (; depth < 3; ++depth) {
        node = trieNext[node * k + s[depth]];
        if (node == 0)
            break;
        if (triePass[node] >= 0) {
            found[count] = depth + 1;
            foundPass[count++] = triePass[node];
        }
    }
    if (depth == 3 && trieHasChild[node])
        return false; // a longer pattern may follow
    while (count > 0) {
        --count;
        bool isBeaten = false;
        for (const auto &[by, offset] : beatenBy[std::size_t(foundPass[count])]) {
            const Text &q = matchPasses[by].pattern;
            std::size_t i = 0;
            while (i < q.size() && offset + i < 3 && symbolOf(q[i]) == s[offset + i])
                ++i;
            if (i == q.size())
                isBeaten = true;
            else if (offset + i == 3)
                return false; // it may occur: the rest is beyond the three
        }
        if (!isBeaten) {
            pass = foundPass[count];
            len = found[count];
            return true;
        }
    }
    pass = -1;
    len = 1;
    return true;
}

void Converter::Impl::prepareThirdSteps()
{
    // For each pair of symbols whose step walks the trie, the result at each
    // third symbol, where three characters decide it: a walk then costs two
    // lookups. At most 255 such pairs get a row.
    const std::size_t k = std::size_t(symbols);
    const unsigned sh = latStepShift;
    thirdSlot.assign(std::size_t(1) << (2 * sh), 0);
    thirdStep.clear();
    std::size_t slots = 0;
    for (std::size_t s0 = 0; s0 < k; ++s0) {
        for (std::size_t s1 = 0; s1 < k && slots < 255; ++s1) {
            std::int32_t pass;
            if (onePassStep(s0, s1, pass) != 0)
                continue;
            thirdSlot[s0 << sh | s1] = std::uint16_t(++slots);
            thirdStep.resize(slots << sh, ThirdUndecided);
            for (std::size_t s2 = 0; s2 < k; ++s2) {
                const std::uint32_t three[3]
                    = { std::uint32_t(s0), std::uint32_t(s1), std::uint32_t(s2) };
                std::size_t len;
                if (resolveThree(three, pass, len))
                    thirdStep[(slots - 1) << sh | s2] = std::uint16_t((pass + 1) | len << 8);
            }
        }
    }
}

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
    if (many)
        return scanManyStretches(src, n, out, 1, step, walk, symTable);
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
    if (many)
        return scanManyStretches(src, n, out, latGrowthUtf8, step, walk, symTable);
    std::size_t cut[LatStretches + 1];
    cutStretches<LatStretches>(src, n, sym, cut);
    return scanStretches(src, out, cut, latGrowthUtf8, step, walk);
}

} // namespace lexoria
