#include "lexoria/core/engine.h"

#include "engine_impl.h"

#include <atomic>

namespace lexoria {

namespace {

std::atomic<ByteRoutes> g_byteRoutes { ByteRoutes::Vector };

} // namespace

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
