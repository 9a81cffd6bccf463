// The faithful conversions, prepared for one table: what the converter holds
// is in faithful_impl.h, how it is prepared in faithful_prepare.cpp, how
// Latin words are read in faithful_read.cpp and faithful_search.cpp, and how
// capitals are written on the way to Latin in faithful_capitals.cpp.

#include "faithful_impl.h"

#include "lexoria/core/tables.h"

#include <algorithm>

namespace lexoria {

using namespace Faithful;

FaithfulConverter::FaithfulConverter(const Table &cyrLetters, const Table &active)
    : d(std::make_unique<Impl>(cyrLetters, active))
{
    d->enabled = std::all_of(
        cyrLetters.begin(), cyrLetters.end(), [](const Text &l) { return l.size() == 1; });
    if (!d->enabled)
        return;
    for (int k = 0; k < TableSize; ++k)
        d->letter[k] = cyrLetters[k][0];
    std::array<char32_t, TableSize> sorted = d->letter;
    std::sort(sorted.begin(), sorted.end());
    d->capitalsKnown
        = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end() && sorted[0] >= 0x80;
    d->patterns = readingPatterns(active);
    d->prepareClasses();
    d->preparePlainWalk();
    d->prepareAutomaton();
    d->prepareTitles();
    d->prepareWordFlags();
}

FaithfulConverter::~FaithfulConverter() = default;
FaithfulConverter::FaithfulConverter(FaithfulConverter &&) noexcept = default;
FaithfulConverter &FaithfulConverter::operator=(FaithfulConverter &&) noexcept = default;

ConvertStatus FaithfulConverter::latToCyr(Text &text) const
{
    if (!d->enabled)
        return d->passOrder.latToCyr(text);
    // Words too long to be read are their pass-order conversions as they
    // stand, with no reading of them at all: a key typed in a long line
    // without a break then costs about what it costs the pass-order way.
    // Every such word holds a multiple of the limit, so only the words at
    // those places are measured.
    const std::size_t n = text.size();
    std::vector<std::pair<std::size_t, std::size_t>> longWords;
    const char32_t *t = text.data();
    const auto inWord = [&](std::size_t i) { return d->classOf(t[i]) != Boundary; };
    for (std::size_t at = FaithfulWordLimit; at < n; at += FaithfulWordLimit) {
        if (!inWord(at) || (!longWords.empty() && at < longWords.back().second))
            continue;
        std::size_t begin = at, end = at + 1;
        while (begin > 0 && inWord(begin - 1))
            --begin;
        while (end < n && inWord(end))
            ++end;
        if (end - begin > FaithfulWordLimit)
            longWords.emplace_back(begin, end);
    }
    if (longWords.empty())
        return d->latToCyrWords(text);
    if (longWords.size() == 1 && longWords[0].first == 0 && longWords[0].second == n)
        return d->passOrder.latToCyr(text);
    Text out;
    out.reserve(n);
    std::size_t from = 0;
    for (const auto &[begin, end] : longWords) {
        Text piece = text.substr(from, begin - from);
        d->latToCyrWords(piece);
        out += piece;
        piece = text.substr(begin, end - begin);
        d->passOrder.latToCyr(piece);
        out += piece;
        from = end;
    }
    Text piece = text.substr(from);
    d->latToCyrWords(piece);
    out += piece;
    text.swap(out);
    return ConvertStatus::Done;
}

ConvertStatus FaithfulConverter::Impl::latToCyrWords(Text &text) const
{
    const std::size_t n = text.size();
    // In place: no reading writes more letters than it has read.
    if (plainWalk) {
        text.resize(readText(text.data(), n, text.data()));
        return ConvertStatus::Done;
    }
    Text out;
    const char32_t *in = text.data();
    Internal::resizeForOverwrite(out, n, [&](char32_t *o) {
        Scratch scratch;
        std::size_t written = 0;
        std::size_t i = 0;
        while (i < n) {
            if (classOf(in[i]) == Boundary) {
                o[written++] = in[i++];
                continue;
            }
            std::size_t end = i;
            while (end < n && classOf(in[end]) != Boundary)
                ++end;
            written += readWord(in + i, end - i, o + written, scratch);
            i = end;
        }
        return written;
    });
    text.swap(out);
    return ConvertStatus::Done;
}

bool FaithfulConverter::isLatBreak(char32_t cp) const
{
    return d->enabled ? d->classOf(cp) == Boundary : d->passOrder.isLatBreak(cp);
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
