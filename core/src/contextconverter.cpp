// A table with variants for contexts. Each letter's written form depends on
// the letters on either side of it, so it is worked out once for every pair
// of neighbours (66 letters x 67 x 67, 'no letter' counted as one); Cyrillic
// to Latin looks it up, and the faithful reading takes a form for a letter
// only where that letter, between the letters the reading puts on either
// side of it, is written with exactly that form.

#include "lexoria/core/contextconverter.h"

#include "faithful_rules.h"

#include "lexoria/core/tables.h"

#include <algorithm>
#include <map>

namespace lexoria {

using namespace Faithful;

namespace {

constexpr int Neighbours = 67;

// A reading that costs more than this much work per character, or more than
// WorkPerWord in all, is given up: the word is converted the pass-order way.
// Ordinary tables need a few dozen a character, random ones of a dozen
// letters a few hundred; the bound keeps the time and the memory (a node of
// 32 bytes and an index entry per unit at most) of a hostile table's word in
// check.
constexpr std::size_t WorkPerCharacter = 512;
constexpr std::size_t WorkPerWord = std::size_t(1) << 18;

// Of readings alike in every other way, the one of the more frequent letters
// wins: each letter's place among Russian letters by frequency (о first),
// by its place in the alphabet. It decides ый against йй (both yy) and е
// against э after a consonant (both e).
constexpr std::int8_t Rarity[33] = { 2, 20, 8, 18, 12, 1, 32, 24, 19, 3, 22, 10, 9, 11, 4, 0, 13, 7,
    6, 5, 14, 30, 23, 27, 21, 25, 28, 31, 16, 17, 29, 26, 15 };

// Pairs Russian hardly writes weigh more than any rarity: ы at the start of
// a word or after a vowel or a sign, й after a consonant. They decide й
// against ы where both are y (Балтийск, not Балтиыск).
constexpr std::int64_t UnlikelyPair = 1024;

std::int64_t pairRarity(int before, int letter)
{
    const int a = letter / 2;
    std::int64_t r = Rarity[a];
    if (a == 28 && (before < 0 || isVowelLetter(before / 2) || isSignLetter(before / 2)))
        r += UnlikelyPair;
    if (a == 10 && before >= 0 && !isVowelLetter(before / 2))
        r += UnlikelyPair;
    return r;
}

bool holds(const std::vector<char32_t> &sorted, char32_t cp)
{
    return std::binary_search(sorted.begin(), sorted.end(), cp);
}

std::vector<char32_t> sortedChars(const std::vector<const Text *> &texts)
{
    std::vector<char32_t> chars;
    for (const Text *t : texts)
        chars.insert(chars.end(), t->begin(), t->end());
    std::sort(chars.begin(), chars.end());
    chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
    return chars;
}

} // namespace

ContextConverter::ContextConverter(const ContextTable &table, bool faithful)
    : m_faithful(faithful)
    , m_plain(builtinCyrLetters(), table.plain, SortLatOrder(table.plain))
{
    // Each form once, and what it may be read as: the letters written with
    // it, each after the letters it may follow so written.
    std::map<Text, std::int32_t> ids;
    const auto idOf = [&](const Text &form) {
        const auto [it, added] = ids.emplace(form, std::int32_t(m_forms.size()));
        if (added) {
            m_forms.push_back(form);
            Pattern p;
            p.readable = !form.empty() && form.size() <= FaithfulFormLimit;
            bool letters = false;
            for (const char32_t c : form)
                letters = letters || isWordLetter(c);
            p.punctuation = !letters;
            m_patterns.push_back(std::move(p));
        }
        return it->second;
    };
    // A letter's form between two neighbours is one of its few entries
    // (the plain one or a variant), so each entry, and each pair of a
    // capital's and its lower case's entries, is looked up once; and each
    // letter's entries are found once for every pair of neighbours.
    std::vector<std::pair<const Text *, std::int32_t>> formIds;
    std::vector<std::pair<std::pair<const Text *, const Text *>, std::int32_t>> titleIds;
    const auto idOfEntry = [&](const Text &form) {
        for (const auto &[known, id] : formIds) {
            if (known == &form)
                return id;
        }
        formIds.emplace_back(&form, idOf(form));
        return formIds.back().second;
    };
    const auto idOfTitle = [&](const Text &form, const Text &lower) {
        for (const auto &[known, id] : titleIds) {
            if (known.first == &form && known.second == &lower)
                return id;
        }
        const Text title = titleForm(form, lower);
        titleIds.push_back({ { &form, &lower }, title.empty() ? -1 : idOf(title) });
        return titleIds.back().second;
    };
    std::vector<const Text *> entries(std::size_t(Neighbours) * Neighbours);
    std::vector<const Text *> lowerEntries(entries.size());
    m_formId.resize(std::size_t(TableSize) * Neighbours * Neighbours);
    for (int k = 0; k < TableSize; ++k) {
        if (k % 2 == 0) {
            for (int before = -1; before < TableSize; ++before) {
                for (int after = -1; after < TableSize; ++after) {
                    const std::size_t at
                        = std::size_t(before + 1) * Neighbours + std::size_t(after + 1);
                    entries[at] = &contextForm(table, k, before, after);
                    lowerEntries[at] = &contextForm(table, k + 1, before, after);
                }
            }
        } else {
            entries.swap(lowerEntries);
        }
        formIds.clear();
        titleIds.clear();
        for (int before = -1; before < TableSize; ++before) {
            for (int after = -1; after < TableSize; ++after) {
                const std::size_t at
                    = std::size_t(before + 1) * Neighbours + std::size_t(after + 1);
                const Text &form = *entries[at];
                std::int32_t id = -1;
                // A capital before a lower-case letter, as the faithful way
                // writes it: only its first character capital.
                if (k % 2 == 0 && after >= 0 && after % 2 == 1
                    && form.size() <= ContextTitleLimit) {
                    const Text &lower = *lowerEntries[at];
                    if (lower.size() <= ContextTitleLimit)
                        id = idOfTitle(form, lower);
                }
                if (id < 0)
                    id = idOfEntry(form);
                m_formId[std::size_t(k) * Neighbours * Neighbours + at] = id;
                Pattern &p = m_patterns[std::size_t(id)];
                if (!p.readable)
                    continue;
                if (p.choices.empty() || p.choices.back().letter != k)
                    p.choices.push_back({ std::int16_t(k), {} });
                p.choices.back().before.set(std::size_t(before + 1));
            }
        }
    }
    for (std::size_t f = 0; f < m_forms.size(); ++f) {
        if (!m_patterns[f].choices.empty())
            m_byFirst[m_forms[f][0]].push_back(std::int32_t(f));
    }
    for (auto &[first, list] : m_byFirst) {
        std::stable_sort(list.begin(), list.end(), [&](std::int32_t a, std::int32_t b) {
            return m_forms[std::size_t(a)].size() > m_forms[std::size_t(b)].size();
        });
    }
    std::vector<const Text *> all, plain;
    for (const Text &f : m_forms)
        all.push_back(&f);
    for (const Text &f : table.plain)
        plain.push_back(&f);
    m_formChars = sortedChars(all);
    m_plainChars = sortedChars(plain);
}

std::size_t ContextConverter::cyrToLatLength(TextView text) const
{
    std::size_t length = 0;
    int before = -1;
    int k = text.empty() ? -1 : letterIndex(text[0]);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int after = i + 1 < text.size() ? letterIndex(text[i + 1]) : -1;
        length += k < 0 ? 1 : m_forms[std::size_t(formOf(k, before, after))].size();
        if (length > MaxTextLength)
            return length;
        before = k;
        k = after;
    }
    return length;
}

ConvertStatus ContextConverter::cyrToLat(Text &text) const
{
    if (cyrToLatLength(text) > MaxTextLength)
        return ConvertStatus::TooLarge;
    Text out;
    out.reserve(text.size());
    int before = -1;
    int k = text.empty() ? -1 : letterIndex(text[0]);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int after = i + 1 < text.size() ? letterIndex(text[i + 1]) : -1;
        if (k < 0)
            out.push_back(text[i]);
        else
            out += m_forms[std::size_t(formOf(k, before, after))];
        before = k;
        k = after;
    }
    text.swap(out);
    return ConvertStatus::Done;
}

bool ContextConverter::mayCutCyrillic(char32_t before, char32_t after) const
{
    // A letter's form depends on the letters next to it, and on nothing else.
    return letterIndex(before) < 0 || letterIndex(after) < 0;
}

bool ContextConverter::inWord(char32_t cp) const
{
    return isWordLetter(cp) || holds(m_formChars, cp);
}

bool ContextConverter::isLatBreak(char32_t cp) const
{
    return m_faithful ? !inWord(cp) : !holds(m_plainChars, cp);
}

// One word read in one case: a walk from left to right over (place, letter
// last read, the letter before it, the form it was read from); the last
// letter's form is checked once the letter after it is known.
class ContextConverter::Reader
{
public:
    Reader(const ContextConverter &route, TextView word, WordCase wordCase)
        : m_route(route)
        , m_word(word)
        , m_case(wordCase)
        , m_budget(std::min(WorkPerCharacter * (word.size() + 1), WorkPerWord))
    {
        m_firstLetter = word.size();
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (isWordLetter(word[i])) {
                m_firstLetter = i;
                break;
            }
        }
    }

    struct Result
    {
        std::int64_t cost = NoReading;
        std::int64_t capitals = 0;
        std::int64_t rarity = 0;
        Text cyrillic;
    };

    Result read()
    {
        Result result;
        m_at.assign(m_word.size() + 1, {});
        add(0, -1, -1, -1, 0, 0, 0, -1, 0);
        for (std::size_t pos = 0; pos < m_word.size(); ++pos) {
            for (std::size_t n = 0; n < m_at[pos].size(); ++n) {
                if (!step(pos, m_at[pos][n]))
                    return result; // too much work: no reading
            }
            // Nothing reaches this place any more.
            m_targets.erase(m_targets.begin(), m_targets.lower_bound({ pos + 1, 0 }));
        }
        std::int32_t best = -1;
        for (const std::int32_t n : m_at[m_word.size()]) {
            const Node &node = m_nodes[std::size_t(n)];
            if (!fits(node, -1))
                continue;
            if (best < 0 || better(node, m_nodes[std::size_t(best)]))
                best = n;
        }
        if (best < 0)
            return result;
        result.cost = m_nodes[std::size_t(best)].cost;
        result.capitals = m_nodes[std::size_t(best)].capitals;
        result.rarity = m_nodes[std::size_t(best)].rarity;
        for (std::int32_t n = best; m_nodes[std::size_t(n)].back >= 0;
             n = m_nodes[std::size_t(n)].back) {
            const Node &node = m_nodes[std::size_t(n)];
            result.cyrillic.push_back(
                node.letter >= 0 ? builtinCyrLetters()[std::size_t(node.letter)][0] : node.kept);
        }
        std::reverse(result.cyrillic.begin(), result.cyrillic.end());
        return result;
    }

private:
    struct Node
    {
        std::int64_t cost;
        std::int32_t capitals;
        std::int32_t rarity;
        std::int32_t back;
        std::int32_t form; // of the last letter, -1 after a kept character
        std::int16_t letter; // the last letter, -1 at the start or after a kept character
        std::int16_t before; // the letter before it
        char32_t kept; // the character kept, where letter is -1
    };

    static bool better(const Node &a, const Node &b)
    {
        if (a.cost != b.cost)
            return a.cost < b.cost;
        return a.capitals != b.capitals ? a.capitals < b.capitals : a.rarity < b.rarity;
    }

    // Whether the node's last letter is written with its form when `after`
    // follows it, and a sign made of punctuation has a letter after it.
    bool fits(const Node &node, int after) const
    {
        if (node.letter < 0)
            return true;
        if (m_route.formOf(node.letter, node.before, after) != node.form)
            return false;
        return !(m_route.m_patterns[std::size_t(node.form)].punctuation && after < 0
            && node.letter / 2 != SoftSign);
    }

    void add(std::size_t pos, int letter, int before, std::int32_t form, std::int64_t cost,
        std::int64_t capitals, std::int64_t rarity, std::int32_t back, char32_t kept)
    {
        const std::uint64_t key = (std::uint64_t(std::uint32_t(form + 1)) << 16)
            | (std::uint64_t(letter + 1) << 8) | std::uint64_t(before + 1);
        const Node node { cost, std::int32_t(capitals), std::int32_t(rarity), back, form,
            std::int16_t(letter), std::int16_t(before), kept };
        const auto [it, added]
            = m_targets.emplace(std::make_pair(pos, key), std::int32_t(m_nodes.size()));
        if (added) {
            m_nodes.push_back(node);
            m_at[pos].push_back(it->second);
        } else if (better(node, m_nodes[std::size_t(it->second)])) {
            m_nodes[std::size_t(it->second)] = node;
        }
    }

    bool step(std::size_t pos, std::int32_t n)
    {
        const Node node = m_nodes[std::size_t(n)];
        const char32_t c = m_word[pos];
        if (!isWordLetter(c) && fits(node, -1)) {
            if (m_work++ > m_budget)
                return false;
            add(pos + 1, -1, -1, -1, node.cost + KeptCost, node.capitals, node.rarity, n, c);
        }
        const auto list = m_route.m_byFirst.find(c);
        if (list == m_route.m_byFirst.end())
            return true;
        for (const std::int32_t f : list->second) {
            if (m_work++ > m_budget)
                return false;
            const Text &form = m_route.m_forms[std::size_t(f)];
            if (form.size() > m_word.size() - pos || m_word.compare(pos, form.size(), form) != 0)
                continue;
            const Pattern &pattern = m_route.m_patterns[std::size_t(f)];
            if (pattern.punctuation && (node.letter < 0 || !isConsonant(node.letter)))
                continue;
            for (const Choice &choice : pattern.choices) {
                if (m_work++ > m_budget)
                    return false;
                if (!choice.before.test(std::size_t(node.letter + 1)) || !fits(node, choice.letter))
                    continue;
                const bool capital = choice.letter % 2 == 0;
                const bool against
                    = m_case == WordCase::Upper ? !capital : capital && pos > m_firstLetter;
                add(pos + form.size(), choice.letter, node.letter, f,
                    node.cost + LetterCost + (against ? CaseCost : 0),
                    node.capitals + (capital && m_case == WordCase::Lower ? 1 : 0),
                    node.rarity + pairRarity(node.letter, choice.letter), n, 0);
            }
        }
        return true;
    }

    const ContextConverter &m_route;
    TextView m_word;
    WordCase m_case;
    std::size_t m_firstLetter;
    std::size_t m_budget;
    std::size_t m_work = 0;
    std::vector<Node> m_nodes;
    std::vector<std::vector<std::int32_t>> m_at; // the nodes at each place
    std::map<std::pair<std::size_t, std::uint64_t>, std::int32_t> m_targets;
};

std::optional<Text> ContextConverter::readWord(TextView word) const
{
    if (word.size() > FaithfulWordLimit)
        return std::nullopt;
    Reader::Result lower = Reader(*this, word, WordCase::Lower).read();
    Reader::Result upper = Reader(*this, word, WordCase::Upper).read();
    if (upper.cost < lower.cost)
        return std::move(upper.cyrillic);
    if (lower.cost < NoReading)
        return std::move(lower.cyrillic);
    return std::nullopt;
}

ConvertStatus ContextConverter::latToCyr(Text &text) const
{
    if (!m_faithful)
        return m_plain.latToCyr(text);
    Text out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (!inWord(text[i])) {
            out.push_back(text[i++]);
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && inWord(text[end]))
            ++end;
        const TextView word = TextView(text).substr(i, end - i);
        if (std::optional<Text> read = readWord(word)) {
            out += *read;
        } else {
            Text piece(word);
            m_plain.latToCyr(piece);
            out += piece;
        }
        i = end;
    }
    text.swap(out);
    return ConvertStatus::Done;
}

} // namespace lexoria
