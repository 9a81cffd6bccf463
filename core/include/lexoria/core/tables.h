#pragma once

#include "lexoria/core/text.h"

namespace lexoria {

/// The 66 letters in table order (Ё, ё at 12 and 13).
const Table &builtinCyrLetters();
/// Representations after GOST 16876.
const Table &builtinGostTable();
/// Initial values of the user's own table.
const Table &builtinDefaultUserTable();

/// Table index of a code point, or -1 when it is none of the 66 letters.
/// Derived from the table, not from arithmetic on the code point, because
/// Ё and ё lie outside the contiguous block.
inline int letterIndex(char32_t cp)
{
    if (cp >= 0x0410 && cp <= 0x044F) {
        const int k = int(cp - 0x0410); // А..я in alphabetical order
        const int letter = (k & 31) >= 6 ? (k & 31) + 1 : (k & 31); // room for Ё
        return 2 * letter + (k >= 32 ? 1 : 0);
    }
    if (cp == 0x0401)
        return 12;
    if (cp == 0x0451)
        return 13;
    return -1;
}

} // namespace lexoria
