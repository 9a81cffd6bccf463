#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lexoria {

/// Text as the core sees it: Unicode code points. Windows-1251 bytes map onto
/// code points one to one (see codepage.h), so byte lengths and code point
/// lengths are the same thing for any text that came from a 1251 file.
using Text = std::u32string;
using TextView = std::u32string_view;

/// Number of entries of every transliteration table: upper and lower case of
/// the 33 Russian letters, Ё directly after Е.
inline constexpr int TableSize = 66;

/// A complete table: entry 2k is the upper-case form of letter k, 2k+1 the
/// lower-case form.
using Table = std::array<Text, TableSize>;

/// The order of the Latin-to-Cyrillic passes: a permutation of 0..65.
using PassOrder = std::array<std::int32_t, TableSize>;

} // namespace lexoria
