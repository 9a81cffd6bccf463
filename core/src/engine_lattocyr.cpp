// Latin to Cyrillic: the occurrences of all passes found in one sweep of an
// automaton, then taken pass by pass in the table's order. The same matching
// serves code points and, where the table allows, encoded bytes.

#include "engine_impl.h"
#include "engine_search.h"

#include "lexoria/core/codepage.h"

#include <limits>

namespace lexoria {

using Internal::BasicSearcher;

ConversionScratch::ConversionScratch()
    : d(std::make_unique<Buffers>())
{
}

ConversionScratch::~ConversionScratch() = default;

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
        // In no entry: the characters of all of them are marked above.
        const char32_t letter = cyrLetters[j][0];
        if (letter < FlatLimit ? entryCharFlat[letter] : entryCharSet.count(letter) != 0)
            return;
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
    automatonFits = !matchPasses.empty() && symbols < 0xFFFF
        && totalLength * std::size_t(symbols) <= (std::size_t(1) << 22);
    prepareLatOnePass();
}

bool Converter::Impl::haveAutomaton() const
{
    std::call_once(automatonBuilt, [this] {
        if (automatonFits)
            buildAutomaton();
    });
    return automaton;
}

void Converter::Impl::buildAutomaton() const
{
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
    outStart.assign(std::size_t(states) + 1, 0);
    for (int s = 0; s < states; ++s) {
        outStart[s + 1] = outStart[s] + std::int32_t(outputs[s].size());
        outList.insert(outList.end(), outputs[s].begin(), outputs[s].end());
    }
    automaton = !packed.empty();
}

void Converter::Impl::prepareLatBytes()
{
    const std::size_t passes = matchPasses.size();
    // Windows-1251: every character is one byte, so the automaton runs on the
    // bytes through a byte-to-symbol table.
    latBytes1251 = true;
    pattern1251.resize(passes);
    letter1251.resize(passes);
    for (std::size_t p = 0; p < passes; ++p) {
        const auto pattern = encodeWindows1251(matchPasses[p].pattern);
        pattern1251[p] = pattern ? *pattern : std::string(); // never matches there
        const int letter = unicodeToWindows1251(matchPasses[p].letter);
        if (letter < 0)
            latBytes1251 = false;
        letter1251[p] = char(letter);
    }
    for (int b = 0; b < 256; ++b) {
        const char32_t c = windows1251ToUnicode(static_cast<unsigned char>(b));
        sym1251[b] = symbolOf(c);
        break1251[b] = c < FlatLimit ? !entryCharFlat[c] : !entryCharSet.count(c);
        const int mapped = unicodeToWindows1251(singleOf(c));
        if (mapped < 0)
            latBytes1251 = false;
        single1251[b] = char(mapped);
    }

    // UTF-8: only when every entry is ASCII. Then each byte of a longer
    // sequence is a character that no entry holds, and passes unchanged.
    latBytesUtf8 = entryCharSet.empty();
    for (char32_t c = 0x80; c < FlatLimit && latBytesUtf8; ++c)
        latBytesUtf8 = !entryCharFlat[c];
    if (!latBytesUtf8)
        return;
    const auto slotOf = [](char32_t c, std::uint8_t *len) {
        const std::string bytes = encodeUtf8(TextView(&c, 1));
        std::uint32_t slot = 0;
        std::memcpy(&slot, bytes.data(), bytes.size());
        *len = std::uint8_t(bytes.size());
        return slot;
    };
    patternUtf8.resize(passes);
    // Indexed by any byte, so that the output loop may look both up before
    // it knows which one it needs.
    letterUtf8.assign(256, 0);
    letterUtf8Len.assign(256, 0);
    for (std::size_t p = 0; p < passes; ++p) {
        patternUtf8[p] = encodeUtf8(matchPasses[p].pattern);
        letterUtf8[p] = slotOf(matchPasses[p].letter, &letterUtf8Len[p]);
        latGrowthUtf8 = std::max<std::size_t>(latGrowthUtf8, letterUtf8Len[p]);
    }
    for (int b = 0; b < 256; ++b) {
        const char32_t c = char32_t(b);
        symUtf8[b] = b < 0x80 ? symFlat[c] : 0;
        breakUtf8[b] = b >= 0x80 || !entryCharFlat[c];
        if (b < 0x80) {
            singleUtf8[b] = slotOf(singleFlat[c], &singleUtf8Len[b]);
        } else {
            singleUtf8[b] = std::uint32_t(b);
            singleUtf8Len[b] = 1;
        }
        latGrowthUtf8 = std::max<std::size_t>(latGrowthUtf8, singleUtf8Len[b]);
    }
}

namespace {

bool bitsClear(const std::uint64_t *bits, std::size_t from, std::size_t to)
{
    std::size_t w = from >> 6;
    const std::size_t last = (to - 1) >> 6;
    const std::uint64_t head = ~std::uint64_t(0) << (from & 63);
    const std::uint64_t tail = ~std::uint64_t(0) >> (63 - ((to - 1) & 63));
    if (w == last)
        return (bits[w] & head & tail) == 0;
    if (bits[w] & head)
        return false;
    for (++w; w < last; ++w) {
        if (bits[w])
            return false;
    }
    return (bits[last] & tail) == 0;
}

void setBits(std::uint64_t *bits, std::size_t from, std::size_t to)
{
    if (from >= to)
        return;
    std::size_t w = from >> 6;
    const std::size_t last = (to - 1) >> 6;
    const std::uint64_t head = ~std::uint64_t(0) << (from & 63);
    const std::uint64_t tail = ~std::uint64_t(0) >> (63 - ((to - 1) & 63));
    if (w == last) {
        bits[w] |= head & tail;
        return;
    }
    bits[w] |= head;
    for (++w; w < last; ++w)
        bits[w] = ~std::uint64_t(0);
    bits[last] |= tail;
}

} // namespace

// Every position where a pattern ends, with the automaton's state there, in
// the order of the positions. The text is cut into up to four stretches, each
// starting after a character that no pattern holds (where the automaton is
// back at its root whatever came before), and the stretches are swept side by
// side: four independent chains of loads instead of one. Each stretch writes
// its own region of `hits`, one entry of slack beyond its length.
template<typename Elem, typename Sym>
void Converter::Impl::sweep(const Elem *buf, std::size_t n, Sym sym, SweepHit *hits,
    std::size_t (&regionBegin)[LatStretches], std::size_t (&regionEnd)[LatStretches]) const
{
    std::size_t cut[LatStretches + 1];
    cutStretches<LatStretches>(buf, n, sym, cut);

    const std::uint32_t *const table = packed.data();
    const unsigned sh = shift;
    std::size_t length[LatStretches];
    std::size_t common = n;
    for (int k = 0; k < LatStretches; ++k) {
        regionBegin[k] = cut[k] + std::size_t(k);
        length[k] = cut[k + 1] - cut[k];
        common = std::min(common, length[k]);
    }
    // The candidate is always written and kept only when the state ends a
    // pattern: no branch on the text.
    const auto step
        = [table, sh, sym](const Elem *p, std::uint32_t &s, SweepHit *&op, std::size_t end) {
              const std::uint32_t t = table[s + sym(*p)];
              s = t >> 1;
              *op = { std::uint32_t(end), s >> sh };
              op += t & 1;
          };
    std::uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    SweepHit *o0 = hits + regionBegin[0], *o1 = hits + regionBegin[1];
    SweepHit *o2 = hits + regionBegin[2], *o3 = hits + regionBegin[3];
    const Elem *p0 = buf + cut[0], *p1 = buf + cut[1], *p2 = buf + cut[2], *p3 = buf + cut[3];
    for (std::size_t j = 0; j < common; ++j) {
        step(p0 + j, s0, o0, cut[0] + j + 1);
        step(p1 + j, s1, o1, cut[1] + j + 1);
        step(p2 + j, s2, o2, cut[2] + j + 1);
        step(p3 + j, s3, o3, cut[3] + j + 1);
    }
    std::uint32_t *const state[LatStretches] = { &s0, &s1, &s2, &s3 };
    SweepHit **const out[LatStretches] = { &o0, &o1, &o2, &o3 };
    for (int k = 0; k < LatStretches; ++k) {
        std::uint32_t s = *state[k];
        SweepHit *op = *out[k];
        for (std::size_t j = common; j < length[k]; ++j)
            step(buf + cut[k] + j, s, op, cut[k] + j + 1);
        regionEnd[k] = std::size_t(op - hits);
    }
}

template<typename Elem, typename Sym, typename PatternOf, typename StartValue>
bool Converter::Impl::matchPassesOver(Elem *buf, std::size_t n, Sym sym, PatternOf patternOf,
    StartValue startValue, ConversionScratch::Buffers &sc, bool mayFallBack) const
{
    const std::size_t passes = matchPasses.size();
    const std::size_t words = n / 64 + 1;
    if (sc.bitWords < words) {
        sc.taken.reset(new std::uint64_t[words]);
        sc.skip.reset(new std::uint64_t[words]);
        sc.bitWords = words;
    }
    std::memset(sc.taken.get(), 0, words * sizeof(std::uint64_t));
    std::memset(sc.skip.get(), 0, words * sizeof(std::uint64_t));
    std::uint64_t *const taken = sc.taken.get();
    std::uint64_t *const skip = sc.skip.get();
    std::size_t freeLeft = n;

    const auto take = [&](std::size_t at, std::size_t len, std::size_t p) {
        setBits(taken, at, at + len);
        setBits(skip, at + 1, at + len);
        buf[at] = startValue(p);
        freeLeft -= len;
    };

    // Occurrences of all patterns in one sweep of the automaton, grouped by
    // pass and in position order within each. A pathological text (every
    // position ending many patterns) would make too many; then each pass
    // scans the text on its own instead, which needs no memory.
    bool haveOcc = false;
    if (passes > 0 && n < std::numeric_limits<std::uint32_t>::max() / 2 && haveAutomaton()) {
        ConversionScratch::Buffers::ensure(sc.hits, sc.hitsCapacity, n + LatStretches);
        std::size_t begin[LatStretches], end[LatStretches];
        sweep(buf, n, sym, sc.hits.get(), begin, end);
        const SweepHit *const hits = sc.hits.get();
        sc.first.assign(passes + 1, 0);
        std::size_t *const first = sc.first.data();
        std::size_t total = 0;
        for (int k = 0; k < LatStretches; ++k) {
            for (std::size_t h = begin[k]; h < end[k]; ++h) {
                const std::uint32_t state = hits[h].state;
                for (std::int32_t o = outStart[state]; o < outStart[state + 1]; ++o)
                    ++first[outList[o] + 1];
                total += std::size_t(outStart[state + 1] - outStart[state]);
            }
        }
        haveOcc = total <= 2 * n + 4096;
        if (!haveOcc && !mayFallBack)
            return false;
        if (haveOcc) {
            for (std::size_t p = 0; p < passes; ++p)
                first[p + 1] += first[p];
            ConversionScratch::Buffers::ensure(sc.starts, sc.startsCapacity, total);
            std::uint32_t *const starts = sc.starts.get();
            // Counting sort by pass: `fill` runs one step behind `first`.
            std::vector<std::size_t> fill(first, first + passes);
            for (int k = 0; k < LatStretches; ++k) {
                for (std::size_t h = begin[k]; h < end[k]; ++h) {
                    const std::uint32_t state = hits[h].state;
                    for (std::int32_t o = outStart[state]; o < outStart[state + 1]; ++o) {
                        const std::int32_t p = outList[o];
                        starts[fill[p]++] = hits[h].end - passLength[p];
                    }
                }
            }
            for (std::size_t p = 0; p < passes && freeLeft > 0; ++p) {
                const std::size_t len = passLength[p];
                for (std::size_t k = first[p]; k < first[p + 1]; ++k) {
                    const std::size_t at = starts[k];
                    if (bitsClear(taken, at, at + len))
                        take(at, len, p);
                }
            }
            return true;
        }
    }

    // Pass by pass. A match's first element is overwritten at once; that
    // changes only occurrences that hold it, which are refused anyway.
    const std::basic_string_view<Elem> view(buf, n);
    for (std::size_t p = 0; p < passes && freeLeft > 0; ++p) {
        const std::basic_string_view<Elem> pattern = patternOf(p);
        const std::size_t len = pattern.size();
        if (len == 0 || len > n)
            continue;
        BasicSearcher<Elem>(pattern).forEach(view, [&](std::size_t at) {
            if (bitsClear(taken, at, at + len))
                take(at, len, p);
        });
    }
    return true;
}

void Converter::Impl::latToCyrFast(Text &text, ConversionScratch::Buffers &sc) const
{
    const std::size_t n = text.size();
    if (n == 0)
        return;
    char32_t *const buf = text.data();
    const std::uint16_t *const sf = symFlat.data();
    const bool wideSymbols = !symMap.empty();
    const auto sym = [&](char32_t c) -> std::uint32_t {
        if (c < FlatLimit) [[likely]]
            return sf[c];
        return wideSymbols ? symbolOf(c) : 0;
    };
    matchPassesOver(
        buf, n, sym, [&](std::size_t p) { return TextView(matchPasses[p].pattern); },
        [&](std::size_t p) { return matchPasses[p].letter; }, sc, true);

    // Every match turns into one letter, already written at its start, so the
    // result is never longer than the text and is written over it from the
    // left; positions inside a match write nothing. No branch depends on the
    // text.
    const std::uint64_t *const skip = sc.skip.get();
    const char32_t *const single = singleFlat.data();
    const bool wideSingles = !singleMap.empty();
    std::size_t out = 0;
    for (std::size_t base = 0; base < n; base += 64) {
        const std::size_t count = std::min<std::size_t>(64, n - base);
        const std::uint64_t w = skip[base >> 6];
        if (w == 0 && !singleAny) {
            if (out != base)
                std::memmove(buf + out, buf + base, count * sizeof(char32_t));
            out += count;
            continue;
        }
        for (std::size_t j = 0; j < count; ++j) {
            const char32_t c = buf[base + j];
            const char32_t plain = c < FlatLimit ? single[c] : wideSingles ? singleOf(c) : c;
            buf[out] = plain;
            out += 1 - ((w >> j) & 1);
        }
    }
    text.resize(out);
}

ConvertStatus Converter::latToCyr(Text &text) const
{
    if (!d->latFast)
        return Reference::LatToCyr(text, d->cyrLetters, d->active, d->latOrder);
    if (d->latOnePass) {
        text.resize(d->latToCyrOnePass(text.data(), text.size()));
        return ConvertStatus::Done;
    }
    ConversionScratch scratch;
    d->latToCyrFast(text, *scratch.d);
    return ConvertStatus::Done;
}

bool Converter::isLatBreak(char32_t cp) const
{
    if (cp < FlatLimit)
        return !d->entryCharFlat[cp];
    return d->entryCharSet.find(cp) == d->entryCharSet.end();
}

bool Converter::latToCyrTakesBytes(ByteEncoding encoding) const
{
    return encoding == ByteEncoding::Utf8 ? d->latBytesUtf8 : d->latBytes1251;
}

std::size_t Converter::latToCyrByteGrowth(ByteEncoding encoding) const
{
    return encoding == ByteEncoding::Utf8 ? d->latGrowthUtf8 : 1;
}

bool Converter::isLatBreakByte(unsigned char byte, ByteEncoding encoding) const
{
    return encoding == ByteEncoding::Utf8 ? d->breakUtf8[byte] : d->break1251[byte];
}

std::size_t Converter::latToCyrBytes(
    std::string_view in, ByteEncoding encoding, char *out, ConversionScratch &scratch) const
{
    const std::size_t n = in.size();
    if (n == 0)
        return 0;
    const Internal::RouteForm form = Internal::routeForm();
    const bool vector = form != Internal::RouteForm::Plain;
    const auto *const src = reinterpret_cast<const unsigned char *>(in.data());
    if (d->latOnePass && encoding == ByteEncoding::Windows1251) {
        if (form == Internal::RouteForm::Avx512)
            return d->latToCyrRuns1251Avx512(src, n, out);
        if (form == Internal::RouteForm::Avx2)
            return d->latToCyrRuns1251Avx2(src, n, out);
        return d->latToCyrOnePass1251(in.data(), n, out, vector);
    }
    if (d->latOnePass && encoding == ByteEncoding::Utf8 && d->latGrowthUtf8 >= 2) {
        if (form == Internal::RouteForm::Avx512)
            return d->latToCyrRunsUtf8Avx512(src, n, out);
        return d->latToCyrOnePassUtf8(in.data(), n, out, vector);
    }
    ConversionScratch::Buffers &sc = *scratch.d;
    // The matching writes over the first element of each match, so it works
    // on the output's storage: a copy of the input, in place for
    // Windows-1251 (never longer) and at the end of the room for UTF-8.
    const bool utf8 = encoding == ByteEncoding::Utf8;
    char *const buf = utf8 ? out + n * (d->latGrowthUtf8 - 1) + 4 : out;
    std::memmove(buf, in.data(), n);
    const auto &symTable = utf8 ? d->symUtf8 : d->sym1251;
    const auto sym
        = [&](char b) -> std::uint32_t { return symTable[static_cast<unsigned char>(b)]; };
    const auto &patterns = utf8 ? d->patternUtf8 : d->pattern1251;
    const bool ok = d->matchPassesOver(
        buf, n, sym, [&](std::size_t p) { return std::string_view(patterns[p]); },
        [&](std::size_t p) { return utf8 ? char(p) : d->letter1251[p]; }, sc, false);
    if (!ok)
        return std::string_view::npos;

    const std::uint64_t *const taken = sc.taken.get();
    const std::uint64_t *const skip = sc.skip.get();
    std::size_t o = 0;
    if (!utf8) {
        const char *const single = d->single1251.data();
        for (std::size_t base = 0; base < n; base += 64) {
            const std::size_t count = std::min<std::size_t>(64, n - base);
            const std::uint64_t w = skip[base >> 6];
            for (std::size_t j = 0; j < count; ++j) {
                out[o] = single[static_cast<unsigned char>(buf[base + j])];
                o += 1 - ((w >> j) & 1);
            }
        }
        return o;
    }
    // UTF-8: a match's first byte holds its pass number; other bytes go
    // through the one-character passes. Four bytes are stored every time and
    // the output advances by the real length. The input copy lies far enough
    // behind the output's end that writing never overtakes reading.
    const std::uint32_t *const letter = d->letterUtf8.data();
    const std::uint8_t *const letterLen = d->letterUtf8Len.data();
    const std::uint32_t *const single = d->singleUtf8.data();
    const std::uint8_t *const singleLen = d->singleUtf8Len.data();
    for (std::size_t base = 0; base < n; base += 64) {
        const std::size_t count = std::min<std::size_t>(64, n - base);
        const std::uint64_t sk = skip[base >> 6];
        const std::uint64_t st = taken[base >> 6] & ~sk;
        for (std::size_t j = 0; j < count; ++j) {
            const auto b = static_cast<unsigned char>(buf[base + j]);
            const bool isStart = (st >> j) & 1;
            const bool isSkip = (sk >> j) & 1;
            const std::uint32_t slot = isStart ? letter[b] : single[b];
            const std::size_t len = isStart ? letterLen[b] : singleLen[b];
            std::memcpy(out + o, &slot, 4);
            o += isSkip ? 0 : len;
        }
    }
    return o;
}

} // namespace lexoria
