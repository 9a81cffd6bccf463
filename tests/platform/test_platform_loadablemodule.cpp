// Loading a module: only a path to a file is loaded, never a bare name that
// the system would look up on its library search path.

#include "platform/loadablemodule.h"

#include <gtest/gtest.h>

#include <string>

using namespace lexoria;

namespace {

TEST(LoadableModule, LoadsAPathButNotABareName)
{
    std::string why;
    bool missing = true;
    const auto module = LoadableModule::load(LEXORIA_SETTINGS_MODULE, &why, &missing);
    ASSERT_NE(module, nullptr) << why;
    EXPECT_FALSE(missing);
    // A library every system has, by its name alone.
    for (const char *name : { "libc.so.6", "lexoria-settings.so" }) {
        why.clear();
        EXPECT_EQ(LoadableModule::load(name, &why, &missing), nullptr) << name;
        EXPECT_EQ(why, "not a path to a file") << name;
    }
}

} // namespace
