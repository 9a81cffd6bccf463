// Preparing the faithful reader for one table: which characters a word may be
// read left to right over (the plain letter forms that can be read only one
// way, by the Sardinas-Patterson test, and single-character signs), the
// tables of that walk, and the automaton over all forms for the search.

#include "faithful_impl.h"

#include <algorithm>
#include <map>
#include <set>

namespace lexoria {

using namespace Faithful;

namespace {

// Forms of one way of reading each, over which a trie walk is exact.
constexpr std::size_t PlainCodeLimit = 1024;

// The most prefix pairs of forms that the choice of the characters a word
// goes to the search for weighs (beyond it, the quicker choice).
constexpr std::size_t DoubtWork = 20000;

// Pairs whose step the one pass over plain words looks one symbol further
// for; at the others it stops.
constexpr std::size_t WalkRows = 256;

// The most moves the search's automaton has worked out (4 bytes each).
constexpr std::size_t DenseMoves = std::size_t(1) << 18;

// Whether the dangling suffix `seed` leads, by the Sardinas-Patterson steps,
// to a word of `code`: then some text can be read two ways.
bool ambiguousFrom(const std::vector<Text> &code, const Text &seed)
{
    std::set<Text> seen { seed };
    std::vector<Text> queue { seed };
    while (!queue.empty()) {
        const Text d = queue.back();
        queue.pop_back();
        for (const Text &w : code) {
            if (w == d)
                return true;
            Text rest;
            if (w.size() < d.size() && d.compare(0, w.size(), w) == 0)
                rest = d.substr(w.size());
            else if (d.size() < w.size() && w.compare(0, d.size(), d) == 0)
                rest = w.substr(d.size());
            else
                continue;
            if (seen.insert(rest).second)
                queue.push_back(rest);
        }
    }
    return false;
}

// The most characters that the tests of the longest forms compare, over all
// their rounds.
constexpr std::size_t LongestWork = 4000000;

// Whether, over the plain forms `plain` (each one letter), reading every
// word left to right by the longest form that fits gives the cheapest
// reading wherever the forms could be read two ways. A cheaper reading that
// took a shorter form G where the longest is F = G R would have to read R
// (no form starts within R and reaches past it) and could take F instead:
// one letter for G and R's, its case no worse against the word's, and the
// same kind of letter last (consonant or not), so the signs after read
// alike; a sign letter among the forms, or too much work, says no.
bool longestIsCheapest(const std::vector<const Pattern *> &plain, std::size_t &work)
{
    std::set<Text> starts; // the forms' beginnings, shorter than the form
    for (const Pattern *p : plain) {
        if (p->choices.size() != 1 || p->choices[0].shared || isSign(p->choices[0].letter))
            return false;
        for (std::size_t k = 1; k < p->text.size(); ++k)
            starts.insert(p->text.substr(0, k));
    }
    const auto cost = [](const Pattern &p, WordCase wordCase, bool first) {
        return choiceCost(p.choices[0], wordCase, first ? 0 : 1, 0);
    };
    for (const Pattern *f : plain) {
        for (const Pattern *g : plain) {
            const Text &ft = f->text;
            if (g->text.size() >= ft.size() || ft.compare(0, g->text.size(), g->text) != 0)
                continue;
            const std::size_t from = g->text.size();
            const std::size_t length = ft.size() - from;
            work += length * (length + plain.size());
            if (work > LongestWork)
                return false;
            for (std::size_t k = from; k < ft.size(); ++k) {
                if (starts.count(ft.substr(k)) != 0)
                    return false;
            }
            // The cheapest ways to read R, in each case, and the kinds of
            // letter they can end with.
            std::vector<std::int64_t> lower(length + 1, NoReading), upper(length + 1, NoReading);
            std::vector<unsigned> lastKinds(length + 1, 0);
            lower[0] = upper[0] = 0;
            for (std::size_t k = 0; k < length; ++k) {
                if (lower[k] >= NoReading)
                    continue;
                for (const Pattern *t : plain) {
                    const Text &tt = t->text;
                    if (tt.size() > length - k || ft.compare(from + k, tt.size(), tt) != 0)
                        continue;
                    const std::size_t e = k + tt.size();
                    lower[e] = std::min(lower[e], lower[k] + cost(*t, WordCase::Lower, false));
                    upper[e] = std::min(upper[e], upper[k] + cost(*t, WordCase::Upper, false));
                    lastKinds[e] |= isConsonant(t->choices[0].letter) ? 1u : 2u;
                }
            }
            if (lower[length] >= NoReading)
                continue;
            const unsigned kind = isConsonant(f->choices[0].letter) ? 1u : 2u;
            if (lastKinds[length] != kind)
                return false;
            for (const bool first : { true, false }) {
                if (cost(*f, WordCase::Lower, first)
                        >= cost(*g, WordCase::Lower, first) + lower[length]
                    || cost(*f, WordCase::Upper, first)
                        >= cost(*g, WordCase::Upper, first) + upper[length])
                    return false;
            }
        }
    }
    return true;
}

} // namespace

std::uint8_t FaithfulConverter::Impl::farSymbol(char32_t c) const
{
    return symbolOf(c);
}

void FaithfulConverter::Impl::prepareClasses()
{
    std::set<char32_t> entryChars;
    for (const Text &entry : active)
        entryChars.insert(entry.begin(), entry.end());
    const auto setClass = [&](char32_t c, std::uint8_t cls) {
        if (c < FlatLimit)
            classFlat[c] = cls;
        else
            classMap[c] = cls;
    };
    for (char32_t c = 0; c < FlatLimit; ++c)
        classFlat[c] = Boundary;
    for (const char32_t c : entryChars)
        setClass(c, isWordLetter(c) ? Plain : Searched);

    // Which forms hold each character.
    std::unordered_map<char32_t, int> holders;
    for (const Pattern &p : patterns) {
        std::set<char32_t> chars(p.text.begin(), p.text.end());
        for (const char32_t c : chars)
            ++holders[c];
    }
    for (const Pattern &p : patterns) {
        const bool one = p.choices.size() == 1 && !p.choices[0].shared;
        if (p.text.size() == 1 && p.punctuation && p.choices.size() == 1 && p.choices[0].shared
            && holders[p.text[0]] == 1) {
            setClass(p.text[0], Sign);
            if (p.text[0] < FlatLimit)
                signFlat[p.text[0]] = p.choices[0].letter;
            else
                signMap[p.text[0]] = p.choices[0].letter;
            continue;
        }
        if (!one) {
            for (const char32_t c : p.text) {
                if (classOf(c) != Sign)
                    setClass(c, Searched);
            }
        }
    }
    // Plain forms that could be read two ways make their characters searched,
    // until the rest are read one way only.
    std::size_t total = 0;
    for (const Pattern &p : patterns)
        total += p.text.size();
    if (total > PlainCodeLimit) {
        for (const char32_t c : entryChars) {
            if (classOf(c) == Plain)
                setClass(c, Searched);
        }
        return;
    }
    // Each round takes out one character: the one in the most forms that
    // can be read two ways (a word with it goes to the search), so that a
    // character that only follows a doubtful one stays plain: of yo, ya,
    // ye, y only y, of zh, ch, sh only h. Past a bound on the rounds' work
    // every character of a doubtful form goes at once, as the bound keeps
    // hostile tables' preparation short.
    std::size_t work = 0;
    std::size_t longestWork = 0;
    for (;;) {
        std::vector<Text> code;
        std::vector<const Pattern *> plain;
        for (const Pattern &p : patterns) {
            if (std::all_of(p.text.begin(), p.text.end(),
                    [&](char32_t c) { return classOf(c) == Plain; })) {
                code.push_back(p.text);
                plain.push_back(&p);
            }
        }
        std::map<char32_t, std::size_t> doubtful; // per character: forms read two ways
        const Text *first = nullptr;
        for (const Text &p : code) {
            for (const Text &q : code) {
                if (p.size() >= q.size() || q.compare(0, p.size(), p) != 0)
                    continue;
                ++work;
                if (!ambiguousFrom(code, q.substr(p.size())))
                    continue;
                if (first == nullptr)
                    first = &q;
                for (const char32_t c : std::set<char32_t>(q.begin(), q.end()))
                    ++doubtful[c];
            }
            if (first != nullptr && work > DoubtWork)
                break;
        }
        // Read two ways, but the longest form is always the cheaper
        // reading: the walk that takes it reads as the search would.
        if (first == nullptr || longestIsCheapest(plain, longestWork))
            return;
        if (work > DoubtWork) {
            for (const char32_t c : *first)
                setClass(c, Searched);
            continue;
        }
        const auto most = std::max_element(doubtful.begin(), doubtful.end(),
            [](const auto &a, const auto &b) { return a.second < b.second; });
        setClass(most->first, Searched);
    }
}

void FaithfulConverter::Impl::preparePlainWalk()
{
    std::vector<const Pattern *> plain;
    for (const Pattern &p : patterns) {
        if (std::all_of(
                p.text.begin(), p.text.end(), [&](char32_t c) { return classOf(c) == Plain; }))
            plain.push_back(&p);
    }
    std::vector<std::pair<char32_t, int>> signs; // character, lower-case index
    for (const Pattern &p : patterns) {
        if (p.text.size() == 1 && classOf(p.text[0]) == Sign)
            signs.emplace_back(p.text[0], p.choices[0].letter);
    }
    std::set<char32_t> plainChars;
    for (const Pattern *p : plain)
        plainChars.insert(p->text.begin(), p->text.end());
    symbols = 2 + signs.size() + plainChars.size();
    if (symbols > 128)
        return;
    while ((std::size_t(1) << shift) < symbols)
        ++shift;
    stride = std::size_t(1) << shift;
    const auto setSymbol = [&](char32_t c, std::uint8_t sym) {
        if (c < FlatLimit)
            symFlat[c] = sym;
        else
            symMap[c] = sym;
    };
    for (char32_t c = 0; c < FlatLimit; ++c)
        symFlat[c] = classOf(c) == Boundary ? EndSymbol : OtherSymbol;
    for (const auto &[c, cls] : classMap)
        setSymbol(c, cls == Boundary ? EndSymbol : OtherSymbol);
    std::uint8_t next = 2;
    symbolChar.assign(symbols, 0);
    for (const auto &sign : signs) {
        symbolChar[next] = sign.first;
        setSymbol(sign.first, next++);
    }
    firstPlainSymbol = next;
    for (const char32_t c : plainChars) {
        symbolChar[next] = c;
        setSymbol(c, next++);
    }

    trie.assign(stride, 0);
    nodeStep.assign(1, 0);
    for (const Pattern *p : plain) {
        std::uint32_t v = 0;
        for (const char32_t c : p->text) {
            std::uint32_t &child = trie[std::size_t(v) * stride + symbolOf(c)];
            if (child == 0) {
                child = std::uint32_t(nodeStep.size());
                nodeStep.push_back(0);
                trie.resize(trie.size() + stride, 0);
            }
            v = trie[std::size_t(v) * stride + symbolOf(c)];
        }
        const Choice &choice = p->choices[0];
        // Its vote on the word's case: a capital for capitals, a lower-case
        // letter or a title form against.
        const bool capital = choice.letter % 2 == 0;
        const std::int8_t vote = capital && !choice.title ? 1 : capital ? 0 : -1;
        nodeStep[v]
            = step(Emit, letter[choice.letter], unsigned(std::min<std::size_t>(p->text.size(), 3)),
                  unsigned(choice.letter))
            | (choice.title ? TitleBit : 0) | std::uint64_t(std::uint8_t(vote)) << 56;
    }
    const auto hasChild = [&](std::uint32_t v) {
        for (std::size_t a = 0; a < symbols; ++a) {
            if (trie[std::size_t(v) * stride + a] != 0)
                return true;
        }
        return false;
    };
    pairStep.assign(symbols * stride, step(Stop));
    for (std::size_t a = 0; a < symbols; ++a) {
        for (std::size_t b = 0; b < symbols; ++b) {
            std::uint64_t &st = pairStep[a * stride + b];
            if (a == EndSymbol) {
                st = step(WordEnd) | std::uint64_t(1) << KeepShift;
                continue;
            }
            if (a == OtherSymbol)
                continue;
            if (a < firstPlainSymbol) {
                st = step(SignStep, letter[signs[a - 2].second], 1, unsigned(signs[a - 2].second));
                continue;
            }
            const std::uint32_t one = trie[a];
            const std::uint32_t two = one != 0 ? trie[std::size_t(one) * stride + b] : 0;
            if (two != 0 && (hasChild(two) || nodeStep[two] == 0))
                st = step(Walk);
            else if (two != 0)
                st = nodeStep[two];
            else if (one != 0 && nodeStep[one] != 0)
                st = nodeStep[one];
        }
    }
    // The one pass: a letter's step, a sign's, the end of a word; a step of
    // three characters through walkStep; anything else stops it.
    const auto fastOf = [&](std::uint64_t st, std::uint32_t advance) -> std::uint32_t {
        if ((st >> 28 & 15) != Emit || advance == 0 || advance > 3)
            return 0;
        const std::int8_t vote = std::int8_t(st >> 56);
        return std::uint32_t(st & 0x1FFFFF) | advance << FastShift
            | (st >> 32 & 1 ? FastCapital : 0) | std::uint32_t(vote + 1) << FastVoteShift
            | (st >> 34 & 1 ? FastConsonant : 0);
    };
    // After a sign that stands, a symbol whose step might need a longer look
    // or be a sign letter stops the pass, as it stops the step-by-step
    // reading.
    std::vector<bool> risky(symbols, false);
    for (std::size_t b = 0; b < symbols; ++b) {
        for (std::size_t c = 0; c < symbols; ++c) {
            const std::uint64_t st = pairStep[b * stride + c];
            const std::uint64_t kind = st >> 28 & 15;
            if (kind == Walk || (kind == Emit && (st & SignLetterBit) != 0))
                risky[b] = true;
        }
    }
    fastStep.assign(pairStep.size(), 0);
    walkStep.clear();
    for (std::size_t a = 0; a < symbols; ++a) {
        for (std::size_t b = 0; b < symbols; ++b) {
            const std::size_t p = a * stride + b;
            const std::uint64_t st = pairStep[p];
            const std::uint64_t kind = st >> 28 & 15;
            if (kind == Emit) {
                // The pass itself knows steps of one or two characters.
                // Its letter as the bits that turn the character into it:
                // between words none, so the pass writes the character.
                const std::uint32_t advance = std::uint32_t(st >> 24 & 3);
                fastStep[p] = advance <= 2 ? fastOf(st, advance) : 0;
                if (fastStep[p] != 0)
                    fastStep[p] ^= std::uint32_t(symbolChar[a]);
            } else if (kind == WordEnd) {
                fastStep[p] = 1u << FastShift;
            } else if (kind == SignStep) {
                const bool soft = (st >> 35) & 1;
                fastStep[p] = std::uint32_t(st & 0x1FFFFF) | FastSign
                    | (soft || b >= firstPlainSymbol ? FastStands : 0) | (risky[b] ? FastRisky : 0);
            } else if (kind == Walk && walkStep.size() < WalkRows * stride) {
                // The longest form along the trie over the pair and the
                // symbol after it, where the trie goes no further.
                const std::size_t row = walkStep.size() / stride;
                walkStep.resize(walkStep.size() + stride, 0);
                fastStep[p] = FastWalk | std::uint32_t(row);
                const std::uint32_t one = trie[a];
                const std::uint32_t two = trie[std::size_t(one) * stride + b];
                for (std::size_t c = 0; c < symbols; ++c) {
                    const std::uint32_t three = trie[std::size_t(two) * stride + c];
                    std::uint32_t f = 0;
                    if (three != 0 && hasChild(three))
                        f = 0;
                    else if (three != 0 && nodeStep[three] != 0)
                        f = fastOf(nodeStep[three], 3);
                    else if (nodeStep[two] != 0)
                        f = fastOf(nodeStep[two], 2);
                    else if (nodeStep[one] != 0)
                        f = fastOf(nodeStep[one], 1);
                    walkStep[row * stride + c] = f;
                }
            }
        }
    }
    plainWalk = true;
}

void FaithfulConverter::Impl::prepareAutomaton()
{
    capitalForm.assign(patterns.size(), false);
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        for (const Choice &c : patterns[p].choices)
            capitalForm[p] = capitalForm[p] || (c.letter % 2 == 0 && !c.shared);
    }
    nodes.assign(1, Node {});
    const auto key = [](std::int32_t v, char32_t c) { return (std::uint64_t(v) << 21) | c; };
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        std::int32_t v = 0;
        for (const char32_t c : patterns[p].text) {
            const auto it = edges.find(key(v, c));
            if (it != edges.end()) {
                v = it->second;
                continue;
            }
            const std::int32_t next = std::int32_t(nodes.size());
            nodes.emplace_back();
            nodes[v].children.emplace_back(c, next);
            edges.emplace(key(v, c), next);
            v = next;
        }
        nodes[v].pattern = std::int32_t(p);
    }
    std::vector<std::int32_t> queue;
    for (const auto &[c, child] : nodes[0].children)
        queue.push_back(child);
    for (std::size_t qi = 0; qi < queue.size(); ++qi) {
        const std::int32_t v = queue[qi];
        const Node &fail = nodes[nodes[v].fail];
        nodes[v].dict = fail.pattern >= 0 ? nodes[v].fail : fail.dict;
        for (const auto &[c, child] : nodes[v].children) {
            std::int32_t f = nodes[v].fail;
            for (;;) {
                const auto it = edges.find(key(f, c));
                if (it != edges.end() && it->second != child) {
                    nodes[child].fail = it->second;
                    break;
                }
                if (f == 0) {
                    nodes[child].fail = 0;
                    break;
                }
                f = nodes[f].fail;
            }
            queue.push_back(child);
        }
    }

    // Every move, node by node in the order of their depth, so that a
    // node's failure has its moves already.
    std::set<char32_t> chars;
    for (const Pattern &p : patterns)
        chars.insert(p.text.begin(), p.text.end());
    if (chars.size() >= 255 || nodes.size() * (chars.size() + 1) > DenseMoves)
        return;
    formChars = chars.size() + 1;
    std::uint8_t next = 1;
    for (const char32_t c : chars) {
        if (c < FlatLimit)
            formCharFlat[c] = next++;
        else
            formCharMap[c] = next++;
    }
    moves.assign(nodes.size() * formChars, 0);
    const auto fill = [&](std::int32_t v) {
        std::int32_t *row = &moves[std::size_t(v) * formChars];
        if (v != 0)
            std::copy_n(&moves[std::size_t(nodes[v].fail) * formChars], formChars, row);
        for (const auto &[c, child] : nodes[v].children)
            row[formCharOf(c)] = child;
    };
    fill(0);
    for (const std::int32_t v : queue)
        fill(v);
}

} // namespace lexoria
