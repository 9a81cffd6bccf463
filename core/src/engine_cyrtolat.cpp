// Cyrillic to Latin: every letter's final expansion is computed once, so a
// conversion is one substitution per character.

#include "engine_impl.h"

#include "lexoria/core/codepage.h"

#if LEXORIA_SSE2
#include <emmintrin.h>
#endif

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
        if (j >= 0 && expLength[j] <= 4)
            maxShortLength = std::max<std::size_t>(maxShortLength, expLength[j]);
    }
    cyrFast = true;
}

const Converter::Impl::FlatExpansions &Converter::Impl::flatExpansions() const
{
    std::call_once(flatBuilt, [this] {
        flat = std::make_unique<FlatExpansions>();
        for (char32_t c = 0; c < FlatLimit; ++c) {
            const int j = cyrIndex[c];
            if (j < 0) {
                flat->exp[c] = { c, 0, 0, 0 };
                flat->len[c] = 1;
            } else if (expLength[j] <= 4) {
                flat->exp[c] = expShort[j];
                flat->len[c] = std::uint8_t(expLength[j]);
            } else {
                flat->exp[c] = {};
                flat->len[c] = 0;
            }
        }
    });
    return *flat;
}

void Converter::Impl::prepareCyrBytes()
{
    if (!cyrFast)
        return;
    // A code point's whole result, encoded; false when it does not fit a slot
    // (or the encoding cannot hold it).
    const auto expand = [&](char32_t c, bool utf8, Internal::ByteSlot *slot, std::uint8_t *len) {
        const int j = c < FlatLimit ? cyrIndex[c] : -1;
        if (j >= 0 && expLength[j] > 16)
            return false;
        const Text e = j < 0 ? Text(1, c) : expLong[j];
        std::string bytes;
        if (utf8) {
            bytes = encodeUtf8(e);
        } else {
            auto encoded = encodeWindows1251(e);
            if (!encoded)
                return false;
            bytes = std::move(*encoded);
        }
        if (bytes.size() > sizeof(slot->bytes))
            return false;
        std::memcpy(slot->bytes, bytes.data(), bytes.size());
        *len = std::uint8_t(bytes.size());
        return true;
    };
    cyrBytes1251 = true;
    for (int b = 0; b < 256 && cyrBytes1251; ++b) {
        cyrBytes1251 = expand(windows1251ToUnicode(static_cast<unsigned char>(b)), false,
            &cyrSlot1251[b], &cyrLen1251[b]);
        cyrGrowth1251 = std::max<std::size_t>(cyrGrowth1251, cyrLen1251[b]);
    }
    // Every letter must be one of U+0400 .. U+047F, the two-byte sequences
    // that start with D0 or D1; all other bytes then pass unchanged.
    cyrBytesUtf8 = true;
    for (const Text &l : cyrLetters)
        cyrBytesUtf8 = cyrBytesUtf8 && l[0] >= 0x400 && l[0] < 0x480;
    for (int k = 0; k < 128 && cyrBytesUtf8; ++k) {
        cyrBytesUtf8 = expand(char32_t(0x400 + k), true, &cyrSlotUtf8[k], &cyrLenUtf8[k]);
        // Per input byte: a sequence is two of them.
        cyrGrowthUtf8 = std::max<std::size_t>(cyrGrowthUtf8, (cyrLenUtf8[k] + 1) / 2);
    }
    const auto pack = [](const Internal::ByteSlot &slot, std::uint8_t len) {
        std::uint64_t v = 0;
        std::memcpy(&v, slot.bytes, 7);
        return (v & 0x00FFFFFFFFFFFFFFu) | (std::uint64_t(len) << 56);
    };
    cyrPacked1251 = cyrBytes1251 && *std::max_element(cyrLen1251.begin(), cyrLen1251.end()) <= 7;
    for (int b = 0; b < 256 && cyrPacked1251; ++b)
        cyrPack1251[b] = pack(cyrSlot1251[b], cyrLen1251[b]);
    cyrPairs1251 = cyrPacked1251 && *std::max_element(cyrLen1251.begin(), cyrLen1251.end()) <= 3;
    for (int b = 0; b < 256 && cyrPairs1251; ++b) {
        for (int k = 0; k < 3; ++k)
            cyrLanes1251[std::size_t(k)][std::size_t(b)] = std::uint8_t(cyrSlot1251[b].bytes[k]);
        cyrLanes1251[3][std::size_t(b)] = cyrLen1251[b];
    }
    cyrPackedUtf8 = cyrBytesUtf8 && *std::max_element(cyrLenUtf8.begin(), cyrLenUtf8.end()) <= 7;
    for (int k = 0; k < 128 && cyrPackedUtf8; ++k)
        cyrPackUtf8[k] = pack(cyrSlotUtf8[k], cyrLenUtf8[k]);
}

const std::uint64_t *Converter::Impl::pairTable1251() const
{
    std::call_once(cyrPairsBuilt, [this] {
        cyrPair1251.reset(new std::uint64_t[256 * 256]);
        constexpr std::uint64_t Bytes = 0x00FFFFFFFFFFFFFFu;
        for (unsigned second = 0; second < 256; ++second) {
            const std::uint64_t b = cyrPack1251[second];
            for (unsigned first = 0; first < 256; ++first) {
                const std::uint64_t a = cyrPack1251[first];
                const unsigned lengthA = unsigned(a >> 56);
                // At most three bytes each: the pair ends before the top byte.
                const std::uint64_t bytes = (a & Bytes) | ((b & Bytes) << (8 * lengthA));
                cyrPair1251[first | second << 8]
                    = bytes | (std::uint64_t(lengthA + unsigned(b >> 56)) << 56);
            }
        }
    });
    return cyrPair1251.get();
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

void Converter::Impl::emitExpansionPart(
    int j, std::size_t &skip, std::size_t &count, Text &out) const
{
    for (const char32_t d : active[j]) {
        if (count == 0)
            return;
        const int m = d < FlatLimit ? cyrIndex[d] : -1;
        if (m > j) {
            if (skip >= expLength[m]) {
                skip -= expLength[m];
                continue;
            }
            emitExpansionPart(m, skip, count, out);
        } else if (skip > 0) {
            --skip;
        } else {
            out.push_back(d);
            --count;
        }
    }
}

void Converter::cyrToLatPart(char32_t cp, std::size_t from, std::size_t count, Text &out) const
{
    const int j = d->cyrFast && cp < FlatLimit ? d->cyrIndex[cp] : -1;
    if (j >= 0) {
        d->emitExpansionPart(j, from, count, out);
        return;
    }
    Text whole(1, cp);
    if (cyrToLat(whole) == ConvertStatus::Done && from < whole.size())
        out.append(whole, from, count);
}

namespace {

// The hot loop of Cyrillic to Latin, kept apart so that the output pointer
// lives in a register: four code points are stored for every character and
// the pointer advances by the expansion's real length.
std::size_t writeShortExpansions(const char32_t *__restrict src, std::size_t n,
    char32_t *__restrict out, const std::array<char32_t, 4> *__restrict exp,
    const std::uint8_t *__restrict len)
{
    char32_t *dst = out;
    const auto put = [&](char32_t c) {
        std::memcpy(dst, exp[c].data(), sizeof(char32_t) * 4);
        dst += len[c];
    };
    std::size_t i = 0;
    // Eight characters at a time with one range check for all of them: the
    // rest of the work is a load, a store and an add each.
    for (; i + 8 <= n; i += 8) {
        const char32_t *const s = src + i;
        if ((s[0] | s[1] | s[2] | s[3] | s[4] | s[5] | s[6] | s[7]) >= FlatLimit) [[unlikely]] {
            for (int k = 0; k < 8; ++k) {
                if (s[k] < FlatLimit)
                    put(s[k]);
                else
                    *dst++ = s[k];
            }
            continue;
        }
        put(s[0]);
        put(s[1]);
        put(s[2]);
        put(s[3]);
        put(s[4]);
        put(s[5]);
        put(s[6]);
        put(s[7]);
    }
    for (; i < n; ++i) {
        const char32_t c = src[i];
        if (c < FlatLimit) [[likely]]
            put(c);
        else
            *dst++ = c;
    }
    return std::size_t(dst - out);
}

} // namespace

// The vector route for UTF-8. No byte's result depends on more than its
// neighbours: a lead D0 or D1 before a continuation byte starts a letter, and
// a continuation byte after such a lead ends one, whatever came before. So
// each byte is first turned into a unit, side by side: itself (0 .. 255), a
// letter (256 + its place in U+0400 .. U+047F), or nothing (384, the second
// byte of a letter); then every unit's packed result is stored, with no
// branch on the text. Returns the bytes it took, never ending inside a
// letter, and the bytes it wrote from `out` on. (The output pointer is not
// passed by reference: the caller's would then live in memory, also in the
// Windows-1251 loops.)
const std::uint64_t *Converter::Impl::unitTable() const
{
    std::call_once(cyrUnitsBuilt, [this] {
        cyrUnits.reset(new std::uint64_t[UnitCount]);
        for (unsigned b = 0; b < 256; ++b)
            cyrUnits[b] = b | std::uint64_t(1) << 56;
        for (unsigned k = 0; k < 128; ++k)
            cyrUnits[256 + k] = cyrPackUtf8[k];
        cyrUnits[UnitNothing] = 0;
    });
    return cyrUnits.get();
}

std::pair<std::size_t, std::size_t> Converter::Impl::cyrToLatUtf8Vector(
    const unsigned char *src, std::size_t n, char *out) const
{
    const std::uint64_t *const units = unitTable();
    constexpr std::size_t Group = 16;
    if (n < Group + 1)
        return { 0, 0 };
    char *o = out;
    std::uint16_t unit[Group];
    std::size_t i = 0;
    // A group of 16 bytes reads the one before it and the one after it.
    for (; i + Group + 1 <= n; i += Group) {
#if LEXORIA_SSE2
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i + 1));
        const __m128i prev = i == 0
            ? _mm_slli_si128(x, 1)
            : _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i - 1));
        const __m128i leadBits = _mm_set1_epi8(char(0xFE));
        const __m128i lead = _mm_set1_epi8(char(0xD0));
        const __m128i contBelow = _mm_set1_epi8(char(0xC0)); // signed: 80 .. BF lie below
        const __m128i starts = _mm_and_si128(
            _mm_cmpeq_epi8(_mm_and_si128(x, leadBits), lead), _mm_cmpgt_epi8(contBelow, next));
        const __m128i seconds = _mm_and_si128(
            _mm_cmpeq_epi8(_mm_and_si128(prev, leadBits), lead), _mm_cmpgt_epi8(contBelow, x));
        // A letter's place: the lead's low bit, then the continuation's six.
        const __m128i place = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(x, 6), _mm_set1_epi8(0x40)),
            _mm_and_si128(next, _mm_set1_epi8(0x3F)));
        const __m128i low = _mm_or_si128(_mm_or_si128(_mm_and_si128(starts, place),
                                             _mm_and_si128(seconds, _mm_set1_epi8(char(0x80)))),
            _mm_andnot_si128(_mm_or_si128(starts, seconds), x));
        const __m128i high = _mm_and_si128(_mm_or_si128(starts, seconds), _mm_set1_epi8(1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(unit), _mm_unpacklo_epi8(low, high));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(unit + 8), _mm_unpackhi_epi8(low, high));
#else
        for (std::size_t j = 0; j < Group; ++j) {
            const unsigned b = src[i + j];
            const unsigned next = src[i + j + 1];
            const unsigned prev = i + j == 0 ? 0 : src[i + j - 1];
            if ((b & 0xFE) == 0xD0 && (next & 0xC0) == 0x80)
                unit[j] = std::uint16_t(256 + ((b & 1) << 6 | (next & 0x3F)));
            else if ((prev & 0xFE) == 0xD0 && (b & 0xC0) == 0x80)
                unit[j] = UnitNothing;
            else
                unit[j] = std::uint16_t(b);
        }
#endif
        for (std::size_t j = 0; j < Group; ++j) {
            const std::uint64_t v = units[unit[j]];
            std::memcpy(o, &v, sizeof v);
            o += v >> 56;
        }
    }
    // The last group may have written a letter whose second byte is next.
    const bool inside = (src[i - 1] & 0xFE) == 0xD0 && (src[i] & 0xC0) == 0x80;
    return { i + (inside ? 1 : 0), std::size_t(o - out) };
}

ConvertStatus Converter::cyrToLat(Text &text) const
{
    if (!d->cyrFast)
        return Reference::CyrToLat(text, d->cyrLetters, d->active);
    const std::size_t n = text.size();
    const char32_t *src = text.data();
    Text out;
    if (d->maxExpLength <= 4 && n <= (MaxTextLength - 4) / d->maxShortLength) {
        // One pass into room for the longest case; the storage is not written
        // before it is used, so what the result does not need is never
        // touched. Four code points of slack: expansions are copied whole.
        const std::size_t room = n * d->maxShortLength + 4;
        std::size_t length = 0;
        Internal::resizeForOverwrite(out, room, [&](char32_t *p) {
            const Impl::FlatExpansions &flat = d->flatExpansions();
            length = writeShortExpansions(src, n, p, flat.exp.data(), flat.len.data());
            return length;
        });
        if (length > MaxTextLength)
            return ConvertStatus::TooLarge;
    } else {
        const std::size_t length = cyrToLatLength(text);
        if (length > MaxTextLength)
            return ConvertStatus::TooLarge;
        Internal::resizeForOverwrite(out, length, [&](char32_t *p) {
            char32_t *dst = p;
            for (std::size_t i = 0; i < n; ++i) {
                const char32_t c = src[i];
                const int j = c < FlatLimit ? d->cyrIndex[c] : -1;
                if (j < 0)
                    *dst++ = c;
                else
                    d->emitExpansion(j, dst);
            }
            return length;
        });
    }
    text.swap(out);
    return ConvertStatus::Done;
}

bool Converter::cyrToLatTakesBytes(ByteEncoding encoding) const
{
    return encoding == ByteEncoding::Utf8 ? d->cyrBytesUtf8 : d->cyrBytes1251;
}

std::size_t Converter::cyrToLatByteGrowth(ByteEncoding encoding) const
{
    return encoding == ByteEncoding::Utf8 ? d->cyrGrowthUtf8 : d->cyrGrowth1251;
}

std::size_t Converter::cyrToLatBytes(std::string_view in, ByteEncoding encoding, char *out) const
{
    const auto *src = reinterpret_cast<const unsigned char *>(in.data());
    const std::size_t n = in.size();
    char *dst = out;
    if (encoding == ByteEncoding::Windows1251) {
        if (d->cyrPairs1251) {
            const std::uint64_t *const pair = d->pairTable1251();
            const auto put = [&](unsigned index) {
                const std::uint64_t v = pair[index];
                std::memcpy(dst, &v, sizeof v);
                dst += v >> 56;
            };
            std::size_t i = 0;
            if (Internal::routeForm() == Internal::RouteForm::Avx512) {
                const auto [taken, written] = d->cyrToLat1251Avx512(src, n, dst);
                i = taken;
                dst += written;
            }
            for (; i + 8 <= n; i += 8) {
                const unsigned char *const s = src + i;
                put(s[0] | unsigned(s[1]) << 8);
                put(s[2] | unsigned(s[3]) << 8);
                put(s[4] | unsigned(s[5]) << 8);
                put(s[6] | unsigned(s[7]) << 8);
            }
            for (; i + 2 <= n; i += 2)
                put(src[i] | unsigned(src[i + 1]) << 8);
            if (i < n) {
                const std::uint64_t v = d->cyrPack1251[src[i]];
                std::memcpy(dst, &v, sizeof v);
                dst += v >> 56;
            }
            return std::size_t(dst - out);
        }
        if (d->cyrPacked1251) {
            const std::uint64_t *const pack = d->cyrPack1251.data();
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint64_t v = pack[src[i]];
                std::memcpy(dst, &v, sizeof v);
                dst += v >> 56;
            }
            return std::size_t(dst - out);
        }
        const Internal::ByteSlot *const slot = d->cyrSlot1251.data();
        const std::uint8_t *const len = d->cyrLen1251.data();
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char b = src[i];
            std::memcpy(dst, slot[b].bytes, sizeof(slot[b].bytes));
            dst += len[b];
        }
        return std::size_t(dst - out);
    }
    // UTF-8: a lead byte D0 or D1 and a continuation byte are a character of
    // U+0400 .. U+047F; every other byte is copied as it is, valid or not.
    std::size_t i = 0;
    const Internal::RouteForm form = Internal::routeForm();
    if (d->cyrPackedUtf8 && form != Internal::RouteForm::Plain) {
        const auto [taken, written]
            = form == Internal::RouteForm::Avx2 || form == Internal::RouteForm::Avx512
            ? d->cyrToLatUtf8Avx2(src, n, dst)
            : d->cyrToLatUtf8Vector(src, n, dst);
        i = taken;
        dst += written;
    }
    const Internal::ByteSlot *const slot = d->cyrSlotUtf8.data();
    const std::uint8_t *const len = d->cyrLenUtf8.data();
    const std::uint64_t *const pack = d->cyrPackUtf8.data();
    const bool packed = d->cyrPackedUtf8;
    while (i < n) {
        const unsigned char b = src[i];
        if ((b & 0xFE) == 0xD0 && i + 1 < n && (src[i + 1] & 0xC0) == 0x80) {
            const unsigned k = (unsigned(b & 1) << 6) | (src[i + 1] & 0x3F);
            if (packed) {
                const std::uint64_t v = pack[k];
                std::memcpy(dst, &v, sizeof v);
                dst += v >> 56;
            } else {
                std::memcpy(dst, slot[k].bytes, sizeof(slot[k].bytes));
                dst += len[k];
            }
            i += 2;
        } else {
            *dst++ = char(b);
            ++i;
        }
    }
    return std::size_t(dst - out);
}

} // namespace lexoria
