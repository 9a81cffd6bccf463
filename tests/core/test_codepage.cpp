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
        "\xEF\xBB\xBF" "Жук",
        "\xC3\x28 broken", // invalid continuation
        "\xED\xA0\x80", // encoded surrogate
        "\xF4\x90\x80\x80", // past U+10FFFF
        "\xC0\xAF", // overlong
        std::string("a\0b", 3),
        "tail\xE2\x82", // truncated
    };
    for (const std::string &s : samples)
        EXPECT_EQ(encodeUtf8(decodeUtf8(s)), s);
    EXPECT_TRUE(isValidUtf8("\xEF\xBB\xBF" "Жук €𝄞"));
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
}

} // namespace
