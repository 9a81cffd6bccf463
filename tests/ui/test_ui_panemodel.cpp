// The pane's text model without its widget: text put in comes back exactly,
// the line arithmetic matches the text over soft breaks, and an edit the user
// makes in the document is taken into the text and reported within its line.
#include "app/qttext.h"
#include "lexoria/core/codepage.h"
#include "ui/panemodel.h"
#include "ui/panetext.h"

#include <QGuiApplication>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace lexoria {
namespace {

class PaneModelTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test_ui_panemodel";
        static char *argv[] = { name, nullptr };
        if (!QGuiApplication::instance())
            app = new QGuiApplication(argc, argv);
    }

    PaneModelTest()
    {
        doc.setDocumentLayout(new QPlainTextDocumentLayout(&doc));
        // As the widget does: the user's changes reach the model, the
        // model's own do not.
        QObject::connect(&doc, &QTextDocument::contentsChange, [this](int at, int out, int in) {
            if (model.programEdit() || (out == 0 && in == 0))
                return;
            std::optional<PaneLink::Edit> edit = model.userEdit(at, out, in);
            edits.push_back(edit ? EditSeen { true, *edit, Text(edit->lineText) } : EditSeen {});
        });
    }

    struct EditSeen
    {
        bool inLine = false;
        PaneLink::Edit edit {};
        Text lineText; // copied: the edit's view lasts only for the report
    };

    static inline QGuiApplication *app = nullptr;
    QTextDocument doc;
    PaneModel model { &doc };
    std::vector<EditSeen> edits;
};

Text cps(const char *utf8)
{
    return decodeUtf8(utf8);
}

// The lines of `text` as [start, end) offsets, line ends left out.
std::vector<std::pair<std::size_t, std::size_t>> linesOf(const Text &text)
{
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'\r' || text[i] == U'\n') {
            lines.emplace_back(start, i);
            if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n')
                ++i;
            start = i + 1;
        }
    }
    lines.emplace_back(start, text.size());
    return lines;
}

// Every line's length and the text's size as the model tells them, against
// the text.
void expectLineArithmetic(const PaneModel &model, const Text &text)
{
    const auto lines = linesOf(text);
    for (std::size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(model.lineLength(int(i)), lines[i].second - lines[i].first) << "line " << i;
    EXPECT_EQ(model.lineLength(int(lines.size())), PaneLink::npos);
    EXPECT_EQ(model.size(), text.size());
}

Text repeated(const char *utf8, std::size_t length)
{
    const Text pattern = cps(utf8);
    Text t;
    while (t.size() < length)
        t += pattern[t.size() % pattern.size()];
    return t;
}

TEST_F(PaneModelTest, TextComesBackExactly)
{
    const Text longLine = repeated("съешь же ещё этих мягких ", 3 * PaneModel::LongestBlock + 11);
    const std::vector<Text> texts = {
        cps("a\r\nb\rc\nd"),
        cps("\r\n\r\n"),
        Text { U'a', 0, U'b', 0x2029, U'c', 0xFDD0, 0xD800, 0x110000, PaneModel::Placeholder },
        cps("жук \U0001F600 emoji\n\U0001F600"),
        longLine + cps("\n") + longLine,
        Text(std::size_t(PaneModel::LongestBlock) * 2 + 1, U'\U0001F600'),
        Text(),
    };
    for (const Text &text : texts) {
        model.setText(text);
        EXPECT_TRUE(model.text() == text) << text.size() << " code points";
        EXPECT_EQ(model.size(), text.size());
        EXPECT_EQ(model.isEmpty(), text.empty());
        for (QTextBlock b = doc.firstBlock(); b.isValid(); b = b.next())
            ASSERT_LE(b.length() - 1, PaneModel::LongestBlock);
    }
    EXPECT_TRUE(edits.empty()) << "text the program puts in is no edit";
}

TEST_F(PaneModelTest, LineArithmeticHoldsOverSoftBreaksAndForAnyCodePoints)
{
    const Text longLine = repeated("абвгд ежз ", 2 * PaneModel::LongestBlock + 5);
    const Text emojiLine = repeated("аб \U0001F600в", 2 * PaneModel::LongestBlock + 5);
    for (const char *end : { "\n", "\r\n", "\r" }) {
        for (const Text &line : { longLine, emojiLine }) {
            const Text text = cps("один") + cps(end) + line + cps(end) + cps("три");
            model.setText(text);
            ASSERT_GT(doc.blockCount(), 3) << "the long line is cut by soft breaks";
            expectLineArithmetic(model, text);
        }
    }
    // Mixed line ends, and code points of two editor positions in the line
    // or before it, are counted within the line.
    Text mixed = cps("a\nb\r\nc\U0001F600d\re");
    model.setText(mixed);
    expectLineArithmetic(model, mixed);
    ASSERT_TRUE(model.replaceInLine(2, 2, 1, cps("\U0001F601x")));
    mixed.replace(7, 1, cps("\U0001F601x"));
    EXPECT_TRUE(model.text() == mixed);
    expectLineArithmetic(model, mixed);
    model.setText(cps("a\n\U0001F600"));
    EXPECT_EQ(model.lineLength(1), 1u);
    EXPECT_EQ(model.text(), cps("a\n\U0001F600"));
}

// Replacements within lines, as a conversion puts them, against the same
// replacements made in a plain text.
TEST_F(PaneModelTest, ReplacementsInLinesMatchTheText)
{
    std::mt19937 random(19);
    const Text letters = cps("абвгдеёжзийклмнопрстуфхцчшщъыьэюя АБВ.,\U0001F600\U00010348");
    const auto pick
        = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(random); };
    const auto someText = [&](std::size_t n) {
        Text t;
        for (std::size_t i = 0; i < n; ++i)
            t += letters[pick(letters.size() - 1)];
        return t;
    };
    for (const char *end : { "\n", "\r\n", "\r" }) {
        Text text = someText(50) + cps(end) + someText(2 * PaneModel::LongestBlock + 300)
            + cps("\r\n") + someText(10);
        model.setText(text);
        for (int step = 0; step < 300; ++step) {
            const auto lines = linesOf(text);
            const std::size_t line = pick(lines.size() - 1);
            const auto [start, stop] = lines[line];
            const std::size_t from = start + pick(stop - start);
            const std::size_t count = pick(std::min<std::size_t>(stop - from, 40));
            // Now and then enough to make a block too long.
            const Text with = someText(step % 50 == 0 ? PaneModel::LongestBlock : pick(30));
            const std::uint64_t version = model.version();
            ASSERT_TRUE(model.replaceInLine(int(line), from - start, count, with))
                << "step " << step;
            text.replace(from, count, with);
            ASSERT_TRUE(model.text() == text) << "step " << step;
            EXPECT_GT(model.version(), version);
            expectLineArithmetic(model, text);
        }
        for (QTextBlock b = doc.firstBlock(); b.isValid(); b = b.next())
            ASSERT_LE(b.length() - 1, PaneModel::LongestBlock);
        // A replacement that does not fit its line changes nothing.
        EXPECT_FALSE(model.replaceInLine(0, 0, model.lineLength(0) + 1, cps("x")));
        EXPECT_FALSE(model.replaceInLine(0, 0, 1, cps("a\nb")));
        EXPECT_TRUE(model.text() == text);
    }
    EXPECT_TRUE(edits.empty());
}

// The editor position at the end of line `line`: after its last block.
int lineEndPosition(const QTextDocument &doc, int line)
{
    QTextBlock b = doc.firstBlock();
    for (int i = 0; i < line; b = b.next()) {
        if (!PaneModel::continuesLine(b.next()))
            ++i;
    }
    while (PaneModel::continuesLine(b.next()))
        b = b.next();
    return b.position() + b.length() - 1;
}

TEST_F(PaneModelTest, UserEditsAreTakenWithinTheirLine)
{
    const Text longLine = repeated("жук ", PaneModel::LongestBlock + 100);
    Text text = cps("первая\r\n") + longLine + cps("\r\nтретья");
    model.setText(text);
    const std::uint64_t before = model.version();

    // Typed at the end of the long line, past its soft break.
    QTextCursor c(&doc);
    c.setPosition(lineEndPosition(doc, 1));
    c.insertText(QStringLiteral("ы"));
    ASSERT_EQ(edits.size(), 1u);
    ASSERT_TRUE(edits[0].inLine);
    const PaneLink::Edit &typed = edits[0].edit;
    EXPECT_EQ(typed.versionBefore, before);
    EXPECT_EQ(typed.line, 1);
    EXPECT_EQ(typed.column, longLine.size());
    EXPECT_TRUE(typed.removed.empty());
    EXPECT_EQ(typed.added, 1u);
    text.insert(8 + longLine.size(), cps("ы"));
    EXPECT_TRUE(edits[0].lineText == longLine + cps("ы"));
    EXPECT_TRUE(model.text() == text);

    // A character taken out of the first line is reported as removed: the
    // model was told where the user is about to edit, as the widget tells it
    // before each key.
    model.prepareEdit(0);
    c.setPosition(0);
    c.deleteChar();
    ASSERT_EQ(edits.size(), 2u);
    ASSERT_TRUE(edits[1].inLine);
    EXPECT_EQ(edits[1].edit.removed, cps("п"));
    EXPECT_EQ(edits[1].lineText, cps("ервая"));
    text.erase(0, 1);
    EXPECT_TRUE(model.text() == text);

    // Taken out of a line it was not told of, what went is known nowhere:
    // no edit within a line, and the text is read again, right.
    const int third = lineEndPosition(doc, 1) + 1;
    c.setPosition(third);
    c.deleteChar();
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_FALSE(edits[2].inLine);
    text.erase(text.size() - 6, 1);
    EXPECT_TRUE(model.text() == text);
    // Typed there, it is again an edit within the line.
    c.insertText(QStringLiteral("Т"));
    ASSERT_EQ(edits.size(), 4u);
    ASSERT_TRUE(edits[3].inLine);
    text.insert(text.size() - 5, cps("Т"));
    EXPECT_EQ(edits[3].lineText, cps("Третья"));
    EXPECT_TRUE(model.text() == text);

    // A typed line break is no edit within a line; the text is read again,
    // with the line end the text already uses.
    c.setPosition(2);
    c.insertText(QString(QChar(QChar::ParagraphSeparator)));
    ASSERT_EQ(edits.size(), 5u);
    EXPECT_FALSE(edits[4].inLine);
    text.insert(2, cps("\r\n"));
    EXPECT_TRUE(model.text() == text);
    expectLineArithmetic(model, text);
}

// The editor position of text offset `offset`: a code point past U+FFFF is
// two positions, a CR LF one, and each soft break before it one more.
int editorPosition(const QTextDocument &doc, const Text &text, std::size_t offset)
{
    int position = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (!(text[i] == U'\n' && i > 0 && text[i - 1] == U'\r'))
            position += text[i] >= 0x10000 ? 2 : 1;
    }
    for (QTextBlock b = doc.firstBlock(); b.isValid(); b = b.next()) {
        if (PaneModel::continuesLine(b) && b.position() - 1 < position)
            ++position;
    }
    return position;
}

// Keys typed and deleted beside characters of two editor positions, in a text
// whose lines end in different ways, are edits within their line, in code
// points, as the text says.
TEST_F(PaneModelTest, EditsBesideEmojiAndMixedLineEndsAreTakenWithinTheirLine)
{
    std::mt19937 random(25);
    const auto pick
        = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(random); };
    const Text letters = cps("абвгд \U0001F600\U0001F44D\u00E9x");
    // A line long enough to be held in several blocks, too.
    Text text = cps("\U0001F600 один\r\nдва \U0001F44D\rтри\nчетыре\U0001F600\r\n\nпять\n")
        + repeated("ёж \U0001F600ик", 2 * PaneModel::LongestBlock + 100);
    model.setText(text);
    QTextCursor c(&doc);
    for (int step = 0; step < 400; ++step) {
        const auto lines = linesOf(text);
        const std::size_t line = pick(lines.size() - 1);
        const auto [start, stop] = lines[line];
        const std::size_t column = pick(stop - start);
        const std::size_t at = start + column;
        model.prepareEdit(editorPosition(doc, text, at));
        c.setPosition(editorPosition(doc, text, at));
        const std::size_t count = pick(std::min<std::size_t>(stop - at, 3));
        Text added;
        for (std::size_t i = pick(3); i > 0; --i)
            added += letters[pick(letters.size() - 1)];
        const Text removed = text.substr(at, count);
        if (count > 0)
            c.setPosition(editorPosition(doc, text, at + count), QTextCursor::KeepAnchor);
        // Taking out a soft break is no edit within one block: the text is
        // then read again.
        const bool acrossBlocks = c.block() != doc.findBlock(c.anchor());
        if (count == 0 && added.empty())
            continue;
        const std::size_t seen = edits.size();
        if (added.empty())
            c.removeSelectedText();
        else
            c.insertText(toQString(added));
        text.replace(at, count, added);
        ASSERT_GT(edits.size(), seen) << "step " << step;
        if (acrossBlocks) {
            ASSERT_TRUE(model.text() == text) << "step " << step;
            continue;
        }
        // Replacing a selection may come as one change or as two.
        Text allRemoved;
        std::size_t allAdded = 0;
        for (std::size_t e = seen; e < edits.size(); ++e) {
            ASSERT_TRUE(edits[e].inLine) << "step " << step;
            EXPECT_EQ(edits[e].edit.line, int(line));
            allRemoved += edits[e].edit.removed;
            allAdded += edits[e].edit.added;
        }
        EXPECT_EQ(edits[seen].edit.column, column) << "step " << step;
        EXPECT_TRUE(allRemoved == removed) << "step " << step;
        EXPECT_EQ(allAdded, added.size()) << "step " << step;
        EXPECT_TRUE(
            edits.back().lineText == text.substr(start, stop - start - count + added.size()))
            << "step " << step;
        ASSERT_TRUE(model.text() == text) << "step " << step;
        expectLineArithmetic(model, text);
    }
}

// A line end the user typed reads as the text's first line end; a text the
// program then puts in keeps the end the line was read with, whether the
// typed end stays among the lines kept or is itself the end kept after the
// part replaced, with no line of an end of its own left to read as.
TEST_F(PaneModelTest, ATypedLineEndKeepsItsReadingWhenTheLinesAfterItGo)
{
    const struct
    {
        const char *text;
        int at; // where a line break and `typed` go in
        const char *typed;
        const char *shown; // the text then
        const char *putIn;
    } cases[] = {
        { "'a\rfc", 2, "x", "'a\rx\rfc", "'a\rfcs" },
        // As the random session met it: Enter at the end of a file's last
        // line, then a conversion that keeps only the text's last line end.
        { "a\r\nb\r\nc", 5, "", "a\r\nb\r\nc\r\n", "\u2028v\r\n" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        model.setText(cps(c.text));
        QTextCursor cursor(&doc);
        cursor.setPosition(c.at);
        model.prepareEdit(c.at);
        cursor.insertText(QString(QChar(QChar::ParagraphSeparator)) + QString::fromUtf8(c.typed));
        ASSERT_TRUE(model.text() == cps(c.shown));
        model.setText(cps(c.putIn));
        EXPECT_TRUE(model.text() == cps(c.putIn));
    }
}

// A line that ends with a CR followed by an empty line that ends with an LF
// would read as one CR LF: a line the editor shows would be lost, and the
// text put in after it would land one position off. The empty line ends with
// a CR instead, however the user made it.
TEST_F(PaneModelTest, AnEmptyLineAfterACarriageReturnKeepsALineEndOfItsOwn)
{
    const struct
    {
        const char *text;
        int at, removed; // editor positions
        const char *typed; // U+2029 is Enter
        const char *shown; // the text then
    } cases[] = {
        { "a\rX\nb", 2, 1, "", "a\r\rb" },
        { "s\rX\n\n\nb", 2, 1, "", "s\r\r\r\rb" },
        // Enter at the start of a line: the typed end reads as the text's
        // first line end, an LF.
        { "x\np\ra", 4, 0, "\u2029", "x\np\r\ra" },
        { "x\np\rab\rc", 4, 2, "\u2029\u2029", "x\np\r\r\r\rc" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        model.setText(cps(c.text));
        QTextCursor cursor(&doc);
        cursor.setPosition(c.at);
        model.prepareEdit(c.at);
        cursor.setPosition(c.at + c.removed, QTextCursor::KeepAnchor);
        if (*c.typed)
            cursor.insertText(QString::fromUtf8(c.typed));
        else
            cursor.removeSelectedText();
        const Text shown = cps(c.shown);
        EXPECT_TRUE(model.text() == shown);
        expectLineArithmetic(model, shown);
        Text changed = shown;
        changed.back() = U'z';
        model.setText(changed);
        EXPECT_TRUE(model.text() == changed);
    }
}

// Random edits of the user, undo and redo, and texts the program puts in,
// in texts of every line end, of line separators, emoji and placeholders:
// a text put in reads back as it was, an edit reported within a line is the
// change of the text, and the line arithmetic holds after every step.
TEST_F(PaneModelTest, RandomEditsAndTextsPutInKeepTheTextWhole)
{
    std::mt19937 random(26);
    const auto pick
        = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(random); };
    const char *const pieces[] = { "а", "b", "ж", " ", "\r\n", "\r", "\n", "\u2028", "\U0001F600",
        "\t", "\u00FC", "'", "\u2029", "\uFDD0" };
    const auto someText = [&](std::size_t n) {
        Text t;
        for (std::size_t i = 0; i < n; ++i)
            t += cps(pieces[pick(std::size(pieces) - 1)]);
        return t;
    };
    const char *const typing[] = { "\u2029", "\u2029", "\u2028", "в", "\U0001F44D", " " };
    QTextCursor c(&doc);
    for (int step = 0; step < 4000; ++step) {
        const std::size_t op = pick(99);
        const Text before = model.text();
        Text text;
        if (op < 25) {
            text = before;
            const std::size_t at = pick(text.size());
            text.replace(at, pick(std::min<std::size_t>(text.size() - at, 6)), someText(pick(5)));
            if (pick(4) == 0)
                text = someText(pick(12));
            model.setText(text);
            ASSERT_TRUE(model.text() == text) << "step " << step;
        } else if (op < 90) {
            const int chars = doc.characterCount() - 1;
            int at = int(pick(std::size_t(chars)));
            int length = int(pick(std::size_t(std::min(chars - at, 4))));
            // A caret never stands inside a pair of surrogates.
            const auto splits = [&](int position) {
                const QTextBlock b = doc.findBlock(position);
                return Internal::splitsPair(b.text(), position - b.position());
            };
            at -= splits(at) ? 1 : 0;
            length += splits(at + length) ? 1 : 0;
            model.prepareEdit(at);
            c.setPosition(at);
            c.setPosition(at + length, QTextCursor::KeepAnchor);
            QString typed;
            for (std::size_t i = pick(3); i > 0; --i)
                typed += QString::fromUtf8(typing[pick(std::size(typing) - 1)]);
            const std::size_t seen = edits.size();
            if (typed.isEmpty())
                c.removeSelectedText();
            else
                c.insertText(typed);
            text = model.text();
            if (edits.size() == seen + 1 && edits[seen].inLine) {
                const PaneLink::Edit &e = edits[seen].edit;
                const auto lines = linesOf(before);
                ASSERT_LT(std::size_t(e.line), lines.size()) << "step " << step;
                const std::size_t at = lines[std::size_t(e.line)].first + e.column;
                ASSERT_TRUE(before.substr(at, e.removed.size()) == e.removed) << "step " << step;
                ASSERT_TRUE(text.substr(0, at) == before.substr(0, at)) << "step " << step;
                ASSERT_TRUE(text.substr(at + e.added) == before.substr(at + e.removed.size()))
                    << "step " << step;
            }
        } else {
            if (pick(1) == 0)
                doc.undo();
            else
                doc.redo();
            text = model.text();
        }
        int lines = 0;
        for (QTextBlock b = doc.firstBlock(); b.isValid(); b = b.next())
            lines += PaneModel::continuesLine(b) ? 0 : 1;
        ASSERT_EQ(std::size_t(lines), linesOf(text).size()) << "step " << step;
        ASSERT_NO_FATAL_FAILURE(expectLineArithmetic(model, text)) << "step " << step;
    }
}

TEST_F(PaneModelTest, AWordTooLongToWrapBetweenWordsWrapsAnywhere)
{
    std::vector<bool> heard;
    model.onWrapChange([&](bool anywhere) { heard.push_back(anywhere); });
    model.setText(repeated("слово ", 5000));
    EXPECT_FALSE(model.wrapsAnywhere());
    model.setText(Text(2000, U'ж'));
    EXPECT_TRUE(model.wrapsAnywhere());
    model.setText(cps("коротко"));
    EXPECT_FALSE(model.wrapsAnywhere());
    // Typed into a word that becomes too long.
    model.setText(Text(1000, U'ж'));
    QTextCursor c(&doc);
    c.setPosition(500);
    c.insertText(QStringLiteral("ж"));
    EXPECT_TRUE(model.wrapsAnywhere());
    EXPECT_EQ(heard, (std::vector<bool> { true, false, true }));
}

} // namespace
} // namespace lexoria
