#include "lexoria/core/engine.h"

#include "engine_impl.h"

#include <atomic>

namespace lexoria {

namespace {

std::atomic<ByteRoutes> g_byteRoutes { ByteRoutes::Vector };

#if LEXORIA_AVX2
// The processor's own answers, asked directly: the compiler's
// __builtin_cpu_supports links a start-up scan of every feature leaf, and
// in a virtual machine each cpuid is a trip to the host (several
// microseconds), more than a short run can spare.
struct CpuidLeaf
{
    unsigned a, b, c, d;
};

CpuidLeaf cpuid(unsigned leaf)
{
    CpuidLeaf r;
    asm volatile("cpuid" : "=a"(r.a), "=b"(r.b), "=c"(r.c), "=d"(r.d) : "a"(leaf), "c"(0u));
    return r;
}

// The register state the system saves for a thread (XCR0).
unsigned long long savedState()
{
    unsigned lo, hi;
    asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0u));
    return static_cast<unsigned long long>(hi) << 32 | lo;
}

struct Features
{
    bool avx2 = false;
    bool avx512 = false;
};

const Features &features()
{
    static const Features f = [] {
        Features r;
        if (cpuid(0).a < 7)
            return r;
        const CpuidLeaf one = cpuid(1);
        const bool osSaves = (one.c >> 27 & 1) != 0; // OSXSAVE: xgetbv may be used
        if (!osSaves || (one.c >> 28 & 1) == 0) // AVX
            return r;
        const unsigned long long state = savedState();
        const CpuidLeaf seven = cpuid(7);
        const auto bit = [](unsigned word, int n) { return (word >> n & 1) != 0; };
        // SSE and AVX registers saved; AVX2 (7.ebx 5) and POPCNT (1.ecx 23).
        r.avx2 = (state & 0x6) == 0x6 && bit(seven.b, 5) && bit(one.c, 23);
        // Also the mask and 512-bit registers; AVX-512 F (7.ebx 16), BW (30),
        // VBMI (7.ecx 1), VBMI2 (7.ecx 6), BMI (7.ebx 3), BMI2 (7.ebx 8).
        r.avx512 = r.avx2 && (state & 0xE0) == 0xE0 && bit(seven.b, 16) && bit(seven.b, 30)
            && bit(seven.c, 1) && bit(seven.c, 6) && bit(seven.b, 3) && bit(seven.b, 8);
        return r;
    }();
    return f;
}
#endif

// Whether the processor has AVX2 (and the system keeps its registers), and
// the bit count that the AVX2 forms also use.
bool processorHasAvx2()
{
#if LEXORIA_AVX2
    return features().avx2;
#else
    return false;
#endif
}

// The same for the AVX-512 forms: byte permutes (VBMI), byte compression
// (VBMI2) and the bit deposit of BMI2 besides.
bool processorHasAvx512()
{
#if LEXORIA_AVX2
    return features().avx512;
#else
    return false;
#endif
}

} // namespace

Internal::RouteForm Internal::routeForm()
{
    switch (byteRoutes()) {
    case ByteRoutes::Plain:
        return RouteForm::Plain;
    case ByteRoutes::Vector:
    case ByteRoutes::Avx512:
        if (processorHasAvx512())
            return RouteForm::Avx512;
        [[fallthrough]];
    case ByteRoutes::Avx2:
        if (processorHasAvx2())
            return RouteForm::Avx2;
        break;
    case ByteRoutes::Sse2:
        break;
    }
    return LEXORIA_SSE2 ? RouteForm::Sse2 : RouteForm::Portable;
}

bool byteRoutesAvailable(ByteRoutes routes)
{
    switch (routes) {
    case ByteRoutes::Vector:
    case ByteRoutes::Plain:
        return true;
    case ByteRoutes::Sse2:
        return LEXORIA_SSE2 != 0;
    case ByteRoutes::Avx2:
        return processorHasAvx2();
    case ByteRoutes::Avx512:
        return processorHasAvx512();
    }
    return false;
}

void setByteRoutes(ByteRoutes routes)
{
    g_byteRoutes.store(routes, std::memory_order_relaxed);
}

ByteRoutes byteRoutes()
{
    return g_byteRoutes.load(std::memory_order_relaxed);
}

Converter::Converter(const Table &cyrLetters, const Table &active, const PassOrder &latOrder)
    : d(std::make_unique<Impl>())
{
    d->cyrLetters = cyrLetters;
    d->active = active;
    d->latOrder = latOrder;
    d->prepareCyr();
    d->prepareCyrBytes();
    d->prepareLat();
    if (d->latFast)
        d->prepareLatBytes();
}

Converter::~Converter() = default;
Converter::Converter(Converter &&) noexcept = default;
Converter &Converter::operator=(Converter &&) noexcept = default;

} // namespace lexoria
