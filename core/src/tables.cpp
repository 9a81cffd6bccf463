#include "lexoria/core/tables.h"

namespace lexoria {

namespace {

Table makeTable(const char32_t *const (&entries)[TableSize])
{
    Table t;
    for (int i = 0; i < TableSize; ++i)
        t[i] = entries[i];
    return t;
}

// clang-format off
constexpr const char32_t *CyrLettersData[TableSize] = {
    U"А", U"а", U"Б", U"б", U"В", U"в", U"Г", U"г", U"Д", U"д", U"Е", U"е",
    U"Ё", U"ё", U"Ж", U"ж", U"З", U"з", U"И", U"и", U"Й", U"й", U"К", U"к",
    U"Л", U"л", U"М", U"м", U"Н", U"н", U"О", U"о", U"П", U"п", U"Р", U"р",
    U"С", U"с", U"Т", U"т", U"У", U"у", U"Ф", U"ф", U"Х", U"х", U"Ц", U"ц",
    U"Ч", U"ч", U"Ш", U"ш", U"Щ", U"щ", U"Ъ", U"ъ", U"Ы", U"ы", U"Ь", U"ь",
    U"Э", U"э", U"Ю", U"ю", U"Я", U"я",
};

constexpr const char32_t *GostTableData[TableSize] = {
    U"A", U"a", U"B", U"b", U"V", U"v", U"G", U"g", U"D", U"d", U"E", U"e",
    U"JO", U"jo", U"ZH", U"zh", U"Z", U"z", U"I", U"i", U"JJ", U"jj", U"K", U"k",
    U"L", U"l", U"M", U"m", U"N", U"n", U"O", U"o", U"P", U"p", U"R", U"r",
    U"S", U"s", U"T", U"t", U"U", U"u", U"F", U"f", U"KH", U"kh", U"C", U"c",
    U"CH", U"ch", U"SH", U"sh", U"SHH", U"shh", U"\"", U"\"", U"Y", U"y", U"'", U"'",
    U"EH", U"eh", U"JU", U"ju", U"JA", U"ja",
};

constexpr const char32_t *DefaultUserTableData[TableSize] = {
    U"A", U"a", U"B", U"b", U"V", U"v", U"G", U"g", U"D", U"d", U"E", U"e",
    U"YO", U"yo", U"ZH", U"zh", U"Z", U"z", U"I", U"i", U"Y", U"y", U"K", U"k",
    U"L", U"l", U"M", U"m", U"N", U"n", U"O", U"o", U"P", U"p", U"R", U"r",
    U"S", U"s", U"T", U"t", U"U", U"u", U"F", U"f", U"H", U"h", U"C", U"c",
    U"CH", U"ch", U"SH", U"sh", U"S`H", U"s`h", U"``", U"``", U"YI", U"yi", U"`", U"`",
    U"YE", U"ye", U"YU", U"yu", U"YA", U"ya",
};
// clang-format on

} // namespace

const Table &builtinCyrLetters()
{
    static const Table t = makeTable(CyrLettersData);
    return t;
}

const Table &builtinGostTable()
{
    static const Table t = makeTable(GostTableData);
    return t;
}

const Table &builtinDefaultUserTable()
{
    static const Table t = makeTable(DefaultUserTableData);
    return t;
}

} // namespace lexoria
