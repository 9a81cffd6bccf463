#pragma once

#include "lexoria/core/text.h"

#include <cstddef>
#include <memory>
#include <string_view>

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
ConvertStatus LatToCyr(
    Text &text, const Table &cyrLetters, const Table &active, const PassOrder &latOrder);

} // namespace Reference

/// Encodings in which the filter converts bytes straight to bytes.
enum class ByteEncoding { Windows1251, Utf8 };

/// The byte conversions below take vector routes or the plain routes that
/// those are checked against; every route gives the same bytes. Vector is the
/// widest form this build and processor offer, found at run time: AVX-512
/// (with byte permutes and compression) where the processor has it, else AVX2,
/// else SSE2 on x86-64, else a portable form of the same steps. Sse2, Avx2 and
/// Avx512 ask for one form; where it is missing, the next narrower one runs.
/// One choice for the whole process, made by tests and benchmarks; Vector
/// unless chosen otherwise.
enum class ByteRoutes { Vector, Plain, Sse2, Avx2, Avx512 };
void setByteRoutes(ByteRoutes routes);
ByteRoutes byteRoutes();
/// Whether `routes` runs as asked here (Vector and Plain always do).
bool byteRoutesAvailable(ByteRoutes routes);

/// Working memory of a Latin-to-Cyrillic conversion, kept between calls so
/// that a stream converted piece by piece does not allocate for every piece.
class ConversionScratch
{
public:
    ConversionScratch();
    ~ConversionScratch();
    ConversionScratch(const ConversionScratch &) = delete;
    ConversionScratch &operator=(const ConversionScratch &) = delete;

private:
    friend class Converter;
    struct Buffers;
    std::unique_ptr<Buffers> d;
};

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

    /// Appends the code points [from, from + count) of the Cyrillic-to-Latin
    /// result of the one character `cp` to `out` (fewer where the result ends):
    /// a letter whose result is too long to hold at once can be written in
    /// parts.
    void cyrToLatPart(char32_t cp, std::size_t from, std::size_t count, Text &out) const;

    /// True when a Latin-to-Cyrillic match can never contain `cp`, so a text
    /// may be cut before or after it and converted piece by piece.
    bool isLatBreak(char32_t cp) const;

    // --- Bytes to bytes ----------------------------------------------------
    // For encoded text the conversions can skip decoding and encoding: the
    // results are byte for byte those of decoding, converting as Text and
    // encoding again. They are offered where the table allows it (every
    // letter's form short and encodable; for Latin to Cyrillic in UTF-8, every
    // entry ASCII), which the built-in tables always do.

    /// Whether cyrToLatBytes takes text in `encoding` with this table.
    bool cyrToLatTakesBytes(ByteEncoding encoding) const;
    /// Most bytes cyrToLatBytes writes per input byte (at most 16).
    std::size_t cyrToLatByteGrowth(ByteEncoding encoding) const;
    /// Converts `in` and writes the result to `out`, which must have room for
    /// in.size() * cyrToLatByteGrowth(encoding) + 16 bytes; returns the bytes
    /// written. In UTF-8 a lead byte D0 or D1 at the very end is taken as a
    /// byte on its own: a caller that has more input holds it back.
    std::size_t cyrToLatBytes(std::string_view in, ByteEncoding encoding, char *out) const;

    /// Whether latToCyrBytes takes text in `encoding` with this table.
    bool latToCyrTakesBytes(ByteEncoding encoding) const;
    /// Most bytes latToCyrBytes writes per input byte (at most 4).
    std::size_t latToCyrByteGrowth(ByteEncoding encoding) const;
    /// Converts `in` and writes the result to `out` (room for
    /// in.size() * latToCyrByteGrowth(encoding) + 4 bytes). Returns the bytes
    /// written, or npos when this text makes more occurrences than the byte
    /// route keeps in memory; then nothing is written and the caller converts
    /// it as Text. `in` must be cut only where isLatBreakByte allows.
    std::size_t latToCyrBytes(
        std::string_view in, ByteEncoding encoding, char *out, ConversionScratch &scratch) const;
    /// isLatBreak for one byte of text in `encoding`, as latToCyrBytes sees
    /// it (in UTF-8 every byte of a non-ASCII character is a break).
    bool isLatBreakByte(unsigned char byte, ByteEncoding encoding) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace lexoria
