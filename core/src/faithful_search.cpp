// A word's likeliest reading: the forms that the automaton finds in it, and
// the cheapest path over (place, state), once for each case the word may be
// written in.

#include "faithful_impl.h"

#include <algorithm>

namespace lexoria {

using namespace Faithful;

std::size_t FaithfulConverter::Impl::readSearched(
    const char32_t *w, std::size_t n, char32_t *out, Scratch &scratch) const
{
    std::size_t firstLetter = n;
    for (std::size_t i = 0; i < n; ++i) {
        if (isWordLetter(w[i])) {
            firstLetter = i;
            break;
        }
    }
    // The forms that end at each place, longest first.
    std::vector<std::int32_t> &ends = scratch.ends;
    std::vector<std::uint32_t> &endStart = scratch.endStart;
    ends.clear();
    endStart.assign(n + 2, 0);
    std::int32_t v = 0;
    bool anyCapital = false;
    for (std::size_t j = 0; j < n; ++j) {
        const char32_t c = w[j];
        if (!moves.empty()) {
            v = moves[std::size_t(v) * formChars + formCharOf(c)];
        } else {
            for (;;) {
                const auto it = edges.find((std::uint64_t(v) << 21) | c);
                if (it != edges.end()) {
                    v = it->second;
                    break;
                }
                if (v == 0)
                    break;
                v = nodes[v].fail;
            }
        }
        endStart[j + 1] = std::uint32_t(ends.size());
        for (std::int32_t u = nodes[v].pattern >= 0 ? v : nodes[v].dict; u >= 0;
             u = nodes[u].dict) {
            ends.push_back(nodes[u].pattern);
            anyCapital = anyCapital || capitalForm[std::size_t(nodes[u].pattern)];
        }
    }
    endStart[n + 1] = std::uint32_t(ends.size());

    // Per place and state: the cost and the step that reached it.
    std::vector<std::int64_t>(&cost)[2] = scratch.cost;
    std::vector<Step>(&step)[2] = scratch.step;
    std::int64_t total[2] = { NoReading, NoReading };
    int last[2] = { Start, Start };
    // Without a form that may be a capital of its own, every reading costs
    // in capitals at least what it costs in lower case, which wins a tie.
    for (int h = 0; h < (anyCapital ? 2 : 1); ++h) {
        const WordCase wordCase = h == 0 ? WordCase::Lower : WordCase::Upper;
        std::vector<std::int64_t> &cst = cost[h];
        std::vector<Step> &stp = step[h];
        cst.assign((n + 1) * States, NoReading);
        // A step is read only where its cost was set.
        stp.resize(std::max(stp.size(), (n + 1) * States));
        cst[Start] = 0;
        for (std::size_t j = 1; j <= n; ++j) {
            std::int64_t *here = &cst[j * States];
            Step *hereStep = &stp[j * States];
            for (std::uint32_t e = endStart[j]; e < endStart[j + 1]; ++e) {
                const Pattern &pattern = patterns[ends[e]];
                const std::size_t start = j - pattern.text.size();
                const std::int64_t *before = &cst[start * States];
                const bool doubled = doubledBefore(w, start);
                for (std::size_t ci = 0; ci < pattern.choices.size(); ++ci) {
                    const Choice &choice = pattern.choices[ci];
                    const std::int64_t add = choiceCost(choice, wordCase, start, firstLetter);
                    for (int from = 0; from < States; ++from) {
                        if (before[from] >= NoReading)
                            continue;
                        const int to = stateAfter(pattern, choice, from, doubled);
                        const std::int64_t cost = add + repeatCost(choice, from);
                        if (to < 0 || before[from] + cost >= here[to])
                            continue;
                        here[to] = before[from] + cost;
                        hereStep[to] = { ends[e], std::int16_t(ci), std::int8_t(from) };
                    }
                }
            }
            if (!isWordLetter(w[j - 1])) {
                const std::int64_t *before = &cst[(j - 1) * States];
                for (int from = 0; from < States; ++from) {
                    if (from == NeedsLetter || before[from] >= NoReading)
                        continue;
                    if (before[from] + KeptCost >= here[Start])
                        continue;
                    here[Start] = before[from] + KeptCost;
                    hereStep[Start] = { -1, 0, std::int8_t(from) };
                }
            }
        }
        total[h] = NoReading;
        last[h] = Start;
        for (int s = 0; s < States; ++s) {
            if (s != NeedsLetter && cst[n * States + s] < total[h]) {
                total[h] = cst[n * States + s];
                last[h] = s;
            }
        }
    }
    const int h = total[1] < total[0] ? 1 : 0;
    if (total[h] >= NoReading)
        return readPassOrder(w, n, out);
    const WordCase wordCase = h == 0 ? WordCase::Lower : WordCase::Upper;
    // Backwards from the end; then the letters turned round.
    std::size_t o = 0;
    std::size_t j = n;
    int s = last[h];
    while (j > 0) {
        const Step st = step[h][j * States + s];
        if (st.pattern < 0) {
            out[o++] = w[j - 1];
            j -= 1;
        } else {
            const Pattern &pattern = patterns[st.pattern];
            out[o++] = letter[writtenLetter(pattern.choices[st.choice], wordCase)];
            j -= pattern.text.size();
        }
        s = st.from;
    }
    std::reverse(out, out + o);
    return o;
}

} // namespace lexoria
