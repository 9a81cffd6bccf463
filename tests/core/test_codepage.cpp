#include "lexoria/core/codepage.h"

#include <gtest/gtest.h>

using namespace lexoria;

TEST(Codepage, EveryByteSurvivesDecodeThenEncode)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const Text decoded = decodeWindows1251(all);
    ASSERT_EQ(decoded.size(), 256u);
    const auto back = encodeWindows1251(decoded);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, all);
}
