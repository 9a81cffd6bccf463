// Cyrillic to Latin, faithfully: the pass-order conversion, except that a
// capital whose form has several characters, before a lower-case letter, is
// written with only its first character capital (Жук: Zhuk; ЖУК stays ZHUK).

#include "faithful_impl.h"

#include <algorithm>

namespace lexoria {

using namespace Faithful;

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
        letterLength[k] = passOrder.cyrToLatLength(form[k]);
        formOk[k] = letterLength[k] <= FaithfulFormLimit;
        if (formOk[k])
            passOrder.cyrToLat(form[k]);
    }
    for (int k = 0; k < TableSize; k += 2) {
        if (formOk[k] && formOk[k + 1])
            titleExp[k] = titleForm(form[k], form[k + 1]);
        anyTitle = anyTitle || !titleExp[k].empty();
    }
}

ConvertStatus FaithfulConverter::cyrToLat(Text &text) const
{
    if (!d->enabled || !d->anyTitle)
        return d->passOrder.cyrToLat(text);
    // Each character is written on its own (a letter as long as its form,
    // anything else as it is), and a title form is as long as the capital's
    // form: the pass-order conversion of the whole text, with the title
    // forms written over their capitals' forms where they land.
    std::vector<std::pair<std::size_t, int>> titles; // where in the result, which letter
    std::size_t at = 0;
    int k = text.empty() ? -1 : d->letterIndex(text[0]);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int next = i + 1 < text.size() ? d->letterIndex(text[i + 1]) : -1;
        if (k >= 0 && k % 2 == 0 && next >= 0 && next % 2 == 1 && !d->titleExp[k].empty())
            titles.emplace_back(at, k);
        at += k < 0 ? 1 : std::min(d->letterLength[k], MaxTextLength + 1);
        if (at > MaxTextLength)
            return ConvertStatus::TooLarge;
        k = next;
    }
    if (titles.empty())
        return d->passOrder.cyrToLat(text);
    const ConvertStatus status = d->passOrder.cyrToLat(text);
    if (status != ConvertStatus::Done)
        return status;
    for (const auto &[where, capital] : titles) {
        const Text &title = d->titleExp[capital];
        std::copy(title.begin(), title.end(), text.begin() + std::ptrdiff_t(where));
    }
    return ConvertStatus::Done;
}

std::size_t FaithfulConverter::cyrToLatLength(TextView text) const
{
    return d->passOrder.cyrToLatLength(text);
}

bool FaithfulConverter::mayCutCyrillic(char32_t before, char32_t after) const
{
    if (!d->enabled || !d->anyTitle)
        return true;
    const int k = d->letterIndex(before);
    const int next = d->letterIndex(after);
    return k < 0 || k % 2 != 0 || d->titleExp[k].empty() || next < 0 || next % 2 == 0;
}

} // namespace lexoria
