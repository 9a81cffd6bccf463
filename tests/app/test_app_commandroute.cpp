// The command route: who carries a command out, who gives its state, and
// that nothing is offered that nobody carries out.
#include "app/commandtarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lexoria {
namespace {

// A target whose handlers the test declares; it records what it ran.
class Target : public CommandTarget
{
public:
    explicit Target(std::string name, std::vector<std::string> *log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }

    // Carries the command out; `enabled` and `checked` as given.
    void carries(Command id, bool enabled = true, bool checked = false)
    {
        handle(id)
            .does([this, id] { m_log->push_back(m_name + ":" + std::to_string(int(id))); })
            .enabledWhen([enabled] { return enabled; })
            .checkedWhen([checked] { return checked; });
    }
    // Shows a state and carries nothing out.
    void showsOnly(Command id, bool enabled, bool checked)
    {
        handle(id).enabledWhen([enabled] { return enabled; }).checkedWhen([checked] {
            return checked;
        });
    }
    CommandHandler &declare(Command id) { return handle(id); }

private:
    std::string m_name;
    std::vector<std::string> *m_log;
};

struct Row
{
    const char *name;
    // What the pane, the document and the window declare for CMD_UNDO:
    // 'c' carries out (enabled), 'd' carries out but disabled, 'k' carries
    // out checked, 's' shows enabled and checked without carrying out, '-'
    // nothing.
    const char *declared;
    bool dispatched;
    const char *ranBy; // empty: nobody
    bool enabled;
    bool checked;
};

std::ostream &operator<<(std::ostream &os, const Row &row)
{
    return os << row.name;
}

class RouteTable : public testing::TestWithParam<Row>
{
};

TEST_P(RouteTable, FirstCarrierRunsAndGivesTheState)
{
    const Row &row = GetParam();
    std::vector<std::string> log;
    Target pane("pane", &log), doc("doc", &log), window("window", &log);
    Target *targets[] = { &pane, &doc, &window };
    for (int i = 0; i < 3; ++i) {
        switch (row.declared[i]) {
        case 'c':
            targets[i]->carries(CMD_UNDO);
            break;
        case 'd':
            targets[i]->carries(CMD_UNDO, false);
            break;
        case 'k':
            targets[i]->carries(CMD_UNDO, true, true);
            break;
        case 's':
            targets[i]->showsOnly(CMD_UNDO, true, true);
            break;
        default:
            break;
        }
    }
    const CommandRoute route({ &pane, nullptr, &doc, &window });

    const CmdUI state = route.update(CMD_UNDO);
    EXPECT_EQ(state.enabled, row.enabled);
    EXPECT_EQ(state.checked, row.checked);
    EXPECT_EQ(route.dispatch(CMD_UNDO), row.dispatched);
    const std::vector<std::string> expected = *row.ranBy
        ? std::vector<std::string> { std::string(row.ranBy) + ":57643" }
        : std::vector<std::string> {};
    EXPECT_EQ(log, expected);
    // What is enabled is what some target carries out.
    if (state.enabled) {
        EXPECT_NE(route.carrier(CMD_UNDO), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Route, RouteTable,
    testing::Values(Row { "nobody", "---", false, "", false, false },
        Row { "pane only", "c--", true, "pane", true, false },
        Row { "pane before document", "cc-", true, "pane", true, false },
        Row { "document after silent pane", "-c-", true, "doc", true, false },
        Row { "disabled carrier still first", "dc-", true, "pane", false, false },
        Row { "checked carrier", "--k", true, "window", true, true },
        Row { "state only is disabled", "s--", false, "", false, true },
        Row { "carrier behind state only", "s-c", true, "window", true, false },
        Row { "state only behind carrier", "c-s", true, "pane", true, false }),
    [](const testing::TestParamInfo<Row> &info) {
        std::string name = info.param.name;
        for (char &c : name) {
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        return name;
    });

TEST(CommandTarget, DeclaringAgainAddsToTheSameHandler)
{
    std::vector<std::string> log;
    Target app("app", &log);
    // A row that shows its mark first, and gets what it does later.
    app.declare(CMD_TABLE_GOST).checkedWhen([] { return true; });
    CmdUI state;
    ASSERT_TRUE(app.onUpdateCommand(CMD_TABLE_GOST, state));
    EXPECT_FALSE(state.enabled);
    EXPECT_TRUE(state.checked);
    EXPECT_FALSE(app.onCommand(CMD_TABLE_GOST));

    app.declare(CMD_TABLE_GOST).does([&log] { log.push_back("gost"); });
    ASSERT_TRUE(app.onUpdateCommand(CMD_TABLE_GOST, state));
    EXPECT_TRUE(state.enabled);
    EXPECT_TRUE(state.checked);
    EXPECT_TRUE(app.onCommand(CMD_TABLE_GOST));
    EXPECT_EQ(log, std::vector<std::string> { "gost" });
    EXPECT_EQ(app.handledCommands(), std::vector<Command> { CMD_TABLE_GOST });
}

TEST(CommandTarget, StateFollowsTheTargetWithoutCaching)
{
    std::vector<std::string> log;
    Target pane("pane", &log);
    bool selection = false;
    pane.declare(CMD_COPY).does([] {}).enabledWhen([&selection] { return selection; });
    const CommandRoute route({ &pane });
    EXPECT_FALSE(route.update(CMD_COPY).enabled);
    selection = true;
    EXPECT_TRUE(route.update(CMD_COPY).enabled);
    // A command the target never declared stays unknown to it.
    CmdUI state { true, true };
    EXPECT_FALSE(pane.onUpdateCommand(CMD_PASTE, state));
    EXPECT_TRUE(state.enabled && state.checked);
    EXPECT_FALSE(route.update(CMD_PASTE).enabled);
}

} // namespace
} // namespace lexoria
