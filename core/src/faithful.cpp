// The faithful conversions, prepared for one table. Most words of a text
// have exactly one reading: where the table's plain letter forms can be read
// only one way (checked once, with the Sardinas-Patterson test), a word made
// of those letters and of single-character signs is read left to right in
// one walk of a trie. Any other word is read by a shortest-path search over
// the forms that an automaton finds in it.

#include "lexoria/core/faithful.h"

#include "engine_impl.h"
#include "faithful_rules.h"

#include "lexoria/core/tables.h"

#include <set>

namespace lexoria {

using namespace Faithful;

namespace {

enum CharClass : std::uint8_t {
    Boundary, ///< ends a word
    Plain, ///< a letter of the forms read left to right
    Sign, ///< the one form of a sign that both its cases share
    Searched, ///< a word holding it needs the search
    Foreign, ///< a letter in no form: the word has no reading
};

// Forms of one way of reading each, over which a trie walk is exact.
constexpr std::size_t PlainCodeLimit = 1024;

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

} // namespace

struct FaithfulConverter::Impl
{
    Table cyrLetters;
    Table active;
    Converter passOrder;
    bool enabled = false; // single-character letters; otherwise pass order
    std::array<char32_t, TableSize> letter {};
    std::vector<Pattern> patterns;

    std::array<std::uint8_t, FlatLimit> classFlat {};
    std::unordered_map<char32_t, std::uint8_t> classMap;
    std::array<std::int16_t, FlatLimit> signFlat {}; // sign: its lower-case index
    std::unordered_map<char32_t, std::int16_t> signMap;

    // The left-to-right reading. Symbols: 0 a character that ends a word,
    // 1 one that needs another reading, then one for each sign and one for
    // each character of the plain forms.
    bool plainWalk = false;
    static constexpr std::uint8_t EndSymbol = 0, OtherSymbol = 1;
    std::size_t symbols = 2;
    unsigned shift = 1; // rows of the tables: 1 << shift symbols
    std::size_t stride = 2;
    std::size_t firstPlainSymbol = 2;
    std::array<std::uint8_t, FlatLimit> symFlat {};
    std::unordered_map<char32_t, std::uint8_t> symMap;
    // Trie of the plain forms (0: no child); per node the step that a form
    // ending there makes, or 0.
    std::vector<std::uint32_t> trie; // node * stride + symbol
    std::vector<std::uint64_t> nodeStep;
    // The step at each pair of symbols: what the first character starts.
    enum StepKind : std::uint64_t { Emit = 0, Walk = 1, Stop = 2, WordEnd = 3, SignStep = 4 };
    static std::uint64_t step(
        StepKind kind, char32_t cp = 0, unsigned advance = 0, unsigned index = 0)
    {
        return std::uint64_t(cp) | std::uint64_t(advance) << 24 | std::uint64_t(kind) << 28
            | std::uint64_t(index % 2 == 0) << 32 | std::uint64_t(isConsonant(int(index))) << 34
            | std::uint64_t(index / 2 == SoftSign) << 35 | std::uint64_t(index) << 40;
    }
    static constexpr std::uint64_t TitleBit = std::uint64_t(1) << 33;
    std::vector<std::uint64_t> pairStep; // [s0 << shift | s1]

    // Automaton over all forms, for the search.
    struct Node
    {
        std::vector<std::pair<char32_t, std::int32_t>> children;
        std::int32_t fail = 0;
        std::int32_t pattern = -1;
        std::int32_t dict = -1; // nearest node down the failure chain with a pattern
    };
    std::vector<Node> nodes;
    std::unordered_map<std::uint64_t, std::int32_t> edges;

    // Cyrillic to Latin: capitals written with one capital character.
    bool anyTitle = false;
    std::array<Text, TableSize> titleExp;
    std::unordered_map<char32_t, int> indexOf;

    Impl(const Table &letters, const Table &table)
        : cyrLetters(letters)
        , active(table)
        , passOrder(letters, table, SortLatOrder(table))
    {
    }

    std::uint8_t classOf(char32_t c) const
    {
        if (c < FlatLimit)
            return classFlat[c];
        const auto it = classMap.find(c);
        if (it != classMap.end())
            return it->second;
        return isWordLetter(c) ? Foreign : Boundary;
    }
    std::uint8_t symbolOf(char32_t c) const
    {
        if (c < FlatLimit)
            return symFlat[c];
        const auto it = symMap.find(c);
        if (it != symMap.end())
            return it->second;
        return isWordLetter(c) ? OtherSymbol : EndSymbol;
    }
    std::int16_t signOf(char32_t c) const { return c < FlatLimit ? signFlat[c] : signMap.at(c); }
    std::array<std::int8_t, FlatLimit> indexFlat;
    int letterIndex(char32_t c) const
    {
        if (c < FlatLimit)
            return indexFlat[c];
        const auto it = indexOf.find(c);
        return it == indexOf.end() ? -1 : it->second;
    }

    void prepareClasses();
    void preparePlainWalk();
    void prepareAutomaton();
    void prepareTitles();

    // Working memory of the search, kept over the words of one text.
    struct Step
    {
        std::int32_t pattern; // -1: the character kept
        std::int16_t choice;
        std::int8_t from;
    };
    struct Scratch
    {
        std::vector<char32_t> word; // a word's letters before they go out
        std::vector<char32_t> read; // ... when another reading took it
        std::vector<std::int32_t> ends;
        std::vector<std::uint32_t> endStart;
        std::vector<std::int64_t> cost[2];
        std::vector<Step> step[2];
    };
    // Each writes the letters at `out` and returns how many.
    std::size_t readText(const char32_t *in, std::size_t n, char32_t *out) const;
    std::size_t readWord(const char32_t *w, std::size_t n, char32_t *out, Scratch &scratch) const;
    std::size_t readSearched(
        const char32_t *w, std::size_t n, char32_t *out, Scratch &scratch) const;
    std::size_t readPassOrder(const char32_t *w, std::size_t n, char32_t *out) const;
};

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
        classFlat[c] = isWordLetter(c) ? Foreign : Boundary;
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
    for (;;) {
        std::vector<Text> code;
        for (const Pattern &p : patterns) {
            const bool plain = std::all_of(
                p.text.begin(), p.text.end(), [&](char32_t c) { return classOf(c) == Plain; });
            if (plain)
                code.push_back(p.text);
        }
        bool changed = false;
        for (const Text &p : code) {
            for (const Text &q : code) {
                if (p.size() >= q.size() || q.compare(0, p.size(), p) != 0)
                    continue;
                if (!ambiguousFrom(code, q.substr(p.size())))
                    continue;
                for (const char32_t c : q)
                    setClass(c, Searched);
                changed = true;
                break;
            }
            if (changed)
                break;
        }
        if (!changed)
            return;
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
    for (const auto &sign : signs)
        setSymbol(sign.first, next++);
    firstPlainSymbol = next;
    for (const char32_t c : plainChars)
        setSymbol(c, next++);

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
        nodeStep[v]
            = step(Emit, letter[choice.letter], unsigned(std::min<std::size_t>(p->text.size(), 3)),
                  unsigned(choice.letter))
            | (choice.title ? TitleBit : 0);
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
                st = step(WordEnd);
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
    plainWalk = true;
}

void FaithfulConverter::Impl::prepareAutomaton()
{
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
}

void FaithfulConverter::Impl::prepareTitles()
{
    indexFlat.fill(-1);
    for (int k = TableSize - 1; k >= 0; --k) {
        if (letter[k] < FlatLimit)
            indexFlat[letter[k]] = std::int8_t(k);
    }
    for (int k = 0; k < TableSize; ++k)
        indexOf.emplace(letter[k], k);
    std::array<Text, TableSize> form;
    std::array<bool, TableSize> formOk {};
    for (int k = 0; k < TableSize; ++k) {
        form[k] = cyrLetters[k];
        formOk[k] = passOrder.cyrToLatLength(form[k]) <= FaithfulFormLimit;
        if (formOk[k])
            passOrder.cyrToLat(form[k]);
    }
    for (int k = 0; k < TableSize; k += 2) {
        if (formOk[k] && formOk[k + 1])
            titleExp[k] = titleForm(form[k], form[k + 1]);
        anyTitle = anyTitle || !titleExp[k].empty();
    }
}

std::size_t FaithfulConverter::Impl::readText(
    const char32_t *in, std::size_t n, char32_t *out) const
{
    Scratch scratch;
    scratch.word.resize(FaithfulWordLimit + 1);
    char32_t *const word = scratch.word.data();
    char32_t *const wordLimit = word + FaithfulWordLimit;
    std::size_t o = 0;
    std::size_t i = 0;
    const std::uint64_t *pairs = pairStep.data();
    // Every character's symbol first (loads that do not wait for each
    // other), and one more that ends the last word.
    std::unique_ptr<std::uint8_t[]> symbolBuffer(new std::uint8_t[n + 2]);
    std::uint8_t *sym = symbolBuffer.get();
    for (std::size_t j = 0; j < n; ++j)
        sym[j] = in[j] < FlatLimit ? symFlat[in[j]] : symbolOf(in[j]);
    sym[n] = sym[n + 1] = EndSymbol;
    while (i < n) {
        if (sym[i] == EndSymbol) {
            out[o++] = in[i++];
            continue;
        }
        const std::size_t wordStart = i;
        // The word's letters go out once it is read: `out` may be `in`, and
        // another reading needs the word as it was.
        char32_t *w = word;
        // The plain reading, with what decides the word's case and where its
        // signs stand.
        unsigned previousConsonant = 0;
        unsigned anyLetter = 0;
        std::size_t againstLower = 0, againstUpper = 0;
        std::size_t signs[64];
        unsigned signIndex[64];
        std::size_t signCount = 0;
        bool plain = true;
        while (i < n) {
            // Letter after letter: one step for each, from a table.
            while (w < wordLimit) {
                const std::uint64_t st = pairs[std::size_t(sym[i]) << shift | sym[i + 1]];
                if ((st >> 28 & 15) != Emit)
                    break;
                *w++ = char32_t(st & 0x1FFFFF);
                const unsigned capital = unsigned(st >> 32) & 1;
                againstLower += capital & anyLetter;
                againstUpper += (capital ^ 1) | unsigned(st >> 33 & 1);
                anyLetter = 1;
                previousConsonant = unsigned(st >> 34) & 1;
                i += (st >> 24) & 3;
            }
            if (i >= n)
                break;
            if (w == wordLimit) {
                plain = false;
                break;
            }
            const std::size_t s1 = sym[i + 1];
            std::uint64_t st = pairs[std::size_t(sym[i]) << shift | s1];
            std::uint64_t kind = st >> 28 & 15;
            std::size_t advance = (st >> 24) & 3;
            if (kind == Walk) {
                std::uint32_t v = 0;
                st = step(Stop);
                for (std::size_t j = i; j < n; ++j) {
                    v = trie[std::size_t(v) * stride + sym[j]];
                    if (v == 0)
                        break;
                    if (nodeStep[v] != 0) {
                        st = nodeStep[v];
                        advance = j + 1 - i;
                    }
                }
                kind = st >> 28 & 15;
            }
            if (kind == Emit) {
                *w++ = char32_t(st & 0x1FFFFF);
                const unsigned capital = unsigned(st >> 32) & 1;
                const unsigned title = (st & TitleBit) != 0;
                againstLower += capital & anyLetter;
                againstUpper += (capital ^ 1) | title;
                anyLetter = 1;
                previousConsonant = unsigned(st >> 34) & 1;
                i += advance;
                continue;
            }
            if (kind == WordEnd)
                break;
            if (kind == SignStep) {
                const bool soft = (st >> 35) & 1;
                const bool stands = previousConsonant && (soft || s1 >= firstPlainSymbol);
                if (stands) {
                    if (signCount == std::size(signs)) {
                        plain = false;
                        break;
                    }
                    signIndex[signCount] = unsigned(st >> 40) & 0xFF;
                    signs[signCount++] = std::size_t(w - word);
                    *w++ = char32_t(st & 0x1FFFFF);
                } else {
                    *w++ = in[i];
                }
                previousConsonant = 0;
                ++i;
                continue;
            }
            plain = false;
            break;
        }
        if (plain && i - wordStart <= FaithfulWordLimit) {
            if (againstUpper < againstLower) {
                // A word in capitals: its signs are capitals too.
                for (std::size_t s = 0; s < signCount; ++s)
                    word[signs[s]] = letter[signIndex[s] - 1];
            }
            for (const char32_t *c = word; c < w; ++c)
                out[o++] = *c;
            continue;
        }
        // Some other reading: the whole word again.
        std::size_t end = wordStart;
        while (end < n && sym[end] != EndSymbol)
            ++end;
        o += readWord(in + wordStart, end - wordStart, out + o, scratch);
        i = end;
    }
    return o;
}

std::size_t FaithfulConverter::Impl::readWord(
    const char32_t *w, std::size_t n, char32_t *out, Scratch &scratch) const
{
    bool foreign = false;
    for (std::size_t i = 0; i < n; ++i)
        foreign = foreign || classOf(w[i]) == Foreign;
    if (foreign || n > FaithfulWordLimit)
        return readPassOrder(w, n, out);
    // Read whole before anything is written: `out` may overlap `w`.
    std::vector<char32_t> &letters = scratch.read;
    letters.resize(std::max(letters.size(), n));
    const std::size_t got = readSearched(w, n, letters.data(), scratch);
    std::copy(letters.data(), letters.data() + got, out);
    return got;
}

std::size_t FaithfulConverter::Impl::readPassOrder(
    const char32_t *w, std::size_t n, char32_t *out) const
{
    Text piece(w, n);
    passOrder.latToCyr(piece);
    std::copy(piece.begin(), piece.end(), out);
    return piece.size();
}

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
    for (std::size_t j = 0; j < n; ++j) {
        const char32_t c = w[j];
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
        endStart[j + 1] = std::uint32_t(ends.size());
        for (std::int32_t u = nodes[v].pattern >= 0 ? v : nodes[v].dict; u >= 0; u = nodes[u].dict)
            ends.push_back(nodes[u].pattern);
    }
    endStart[n + 1] = std::uint32_t(ends.size());

    // Per place and state: the cost and the step that reached it.
    std::vector<std::int64_t>(&cost)[2] = scratch.cost;
    std::vector<Step>(&step)[2] = scratch.step;
    std::int64_t total[2];
    int last[2];
    for (int h = 0; h < 2; ++h) {
        const WordCase wordCase = h == 0 ? WordCase::Lower : WordCase::Upper;
        std::vector<std::int64_t> &cst = cost[h];
        std::vector<Step> &stp = step[h];
        cst.assign((n + 1) * States, NoReading);
        stp.assign((n + 1) * States, Step { -1, 0, 0 });
        cst[Start] = 0;
        for (std::size_t j = 1; j <= n; ++j) {
            std::int64_t *here = &cst[j * States];
            Step *hereStep = &stp[j * States];
            for (std::uint32_t e = endStart[j]; e < endStart[j + 1]; ++e) {
                const Pattern &pattern = patterns[ends[e]];
                const std::size_t start = j - pattern.text.size();
                const std::int64_t *before = &cst[start * States];
                for (std::size_t ci = 0; ci < pattern.choices.size(); ++ci) {
                    const Choice &choice = pattern.choices[ci];
                    const std::int64_t add = choiceCost(choice, wordCase, start, firstLetter);
                    for (int from = 0; from < States; ++from) {
                        if (before[from] >= NoReading)
                            continue;
                        const int to = stateAfter(pattern, choice, from);
                        if (to < 0 || before[from] + add >= here[to])
                            continue;
                        here[to] = before[from] + add;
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

FaithfulConverter::FaithfulConverter(const Table &cyrLetters, const Table &active)
    : d(std::make_unique<Impl>(cyrLetters, active))
{
    d->enabled = std::all_of(
        cyrLetters.begin(), cyrLetters.end(), [](const Text &l) { return l.size() == 1; });
    if (!d->enabled)
        return;
    for (int k = 0; k < TableSize; ++k)
        d->letter[k] = cyrLetters[k][0];
    d->patterns = readingPatterns(active);
    d->prepareClasses();
    d->preparePlainWalk();
    d->prepareAutomaton();
    d->prepareTitles();
}

FaithfulConverter::~FaithfulConverter() = default;
FaithfulConverter::FaithfulConverter(FaithfulConverter &&) noexcept = default;
FaithfulConverter &FaithfulConverter::operator=(FaithfulConverter &&) noexcept = default;

ConvertStatus FaithfulConverter::latToCyr(Text &text) const
{
    if (!d->enabled)
        return d->passOrder.latToCyr(text);
    const std::size_t n = text.size();
    // In place: no reading writes more letters than it has read.
    if (d->plainWalk) {
        text.resize(d->readText(text.data(), n, text.data()));
        return ConvertStatus::Done;
    }
    Text out;
    const char32_t *in = text.data();
    Internal::resizeForOverwrite(out, n, [&](char32_t *o) {
        Impl::Scratch scratch;
        std::size_t written = 0;
        std::size_t i = 0;
        while (i < n) {
            if (d->classOf(in[i]) == Boundary) {
                o[written++] = in[i++];
                continue;
            }
            std::size_t end = i;
            while (end < n && d->classOf(in[end]) != Boundary)
                ++end;
            written += d->readWord(in + i, end - i, o + written, scratch);
            i = end;
        }
        return written;
    });
    text.swap(out);
    return ConvertStatus::Done;
}

ConvertStatus FaithfulConverter::cyrToLat(Text &text) const
{
    if (!d->enabled || !d->anyTitle)
        return d->passOrder.cyrToLat(text);
    std::vector<std::size_t> titles;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const int k = d->letterIndex(text[i]);
        if (k < 0 || k % 2 != 0 || d->titleExp[k].empty())
            continue;
        const int next = d->letterIndex(text[i + 1]);
        if (next >= 0 && next % 2 == 1)
            titles.push_back(i);
    }
    if (titles.empty())
        return d->passOrder.cyrToLat(text);
    if (d->passOrder.cyrToLatLength(text) > MaxTextLength)
        return ConvertStatus::TooLarge;
    Text out;
    std::size_t from = 0;
    for (const std::size_t i : titles) {
        Text piece = text.substr(from, i - from);
        d->passOrder.cyrToLat(piece);
        out += piece;
        out += d->titleExp[d->letterIndex(text[i])];
        from = i + 1;
    }
    Text piece = text.substr(from);
    d->passOrder.cyrToLat(piece);
    out += piece;
    text.swap(out);
    return ConvertStatus::Done;
}

std::size_t FaithfulConverter::cyrToLatLength(TextView text) const
{
    return d->passOrder.cyrToLatLength(text);
}

bool FaithfulConverter::isLatBreak(char32_t cp) const
{
    return d->enabled ? d->classOf(cp) == Boundary : d->passOrder.isLatBreak(cp);
}

bool FaithfulConverter::mayCutCyrillic(char32_t before, char32_t after) const
{
    if (!d->enabled || !d->anyTitle)
        return true;
    const int k = d->letterIndex(before);
    const int next = d->letterIndex(after);
    return k < 0 || k % 2 != 0 || d->titleExp[k].empty() || next < 0 || next % 2 == 0;
}

ConvertStatus faithfulLatToCyr(Text &text, const Table &active)
{
    return FaithfulConverter(builtinCyrLetters(), active).latToCyr(text);
}

ConvertStatus faithfulCyrToLat(Text &text, const Table &active)
{
    return FaithfulConverter(builtinCyrLetters(), active).cyrToLat(text);
}

} // namespace lexoria
