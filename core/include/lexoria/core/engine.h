#pragma once

#include "lexoria/core/text.h"

#include <cstddef>
#include <memory>

namespace lexoria {

/// Largest text, in code points, that a conversion may produce. A table whose
/// entries feed each other (А -> ББ, Б -> ВВ, ...) can make Cyrillic-to-Latin
/// output grow exponentially; past this bound the conversion refuses and
/// leaves its input as it was. 256 Mi code points is 1 GiB in memory.
inline constexpr std::size_t MaxTextLength = std::size_t(1) << 28;

enum class ConvertStatus {
    Done,
    TooLarge, ///< the result would exceed MaxTextLength; the text is unchanged
};

/// Replaces every occurrence of `search` in `text` by `replacement`, scanning
/// from the left; occurrences do not overlap and inserted text is not searched
/// again. Returns the number of occurrences replaced; an empty search string
/// changes nothing and returns 0.
int ReplaceAll(Text &text, TextView search, TextView replacement);

/// The order of the Latin-to-Cyrillic passes for `active`: entries by
/// decreasing length, by exchanges in a selection order (ties keep whatever the
/// exchanges leave).
PassOrder SortLatOrder(const Table &active);

namespace Reference {

/// The conversions exactly as defined: 66 passes of ReplaceAll each. Slow on
/// purpose; production code uses Converter, which must agree with these.
ConvertStatus CyrToLat(Text &text, const Table &cyrLetters, const Table &active);
ConvertStatus LatToCyr(Text &text, const Table &cyrLetters, const Table &active,
                       const PassOrder &latOrder);

} // namespace Reference

/// Both conversions for one table, prepared once. Results are identical to
/// the Reference functions for every table and text.
class Converter
{
public:
    Converter(const Table &cyrLetters, const Table &active, const PassOrder &latOrder);
    ~Converter();
    Converter(Converter &&) noexcept;
    Converter &operator=(Converter &&) noexcept;

    ConvertStatus cyrToLat(Text &text) const;
    ConvertStatus latToCyr(Text &text) const;

    /// Length the Cyrillic-to-Latin result of `text` would have, saturated at
    /// MaxTextLength + 1.
    std::size_t cyrToLatLength(TextView text) const;

    /// True when a Latin-to-Cyrillic match can never contain `cp`, so a text
    /// may be cut before or after it and converted piece by piece.
    bool isLatBreak(char32_t cp) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace lexoria
