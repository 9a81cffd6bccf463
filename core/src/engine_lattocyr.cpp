// Latin to Cyrillic: the occurrences of all passes found in one sweep of an
// automaton, then taken pass by pass in the table's order.

#include "engine_impl.h"
#include "engine_search.h"

#include <limits>

namespace lexoria {

using Internal::Searcher;

// Every occurrence of every pattern, in the order of their end positions.
// Returns their number, or -1 when a pathological text makes more than a few
// per character (the caller then scans pass by pass). Kept apart from the
// rest so that the automaton's state stays in a register.
std::size_t Converter::Impl::sweepAutomaton(
    const char32_t *buf, std::size_t n, Occurrences &occ) const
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
            *op = { std::uint32_t(i + 1 - len[p]), p };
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
            *op++ = { std::uint32_t(i + 1 - passLength[p]), p };
        }
    }
    return std::size_t(op - occ.data.get());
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
    std::array<bool, TableSize> seen {};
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
        passes.push_back({ active[k], cyrLetters[k][0] });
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
    std::array<char32_t, 256> letterOfMark {};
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
