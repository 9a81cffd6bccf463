// Conversion throughput on realistic Russian prose, in MB/s of input (for
// Text, of code points: the Windows-1251 bytes they came from), for the
// production path, the filter's byte routes and the literal reference. The corpus comes from
// shared/corpus/make-corpus.sh:
//   bench_core --corpus=DIR/ru-1048575.cp1251.txt
// Without a corpus file a synthetic text is used (and said so).
#include "lexoria/core/codepage.h"
#include "lexoria/core/engine.h"
#include "lexoria/core/faithful.h"
#include "lexoria/core/tables.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

using namespace lexoria;

namespace {

Text g_cyrillic;

Text loadCorpus(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return decodeWindows1251(bytes);
}

Text syntheticText()
{
    const Text para = fromUtf8("Съешь же ещё этих мягких французских булок, да выпей чаю. "
                               "Щука, объезд, район; «Ёжик» — в тумане!\r\n");
    Text t;
    while (t.size() < 1048575)
        t += para;
    t.resize(1048575);
    return t;
}

const Table &tableFor(int which)
{
    return which == 0 ? builtinGostTable() : builtinDefaultUserTable();
}

Text latinOf(const Table &t)
{
    Text s = g_cyrillic;
    Reference::CyrToLat(s, builtinCyrLetters(), t);
    return s;
}

void BM_CyrToLat(benchmark::State &state)
{
    const Table &t = tableFor(int(state.range(0)));
    const Converter c(builtinCyrLetters(), t, SortLatOrder(t));
    for (auto _ : state) {
        Text s = g_cyrillic;
        c.cyrToLat(s);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(g_cyrillic.size()));
}

void BM_LatToCyr(benchmark::State &state)
{
    const Table &t = tableFor(int(state.range(0)));
    const Converter c(builtinCyrLetters(), t, SortLatOrder(t));
    const Text latin = latinOf(t);
    for (auto _ : state) {
        Text s = latin;
        c.latToCyr(s);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(latin.size()));
}

// The faithful reading of the Latin that the faithful Cyrillic-to-Latin writes.
void BM_LatToCyrFaithful(benchmark::State &state)
{
    const Table &t = tableFor(int(state.range(0)));
    const FaithfulConverter c(builtinCyrLetters(), t);
    Text latin = g_cyrillic;
    c.cyrToLat(latin);
    for (auto _ : state) {
        Text s = latin;
        c.latToCyr(s);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(latin.size()));
}

void BM_CyrToLatFaithful(benchmark::State &state)
{
    const Table &t = tableFor(int(state.range(0)));
    const FaithfulConverter c(builtinCyrLetters(), t);
    for (auto _ : state) {
        Text s = g_cyrillic;
        c.cyrToLat(s);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(g_cyrillic.size()));
}

void BM_ReferenceCyrToLat(benchmark::State &state)
{
    const Table &t = tableFor(int(state.range(0)));
    for (auto _ : state) {
        Text s = g_cyrillic;
        Reference::CyrToLat(s, builtinCyrLetters(), t);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(g_cyrillic.size()));
}

void BM_ReferenceLatToCyr(benchmark::State &state)
{
    const Table &t = tableFor(int(state.range(0)));
    const PassOrder order = SortLatOrder(t);
    const Text latin = latinOf(t);
    for (auto _ : state) {
        Text s = latin;
        Reference::LatToCyr(s, builtinCyrLetters(), t, order);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(latin.size()));
}

// The filter's byte routes: Windows-1251 or UTF-8 bytes straight to bytes, in
// blocks of 64 KiB as the filter reads them, into a buffer kept between them.
std::string g_bytes1251;
std::string g_bytesUtf8;

const std::string &bytesFor(int encoding)
{
    return encoding == 0 ? g_bytes1251 : g_bytesUtf8;
}

ByteEncoding byteEncoding(int encoding)
{
    return encoding == 0 ? ByteEncoding::Windows1251 : ByteEncoding::Utf8;
}

// The routes argument: 0 the vector routes (the widest form), 1 the plain
// ones they replace, 2 the SSE2 form, 3 the AVX2 form, 4 the AVX-512 form
// (each where it runs, else the next narrower one).
void chooseRoutes(const benchmark::State &state)
{
    constexpr ByteRoutes routes[] = { ByteRoutes::Vector, ByteRoutes::Plain, ByteRoutes::Sse2,
        ByteRoutes::Avx2, ByteRoutes::Avx512 };
    setByteRoutes(routes[state.range(2)]);
}

void BM_CyrToLatBytes(benchmark::State &state)
{
    chooseRoutes(state);
    const Table &t = tableFor(int(state.range(0)));
    const Converter c(builtinCyrLetters(), t, SortLatOrder(t));
    const ByteEncoding e = byteEncoding(int(state.range(1)));
    const std::string &in = bytesFor(int(state.range(1)));
    constexpr std::size_t Block = 64 * 1024;
    std::string out(Block * c.cyrToLatByteGrowth(e) + 16, '\0');
    for (auto _ : state) {
        for (std::size_t at = 0; at < in.size(); at += Block) {
            const std::string_view block = std::string_view(in).substr(at, Block);
            benchmark::DoNotOptimize(c.cyrToLatBytes(block, e, out.data()));
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(in.size()));
}

// Converts `in` in blocks of 64 KiB, each cut after a break as the filter
// cuts them, so that no match is split.
void latToCyrBlocks(const Converter &c, const std::string &in, ByteEncoding e, std::string &out,
    ConversionScratch &scratch)
{
    constexpr std::size_t Block = 64 * 1024;
    std::size_t at = 0;
    while (at < in.size()) {
        std::size_t end = std::min(in.size(), at + Block);
        if (end < in.size()) {
            while (end > at && !c.isLatBreakByte(static_cast<unsigned char>(in[end - 1]), e))
                --end;
        }
        benchmark::DoNotOptimize(
            c.latToCyrBytes(std::string_view(in).substr(at, end - at), e, out.data(), scratch));
        at = end;
    }
}

std::string latinBytes(const Table &t, ByteEncoding e)
{
    const Text latin = latinOf(t);
    return e == ByteEncoding::Utf8 ? encodeUtf8(latin) : *encodeWindows1251(latin);
}

void BM_LatToCyrBytes(benchmark::State &state)
{
    chooseRoutes(state);
    const Table &t = tableFor(int(state.range(0)));
    const Converter c(builtinCyrLetters(), t, SortLatOrder(t));
    const ByteEncoding e = byteEncoding(int(state.range(1)));
    const std::string in = latinBytes(t, e);
    std::string out(64 * 1024 * c.latToCyrByteGrowth(e) + 4, '\0');
    ConversionScratch scratch;
    for (auto _ : state) {
        latToCyrBlocks(c, in, e, out, scratch);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(in.size()));
}

// The same with a converter made for each run, as one run of the filter
// makes it: what the tables built on first use cost beside the conversion.
// (Memory freed by one run is reused by the next, so the page faults that a
// fresh process takes on new tables are not in these figures.)
void BM_LatToCyrBytesFirstUse(benchmark::State &state)
{
    chooseRoutes(state);
    const Table &t = tableFor(int(state.range(0)));
    const PassOrder order = SortLatOrder(t);
    const ByteEncoding e = byteEncoding(int(state.range(1)));
    const std::string in = latinBytes(t, e);
    std::string out(64 * 1024 * 4 + 4, '\0');
    for (auto _ : state) {
        const Converter c(builtinCyrLetters(), t, order);
        ConversionScratch scratch;
        latToCyrBlocks(c, in, e, out, scratch);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(in.size()));
}

// The copy of the input made in each iteration, for scale.
void BM_CopyOnly(benchmark::State &state)
{
    for (auto _ : state) {
        Text s = g_cyrillic;
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(g_cyrillic.size()));
}

} // namespace

BENCHMARK(BM_CyrToLat)->ArgName("user")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatToCyr)->ArgName("user")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatToCyrFaithful)->ArgName("user")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CyrToLatFaithful)->ArgName("user")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceCyrToLat)->ArgName("user")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceLatToCyr)->ArgName("user")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CyrToLatBytes)
    ->ArgNames({ "user", "utf8", "routes" })
    ->ArgsProduct({ { 0, 1 }, { 0, 1 }, { 0, 1, 2, 3, 4 } })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatToCyrBytes)
    ->ArgNames({ "user", "utf8", "routes" })
    ->ArgsProduct({ { 0, 1 }, { 0, 1 }, { 0, 1, 2, 3, 4 } })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LatToCyrBytesFirstUse)
    ->ArgNames({ "user", "utf8", "routes" })
    ->ArgsProduct({ { 0, 1 }, { 0, 1 }, { 0, 1, 3, 4 } })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyOnly)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    std::string corpus;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--corpus=", 9) == 0) {
            corpus = argv[i] + 9;
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    g_cyrillic = corpus.empty() ? Text() : loadCorpus(corpus);
    if (g_cyrillic.empty()) {
        std::fprintf(stderr, "bench_core: %s; using a synthetic text\n",
            corpus.empty() ? "no --corpus given" : "corpus file unreadable");
        g_cyrillic = syntheticText();
    }
    g_bytes1251 = *encodeWindows1251(g_cyrillic);
    g_bytesUtf8 = encodeUtf8(g_cyrillic);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
