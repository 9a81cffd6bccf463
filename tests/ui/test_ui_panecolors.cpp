// The pane colours: read and written with their settings, and a brush only
// when a pane's colour differs from its last brush colour.
#include "support/memorystore.h"

#include "lexoria/core/settingskeys.h"
#include "lexoria/core/settingsstore.h"
#include "ui/colors.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace lexoria {
namespace {

TEST(PaneColors, DefaultsAndStoredValues)
{
    PaneColors fresh;
    fresh.load(nullptr);
    EXPECT_EQ(fresh.ColorCyr(), 0x00FFFFFFu);
    EXPECT_EQ(fresh.ColorLat(), 0x00FFFF00u);

    MemoryStore store;
    store.setInt(Settings::ColorCyr.section, Settings::ColorCyr.name, 0x00563412);
    PaneColors stored;
    stored.load(&store);
    EXPECT_EQ(stored.ColorCyr(), 0x00563412u);
    EXPECT_EQ(stored.ColorLat(), 0x00FFFF00u);
    EXPECT_TRUE(store.writes.empty());
}

TEST(PaneColors, ChosenColourIsWrittenEvenWhenUnchanged)
{
    MemoryStore store;
    PaneColors colors;
    colors.load(&store);
    colors.choose(PaneColors::Pane::Lat, 0x00FFFF00, &store);
    colors.choose(PaneColors::Pane::Cyr, 0x000000FF, &store);
    EXPECT_EQ(store.writes, (std::vector<std::string> { "ColorLat", "ColorCyr" }));
    EXPECT_EQ(colors.ColorCyr(), 0x000000FFu);
    EXPECT_EQ(store.ReadInt(Settings::ColorCyr.section, Settings::ColorCyr.name, 0), 0x000000FF);
}

TEST(PaneColors, BrushOnlyForAColourOtherThanTheLastOne)
{
    struct Step
    {
        const char *name;
        std::uint32_t chosen;
        bool brush;
    } steps[] = {
        { "white at first keeps the desktop's colours", 0x00FFFFFF, false },
        { "red makes a brush", 0x000000FF, true },
        { "red again keeps it", 0x000000FF, false },
        { "white after red is a brush of its own", 0x00FFFFFF, true },
    };
    PaneColors colors;
    colors.load(nullptr);
    // The lower pane's default cyan differs from white: a brush at once.
    const std::optional<QColor> cyan = colors.newBrush(PaneColors::Pane::Lat);
    ASSERT_TRUE(cyan.has_value());
    EXPECT_EQ(*cyan, QColor(0, 255, 255));
    EXPECT_FALSE(colors.newBrush(PaneColors::Pane::Lat).has_value());
    for (const Step &step : steps) {
        colors.choose(PaneColors::Pane::Cyr, step.chosen, nullptr);
        const std::optional<QColor> brush = colors.newBrush(PaneColors::Pane::Cyr);
        EXPECT_EQ(brush.has_value(), step.brush) << step.name;
        if (brush) {
            EXPECT_EQ(*brush, colorFromRef(step.chosen)) << step.name;
        }
    }
    // The other pane's history is its own.
    EXPECT_FALSE(colors.newBrush(PaneColors::Pane::Lat).has_value());
}

TEST(PaneColors, DefaultsFollowADarkDesktopChosenColoursStay)
{
    const QColor darkBase(0x2a, 0x2a, 0x2a);
    const QColor lightText(0xee, 0xee, 0xee);
    MemoryStore store;
    PaneColors colors;
    colors.load(&store);
    EXPECT_FALSE(colors.chosen(PaneColors::Pane::Lat));
    colors.setDesktopBase(darkBase);
    // The lower pane: a dark tint in place of the bright cyan, on which the
    // theme's light text reads well; still not grey, so the panes differ.
    const std::optional<QColor> lower = colors.newBrush(PaneColors::Pane::Lat);
    ASSERT_TRUE(lower.has_value());
    EXPECT_LT(lower->lightness(), 128);
    EXPECT_GE(contrastRatio(*lower, lightText), 4.5);
    EXPECT_GT(lower->green(), lower->red());
    // The upper pane keeps the desktop's own colours: no brush.
    EXPECT_FALSE(colors.newBrush(PaneColors::Pane::Cyr).has_value());
    // Back to a light theme: the cyan of old.
    colors.setDesktopBase(Qt::white);
    EXPECT_EQ(colors.newBrush(PaneColors::Pane::Lat), QColor(0, 255, 255));
    EXPECT_TRUE(store.writes.empty());

    // Chosen colours stay as chosen on a dark desktop, the stored cyan too.
    store.setInt(Settings::ColorLat.section, Settings::ColorLat.name, 0x00FFFF00);
    store.setInt(Settings::ColorCyr.section, Settings::ColorCyr.name, 0x000000FF);
    PaneColors mine;
    mine.load(&store);
    mine.setDesktopBase(darkBase);
    EXPECT_EQ(mine.newBrush(PaneColors::Pane::Lat), QColor(0, 255, 255));
    EXPECT_EQ(mine.newBrush(PaneColors::Pane::Cyr), QColor(255, 0, 0));
    // Choosing is choosing, also in this run.
    colors.setDesktopBase(darkBase);
    colors.newBrush(PaneColors::Pane::Lat);
    colors.choose(PaneColors::Pane::Lat, 0x00FFFF00, &store);
    EXPECT_EQ(colors.newBrush(PaneColors::Pane::Lat), QColor(0, 255, 255));
}

} // namespace
} // namespace lexoria
