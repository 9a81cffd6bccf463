// Conversion throughput on realistic Russian prose, in MB/s of Windows-1251
// input (one byte a character), for the production path and the literal
// reference. The corpus comes from shared/corpus/make-corpus.sh:
//   bench_core --corpus=DIR/ru-1048575.cp1251.txt
// Without a corpus file a synthetic text is used (and said so).
#include "lexoria/core/codepage.h"
#include "lexoria/core/engine.h"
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
BENCHMARK(BM_ReferenceCyrToLat)->ArgName("user")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceLatToCyr)->ArgName("user")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
