#include "lexoria/core/engine.h"

#include "engine_impl.h"

namespace lexoria {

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
