// The pane's text model, driven as the window drives it: the user's edits
// through a cursor (line breaks, line separators, emoji, what the editor
// holds as placeholders; selections replaced, undo and redo), texts the
// program puts in and lines it replaces, in texts of every line end, with
// lines long enough to be held in several blocks. After every step:
// - a text put in reads back as it was;
// - an edit reported within a line is the change of the text there;
// - the editor shows as many lines as the text has, and the model's sizes
//   and line lengths are the text's.
#include "fuzzcheck.h"

#include "lexoria/core/text.h"
#include "ui/panemodel.h"

#include <QGuiApplication>
#include <QObject>
#include <QPlainTextDocumentLayout>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

using namespace lexoria;

namespace {

// What texts and edits are made of; the long ones make lines of several
// blocks.
const char32_t *const Pieces[] = { U"а", U"b", U"ж", U" ", U"\r\n", U"\r", U"\n", U"\u2028",
    U"\U0001F600", U"\t", U"\u00FC", U"'", U"\u2029", U"\uFDD0", U"\uE000", U"\0" };

Text piece(FuzzedDataProvider &fdp)
{
    const std::size_t n = std::size(Pieces);
    const std::size_t i = fdp.ConsumeIntegralInRange<std::size_t>(0, n - 1);
    // The last piece is a NUL, which a literal cannot hold as a string.
    return i == n - 1 ? Text(1, U'\0') : Text(Pieces[i]);
}

Text someText(FuzzedDataProvider &fdp, std::size_t most)
{
    Text t;
    for (std::size_t n = fdp.ConsumeIntegralInRange<std::size_t>(0, most); n > 0; --n)
        t += piece(fdp);
    // Once the input is used up every choice is its lowest: a long line is
    // chosen by the highest.
    if (fdp.ConsumeIntegralInRange(0, 30) == 30) {
        const Text pattern = piece(fdp) + piece(fdp) + U"ёж";
        const std::size_t length = PaneModel::LongestBlock - 20
            + fdp.ConsumeIntegralInRange<std::size_t>(0, PaneModel::LongestBlock);
        while (t.size() < length)
            t += pattern;
    }
    return t;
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

// True when `after` is `text` but for LFs that became CRs: a line emptied
// may give its end another form.
bool sameButLineEnds(const Text &after, const Text &text)
{
    if (after.size() != text.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (after[i] != text[i] && !(text[i] == U'\n' && after[i] == U'\r'))
            return false;
    }
    return true;
}

bool splitsPair(const QTextDocument &doc, int position)
{
    const QTextBlock b = doc.findBlock(position);
    const int at = position - b.position();
    const QString chars = b.text();
    return at > 0 && at < chars.size() && chars.at(at - 1).isHighSurrogate()
        && chars.at(at).isLowSurrogate();
}

void checkLines(const QTextDocument &doc, const PaneModel &model, const Text &text)
{
    int shown = 0;
    for (QTextBlock b = doc.firstBlock(); b.isValid(); b = b.next())
        shown += PaneModel::continuesLine(b) ? 0 : 1;
    const auto lines = linesOf(text);
    FUZZ_CHECK(std::size_t(shown) == lines.size(), "the editor shows the text's lines");
    FUZZ_CHECK(model.size() == text.size(), "the model's size is the text's");
    for (std::size_t i = 0; i < lines.size(); ++i)
        FUZZ_CHECK(model.lineLength(int(i)) == lines[i].second - lines[i].first,
            "each line's length is the text's");
    FUZZ_CHECK(model.lineLength(int(lines.size())) == PaneLink::npos, "no line past the last");
}

} // namespace

// Fontconfig keeps what it reads once, for the process, where the leak
// checker cannot see it held.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_pane";
    static char *argv[] = { name, nullptr };
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    (void)app;

    FuzzedDataProvider fdp(data, size);
    QTextDocument doc;
    doc.setDocumentLayout(new QPlainTextDocumentLayout(&doc));
    PaneModel model(&doc);
    // As the widget does: the user's changes reach the model, the model's
    // own do not.
    std::vector<std::optional<PaneLink::Edit>> edits;
    QObject::connect(&doc, &QTextDocument::contentsChange, [&](int at, int out, int in) {
        if (model.programEdit() || (out == 0 && in == 0))
            return;
        edits.push_back(model.userEdit(at, out, in));
    });
    QTextCursor cursor(&doc);
    for (int step = 0; step < 64 && fdp.remaining_bytes() > 0; ++step) {
        const Text before = model.text();
        Text text;
        switch (fdp.ConsumeIntegralInRange(0, 9)) {
        case 0:
        case 1: { // the program puts a text in, often most of the one there
            text = before;
            const std::size_t at = fdp.ConsumeIntegralInRange<std::size_t>(0, text.size());
            const std::size_t count = fdp.ConsumeIntegralInRange<std::size_t>(
                0, std::min<std::size_t>(8, text.size() - at));
            text.replace(at, count, someText(fdp, 6));
            if (fdp.ConsumeIntegralInRange(0, 3) == 0)
                text = someText(fdp, 12);
            model.setText(text);
            FUZZ_CHECK(model.text() == text, "a text put in reads back");
            break;
        }
        case 2: { // the program replaces a stretch of a line
            const auto lines = linesOf(before);
            const std::size_t line = fdp.ConsumeIntegralInRange<std::size_t>(0, lines.size() - 1);
            const auto [start, stop] = lines[line];
            const std::size_t column = fdp.ConsumeIntegralInRange<std::size_t>(0, stop - start);
            const std::size_t count
                = fdp.ConsumeIntegralInRange<std::size_t>(0, stop - start - column);
            Text with;
            for (std::size_t n = fdp.ConsumeIntegralInRange(0, 4); n > 0; --n) {
                const Text p = piece(fdp);
                if (p != U"\r\n" && p != U"\r" && p != U"\n")
                    with += p;
            }
            text = before;
            if (model.replaceInLine(int(line), column, count, with))
                text.replace(start + column, count, with);
            const Text after = model.text();
            FUZZ_CHECK(sameButLineEnds(after, text), "a line replaced reads back");
            text = after;
            break;
        }
        case 3: { // undo or redo
            if (fdp.ConsumeBool())
                doc.undo();
            else
                doc.redo();
            text = model.text();
            break;
        }
        default: { // the user replaces a selection, or types at the caret
            const int chars = doc.characterCount() - 1;
            int at = fdp.ConsumeIntegralInRange(0, chars);
            int length = fdp.ConsumeIntegralInRange(0, std::min(chars - at, 6));
            // A caret never stands inside a pair of surrogates.
            at -= splitsPair(doc, at) ? 1 : 0;
            length += splitsPair(doc, at + length) ? 1 : 0;
            model.prepareEdit(at);
            cursor.setPosition(at);
            cursor.setPosition(at + length, QTextCursor::KeepAnchor);
            QString typed;
            for (int n = fdp.ConsumeIntegralInRange(0, 3); n > 0; --n) {
                static const char16_t keys[] = { u'\u2029', u'\u2028', u'в', u' ', u's' };
                typed += fdp.ConsumeBool() ? QString(QChar(fdp.PickValueInArray(keys)))
                                           : QStringLiteral("\U0001F44D");
            }
            const std::size_t seen = edits.size();
            if (typed.isEmpty())
                cursor.removeSelectedText();
            else
                cursor.insertText(typed);
            if (model.cutPending())
                model.cutAfterUserEdit(cursor.position(), cursor.position());
            text = model.text();
            if (edits.size() == seen + 1 && edits[seen]) {
                const PaneLink::Edit &e = *edits[seen];
                const auto lines = linesOf(before);
                FUZZ_CHECK(std::size_t(e.line) < lines.size(), "an edit is in a line there was");
                const std::size_t off = lines[std::size_t(e.line)].first + e.column;
                FUZZ_CHECK(before.substr(off, e.removed.size()) == e.removed,
                    "an edit took out what was there");
                FUZZ_CHECK(text.substr(0, off) == before.substr(0, off)
                        && text.substr(off + e.added) == before.substr(off + e.removed.size()),
                    "an edit within a line is the change of the text");
            }
            break;
        }
        }
        checkLines(doc, model, text);
    }
    return 0;
}
