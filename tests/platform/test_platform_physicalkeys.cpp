// The physical letter key behind a key event's native codes, as the shortcut
// filter asks for it when a non-Latin layout is active.
#include "platform/physicalkeys.h"

#include <gtest/gtest.h>

#include <Qt>

namespace lexoria {
namespace {

TEST(PhysicalKeys, XkbKeycodesInQwertyPositions)
{
    struct Row
    {
        const char *name;
        quint32 keycode;
        int expected;
    };
    const Row rows[] = {
        { "first of the top row", 24, Qt::Key_Q },
        { "last of the top row", 33, Qt::Key_P },
        { "bracket after P", 34, 0 },
        { "first of the home row", 38, Qt::Key_A },
        { "last of the home row", 46, Qt::Key_L },
        { "semicolon after L", 47, 0 },
        { "first of the bottom row", 52, Qt::Key_Z },
        { "last of the bottom row", 58, Qt::Key_M },
        { "comma after M", 59, 0 },
        { "Tab before Q", 23, 0 },
        { "no code at all", 0, 0 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Only the keycode counts; the virtual key is ignored.
        EXPECT_EQ(latinLetterOfPhysicalKey(row.keycode, 'X'), row.expected);
    }
}

} // namespace
} // namespace lexoria
