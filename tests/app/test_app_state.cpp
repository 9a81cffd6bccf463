// The application object's own state: the modes and the table in use change
// only through its operations, and each change is signalled.
#include "app/lexoriaapp.h"
#include "lexoria/core/tables.h"

#include <gtest/gtest.h>

namespace lexoria {
namespace {

// Counts the modesChanged signals of one app. The connection holds this object's address, so a
// Watch must stay where it was built, and the app must not signal after it is gone.
struct Watch
{
    explicit Watch(CLexoriaApp &app)
    {
        QObject::connect(&app, &CLexoriaApp::modesChanged, [this] { ++count; });
    }
    int count = 0;
};

// One case: the modes set beforehand, the command sent, and the modes expected after it.
struct ModeRow
{
    const char *name;
    std::int32_t terminal, cyrLat, latCyr; // before
    Command command;
    std::int32_t terminalAfter, cyrLatAfter, latCyrAfter;
};

// GoogleTest prints a failing parameter through this; without it the row would show as raw bytes.
std::ostream &operator<<(std::ostream &os, const ModeRow &row)
{
    return os << row.name;
}

class ModeCommands : public testing::TestWithParam<ModeRow>
{
};

TEST_P(ModeCommands, ChangeTheModesAndSignal)
{
    const ModeRow &row = GetParam();
    CLexoriaApp app(nullptr);
    app.setModes(row.terminal, row.cyrLat, row.latCyr);
    // Connected only after setModes, so that a signal from the setup is not counted.
    Watch watch(app);
    ASSERT_TRUE(app.onCommand(row.command));
    EXPECT_EQ(app.TerminalMode, row.terminalAfter);
    EXPECT_EQ(app.DirectionCyrLat, row.cyrLatAfter);
    EXPECT_EQ(app.DirectionLatCyr, row.latCyrAfter);
    // One signal is expected even where the values stay the same, as in on_keeps_5 and
    // cyr_lat_kept.
    EXPECT_EQ(watch.count, 1);
}

// Any nonzero mode counts as on: toggling 5 gives 0, while switching on what is already 5 or 7
// keeps that number. Row names become test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(App, ModeCommands,
    testing::Values(ModeRow { "toggle_on", 0, 1, 0, CMD_TERMINAL_TOGGLE, 1, 1, 0 },
        ModeRow { "toggle_off_from_5", 5, 1, 0, CMD_TERMINAL_TOGGLE, 0, 1, 0 },
        ModeRow { "on_keeps_5", 5, 1, 0, CMD_TERMINAL_ON, 5, 1, 0 },
        ModeRow { "off", 5, 1, 0, CMD_TERMINAL_OFF, 0, 1, 0 },
        ModeRow { "cyr_lat_from_none", 1, 0, 0, CMD_TERMINAL_CYR_LAT, 1, 1, 0 },
        ModeRow { "cyr_lat_kept", 1, 7, 0, CMD_TERMINAL_CYR_LAT, 1, 7, 0 },
        ModeRow { "lat_cyr_from_both", 1, 1, 1, CMD_TERMINAL_LAT_CYR, 1, 0, 1 },
        ModeRow { "both", 1, 0, 1, CMD_TERMINAL_BOTH, 1, 1, 1 }),
    [](const testing::TestParamInfo<ModeRow> &info) { return std::string(info.param.name); });

TEST(AppState, TableChangesAreSignalledAndConvertAtOnce)
{
    CLexoriaApp app(nullptr);
    app.loadModesAndTables(); // no store: GOST, terminal mode on, upper to lower
    EXPECT_EQ(app.CurrentTable, 1);
    EXPECT_EQ(app.TerminalMode, 1);
    EXPECT_EQ(app.DirectionCyrLat, 1);
    EXPECT_EQ(app.DirectionLatCyr, 0);
    Watch watch(app);

    Table mine = builtinDefaultUserTable();
    mine[0] = U"Zz"; // А
    app.UseUserTable(mine);
    EXPECT_EQ(watch.count, 1);
    Text text = U"А";
    app.CyrToLat(text);
    EXPECT_EQ(text, U"Zz");
    CmdUI state;
    ASSERT_TRUE(app.onUpdateCommand(CMD_TABLE_USER, state));
    EXPECT_TRUE(state.checked);

    app.UseGostTable();
    // The count runs on from UseUserTable, so 2 means one more signal.
    EXPECT_EQ(watch.count, 2);
    text = U"А";
    app.CyrToLat(text);
    EXPECT_EQ(text, builtinGostTable()[0]);
    ASSERT_TRUE(app.onUpdateCommand(CMD_TABLE_GOST, state));
    EXPECT_TRUE(state.checked);
}

} // namespace
} // namespace lexoria
