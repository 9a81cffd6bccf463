#include "lexoria/core/engine.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lexoria {

namespace {

// Finds occurrences in time linear in the text also for long patterns, where
// a plain search would compare the pattern again at every place of a text
// made of near misses (a hostile table can hold entries of any length).
class Searcher
{
public:
    explicit Searcher(TextView pattern)
        : m_pattern(pattern)
    {
        if (pattern.size() <= ShortPattern)
            return;
        m_failure.assign(pattern.size(), 0);
        for (std::size_t i = 1, k = 0; i < pattern.size(); ++i) {
            while (k > 0 && pattern[i] != pattern[k])
                k = m_failure[k - 1];
            if (pattern[i] == pattern[k])
                ++k;
            m_failure[i] = k;
        }
    }

    /// Leftmost occurrence at or after `from`, or npos.
    std::size_t find(TextView text, std::size_t from) const
    {
        if (m_failure.empty())
            return text.find(m_pattern, from);
        const std::size_t m = m_pattern.size();
        for (std::size_t i = from, k = 0; i < text.size(); ++i) {
            while (k > 0 && text[i] != m_pattern[k])
                k = m_failure[k - 1];
            if (text[i] == m_pattern[k] && ++k == m)
                return i + 1 - m;
        }
        return TextView::npos;
    }

    /// Calls `f` with every occurrence, overlapping ones included, in order.
    template<typename F>
    void forEach(TextView text, F f) const
    {
        if (m_failure.empty()) {
            for (std::size_t s = text.find(m_pattern); s != TextView::npos;
                 s = text.find(m_pattern, s + 1))
                f(s);
            return;
        }
        const std::size_t m = m_pattern.size();
        for (std::size_t i = 0, k = 0; i < text.size(); ++i) {
            while (k > 0 && text[i] != m_pattern[k])
                k = m_failure[k - 1];
            if (text[i] == m_pattern[k] && ++k == m) {
                f(i + 1 - m);
                k = m_failure[k - 1];
            }
        }
    }

private:
    static constexpr std::size_t ShortPattern = 16;
    TextView m_pattern;
    std::vector<std::size_t> m_failure;
};

} // namespace

int ReplaceAll(Text &text, TextView search, TextView replacement)
{
    if (search.empty())
        return 0;
    const TextView view(text);
    const Searcher searcher(search);
    std::size_t pos = searcher.find(view, 0);
    if (pos == TextView::npos)
        return 0;
    Text out;
    out.reserve(text.size());
    std::size_t last = 0;
    int count = 0;
    while (pos != TextView::npos) {
        out.append(view.substr(last, pos - last));
        out.append(replacement);
        last = pos + search.size();
        ++count;
        pos = searcher.find(view, last);
    }
    out.append(view.substr(last));
    text.swap(out);
    return count;
}

PassOrder SortLatOrder(const Table &active)
{
    PassOrder order;
    std::array<std::size_t, TableSize> len;
    for (int i = 0; i < TableSize; ++i) {
        order[i] = i;
        len[i] = active[i].size();
    }
    for (int p = 0; p < TableSize - 1; ++p) {
        int best = p + 1;
        for (int q = p + 2; q < TableSize; ++q) {
            if (len[q] > len[best])
                best = q;
        }
        if (len[best] > len[p]) {
            std::swap(order[p], order[best]);
            std::swap(len[p], len[best]);
        }
    }
    return order;
}

namespace {

std::size_t countOccurrences(TextView text, TextView search)
{
    std::size_t count = 0;
    const Searcher searcher(search);
    for (std::size_t pos = searcher.find(text, 0); pos != TextView::npos;
         pos = searcher.find(text, pos + search.size()))
        ++count;
    return count;
}

// One pass of the reference, refusing when the result would be too long.
bool referencePass(Text &text, TextView search, TextView replacement)
{
    if (search.empty())
        return true;
    if (replacement.size() > search.size()) {
        const std::size_t count = countOccurrences(text, search);
        const std::size_t growth = replacement.size() - search.size();
        if (count != 0 && (MaxTextLength - std::min(text.size(), MaxTextLength)) / growth < count)
            return false;
    }
    ReplaceAll(text, search, replacement);
    return true;
}

} // namespace

namespace Reference {

ConvertStatus CyrToLat(Text &text, const Table &cyrLetters, const Table &active)
{
    Text work = text;
    for (int i = 0; i < TableSize; ++i) {
        if (!referencePass(work, cyrLetters[i], active[i]))
            return ConvertStatus::TooLarge;
    }
    text.swap(work);
    return ConvertStatus::Done;
}

ConvertStatus LatToCyr(Text &text, const Table &cyrLetters, const Table &active,
                       const PassOrder &latOrder)
{
    Text work = text;
    for (int p = 0; p < TableSize; ++p) {
        const int k = latOrder[p];
        if (!referencePass(work, active[k], cyrLetters[k]))
            return ConvertStatus::TooLarge;
    }
    text.swap(work);
    return ConvertStatus::Done;
}

} // namespace Reference

namespace {

// Code points below this bound are looked up in flat arrays; the rest (rare in
// tables and texts) in hash maps.
constexpr char32_t FlatLimit = 0x800;
constexpr std::size_t Saturated = MaxTextLength + 1;

std::size_t saturatingAdd(std::size_t a, std::size_t b)
{
    return a + b > Saturated || a + b < a ? Saturated : a + b;
}

std::size_t saturatingMul(std::size_t a, std::size_t b)
{
    if (a != 0 && b > Saturated / a)
        return Saturated;
    return std::min(a * b, Saturated);
}

} // namespace

struct Converter::Impl
{
    Table cyrLetters;
    Table active;
    PassOrder latOrder;

    // --- Cyrillic to Latin -------------------------------------------------
    // Each letter's final expansion: its entry with every letter of a higher
    // index replaced by that letter's own expansion (what the later passes do
    // to it). Conversion is then one substitution per character.
    bool cyrFast = false;
    std::array<std::int8_t, FlatLimit> cyrIndex; // -1: no letter
    std::array<std::size_t, TableSize> expLength{}; // saturated
    std::array<std::array<char32_t, 4>, TableSize> expShort{};
    // Every code point below FlatLimit with its short expansion (itself when it
    // is no letter), so the common loop has no branch on the character.
    std::array<std::array<char32_t, 4>, FlatLimit> flatExp{};
    std::array<std::uint8_t, FlatLimit> flatLen{};
    std::array<Text, TableSize> expLong; // materialised when of moderate size
    std::size_t maxExpLength = 0;

    // --- Latin to Cyrillic -------------------------------------------------
    bool latFast = false;
    struct Pass
    {
        Text pattern;
        char32_t letter;
    };
    std::vector<Pass> matchPasses; // passes resolved by matching, in pass order
    std::array<char32_t, FlatLimit> singleFlat; // trailing one-character passes
    std::unordered_map<char32_t, char32_t> singleMap;
    bool singleAny = false;

    // Aho-Corasick automaton over the distinct match-pass patterns.
    bool automaton = false;
    std::array<std::uint16_t, FlatLimit> symFlat{};
    std::unordered_map<char32_t, std::uint16_t> symMap;
    int symbols = 1; // 0: a character that occurs in no pattern
    // The same transitions packed for the sweep: symbols padded to a power of
    // two, each entry (next state << shift) << 1, low bit set when the next
    // state ends a pattern. One load per character on the hot path.
    std::vector<std::uint32_t> packed;
    unsigned shift = 0;
    std::vector<std::int32_t> outStart; // per state, into outList
    std::vector<std::int32_t> outList; // pass numbers
    std::vector<std::uint32_t> firstOut; // per state: its first pass, or 0
    bool singleOutputs = true; // no state ends more than one pattern

    // Characters of all non-empty entries: anything else is a safe cut.
    std::array<bool, FlatLimit> entryCharFlat{};
    std::unordered_set<char32_t> entryCharSet;

    void prepareCyr();
    void prepareLat();
    void emitExpansion(int letter, char32_t *&out) const;
    std::uint16_t symbolOf(char32_t c) const
    {
        if (c < FlatLimit)
            return symFlat[c];
        const auto it = symMap.find(c);
        return it == symMap.end() ? 0 : it->second;
    }
    char32_t singleOf(char32_t c) const
    {
        if (c < FlatLimit)
            return singleFlat[c];
        if (singleMap.empty())
            return c;
        const auto it = singleMap.find(c);
        return it == singleMap.end() ? c : it->second;
    }
    struct Occurrence
    {
        std::uint32_t pos;
        std::uint32_t pass;
    };
    std::vector<std::uint32_t> passLength;
    // Occurrences live in raw storage: most of it is written once and read
    // once, and zero-filling it would cost as much as the sweep.
    struct Occurrences
    {
        std::unique_ptr<Occurrence[]> data;
        std::size_t capacity = 0;
        void reserveUninitialised(std::size_t n, std::size_t keep)
        {
            std::unique_ptr<Occurrence[]> grown(new Occurrence[n]);
            if (keep)
                std::memcpy(grown.get(), data.get(), keep * sizeof(Occurrence));
            data = std::move(grown);
            capacity = n;
        }
    };
    std::size_t sweepAutomaton(const char32_t *buf, std::size_t n, Occurrences &occ) const;
    void latToCyrFast(Text &text) const;
};

// Every occurrence of every pattern, in the order of their end positions.
// Returns their number, or -1 when a pathological text makes more than a few
// per character (the caller then scans pass by pass). Kept apart from the
// rest so that the automaton's state stays in a register.
std::size_t Converter::Impl::sweepAutomaton(const char32_t *buf, std::size_t n,
                                            Occurrences &occ) const
{
    const std::uint32_t *const table = packed.data();
    const std::uint16_t *const sf = symFlat.data();
    const bool wideSymbols = !symMap.empty();
    const auto step = [&](char32_t c) -> std::uint32_t {
        if (c < FlatLimit) [[likely]]
            return sf[c];
        return wideSymbols ? symbolOf(c) : 0;
    };
    std::uint32_t s = 0;
    if (singleOutputs) {
        // At most one pattern ends at each position: the candidate is always
        // written and kept only when the state ends a pattern, with no branch
        // on the text.
        occ.reserveUninitialised(n + 1, 0);
        Occurrence *const begin = occ.data.get();
        Occurrence *op = begin;
        const std::uint32_t *const first = firstOut.data();
        const std::uint32_t *const len = passLength.data();
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t t = table[s + step(buf[i])];
            s = t >> 1;
            const std::uint32_t p = first[s >> shift];
            *op = {std::uint32_t(i + 1 - len[p]), p};
            op += t & 1;
        }
        return std::size_t(op - begin);
    }
    const std::size_t cap = 4 * n + 4096;
    occ.reserveUninitialised(n / 4 + 64, 0);
    Occurrence *op = occ.data.get();
    Occurrence *oe = op + occ.capacity;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t t = table[s + step(buf[i])];
        s = t >> 1;
        if ((t & 1) == 0) [[likely]]
            continue;
        const std::uint32_t state = s >> shift;
        for (std::int32_t o = outStart[state]; o < outStart[state + 1]; ++o) {
            if (op == oe) {
                const std::size_t used = std::size_t(op - occ.data.get());
                if (used >= cap)
                    return std::size_t(-1);
                occ.reserveUninitialised(std::min(cap, used * 2), used);
                op = occ.data.get() + used;
                oe = occ.data.get() + occ.capacity;
            }
            const std::uint32_t p = std::uint32_t(outList[o]);
            *op++ = {std::uint32_t(i + 1 - passLength[p]), p};
        }
    }
    return std::size_t(op - occ.data.get());
}

void Converter::Impl::prepareCyr()
{
    cyrIndex.fill(-1);
    for (int i = 0; i < TableSize; ++i) {
        const Text &l = cyrLetters[i];
        if (l.size() != 1 || l[0] >= FlatLimit || cyrIndex[l[0]] != -1)
            return; // not a table of distinct single letters: use the reference
        cyrIndex[l[0]] = std::int8_t(i);
    }
    for (int j = TableSize - 1; j >= 0; --j) {
        std::size_t len = 0;
        for (const char32_t d : active[j]) {
            const int m = d < FlatLimit ? cyrIndex[d] : -1;
            len = saturatingAdd(len, m > j ? expLength[m] : 1);
        }
        expLength[j] = len;
        // Materialise moderate expansions; huge ones are emitted recursively.
        if (len <= 4096) {
            Text e;
            e.reserve(len);
            for (const char32_t d : active[j]) {
                const int m = d < FlatLimit ? cyrIndex[d] : -1;
                if (m > j)
                    e += expLong[m];
                else
                    e.push_back(d);
            }
            expLong[j] = std::move(e);
            if (len <= 4)
                std::copy(expLong[j].begin(), expLong[j].end(), expShort[j].begin());
        }
        maxExpLength = std::max(maxExpLength, len);
    }
    for (char32_t c = 0; c < FlatLimit; ++c) {
        const int j = cyrIndex[c];
        if (j < 0) {
            flatExp[c] = {c, 0, 0, 0};
            flatLen[c] = 1;
        } else if (expLength[j] <= 4) {
            flatExp[c] = expShort[j];
            flatLen[c] = std::uint8_t(expLength[j]);
        }
    }
    cyrFast = true;
}

void Converter::Impl::emitExpansion(int j, char32_t *&out) const
{
    if (expLength[j] <= 4096) {
        out = std::copy(expLong[j].begin(), expLong[j].end(), out);
        return;
    }
    for (const char32_t d : active[j]) {
        const int m = d < FlatLimit ? cyrIndex[d] : -1;
        if (m > j)
            emitExpansion(m, out);
        else
            *out++ = d;
    }
}

void Converter::Impl::prepareLat()
{
    for (int j = 0; j < TableSize; ++j) {
        for (const char32_t c : active[j]) {
            if (c < FlatLimit)
                entryCharFlat[c] = true;
            else
                entryCharSet.insert(c);
        }
    }
    // The fast path relies on two facts: a letter written by one pass can never
    // be part of a later match (no non-empty entry contains such a letter), and
    // the order is a permutation. Other tables take the reference.
    std::array<bool, TableSize> seen{};
    for (const std::int32_t k : latOrder) {
        if (k < 0 || k >= TableSize || seen[k])
            return;
        seen[k] = true;
    }
    for (int j = 0; j < TableSize; ++j) {
        if (active[j].empty())
            continue;
        if (cyrLetters[j].size() != 1)
            return;
        const char32_t letter = cyrLetters[j][0];
        for (int k = 0; k < TableSize; ++k) {
            if (!active[k].empty() && active[k].find(letter) != Text::npos)
                return;
        }
    }

    // Effective passes: empty entries never match, and of equal entries only
    // the first in the order can (the later one finds every place taken).
    std::vector<Pass> passes;
    std::unordered_set<Text> distinct;
    for (const std::int32_t k : latOrder) {
        if (active[k].empty() || !distinct.insert(active[k]).second)
            continue;
        passes.push_back({active[k], cyrLetters[k][0]});
    }
    // One-character passes after the last longer one need no matching: every
    // position still free that holds the character is taken.
    std::size_t lastLong = 0;
    for (std::size_t p = 0; p < passes.size(); ++p) {
        if (passes[p].pattern.size() > 1)
            lastLong = p + 1;
    }
    matchPasses.assign(passes.begin(), passes.begin() + std::ptrdiff_t(lastLong));
    for (char32_t c = 0; c < FlatLimit; ++c)
        singleFlat[c] = c;
    for (std::size_t p = lastLong; p < passes.size(); ++p) {
        const char32_t c = passes[p].pattern[0];
        singleAny = true;
        if (c < FlatLimit)
            singleFlat[c] = passes[p].letter;
        else
            singleMap.emplace(c, passes[p].letter);
    }

    // The automaton; skipped when its table would be large (huge hostile
    // entries), in which case each pass scans the text for its pattern.
    std::size_t totalLength = 1;
    for (const Pass &p : matchPasses) {
        totalLength += p.pattern.size();
        for (const char32_t c : p.pattern) {
            if (symbolOf(c) != 0)
                continue;
            if (symbols >= 0xFFFF)
                break;
            if (c < FlatLimit)
                symFlat[c] = std::uint16_t(symbols++);
            else
                symMap.emplace(c, std::uint16_t(symbols++));
        }
    }
    for (const Pass &p : matchPasses)
        passLength.push_back(std::uint32_t(p.pattern.size()));
    latFast = true;
    if (matchPasses.empty() || symbols >= 0xFFFF
        || totalLength * std::size_t(symbols) > (std::size_t(1) << 22))
        return;

    const int K = symbols;
    std::vector<std::vector<std::int32_t>> outputs(1);
    // Transitions while building; only their packed form is kept.
    std::vector<std::int32_t> delta(std::size_t(K), -1);
    int states = 1;
    for (std::size_t p = 0; p < matchPasses.size(); ++p) {
        int s = 0;
        for (const char32_t c : matchPasses[p].pattern) {
            std::int32_t &next = delta[std::size_t(s) * K + symbolOf(c)];
            if (next < 0) {
                next = states++;
                delta.resize(std::size_t(states) * K, -1);
                outputs.emplace_back();
            }
            s = delta[std::size_t(s) * K + symbolOf(c)];
        }
        outputs[s].push_back(std::int32_t(p));
    }
    // Breadth-first: failure links, and completed transitions and outputs.
    std::vector<std::int32_t> fail(states, 0);
    std::vector<std::int32_t> queue;
    queue.reserve(states);
    for (int a = 0; a < K; ++a) {
        std::int32_t &t = delta[a];
        if (t < 0) {
            t = 0;
        } else {
            fail[t] = 0;
            queue.push_back(t);
        }
    }
    for (std::size_t qi = 0; qi < queue.size(); ++qi) {
        const int s = queue[qi];
        const auto &fo = outputs[fail[s]];
        outputs[s].insert(outputs[s].end(), fo.begin(), fo.end());
        for (int a = 0; a < K; ++a) {
            std::int32_t &t = delta[std::size_t(s) * K + a];
            if (t < 0) {
                t = delta[std::size_t(fail[s]) * K + a];
            } else {
                fail[t] = delta[std::size_t(fail[s]) * K + a];
                queue.push_back(t);
            }
        }
    }
    while ((1u << shift) < unsigned(K))
        ++shift;
    const std::size_t stride = std::size_t(1) << shift;
    if ((std::size_t(states) << shift) < (std::size_t(1) << 30)) {
        packed.assign(std::size_t(states) * stride, 0);
        for (int s = 0; s < states; ++s) {
            for (int a = 0; a < K; ++a) {
                const std::uint32_t next = std::uint32_t(delta[std::size_t(s) * K + a]);
                packed[std::size_t(s) * stride + a]
                    = ((next << shift) << 1) | (outputs[next].empty() ? 0u : 1u);
            }
        }
    }
    firstOut.assign(std::size_t(states), 0);
    for (int s = 0; s < states; ++s) {
        if (!outputs[s].empty())
            firstOut[s] = std::uint32_t(outputs[s][0]);
        if (outputs[s].size() > 1)
            singleOutputs = false;
    }
    outStart.assign(std::size_t(states) + 1, 0);
    for (int s = 0; s < states; ++s) {
        outStart[s + 1] = outStart[s] + std::int32_t(outputs[s].size());
        outList.insert(outList.end(), outputs[s].begin(), outputs[s].end());
    }
    automaton = !packed.empty();
}

void Converter::Impl::latToCyrFast(Text &text) const
{
    const std::size_t n = text.size();
    char32_t *const buf = text.data();
    // 0: free; 1 + pass: a match of that pass starts here; Covered: inside one.
    constexpr std::uint8_t Covered = 0xFF;
    std::vector<std::uint8_t> markStore(n + 1, 0);
    std::uint8_t *const mark = markStore.data();
    const std::size_t passes = matchPasses.size();

    // Occurrences of all patterns in one sweep of the automaton, in the order
    // of their end positions. A pathological text (every position starting
    // many patterns) makes too many; then each pass scans on its own instead.
    Occurrences occ;
    std::size_t occCount = 0;
    bool haveOcc = false;
    if (automaton && n < std::numeric_limits<std::uint32_t>::max() / 2 && passes > 0) {
        occCount = sweepAutomaton(buf, n, occ);
        haveOcc = occCount != std::size_t(-1);
    }
    // Counting sort by pass; stable, so each pass's list stays in position order.
    std::vector<std::uint32_t> byPass;
    std::vector<std::size_t> first(passes + 1, 0);
    if (haveOcc) {
        const Occurrence *const all = occ.data.get();
        for (std::size_t k = 0; k < occCount; ++k)
            ++first[all[k].pass + 1];
        for (std::size_t p = 0; p < passes; ++p)
            first[p + 1] += first[p];
        byPass.resize(occCount);
        std::vector<std::size_t> fill(first.begin(), first.end() - 1);
        for (std::size_t k = 0; k < occCount; ++k)
            byPass[fill[all[k].pass]++] = all[k].pos;
    }

    const TextView view(buf, n);
    std::vector<std::int32_t> nextMarked; // for long patterns only
    for (std::size_t p = 0; p < passes; ++p) {
        const TextView pattern = matchPasses[p].pattern;
        const std::size_t len = pattern.size();
        const bool longPattern = len > 32;
        if (longPattern) {
            // Nearest marked position at or after each place, so that a long
            // pattern is checked in constant time; this pass's own matches lie
            // before `end` and are checked separately.
            nextMarked.assign(n + 1, std::int32_t(n));
            for (std::size_t i = n; i-- > 0;)
                nextMarked[i] = mark[i] != 0 ? std::int32_t(i) : nextMarked[i + 1];
        }
        const std::uint8_t startMark = std::uint8_t(1 + p);
        std::size_t end = 0;
        auto consider = [&](std::size_t s) {
            if (s < end)
                return;
            if (longPattern) {
                if (std::size_t(nextMarked[s]) < s + len)
                    return;
            } else {
                for (std::size_t i = s; i < s + len; ++i) {
                    if (mark[i] != 0)
                        return;
                }
            }
            mark[s] = startMark;
            std::memset(mark + s + 1, Covered, len - 1);
            end = s + len;
        };
        if (haveOcc) {
            for (std::size_t k = first[p]; k < first[p + 1]; ++k)
                consider(byPass[k]);
        } else {
            Searcher(pattern).forEach(view, consider);
        }
    }

    // Every match turns into one letter, so the result is never longer than
    // the text and can be written over it from the left. Each position writes
    // its character (a match's start writes the letter), and positions inside
    // a match write nothing; no branch depends on the text.
    std::array<char32_t, 256> letterOfMark{};
    for (std::size_t p = 0; p < passes; ++p)
        letterOfMark[1 + p] = matchPasses[p].letter;
    std::size_t out = 0;
    if (singleMap.empty()) {
        const char32_t *const single = singleFlat.data();
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t m = mark[i];
            const char32_t c = buf[i];
            const char32_t plain = c < FlatLimit ? single[c] : c;
            buf[out] = m == 0 ? plain : letterOfMark[m];
            out += m != Covered;
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t m = mark[i];
            buf[out] = m == 0 ? singleOf(buf[i]) : letterOfMark[m];
            out += m != Covered;
        }
    }
    text.resize(out);
}

Converter::Converter(const Table &cyrLetters, const Table &active, const PassOrder &latOrder)
    : d(std::make_unique<Impl>())
{
    d->cyrLetters = cyrLetters;
    d->active = active;
    d->latOrder = latOrder;
    d->prepareCyr();
    d->prepareLat();
}

Converter::~Converter() = default;
Converter::Converter(Converter &&) noexcept = default;
Converter &Converter::operator=(Converter &&) noexcept = default;

std::size_t Converter::cyrToLatLength(TextView text) const
{
    if (!d->cyrFast) {
        Text copy(text);
        if (Reference::CyrToLat(copy, d->cyrLetters, d->active) != ConvertStatus::Done)
            return Saturated;
        return copy.size();
    }
    std::size_t len = 0;
    for (const char32_t c : text) {
        const int j = c < FlatLimit ? d->cyrIndex[c] : -1;
        len = saturatingAdd(len, j < 0 ? 1 : d->expLength[j]);
    }
    return len;
}

namespace {

// The hot loop of Cyrillic to Latin, kept apart so that the output pointer
// lives in a register: four code points are stored for every character and
// the pointer advances by the expansion's real length.
void writeShortExpansions(const char32_t *__restrict src, std::size_t n, char32_t *__restrict dst,
                          const std::array<char32_t, 4> *__restrict exp,
                          const std::uint8_t *__restrict len)
{
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t c = src[i];
        if (c < FlatLimit) {
            std::memcpy(dst, exp[c].data(), sizeof(char32_t) * 4);
            dst += len[c];
        } else {
            *dst++ = c;
        }
    }
}

std::size_t shortExpansionsLength(const char32_t *__restrict src, std::size_t n,
                                  const std::uint8_t *__restrict len)
{
    std::size_t total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t c = src[i];
        total += c < FlatLimit ? len[c] : 1;
    }
    return total;
}

} // namespace

ConvertStatus Converter::cyrToLat(Text &text) const
{
    if (!d->cyrFast)
        return Reference::CyrToLat(text, d->cyrLetters, d->active);
    const std::size_t n = text.size();
    const char32_t *src = text.data();
    const bool shortOnly = d->maxExpLength <= 4;
    // The exact length first: one cheap sweep, and the result is allocated
    // once at its final size (an upper bound would touch far more memory).
    std::size_t length = 0;
    if (shortOnly) {
        length = shortExpansionsLength(src, n, d->flatLen.data());
    } else {
        length = cyrToLatLength(text);
    }
    if (length > MaxTextLength)
        return ConvertStatus::TooLarge;
    Text out;
    out.resize(length + 4); // slack: short expansions are copied four at a time
    if (shortOnly) {
        writeShortExpansions(src, n, out.data(), d->flatExp.data(), d->flatLen.data());
    } else {
        char32_t *dst = out.data();
        for (std::size_t i = 0; i < n; ++i) {
            const char32_t c = src[i];
            const int j = c < FlatLimit ? d->cyrIndex[c] : -1;
            if (j < 0)
                *dst++ = c;
            else
                d->emitExpansion(j, dst);
        }
    }
    out.resize(length);
    text.swap(out);
    return ConvertStatus::Done;
}

ConvertStatus Converter::latToCyr(Text &text) const
{
    if (!d->latFast)
        return Reference::LatToCyr(text, d->cyrLetters, d->active, d->latOrder);
    d->latToCyrFast(text);
    return ConvertStatus::Done;
}

bool Converter::isLatBreak(char32_t cp) const
{
    if (cp < FlatLimit)
        return !d->entryCharFlat[cp];
    return d->entryCharSet.find(cp) == d->entryCharSet.end();
}

} // namespace lexoria
