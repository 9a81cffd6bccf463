/*
 * Holds the KOI8-R and IBM866 codecs obtained from systemTextCodec to known byte and character
 * pairs, to a lossless trip of all 256 byte values through decode and encode, and to refusing a
 * character the code page lacks.
 */
#include "platform/codepages.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace lexoria;

namespace {

// A few bytes of each code page as its published table gives them, so a
// table read from the system under the wrong name cannot pass.
TEST(SystemCodePages, KnownBytesAndEveryByteBack)
{
    struct Row
    {
        TextEncoding encoding;
        unsigned char byte;
        char32_t cp;
    };
    const Row rows[] = {
        { TextEncoding::Koi8R, 0xC1, U'а' },
        { TextEncoding::Koi8R, 0xE1, U'А' },
        { TextEncoding::Koi8R, 0xA3, U'ё' },
        { TextEncoding::Koi8R, 0xB3, U'Ё' },
        { TextEncoding::Koi8R, 0xFF, U'Ъ' },
        { TextEncoding::Koi8R, 0xDE, U'ч' },
        { TextEncoding::Ibm866, 0x80, U'А' },
        { TextEncoding::Ibm866, 0xA0, U'а' },
        { TextEncoding::Ibm866, 0xE0, U'р' },
        { TextEncoding::Ibm866, 0xF0, U'Ё' },
        { TextEncoding::Ibm866, 0xF1, U'ё' },
        { TextEncoding::Ibm866, 0xFF, U'\u00A0' },
    };
    std::string all(256, '\0');
    // Counting up from zero passes 127 and, where char is signed, goes on through the negative
    // values, so each byte value occurs once.
    std::iota(all.begin(), all.end(), '\0');
    for (const Row &row : rows) {
        const std::optional<TextCodec> codec = systemTextCodec(row.encoding);
        ASSERT_TRUE(codec);
        EXPECT_EQ(codec->decode(std::string(1, char(row.byte)), false), Text(1, row.cp))
            << int(row.byte);
        EXPECT_EQ(codec->encode(codec->decode(all, false), false), all);
    }
}

TEST(SystemCodePages, RefusesTextOutsideTheCodePage)
{
    const std::optional<TextCodec> koi = systemTextCodec(TextEncoding::Koi8R);
    ASSERT_TRUE(koi);
    std::size_t bad = 0;
    EXPECT_FALSE(koi->encode(U"щука \u20AC", false, &bad));
    // The four letters and the blank take indexes 0 to 4, so the euro sign is reported at 5,
    // counted in characters and not in UTF-8 bytes.
    EXPECT_EQ(bad, 5u);
    EXPECT_EQ(koi->encode(U"Щука", false), "\xFD\xD5\xCB\xC1");
}

} // namespace
