#include "lexoria/core/engine.h"

#include "engine_impl.h"

#include <atomic>

namespace lexoria {

namespace {

std::atomic<ByteRoutes> g_byteRoutes { ByteRoutes::Vector };

// Asked once: whether the processor has AVX2 (and the system keeps its
// registers), and the bit count that the AVX2 forms also use.
bool processorHasAvx2()
{
#if LEXORIA_AVX2
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    }();
    return has;
#else
    return false;
#endif
}

// The same for the AVX-512 forms: byte permutes (VBMI), byte compression
// (VBMI2) and the bit deposit of BMI2 besides.
bool processorHasAvx512()
{
#if LEXORIA_AVX2
    static const bool has = [] {
        __builtin_cpu_init();
        return processorHasAvx2() && __builtin_cpu_supports("avx512f")
            && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")
            && __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi")
            && __builtin_cpu_supports("bmi2");
    }();
    return has;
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
