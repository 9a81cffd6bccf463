// Cyrillic to Latin: every letter's final expansion is computed once, so a
// conversion is one substitution per character.

#include "engine_impl.h"

namespace lexoria {

using Internal::saturatingAdd;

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
            flatExp[c] = { c, 0, 0, 0 };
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
    const std::array<char32_t, 4> *__restrict exp, const std::uint8_t *__restrict len)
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

std::size_t shortExpansionsLength(
    const char32_t *__restrict src, std::size_t n, const std::uint8_t *__restrict len)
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

} // namespace lexoria
