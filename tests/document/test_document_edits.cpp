// Terminal mode: after a user's edit of one pane the other holds the
// conversion of the edited one, put in piece by piece where the panes can
// tell their lines, with no whole conversion.
#include "helper_fakes.h"

#include "lexoria/core/codepage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace lexoria {
namespace {

using Testing::FakeDialogs;
using Testing::FakePane;

// A pane that keeps its lines as the window's panes do: it tells a line's
// length and replaces within a line, over its line end too.
class LinedPane : public FakePane
{
public:
    void SetPaneText(const Text &t) override
    {
        FakePane::SetPaneText(t);
        ++version;
    }
    std::uint64_t textVersion() const override { return version; }
    std::size_t textSize() const override { return text.size(); }
    std::size_t lineLength(int line) const override { return lineAt(line).second; }
    bool replaceInLine(int line, std::size_t column, std::size_t count, const Text &with) override
    {
        const auto [start, length] = lineAt(line);
        if (length == npos || column > length || count > text.size() - start - column)
            return false;
        text.replace(start + column, count, with);
        ++version;
        return true;
    }

    // Where line `line` starts and how long it is without its end; npos
    // for both where there is no such line.
    std::pair<std::size_t, std::size_t> lineAt(int line) const
    {
        std::size_t start = 0;
        for (std::size_t i = 0; i < text.size() && line > 0; ++i) {
            if (text[i] == U'\r' || text[i] == U'\n') {
                if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n')
                    ++i;
                start = i + 1;
                --line;
            }
        }
        if (line > 0 || line < 0)
            return { npos, npos };
        std::size_t end = start;
        while (end < text.size() && text[end] != U'\r' && text[end] != U'\n')
            ++end;
        return { start, end - start };
    }

    std::uint64_t version = 1;
};

struct TerminalRig
{
    TerminalRig()
        : app(&store)
        , doc(app, prompter, &dialogs)
    {
        app.loadModesAndTables();
        app.setModes(1, 1, 1);
        doc.attachPane(&upper);
        doc.attachPane(&lower);
    }

    // The user's edit of `pane`, reported as the window's panes report it:
    // `count` code points at `at` of its text become `with`, which holds no
    // line end; any line ends taken out join the lines to the edited one.
    void userEdit(LinedPane &pane, std::size_t at, std::size_t count, const Text &with)
    {
        int line = 0;
        std::size_t start = 0;
        for (std::size_t i = 0; i < at; ++i) {
            if (pane.text[i] == U'\n' || (pane.text[i] == U'\r' && pane.text[i + 1] != U'\n')) {
                ++line;
                start = i + 1;
            }
        }
        const Text removed = pane.text.substr(at, count);
        const std::uint64_t before = pane.version++;
        pane.text.replace(at, count, with);
        const std::size_t end = start + pane.lineAt(line).second;
        const PaneLink::Edit edit { before, at - start, removed, with.size(), line,
            TextView(pane.text).substr(start, end - start) };
        doc.PaneEdited(&pane, &edit);
    }

    Text converted(const LinedPane &pane, bool toLatin)
    {
        Text t = pane.text;
        EXPECT_EQ(toLatin ? app.CyrToLat(t) : app.LatToCyr(t), ConvertStatus::Done);
        return t;
    }

    MemoryStore store;
    ScriptedPrompter prompter { ScriptedPrompter::Rule::Lenient };
    FakeDialogs dialogs;
    CLexoriaApp app;
    LinedPane upper, lower;
    CLexoriaDoc doc;
};

// Joining lines is what a Backspace at a line's start, a Delete at its end
// or a selection over lines typed over does; each, in either pane, leaves
// the other holding the conversion without converting the whole text.
TEST(DocumentEdits, JoinedLinesAreConvertedPieceByPiece)
{
    struct Step
    {
        const char *what;
        std::size_t at, count;
        const char *with;
    };
    struct Row
    {
        const char *what;
        bool upperEdited;
        const char *text;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        { "Cyrillic", true, "Жук\r\nжужжит\r\n\r\nнад\nполем\rдолго\r\nв\n\nполе\r\r\nтихо",
            { { "letter", 1, 0, "ё" }, { "Backspace at a CR LF line's start", 4, 2, "" },
                { "Delete at a LF line's end", 17, 1, "" },
                { "the blank line's end taken out", 12, 2, "" },
                { "a selection over two lines typed over", 2, 11, "щи" },
                { "Backspace at a CR line's start", 11, 1, "" } } },
        // Joined, z and h read as one letter.
        { "Latin", false, "Zhuk\r\nzhuzhzhit\r\n\r\nnaz\nhuk\rdolgo\r\nv\n\npole\r\r\ntiho",
            { { "letter", 1, 0, "s" }, { "Backspace at a CR LF line's start", 5, 2, "" },
                { "z and h joined across the line end", 21, 1, "" },
                { "the blank line's end taken out", 16, 2, "" },
                { "a selection over two lines typed over", 3, 14, "ch" },
                { "Backspace at a CR line's start", 10, 1, "" } } },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        TerminalRig rig;
        LinedPane &edited = row.upperEdited ? rig.upper : rig.lower;
        LinedPane &other = row.upperEdited ? rig.lower : rig.upper;
        edited.SetPaneText(decodeUtf8(row.text));
        if (row.upperEdited)
            rig.doc.ConvertCyrToLat();
        else
            rig.doc.ConvertLatToCyr();
        ASSERT_EQ(other.sets, 1);
        for (const Step &step : row.steps) {
            SCOPED_TRACE(step.what);
            ASSERT_LE(step.at + step.count, edited.text.size());
            rig.userEdit(edited, step.at, step.count, decodeUtf8(step.with));
            EXPECT_EQ(other.text, rig.converted(edited, row.upperEdited));
            EXPECT_EQ(other.sets, 1) << "the whole text was converted";
        }
        // Every line joined into the first, one Backspace after another.
        for (std::size_t end; (end = edited.lineAt(0).second) < edited.text.size();) {
            rig.userEdit(edited, end, edited.text.compare(end, 2, U"\r\n") == 0 ? 2 : 1, Text());
            ASSERT_EQ(other.text, rig.converted(edited, row.upperEdited));
        }
        EXPECT_EQ(other.sets, 1) << "the whole text was converted";
    }
}

} // namespace
} // namespace lexoria
