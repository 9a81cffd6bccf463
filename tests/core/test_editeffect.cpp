// What an edit changes in the other text: the effect, put into the other
// text, gives what a whole conversion of the edited text gives, after every
// edit of long random sessions, both ways, pass order and faithful.
#include "helper_differential.h"

#include "lexoria/core/editeffect.h"
#include "lexoria/core/faithful.h"
#include "lexoria/core/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace lexoria {
namespace {

Text cps(const char *utf8)
{
    return decodeUtf8(utf8);
}

// Both ways of converting with one table.
struct Conversions
{
    explicit Conversions(const Table &table, bool faithfulWay)
        : passOrder(builtinCyrLetters(), table, SortLatOrder(table))
        , faithful(builtinCyrLetters(), table)
        , useFaithful(faithfulWay)
    {
    }

    EditConverters converters() const { return { passOrder, useFaithful ? &faithful : nullptr }; }

    Text convert(Text t, bool toLatin) const
    {
        const ConvertStatus status = useFaithful
            ? (toLatin ? faithful.cyrToLat(t) : faithful.latToCyr(t))
            : (toLatin ? passOrder.cyrToLat(t) : passOrder.latToCyr(t));
        EXPECT_EQ(status, ConvertStatus::Done);
        return t;
    }

    Converter passOrder;
    FaithfulConverter faithful;
    bool useFaithful;
};

// Where line `line` starts and how long it is, line ends left out.
std::pair<std::size_t, std::size_t> lineOf(const Text &text, std::size_t line)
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
    std::size_t end = start;
    while (end < text.size() && text[end] != U'\r' && text[end] != U'\n')
        ++end;
    return { start, end - start };
}

std::size_t lineCount(const Text &text)
{
    std::size_t n = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'\n'
            || (text[i] == U'\r' && (i + 1 == text.size() || text[i + 1] != U'\n')))
            ++n;
    }
    return n;
}

// Texts for the edited side: letters of either script in both cases, blanks,
// punctuation the tables use, every kind of line end, emoji, and now and then
// a word longer than the faithful way reads.
class Session : public Testing::Generator
{
public:
    Session(unsigned seed, const Table &table, bool toLatin)
        : Generator(seed)
        , m_table(table)
        , m_toLatin(toLatin)
    {
    }

    Text piece()
    {
        switch (pick(12)) {
        case 0:
            return Text(1, U' ');
        case 1:
            return cps(pick(3) == 0 ? "\r\n" : pick(2) ? "\n" : "\r");
        case 2:
            return cps(pick(2) ? "\U0001F600" : "\u00AB.,'\"");
        case 3:
            return Text(1, latinChar());
        default:
            if (m_toLatin)
                return builtinCyrLetters()[pick(TableSize)];
            const Text &e = m_table[pick(TableSize)];
            return e.substr(pick(int(e.size()) + 1));
        }
    }

    Text someText(std::size_t pieces, bool lineEnds)
    {
        Text t;
        for (std::size_t i = 0; i < pieces; ++i) {
            Text p = piece();
            if (!lineEnds)
                std::erase_if(p, [](char32_t c) { return c == U'\r' || c == U'\n'; });
            t += p;
        }
        return t;
    }

    // A word of about FaithfulWordLimit letters, either side of it.
    Text longWord()
    {
        Text w;
        const std::size_t length = FaithfulWordLimit - 3 + std::size_t(pick(7));
        while (w.size() < length) {
            Text p = piece();
            std::erase_if(p, [this](char32_t c) { return c == U' ' || c == U'\r' || c == U'\n'; });
            w += p;
        }
        return w;
    }

private:
    const Table &m_table;
    bool m_toLatin;
};

struct Case
{
    const char *name;
    bool toLatin;
    bool faithful;
    bool randomTable;
    bool longWords;
};

// One session: random edits within lines, a run of keys typed at one place
// now and then; after each, the other text with the effect put in equals the
// whole conversion. Where there is no effect, the other text is converted
// whole, as the window does.
void runSession(const Case &c, unsigned seed, int edits)
{
    Testing::Generator tables(seed);
    const Table table = c.randomTable ? tables.table(false) : builtinGostTable();
    const Conversions conv(table, c.faithful);
    Session s(seed + 1, table, c.toLatin);
    Text text = s.someText(400, true);
    if (c.longWords)
        text = s.longWord() + cps(" ") + text + s.longWord() + cps("\n") + s.longWord();
    Text other = conv.convert(text, c.toLatin);
    const bool linesHold = conv.converters().faithful
        ? conv.faithful.isLatBreak(U'\r') && conv.faithful.isLatBreak(U'\n')
        : conv.passOrder.isLatBreak(U'\r') && conv.passOrder.isLatBreak(U'\n');
    std::optional<StretchStart> stretch;
    std::size_t stretchLine = 0;
    std::size_t typing = 0; // keys left to type at the same place
    std::size_t line = 0, column = 0;
    int effects = 0;
    for (int step = 0; step < edits; ++step) {
        SCOPED_TRACE(::testing::Message() << c.name << " seed " << seed << " step " << step);
        if (typing == 0) {
            line = std::size_t(s.pick(int(lineCount(text))));
            column = std::size_t(s.pick(int(lineOf(text, line).second) + 1));
            typing = s.pick(4) == 0 ? 1 + std::size_t(s.pick(12)) : 1;
        }
        const auto [start, length] = lineOf(text, line);
        column = std::min(column, length);
        std::size_t removed = 0;
        Text added;
        if (typing > 1) {
            added = s.someText(1, false);
            --typing;
        } else {
            removed = std::size_t(s.pick(int(std::min<std::size_t>(length - column, 6)) + 1));
            added = s.pick(3) == 0 ? Text() : s.someText(1 + std::size_t(s.pick(3)), false);
            typing = 0;
        }
        const Text taken = text.substr(start + column, removed);
        text.replace(start + column, removed, added);
        const auto [otherStart, otherLength] = lineOf(other, line);
        const LineEdit edit { column, taken, added.size(),
            TextView(text).substr(start, length - removed + added.size()) };
        const std::optional<EditEffect> effect = editEffect(conv.converters(), c.toLatin, edit,
            otherLength, stretch && stretchLine == line ? &*stretch : nullptr, MaxTextLength);
        const Text whole = conv.convert(text, c.toLatin);
        if (!effect) {
            ASSERT_FALSE(linesHold) << "no effect although the lines correspond";
            other = whole;
            stretch.reset();
        } else {
            ASSERT_TRUE(linesHold);
            ASSERT_LE(effect->at + effect->length, otherLength) << "the effect leaves its line";
            other.replace(otherStart + effect->at, effect->length, effect->replacement);
            ASSERT_TRUE(other == whole) << "edit at " << column << " of line " << line << ": "
                                        << taken.size() << " out, " << added.size() << " in";
            ++effects;
            if (!c.toLatin) {
                stretch = effect->stretch;
                stretchLine = line;
            }
        }
        column += added.size();
    }
    if (linesHold)
        EXPECT_EQ(effects, edits);
}

// Edits that take out line ends and so join lines (Backspace at a line's
// start, Delete at its end, a selection over several lines typed over): the
// edit is reported in the joined line, and the other text's lines it covered
// are the other line; the effect put in there equals the whole conversion.
void runJoins(const Case &c, unsigned seed, int edits)
{
    Testing::Generator tables(seed);
    const Table table = c.randomTable ? tables.table(false) : builtinGostTable();
    const Conversions conv(table, c.faithful);
    Session s(seed + 1, table, c.toLatin);
    Text text = s.someText(400, true);
    Text other = conv.convert(text, c.toLatin);
    const bool linesHold = conv.converters().faithful
        ? conv.faithful.isLatBreak(U'\r') && conv.faithful.isLatBreak(U'\n')
        : conv.passOrder.isLatBreak(U'\r') && conv.passOrder.isLatBreak(U'\n');
    int effects = 0;
    int joins = 0;
    for (int step = 0; step < edits && lineCount(text) > 1; ++step) {
        SCOPED_TRACE(::testing::Message() << c.name << " seed " << seed << " step " << step);
        const std::size_t line = std::size_t(s.pick(int(lineCount(text) - 1)));
        const std::size_t joined = 1 + std::size_t(s.pick(s.pick(4) == 0 ? 3 : 1));
        const std::size_t last = std::min(line + joined, lineCount(text) - 1);
        const auto [start, length] = lineOf(text, line);
        const auto [lastStart, lastLength] = lineOf(text, last);
        // From somewhere in the first line to somewhere in the last; a
        // Backspace or Delete at the line end itself half the time.
        const bool lineEndOnly = s.pick(2) == 0 && last == line + 1;
        const std::size_t column = lineEndOnly ? length : std::size_t(s.pick(int(length) + 1));
        const std::size_t to
            = lastStart + (lineEndOnly ? 0 : std::size_t(s.pick(int(lastLength) + 1)));
        const Text taken = text.substr(start + column, to - start - column);
        const Text added = lineEndOnly || s.pick(2) ? Text() : s.someText(2, false);
        const std::size_t rest = lastLength - (to - lastStart);
        text.replace(start + column, taken.size(), added);
        const auto [otherStart, otherLength] = lineOf(other, line);
        const auto [otherLastStart, otherLastLength] = lineOf(other, last);
        const std::size_t otherLines = otherLastStart + otherLastLength - otherStart;
        const LineEdit edit { column, taken, added.size(),
            TextView(text).substr(start, column + added.size() + rest) };
        const std::optional<EditEffect> effect
            = editEffect(conv.converters(), c.toLatin, edit, otherLines, nullptr, MaxTextLength);
        const Text whole = conv.convert(text, c.toLatin);
        ++joins;
        if (!effect) {
            ASSERT_FALSE(linesHold) << "no effect although the lines correspond";
            other = whole;
            continue;
        }
        ASSERT_TRUE(linesHold);
        ASSERT_LE(effect->at + effect->length, otherLines) << "the effect leaves its lines";
        other.replace(otherStart + effect->at, effect->length, effect->replacement);
        ASSERT_TRUE(other == whole)
            << "lines " << line << " to " << last << " joined at column " << column << ": "
            << taken.size() << " out, " << added.size() << " in";
        ++effects;
    }
    EXPECT_GT(joins, 0);
    if (linesHold)
        EXPECT_EQ(effects, joins);
}

class EditEffectSession : public ::testing::TestWithParam<Case>
{
};

TEST_P(EditEffectSession, EffectEqualsAWholeConversion)
{
    const Case &c = GetParam();
    const int sessions = c.longWords ? 2 : 6;
    for (int seed = 0; seed < sessions; ++seed)
        runSession(c, 1900u + unsigned(seed) * 7u, c.longWords ? 150 : 400);
}

TEST_P(EditEffectSession, JoinedLinesEqualAWholeConversion)
{
    const Case &c = GetParam();
    for (int seed = 0; seed < 8; ++seed)
        runJoins(c, 2600u + unsigned(seed) * 11u, 120);
}

INSTANTIATE_TEST_SUITE_P(Ways, EditEffectSession,
    ::testing::Values(Case { "cyr-lat", true, false, false, false },
        Case { "lat-cyr", false, false, false, false },
        Case { "cyr-lat faithful", true, true, false, false },
        Case { "lat-cyr faithful", false, true, false, false },
        Case { "cyr-lat random table", true, false, true, false },
        Case { "lat-cyr random table", false, false, true, false },
        Case { "cyr-lat faithful random table", true, true, true, false },
        Case { "lat-cyr faithful random table", false, true, true, false },
        Case { "lat-cyr faithful long words", false, true, false, true },
        Case { "cyr-lat faithful long words", true, true, false, true },
        Case { "lat-cyr long words", false, false, false, true }),
    [](const ::testing::TestParamInfo<Case> &info) {
        std::string name = info.param.name;
        for (char &ch : name)
            ch = ch == ' ' || ch == '-' ? '_' : ch;
        return name;
    });

// Small edits whose effect is known, written out.
TEST(EditEffect, KnownEffects)
{
    const Conversions gost(builtinGostTable(), false);
    const Conversions faithful(builtinGostTable(), true);
    struct Row
    {
        const char *what;
        const Conversions &conv;
        bool toLatin;
        const char *line; // after the edit
        std::size_t column;
        const char *removed;
        std::size_t added;
        std::size_t at, length;
        const char *replacement;
    };
    const Row rows[] = {
        { "letter typed", gost, true, "ужк", 1, "", 1, 1, 0, "zh" },
        { "letter taken out", gost, true, "ук", 1, "ж", 0, 1, 2, "" },
        // The capital before the edit is written again by its new neighbour.
        { "capital's form follows the next letter", faithful, true, "Жу", 1, "", 1, 0, 2, "Zhu" },
        { "capital alone", faithful, true, "Ж", 1, "у", 0, 0, 3, "ZH" },
        // Latin to Cyrillic converts out to the breaks on either side.
        { "two letters become one", gost, false, "zh uk", 1, "", 1, 0, 1, "ж" },
        { "the word beside stays", gost, false, "ab cd", 4, "", 1, 3, 1, "цд" },
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const Text line = cps(r.line);
        const Text removed = cps(r.removed);
        Text other = line.substr(0, r.column) + removed + line.substr(r.column + r.added);
        other = r.conv.convert(other, r.toLatin);
        const std::optional<EditEffect> e = editEffect(r.conv.converters(), r.toLatin,
            { r.column, removed, r.added, line }, other.size(), nullptr, MaxTextLength);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->at, r.at);
        EXPECT_EQ(e->length, r.length);
        EXPECT_EQ(e->replacement, cps(r.replacement));
    }
}

TEST(EditEffect, NoEffectWhereOnlyAWholeConversionCanTell)
{
    const Conversions gost(builtinGostTable(), false);
    const Text line = cps("жук");
    const EditConverters c = gost.converters();
    // An edit that does not fit its line.
    EXPECT_FALSE(editEffect(c, true, { 4, TextView(), 0, line }, 9, nullptr, MaxTextLength));
    EXPECT_FALSE(editEffect(c, true, { 2, TextView(), 2, line }, 9, nullptr, MaxTextLength));
    // A result past the limit.
    EXPECT_FALSE(editEffect(c, true, { 0, TextView(), 1, line }, 4, nullptr, 1));
    // An entry holding a line end: the lines no longer correspond.
    Table table = builtinGostTable();
    table[1] = cps("a\nb");
    for (bool faithful : { false, true }) {
        const Conversions broken(table, faithful);
        EXPECT_FALSE(editEffect(
            broken.converters(), true, { 0, TextView(), 1, line }, 4, nullptr, MaxTextLength));
        EXPECT_FALSE(editEffect(broken.converters(), false, { 0, TextView(), 1, cps("ab") }, 4,
            nullptr, MaxTextLength));
    }
}

// A stretch start remembered from the last edit is taken only where the new
// stretch starts at the same place; a stale one is not trusted.
TEST(EditEffect, RememberedStretchStart)
{
    const Conversions gost(builtinGostTable(), false);
    const Text line = cps("abc zh");
    const LineEdit edit { 5, TextView(), 1, line };
    const std::optional<EditEffect> fresh
        = editEffect(gost.converters(), false, edit, 5, nullptr, MaxTextLength);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->stretch.begin, 4u);
    EXPECT_EQ(fresh->stretch.at, 4u);
    const StretchStart remembered { 4, 4 };
    const std::optional<EditEffect> again
        = editEffect(gost.converters(), false, edit, 5, &remembered, MaxTextLength);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->at, 4u);
    EXPECT_EQ(again->replacement, cps("ж"));
    const StretchStart elsewhere { 0, 99 };
    const std::optional<EditEffect> stale
        = editEffect(gost.converters(), false, edit, 5, &elsewhere, MaxTextLength);
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->at, 4u);
}

} // namespace
} // namespace lexoria
