#include "lexoria/core/codepage.h"

#include <gtest/gtest.h>

using namespace lexoria;

namespace {

std::string allBytes()
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    return all;
}

TEST(Windows1251, IsABijectionOfAllBytes)
{
    const Text decoded = decodeWindows1251(allBytes());
    ASSERT_EQ(decoded.size(), 256u);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(unicodeToWindows1251(decoded[b]), b) << b;
    EXPECT_EQ(decoded[0x98], char32_t(0x98));
    EXPECT_EQ(decoded[0xA8], U'Ё');
    EXPECT_EQ(decoded[0xB8], U'ё');
    EXPECT_EQ(decoded[0xC0], U'А');
    EXPECT_EQ(decoded[0xFF], U'я');
    const auto back = encodeWindows1251(decoded);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, allBytes());
}

TEST(Windows1251, UpperHalfIsThePublishedTable)
{
    // Code page 1251 as published, bytes 0x80 to 0xFF; 0x98, which it leaves
    // undefined, stands for U+0098 here.
    constexpr char32_t Published[128] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
        0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
        0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
        0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
        0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
        0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
        0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
        0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
        0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0
        0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // C8
        0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // D0
        0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // D8
        0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0
        0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // E8
        0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // F0
        0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // F8
    };
    for (int b = 0x80; b < 0x100; ++b) {
        const char32_t cp = Published[b - 0x80];
        EXPECT_EQ(windows1251ToUnicode(static_cast<unsigned char>(b)), cp) << std::hex << b;
        EXPECT_EQ(unicodeToWindows1251(cp), b) << std::hex << b;
        EXPECT_EQ(decodeWindows1251(std::string(1, static_cast<char>(b))), Text(1, cp));
        EXPECT_EQ(encodeWindows1251(Text(1, cp)), std::string(1, static_cast<char>(b)));
    }
}

TEST(Windows1251, UnencodableCharacterIsReportedWithItsPlace)
{
    std::size_t bad = 0;
    EXPECT_FALSE(encodeWindows1251(U"abč", &bad).has_value());
    EXPECT_EQ(bad, 2u);
}

TEST(Utf8, AnyBytesSurviveDecodeThenEncode)
{
    const std::string samples[] = {
        allBytes(),
        "\xEF\xBB\xBF"
        "Жук",
        "\xC3\x28 broken", // invalid continuation
        "\xED\xA0\x80", // encoded surrogate
        "\xF4\x90\x80\x80", // past U+10FFFF
        "\xC0\xAF", // overlong
        std::string("a\0b", 3),
        "tail\xE2\x82", // truncated
    };
    for (const std::string &s : samples)
        EXPECT_EQ(encodeUtf8(decodeUtf8(s)), s);
    EXPECT_TRUE(isValidUtf8("\xEF\xBB\xBF"
                            "Жук €𝄞"));
    EXPECT_FALSE(isValidUtf8("\xC3\x28"));
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));
    EXPECT_FALSE(isValidUtf8(allBytes()));
    EXPECT_EQ(decodeUtf8("Жук"), U"Жук");
}

TEST(Utf8, CompletePrefixStopsBeforeAnUnfinishedSequence)
{
    const std::string z = "Ж"; // two bytes
    const std::string euro = "€"; // three bytes
    EXPECT_EQ(utf8CompletePrefix("ab"), 2u);
    EXPECT_EQ(utf8CompletePrefix("a" + z.substr(0, 1)), 1u);
    EXPECT_EQ(utf8CompletePrefix("a" + z), 3u);
    EXPECT_EQ(utf8CompletePrefix("a" + euro.substr(0, 2)), 1u);
    // An invalid tail is not waited for: it is a raw byte already.
    EXPECT_EQ(utf8CompletePrefix("a\xFF"), 2u);
    EXPECT_EQ(utf8CompletePrefix("a\xE2\x28"), 3u);
    // A second byte that no valid sequence has after its lead already makes
    // the tail invalid; one step inside the bounds, the tail is waited for.
    const struct
    {
        const char *tail;
        bool invalid;
    } bounds[] = {
        { "\xE0\x80", true }, // overlong
        { "\xE0\x9F", true },
        { "\xE0\xA0", false },
        { "\xED\xA0", true }, // surrogate
        { "\xED\xBF\x80", true },
        { "\xED\x9F", false },
        { "\xF0\x80", true }, // overlong
        { "\xF0\x8F\x80", true },
        { "\xF0\x90", false },
        { "\xF4\x90", true }, // past U+10FFFF
        { "\xF4\xBF\x80", true },
        { "\xF4\x8F\x80", false },
    };
    for (const auto &b : bounds) {
        const std::string bytes = std::string("a") + b.tail;
        EXPECT_EQ(utf8CompletePrefix(bytes), b.invalid ? bytes.size() : 1u) << bytes;
    }
}

} // namespace
