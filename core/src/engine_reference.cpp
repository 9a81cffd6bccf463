// The conversions exactly as defined, pass by pass: the yardstick for the
// prepared converter and its fallback for tables it cannot prepare.

#include "engine_search.h"

#include "lexoria/core/engine.h"

#include <algorithm>

namespace lexoria {

using Internal::Searcher;

// Matches are taken left to right without overlap, and replaced text is not searched again: "aa"
// to "b" turns "aaa" into "ba" and returns 1. An empty or absent search leaves the text as it is
// and returns 0.
int ReplaceAll(Text &text, TextView search, TextView replacement)
{
    if (search.empty())
        return 0;
    const TextView view(text);
    const Searcher searcher(search);
    std::size_t pos = searcher.find(view, 0);
    if (pos == TextView::npos)
        return 0;
    // The view and the searches read the old text, so the result is built apart and swapped in
    // last.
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

// Selection sort by falling length. Its swaps can reorder equal lengths: lengths 1, 1, 2 give the
// order 2, 1, 0, so a stable sort would change the pass order.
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

// The search must not be empty, or the position would never advance. Stepping past each match
// counts just what ReplaceAll will replace.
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
        // Dividing the room avoids an overflowing product: room 10 and growth 3 allow three
        // matches, not four. The min keeps the subtraction from wrapping for a text already over
        // the limit.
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
    // Passes run on a copy, so TooLarge leaves the caller's text unchanged.
    Text work = text;
    for (int i = 0; i < TableSize; ++i) {
        if (!referencePass(work, cyrLetters[i], active[i]))
            return ConvertStatus::TooLarge;
    }
    text.swap(work);
    return ConvertStatus::Done;
}

ConvertStatus LatToCyr(
    Text &text, const Table &cyrLetters, const Table &active, const PassOrder &latOrder)
{
    Text work = text;
    // Each pass reads the output of those before it, so the order given decides which overlapping
    // patterns win.
    for (int p = 0; p < TableSize; ++p) {
        const int k = latOrder[p];
        if (!referencePass(work, active[k], cyrLetters[k]))
            return ConvertStatus::TooLarge;
    }
    text.swap(work);
    return ConvertStatus::Done;
}

} // namespace Reference

} // namespace lexoria
