// Latin to Cyrillic in one left-to-right pass, for the tables where that
// gives exactly what the passes give: at each position not yet inside a match,
// the longest pattern that starts there is taken, otherwise the character goes
// through the one-character passes.
//
// Why the results agree. The passes take occurrences in the order (pass,
// position), each when none of its characters is taken yet; the scan takes
// them in the order (position, longer first), under the same rule. Such a
// choice depends only on which of any two overlapping occurrences comes first:
// an occurrence is taken exactly when no overlapping occurrence before it is,
// which decides every occurrence from the first on. Two occurrences, x of P at
// a and y of Q at b >= a, overlap in one of two ways:
// - y lies within x (b == a, or y ends before x does): Q is a substring of P
//   and shorter, and the scan puts x first; so must the passes, P's pass
//   before Q's;
// - y starts inside x and ends after it: a proper suffix of P is a proper
//   prefix of Q, and the scan puts x first; so P's pass must not come after
//   Q's (a pass of its own takes x first anyway).
// prepareLatOnePass checks both for every pair of patterns; when they hold,
// every overlapping pair comes in the same order both ways.
//
// A character that no pattern holds is never inside a match, so the scan is
// at a fresh start after it: the text is cut there into four stretches that
// are scanned side by side, four independent chains of work.

#include "engine_impl.h"

namespace lexoria {

namespace {

constexpr int Streams = 4;
constexpr std::size_t LongestOnePassPattern = 16; // bounds the walk at a position

// Steps over symbol pairs: the letter, whether the step takes two characters,
// whether it has a letter at all (otherwise the first character goes through
// the one-character passes), and whether a longer pattern may start here (then
// the trie is walked).
constexpr std::uint32_t LetterBits = 0x1FFFFF;
constexpr std::uint32_t TwoSym = 1u << 21;
constexpr std::uint32_t HasLetterSym = 1u << 22;
constexpr std::uint32_t LongerSym = 1u << 23;
// Steps over Windows-1251 byte pairs: the byte to write, then the same flags.
constexpr std::uint16_t Two1251 = 1u << 8;
constexpr std::uint16_t Longer1251 = 1u << 9;

template<typename Passes>
bool onePassAgrees(const Passes &passes)
{
    // Pairs where Q's pass comes before P's: Q must neither lie within P nor
    // start inside P and end after it.
    for (std::size_t a = 0; a < passes.size(); ++a) {
        const Text &p = passes[a].pattern;
        for (std::size_t b = 0; b < a; ++b) {
            const Text &q = passes[b].pattern;
            if (q.size() < p.size() && p.find(q) != Text::npos)
                return false;
            for (std::size_t k = 1; k < p.size() && k < q.size(); ++k) {
                if (p.compare(p.size() - k, k, q, 0, k) == 0)
                    return false;
            }
        }
    }
    return true;
}

// Cuts [0, n) into up to four stretches, each but the first starting after
// an element whose symbol is 0 (a character in no pattern).
template<typename Elem, typename Sym>
void cutStretches(const Elem *buf, std::size_t n, Sym sym, std::size_t (&cut)[Streams + 1])
{
    cut[0] = 0;
    for (int k = 1; k < Streams; ++k) {
        std::size_t i = std::max(cut[k - 1], n / Streams * std::size_t(k));
        const std::size_t limit = std::min(n, i + 4096);
        while (i < limit && sym(buf[i]) != 0)
            ++i;
        cut[k] = i < limit ? i + 1 : cut[k - 1];
    }
    cut[Streams] = n;
}

// Runs `step(p, end, o)` over the four stretches side by side while each has
// two elements left, then each to its end with `last(p, end, o)` for a final
// lone element. Every step reads at p and writes one element at o, never
// ahead of p, so `out` may be `in`. Each stretch writes where it starts; the
// pieces are then moved together. Returns the length written.
template<typename Elem, typename Out, typename Step, typename Last>
std::size_t scanStretches(
    const Elem *in, Out *out, const std::size_t (&cut)[Streams + 1], Step step, Last last)
{
    const Elem *p0 = in + cut[0], *p1 = in + cut[1], *p2 = in + cut[2], *p3 = in + cut[3];
    const Elem *const e0 = in + cut[1], *const e1 = in + cut[2];
    const Elem *const e2 = in + cut[3], *const e3 = in + cut[4];
    Out *o0 = out + cut[0], *o1 = out + cut[1], *o2 = out + cut[2], *o3 = out + cut[3];
    while (p0 + 1 < e0 && p1 + 1 < e1 && p2 + 1 < e2 && p3 + 1 < e3) {
        step(p0, e0, o0);
        step(p1, e1, o1);
        step(p2, e2, o2);
        step(p3, e3, o3);
    }
    const Elem *const *const ends[Streams] = { &e0, &e1, &e2, &e3 };
    const Elem **const ps[Streams] = { &p0, &p1, &p2, &p3 };
    Out **const os[Streams] = { &o0, &o1, &o2, &o3 };
    std::size_t length = 0;
    for (int k = 0; k < Streams; ++k) {
        const Elem *p = *ps[k];
        const Elem *const e = *ends[k];
        Out *o = *os[k];
        while (p + 1 < e)
            step(p, e, o);
        if (p < e)
            last(p, e, o);
        const std::size_t written = std::size_t(o - (out + cut[k]));
        if (k > 0 && written > 0)
            std::memmove(out + length, out + cut[k], written * sizeof(Out));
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
    if (!onePassAgrees(matchPasses))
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
    latOnePass = true;
}

void Converter::Impl::buildLatSteps() const
{
    const std::size_t k = std::size_t(symbols);
    std::vector<bool> hasChild(triePass.size(), false);
    for (std::size_t v = 0; v < triePass.size(); ++v) {
        for (std::size_t a = 0; a < k; ++a)
            hasChild[v] = hasChild[v] || trieNext[v * k + a] != 0;
    }
    // What the scan does at two characters of symbols s0 and s1: `pass` gets
    // the pass taken (-1: none), the result says how many characters it
    // takes, or 0 when a longer pattern may start here.
    const auto stepOf = [&](std::size_t s0, std::size_t s1, std::int32_t &pass) -> int {
        const std::size_t n1 = trieNext[s0];
        const std::size_t n2 = n1 ? trieNext[n1 * k + s1] : 0;
        pass = -1;
        if (n2 != 0 && hasChild[n2])
            return 0;
        if (n2 != 0 && triePass[n2] >= 0) {
            pass = triePass[n2];
            return 2;
        }
        if (n1 != 0)
            pass = triePass[n1];
        return 1;
    };
    latStepSym.reset(new std::uint32_t[k * k]);
    for (std::size_t s0 = 0; s0 < k; ++s0) {
        for (std::size_t s1 = 0; s1 < k; ++s1) {
            std::int32_t pass;
            const int len = stepOf(s0, s1, pass);
            std::uint32_t v = len == 0 ? LongerSym : len == 2 ? TwoSym : 0;
            if (pass >= 0)
                v |= HasLetterSym | std::uint32_t(matchPasses[std::size_t(pass)].letter);
            latStepSym[s0 * k + s1] = v;
        }
    }
    if (!latBytes1251)
        return;
    latStep1251.reset(new std::uint16_t[256 * 256]);
    for (unsigned b0 = 0; b0 < 256; ++b0) {
        for (unsigned b1 = 0; b1 < 256; ++b1) {
            std::int32_t pass;
            const int len = stepOf(sym1251[b0], sym1251[b1], pass);
            const char byte = pass >= 0 ? letter1251[std::size_t(pass)] : single1251[b0];
            std::uint16_t v = static_cast<unsigned char>(byte);
            v |= len == 0 ? Longer1251 : len == 2 ? Two1251 : 0;
            latStep1251[b0 | b1 << 8] = v;
        }
    }
}

const std::uint32_t *Converter::Impl::latStepSymTable() const
{
    std::call_once(latStepsBuilt, [this] { buildLatSteps(); });
    return latStepSym.get();
}

const std::uint16_t *Converter::Impl::latStep1251Table() const
{
    std::call_once(latStepsBuilt, [this] { buildLatSteps(); });
    return latStep1251.get();
}

namespace {

// The longest pattern that starts at p and ends by `end`: its length and pass
// (0 and -1 when none does).
template<typename Elem, typename Sym>
std::size_t longestAt(const Elem *p, const Elem *end, Sym sym, const std::uint16_t *next,
    const std::int32_t *passAt, std::size_t symbols, std::int32_t &pass)
{
    std::size_t node = 0, best = 0;
    pass = -1;
    for (const Elem *q = p; q < end; ++q) {
        node = next[node * symbols + sym(*q)];
        if (node == 0)
            break;
        if (passAt[node] >= 0) {
            best = std::size_t(q - p) + 1;
            pass = passAt[node];
        }
    }
    return best;
}

} // namespace

std::size_t Converter::Impl::latToCyrOnePass(char32_t *buf, std::size_t n) const
{
    const std::uint32_t *const steps = latStepSymTable();
    const std::uint16_t *const sf = symFlat.data();
    const char32_t *const single = singleFlat.data();
    const bool wideSymbols = !symMap.empty();
    const bool wideSingles = !singleMap.empty();
    const std::size_t k = std::size_t(symbols);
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
    const auto walk = [&](const char32_t *&p, const char32_t *end, char32_t *&o) {
        std::int32_t pass;
        const std::size_t len = longestAt(p, end, sym, trieNext.data(), triePass.data(), k, pass);
        *o++ = len ? matchPasses[std::size_t(pass)].letter : plain(*p);
        p += len ? len : 1;
    };
    const auto step = [&](const char32_t *&p, const char32_t *end, char32_t *&o) {
        const char32_t c = p[0];
        const std::uint32_t v = steps[sym(c) * k + sym(p[1])];
        if (v & LongerSym) [[unlikely]] {
            walk(p, end, o);
            return;
        }
        const char32_t letter = v & LetterBits;
        const char32_t other = plain(c);
        *o++ = (v & HasLetterSym) ? letter : other;
        p += 1 + ((v & TwoSym) ? 1 : 0);
    };
    std::size_t cut[Streams + 1];
    cutStretches(buf, n, sym, cut);
    return scanStretches(buf, buf, cut, step, walk);
}

std::size_t Converter::Impl::latToCyrOnePass1251(const char *in, std::size_t n, char *out) const
{
    const std::uint16_t *const steps = latStep1251Table();
    const auto *const src = reinterpret_cast<const unsigned char *>(in);
    const std::uint16_t *const symTable = sym1251.data();
    const std::size_t k = std::size_t(symbols);
    const auto sym = [symTable](unsigned char b) -> std::uint32_t { return symTable[b]; };
    const auto walk = [&](const unsigned char *&p, const unsigned char *end, char *&o) {
        std::int32_t pass;
        const std::size_t len = longestAt(p, end, sym, trieNext.data(), triePass.data(), k, pass);
        *o++ = len ? letter1251[std::size_t(pass)] : single1251[*p];
        p += len ? len : 1;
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
    std::size_t cut[Streams + 1];
    cutStretches(src, n, sym, cut);
    return scanStretches(src, out, cut, step, walk);
}

} // namespace lexoria
