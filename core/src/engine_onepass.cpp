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
// This file decides whether a table may take the route and builds its step
// tables; engine_onepass_scan.cpp runs it.

#include "engine_onepass.h"
#include "engine_impl.h"

#include <type_traits>

namespace lexoria {

using namespace OnePass;

namespace {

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

std::uint64_t Converter::Impl::SymbolStepper::result(std::int32_t pass, unsigned char b0) const
{
    if (pass < 0) {
        return utf8 ? d->singleUtf8[b0] | std::uint64_t(d->singleUtf8Len[b0]) << 32
                    : static_cast<unsigned char>(d->single1251[b0]) | std::uint64_t(1) << 32;
    }
    const auto at = std::size_t(pass);
    return utf8 ? d->letterUtf8[at] | std::uint64_t(d->letterUtf8Len[at]) << 32
                : static_cast<unsigned char>(d->letter1251[at]) | std::uint64_t(1) << 32;
}

std::uint64_t Converter::Impl::SymbolStepper::pair(const unsigned char *p) const
{
    const unsigned sh = d->latStepShift;
    std::int32_t pass;
    const int len = d->onePassStep(sym[p[0]], sym[p[1]], pass);
    if (len == 0) {
        const std::uint64_t row = d->thirdSlot[std::size_t(sym[p[0]]) << sh | sym[p[1]]];
        return result(pass, p[0]) | LongerUtf8 | row << RowShiftUtf8;
    }
    return result(pass, p[0]) | (len == 2 ? TwoUtf8 : 0);
}

// As takenAt decides a step at three symbols.
std::uint64_t Converter::Impl::SymbolStepper::row(std::uint64_t v, const unsigned char *p) const
{
    const unsigned sh = d->latStepShift;
    const std::size_t slot = (v >> RowShiftUtf8) & 0xFF;
    if (slot == 0)
        return UndecidedUtf8;
    const std::uint16_t x = d->thirdStep[(slot - 1) << sh | sym[p[2]]];
    if (x & ThirdUndecided)
        return UndecidedUtf8;
    const std::int32_t pass = std::int32_t(x & 0xFF) - 1;
    const std::uint64_t takes = pass >= 0 ? x >> 8 : 1;
    return result(pass, p[0]) | (takes - 1) << ExtraShiftUtf8;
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
        latThird1251.assign(256, Undecided1251); // row 0: for the pairs without a row
        addThirdRows(latStep1251.get(), Longer1251, Undecided1251, RowShift1251, latThird1251,
            [this](unsigned b0, std::int32_t pass, std::size_t takes) {
                const char byte = pass >= 0 ? letter1251[std::size_t(pass)] : single1251[b0];
                return std::uint16_t(static_cast<unsigned char>(byte)
                    | (takes == 2        ? Two1251
                            : takes == 3 ? Three1251
                                         : 0));
            });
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
        latThirdUtf8.assign(256, UndecidedUtf8);
        addThirdRows(latStepUtf8.get(), LongerUtf8, UndecidedUtf8, RowShiftUtf8, latThirdUtf8,
            [this](unsigned b0, std::int32_t pass, std::size_t takes) {
                const bool letter = pass >= 0;
                const std::uint64_t bytes = letter ? letterUtf8[std::size_t(pass)] : singleUtf8[b0];
                const std::uint64_t count
                    = letter ? letterUtf8Len[std::size_t(pass)] : singleUtf8Len[b0];
                return bytes | count << 32 | (takes == 2 ? TwoUtf8 : takes == 3 ? ThreeUtf8 : 0);
            });
    });
    return latStepUtf8.get();
}

template<typename Step, typename StepOf>
void Converter::Impl::addThirdRows(Step *pairs, Step longer, Step undecided, unsigned rowShift,
    std::vector<Step> &rows, StepOf stepOf) const
{
    const std::uint16_t *const sym
        = std::is_same_v<Step, std::uint16_t> ? sym1251.data() : symUtf8.data();
    const unsigned sh = latStepShift;
    unsigned count = 0;
    for (unsigned at = 0; at < 256 * 256 && count < MaxThirdRows; ++at) {
        if (!(pairs[at] & longer))
            continue;
        const unsigned b0 = at & 0xFF, b1 = at >> 8;
        const std::size_t slot = thirdSlot[std::size_t(sym[b0]) << sh | sym[b1]];
        if (slot == 0)
            continue; // three bytes never decide it
        ++count;
        rows.resize((count + 1) * 256, undecided);
        for (unsigned b2 = 0; b2 < 256; ++b2) {
            // As takenAt decides it at three bytes.
            const std::uint16_t r = thirdStep[(slot - 1) << sh | sym[b2]];
            if (r & ThirdUndecided)
                continue;
            const std::int32_t pass = std::int32_t(r & 0xFF) - 1;
            const std::size_t takes = pass >= 0 ? std::size_t(r >> 8) : 1;
            rows[count * 256 + b2] = stepOf(b0, pass, takes);
        }
        pairs[at] |= Step(count) << rowShift;
    }
}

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

} // namespace lexoria
