// A line longer than a block in the real window: held as blocks cut by soft
// breaks, edited, saved, copied and pasted, undone, and within the typing
// limit.
#include "helper_panes.h"

#include "lexoria/core/codepage.h"
#include "lexoria/core/textformat.h"
#include "ui/actioncollection.h"
#include "ui/lexoriaview.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using namespace lexoria;
using namespace lexoria::testing;

// Edits lines longer than CLexoriaView::LongestBlock and checks that soft breaks, the block
// borders inside such a line, never show in the text. The tests act on a pane through keys and
// frame commands and compare GetPaneText() with an expected text worked out separately. Many also
// compare the editor's own characters, with the soft breaks taken out, and the converted text in
// the opposite pane. PaneSessions provides the session m_s, which is started and ended around each
// test row, so modes, texts and undo steps do not carry over. Positions come in two kinds: a soft
// break takes one place in the editor but none in the text.
class TestLongLines : public QObject, public PaneSessions
{
    Q_OBJECT

private slots:
    void initTestCase() { startAll(); }
    // QTest calls init() and cleanup() around every data row, not just around every test function.
    void init() { startOne(); }
    void cleanup() { endOne(); }

    void longLineEditsKeepTheText_data();
    void longLineEditsKeepTheText();
    void editsAtASoftBreak_data();
    void editsAtASoftBreak();
    void longLineFileRoundTrips();
    void longLineLengthLimit();
    void copyAcrossSoftBreaks();
    void typedSupplementaryCharacterAtTheLimit();
    void pastedLongLineIsCut();
    void keyThatCutsUndoesAtOnce_data();
    void keyThatCutsUndoesAtOnce();
};

// Each row has its own fixed seed, so a failing random run repeats exactly. typedEnd is what a
// typed line break must become in the text: a line feed in the rows whose text already has line
// feeds, TypedEnd in the rows of a single line.
void TestLongLines::longLineEditsKeepTheText_data()
{
    QTest::addColumn<bool>("editUpper");
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<Text>("start");
    QTest::addColumn<QString>("typedEnd");
    QTest::addColumn<quint32>("seed");
    // Three soft breaks and more in a line without blanks.
    const std::size_t length = 3 * CLexoriaView::LongestBlock + 700;
    const Text cyr = letterLine("съешьжеещёэтихмягкихфранцузскихбулок", length);
    const Text lat = letterLine("s'esh'zheeshhyoe'tixmyagkixfrancuzskixbulok", length);
    const QString typed = QString::fromLatin1(TypedEnd);
    const QString lf = QStringLiteral("\n");
    QTest::newRow("upper, one line") << true << true << cyr << typed << 11u;
    QTest::newRow("lower, one line") << false << true << lat << typed << 12u;
    QTest::newRow("upper, lines around")
        << true << true << cps("начало\n") + cyr + cps("\nконец") << lf << 13u;
    QTest::newRow("lower, lines around")
        << false << true << cps("start\n") + lat + cps("\nend") << lf << 14u;
    QTest::newRow("upper, terminal mode off") << true << false << cyr << typed << 15u;
    QTest::newRow("lower, terminal mode off") << false << false << lat << typed << 16u;
}

// Runs 300 random edits on one pane and makes each on a plain Text, the model, as well. After
// every step the pane must agree with the model, in terminal mode together with the converted text
// in the other pane.
void TestLongLines::longLineEditsKeepTheText()
{
    QFETCH(bool, editUpper);
    QFETCH(bool, terminal);
    QFETCH(Text, start);
    QFETCH(QString, typedEnd);
    QFETCH(quint32, seed);
    CLexoriaApp &app = m_s->app;
    app.setModes(terminal ? 1 : 0, editUpper ? 1 : 0, editUpper ? 0 : 1);
    CLexoriaView &edited = editUpper ? m_s->upper() : m_s->lower();
    CLexoriaView &other = editUpper ? m_s->lower() : m_s->upper();
    edited.SetPaneText(start);
    // From the first step on, matches() compares the other pane too in terminal mode, so that pane
    // must hold the conversion of the start text before the loop begins.
    if (terminal)
        QVERIFY(m_s->frame().dispatch(editUpper ? CMD_CYR_TO_LAT : CMD_LAT_TO_CYR));
    m_s->frame().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_s->frame()));
    edited.setFocus();
    // The loop sends paste, cut, copy and undo through the frame, so it must not start before the
    // frame counts the edited pane as its active one.
    QTRY_COMPARE(m_s->frame().activePane(), &edited);
    // The long line is held in several blocks.
    QVERIFY(edited.document()->blockCount() > lineCount(start) + 2);

    const QString letters
        = editUpper ? QStringLiteral("жзхцчшщъыьэюяеёаоси") : QStringLiteral("szhcyaeoujx'i");
    // The text the pane ought to hold, without any soft breaks. history collects the successive
    // texts, for judging undo and redo.
    Text model = start;
    std::vector<Text> history { model };
    // Looks at the pane twice, through GetPaneText() and through the editor's characters, so a
    // text that is right in one place and wrong in the other is caught.
    const auto matches = [&] {
        if (edited.GetPaneText() != model || withoutSoftBreaks(edited) != editorChars(model))
            return false;
        if (!terminal)
            return true;
        // Converts a fresh copy of the whole model each time, so the other pane must equal a full
        // conversion, however small the edit was.
        Text expected = model;
        editUpper ? app.CyrToLat(expected) : app.LatToCyr(expected);
        return other.GetPaneText() == expected && withoutSoftBreaks(other) == editorChars(expected);
    };
    QRandomGenerator random(seed);
    // Gives a number from 0 to n - 1, so n has to be at least 1.
    const auto pick = [&](int n) { return int(random.bounded(quint32(n))); };
    // Half the places next to a block's start: most of them are soft breaks.
    const auto place = [&] {
        const QTextDocument *doc = edited.document();
        // characterCount() includes the separator that ends the last block, so one less is the
        // last valid caret position.
        const int length = doc->characterCount() - 1;
        if (pick(2) == 0 || doc->blockCount() < 2)
            return pick(length + 1);
        // Skips block 0, whose start is the start of the document and no break. A document of one
        // block has nothing to choose from and was dealt with above.
        const QTextBlock b = doc->findBlockByNumber(1 + pick(doc->blockCount() - 1));
        // pick(5) - 2 lies between -2 and 2, so the caret lands up to two places before or after
        // the block's start. The clamp matters near the end of the document, where a last block
        // may be shorter than that.
        return std::clamp(b.position() + pick(5) - 2, 0, length);
    };
    // Equal arguments give a bare caret. The position may also lie before the anchor, which makes
    // a backward selection.
    const auto setCaret = [&](int anchor, int position) {
        QTextCursor c = edited.textCursor();
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        edited.setTextCursor(c);
    };
    // The selection (or the caret) in the text.
    const auto selected = [&] {
        // Both ends are turned into text offsets before the length is taken, so soft breaks in
        // between are not counted. A selection of nothing but a soft break therefore has length 0,
        // like a caret.
        const QTextCursor c = edited.textCursor();
        const std::size_t from = textOffset(edited, c.selectionStart());
        return std::make_pair(from, textOffset(edited, c.selectionEnd()) - from);
    };
    // Reads the live selection, so it must be called before the key or command that changes the
    // pane.
    const auto replaceSelection = [&](const Text &with) {
        const auto [from, count] = selected();
        model.replace(from, count, with);
    };
    // Turns each line feed into the line end expected for typing. Other characters are copied one
    // UTF-16 unit at a time, which is enough for the letters used here.
    const auto asText = [&](const QString &typed) {
        Text t;
        for (QChar c : typed)
            t += c == u'\n' ? cps(typedEnd.toUtf8().constData()) : Text(1, char32_t(c.unicode()));
        return t;
    };
    // Names the steps done so far; a failed check prints it, so the sequence that led there can be
    // read.
    QString log;
    // Of twelve equally likely draws, undo or redo, cut or copy, and plain typing get two each,
    // the others one.
    for (int step = 0; step < 300; ++step) {
        switch (pick(12)) {
        case 0: {
            // Only moves the caret. The steps for Enter, Backspace, Delete, paste and typing
            // choose no place themselves but act on the caret or selection that earlier steps left
            // behind.
            const int at = place();
            setCaret(at, at);
            log += QStringLiteral(" move");
            break;
        }
        case 1: {
            // Selects up to ten places in either direction and types over them, often across a
            // soft break.
            const int at = place();
            setCaret(
                at, std::clamp(at + pick(21) - 10, 0, edited.document()->characterCount() - 1));
            const QString letter = letters.at(pick(int(letters.size())));
            replaceSelection(asText(letter));
            typeText(&edited, letter);
            log += QStringLiteral(" replace");
            break;
        }
        case 2:
            replaceSelection(asText(QStringLiteral("\n")));
            typeText(&edited, QStringLiteral("\n"));
            log += QStringLiteral(" enter");
            break;
        case 3: {
            // With a count of 0 the character before the caret goes, also when a lone soft break
            // is selected: removing just the break would change nothing in the text. At offset 0
            // nothing is removed.
            const auto [from, count] = selected();
            if (count > 0)
                model.erase(from, count);
            else if (from > 0)
                model.erase(from - 1, 1);
            pressKey(&edited, Qt::Key_Backspace);
            log += QStringLiteral(" backspace");
            break;
        }
        case 4: {
            const auto [from, count] = selected();
            // A selection loses its count characters, a caret the one after it. At the end of the
            // text, with nothing selected, the model stays as it is.
            if (count > 0 || from < model.size())
                model.erase(from, std::max<std::size_t>(count, 1));
            pressKey(&edited, Qt::Key_Delete);
            log += QStringLiteral(" delete");
            break;
        }
        case 5: {
            QString pasted;
            // Counts down from pick(6) to 0, so one to six characters are pasted, each with a
            // chance of one in six of being a line feed.
            for (int i = pick(6); i >= 0; --i)
                pasted += pick(6) == 0 ? QStringLiteral("\n") : QString(letters.at(pick(8)));
            QApplication::clipboard()->setText(pasted);
            replaceSelection(asText(pasted));
            QVERIFY(m_s->frame().dispatch(CMD_PASTE));
            log += QStringLiteral(" paste");
            break;
        }
        case 6:
        case 7: {
            const bool undo = pick(2) == 0;
            // Falls back to redo when undo is not available. A redo with nothing to bring back
            // leaves the current text, which is in history as well.
            if (undo && m_s->frame().commandState(CMD_UNDO).enabled)
                QVERIFY(m_s->frame().dispatch(CMD_UNDO));
            else
                edited.redo();
            // Undo and redo go back or forth to a text the pane held.
            const Text now = edited.GetPaneText();
            QVERIFY2(std::find(history.begin(), history.end(), now) != history.end(),
                qPrintable(log + (undo ? QStringLiteral(" undo") : QStringLiteral(" redo"))));
            // How many keystrokes one undo takes back is not predicted. The model takes over the
            // pane's text instead, once that has proved to be one the pane held before.
            model = now;
            log += undo ? QStringLiteral(" undo") : QStringLiteral(" redo");
            break;
        }
        case 8:
        case 9: {
            const int at = place();
            setCaret(
                at, std::clamp(at + pick(41) - 20, 0, edited.document()->characterCount() - 1));
            const auto [from, count] = selected();
            // Also ends the step when only a soft break is selected, since there is no text to
            // compare with the clipboard.
            if (count == 0)
                break;
            // What goes to the clipboard is the text, without soft breaks.
            const bool cut = pick(2) == 0;
            QVERIFY(m_s->frame().dispatch(cut ? CMD_CUT : CMD_COPY));
            QCOMPARE(QApplication::clipboard()->text(), clipboardText(model.substr(from, count)));
            if (cut)
                model.erase(from, count);
            log += cut ? QStringLiteral(" cut") : QStringLiteral(" copy");
            break;
        }
        default: {
            const QString letter = letters.at(pick(int(letters.size())));
            replaceSelection(asText(letter));
            typeText(&edited, letter);
            log += QStringLiteral(" type");
            break;
        }
        }
        // Only a change adds an entry, so moves and copies do not repeat the same text.
        if (history.back() != model)
            history.push_back(model);
        QVERIFY2(matches(), qPrintable(log));
    }
}

void TestLongLines::editsAtASoftBreak_data()
{
    // The two counts are in characters of the text; the soft break between them belongs to
    // neither. Taking out one character on one side of the break must leave the rest of the line
    // intact.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("removedBefore"); // characters taken before the break
    QTest::addColumn<int>("removedAfter");
    QTest::addColumn<QString>("inserted");
    QTest::newRow("Backspace after the break") << "backspace" << 1 << 0 << QString();
    QTest::newRow("Delete before the break") << "delete" << 0 << 1 << QString();
    QTest::newRow("typing at the break") << "type" << 0 << 0 << QStringLiteral("ы");
    QTest::newRow("line break at the break") << "enter" << 0 << 0 << QStringLiteral("\n");
    QTest::newRow("selection across the break replaced")
        << "replace" << 3 << 4 << QStringLiteral("ы");
    // What is typed into a block emptied between two soft breaks must not
    // take a break's part: the line break typed after it is a line end.
    QTest::newRow("typing into an emptied block")
        << "emptied" << 0 << CLexoriaView::SoftBlock << QStringLiteral("ы\n");
}

// Places the caret or selection at the first soft break, makes the edit of the row and computes
// the expected text by one replacement around that break.
void TestLongLines::editsAtASoftBreak()
{
    QFETCH(QString, edit);
    QFETCH(int, removedBefore);
    QFETCH(int, removedAfter);
    QFETCH(QString, inserted);
    m_s->app.setModes(1, 1, 0);
    CLexoriaView &upper = m_s->upper();
    const Text start
        = letterLine("абвгдежзийклмнопрстуфхцчшщъыьэюя", 2 * CLexoriaView::LongestBlock);
    upper.SetPaneText(start);
    upper.setFocus();
    const QTextBlock second = upper.document()->firstBlock().next();
    QVERIFY(CLexoriaView::continuesLine(second));
    const int breakAt = second.position(); // just after the soft break
    // One less than the editor position, because exactly one soft break lies before it. With n
    // characters in the first block, the second starts at editor position n + 1 but at text offset
    // n.
    const std::size_t offset = std::size_t(second.position() - 1);
    QTextCursor c = upper.textCursor();
    // Backspace from after the break, Delete from before it.
    c.setPosition(edit == QLatin1String("delete") ? breakAt - 1 : breakAt);
    // For the row with 3 and 4 this selects eight editor positions: three characters, the soft
    // break and four characters. Only seven characters leave the text.
    if (edit == QLatin1String("replace")) {
        c.setPosition(breakAt - 1 - removedBefore);
        c.setPosition(breakAt + removedAfter, QTextCursor::KeepAnchor);
    }
    const bool emptied = edit == QLatin1String("emptied");
    if (emptied) {
        // length() counts the block's separator, so one less is its number of characters. The row
        // takes that whole number away, which empties the block only if it is SoftBlock long.
        QCOMPARE(second.length() - 1, removedAfter);
        QVERIFY(CLexoriaView::continuesLine(second.next()));
        // Ends before the next soft break, so both breaks around the block are outside the
        // selection.
        c.setPosition(breakAt + removedAfter, QTextCursor::KeepAnchor);
    }
    upper.setTextCursor(c);
    if (edit == QLatin1String("backspace") || emptied)
        pressKey(&upper, Qt::Key_Backspace);
    else if (edit == QLatin1String("delete"))
        pressKey(&upper, Qt::Key_Delete);
    // In the row that empties the block, the typing comes after the Backspace above; in the rows
    // for typing, Enter and replacing it is the only edit.
    if (edit != QLatin1String("backspace") && edit != QLatin1String("delete"))
        typeText(&upper, inserted);
    Text expected = start;
    QString typed = inserted;
    typed.replace(QStringLiteral("\n"), QString::fromLatin1(TypedEnd));
    // Begins removedBefore characters ahead of the break and spans both counts: for 3 and 4 that
    // is seven characters from offset - 3.
    expected.replace(offset - std::size_t(removedBefore), std::size_t(removedBefore + removedAfter),
        cps(typed.toUtf8().constData()));
    QCOMPARE(upper.GetPaneText(), expected);
    QCOMPARE(withoutSoftBreaks(upper), editorChars(expected));
    Text converted = expected;
    m_s->app.CyrToLat(converted);
    QCOMPARE(m_s->lower().GetPaneText(), converted);
    // This row made several edits, a Backspace and then two typed characters, so it is not held to
    // the single undo below.
    if (emptied)
        return;
    // Undo brings back the text and its soft break.
    QVERIFY(m_s->frame().dispatch(CMD_UNDO));
    QCOMPARE(upper.GetPaneText(), start);
    QVERIFY(CLexoriaView::continuesLine(upper.document()->firstBlock().next()));
}

void TestLongLines::longLineFileRoundTrips()
{
    // Windows-1251 letters in one line of many blocks, then a CR LF line.
    std::string bytes;
    // Cycles through the 64 byte values 0xC0 to 0xFF: i = 63 gives 0xFF and i = 64 starts again at
    // 0xC0. Each byte is one letter, so the size in bytes is also the length of the line.
    for (int i = 0; bytes.size() < std::size_t(5 * CLexoriaView::LongestBlock); ++i)
        bytes += char(0xC0 + i % 64);
    bytes += "\r\n\xEA\xEE\xED\xE5\xF6";
    const QString path = m_dir.filePath(QStringLiteral("line.txt"));
    const QString copy = m_dir.filePath(QStringLiteral("line-saved.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
    f.close();
    m_s->app.setModes(1, 1, 0);
    QVERIFY(m_s->doc().OpenTextFile(path));
    CLexoriaView &upper = m_s->upper();
    QVERIFY(upper.document()->blockCount() > 4);
    // A line break typed and taken back at a soft break makes the pane read
    // its text from the editor again.
    upper.setFocus();
    QTextCursor c = upper.textCursor();
    // Block 2 begins inside the long line, right after its second soft break, as the first line
    // alone fills five times LongestBlock.
    c.setPosition(upper.document()->findBlockByNumber(2).position());
    upper.setTextCursor(c);
    typeText(&upper, QStringLiteral("\n"));
    pressKey(&upper, Qt::Key_Backspace);
    // Saved as Cyrillic text.
    m_s->prompter.addAnswer(Prompter::Answer::No);
    QVERIFY(m_s->doc().SaveTextFile(copy));
    QFile saved(copy);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Byte for byte: a soft break written out as a line end, or a changed CR LF, would make the
    // files differ.
    QCOMPARE(saved.readAll(), QByteArray::fromStdString(bytes));
}

void TestLongLines::longLineLengthLimit()
{
    // Soft breaks count for nothing against the typing limit.
    m_s->app.setTerminalMode(0);
    CLexoriaView &upper = m_s->upper();
    // One below the limit, so of the two letters typed next only the first fits.
    upper.SetPaneText(letterLine("абв", CLexoriaView::MaxUserChars - 1));
    QVERIFY(upper.document()->blockCount() > 100);
    upper.setFocus();
    upper.moveCursor(QTextCursor::End);
    typeText(&upper, QStringLiteral("гд"));
    QCOMPARE(upper.GetPaneText().size(), std::size_t(CLexoriaView::MaxUserChars));
    QCOMPARE(upper.GetPaneText().back(), U'г');
    // Nor as room that a selection across one frees: two characters and a
    // soft break selected leave room for two.
    const int breakAt = upper.document()->firstBlock().next().position() - 1;
    // Within the first block text offsets and editor positions agree. The selection from breakAt -
    // 1 to breakAt + 2 spans three positions but two characters, so of the pasted "где" only "гд"
    // fits. Were the break counted as room, the third letter would get in and exceed the limit.
    Text expected = upper.GetPaneText();
    expected.replace(std::size_t(breakAt) - 1, 2, cps("гд"));
    QTextCursor c = upper.textCursor();
    c.setPosition(breakAt - 1);
    c.setPosition(breakAt + 2, QTextCursor::KeepAnchor);
    upper.setTextCursor(c);
    QApplication::clipboard()->setText(QStringLiteral("где"));
    QVERIFY(m_s->frame().dispatch(CMD_PASTE));
    QCOMPARE(upper.GetPaneText(), expected);
}

void TestLongLines::copyAcrossSoftBreaks()
{
    // The clipboard gets the text without the soft breaks, however many the
    // selection holds.
    m_s->app.setTerminalMode(0);
    CLexoriaView &upper = m_s->upper();
    const Text line
        = letterLine("абвгдежзийклмнопрстуфхцчшщъыьэюя", 3 * CLexoriaView::LongestBlock);
    // At three times LongestBlock the select-all spans several soft breaks, not just one.
    upper.SetPaneText(line);
    QVERIFY(upper.document()->blockCount() > 3);
    QVERIFY(m_s->frame().dispatch(CMD_SELECT_ALL));
    QVERIFY(m_s->frame().dispatch(CMD_COPY));
    QCOMPARE(QApplication::clipboard()->text(), clipboardText(line));
}

void TestLongLines::typedSupplementaryCharacterAtTheLimit()
{
    // A character outside the Basic Multilingual Plane takes two places in
    // the editor: with one place left it does not fit, with two it does.
    m_s->app.setTerminalMode(0);
    CLexoriaView &upper = m_s->upper();
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Fills the pane up to one and then two places below the limit, so both sides of the border
    // are tried.
    for (const int room : { 1, 2 }) {
        const Text start = letterLine("абв", std::size_t(CLexoriaView::MaxUserChars - room));
        upper.SetPaneText(start);
        upper.setFocus();
        upper.moveCursor(QTextCursor::End);
        // Passes the whole character as the text of one key event; typed unit by unit, its two
        // surrogates would arrive separately.
        pressKey(&upper, 0, Qt::NoModifier, emoji);
        QCOMPARE(upper.GetPaneText(), room == 1 ? start : start + Text(1, U'\U0001F600'));
        // Each block border adds one separator to the raw text, so blockCount() - 1 is subtracted.
        // With room 1 the result stays at the limit minus 1; with room 2 the character's two units
        // bring it exactly to the limit.
        QCOMPARE(upper.document()->toRawText().size() - upper.document()->blockCount() + 1,
            room == 1 ? CLexoriaView::MaxUserChars - 1 : CLexoriaView::MaxUserChars);
    }
}

void TestLongLines::pastedLongLineIsCut()
{
    // A long line pasted is cut into blocks as part of the paste: keystrokes
    // in it stay cheap, and one undo takes it all back.
    m_s->app.setTerminalMode(0);
    CLexoriaView &upper = m_s->upper();
    const Text before = cps("начало конец");
    upper.SetPaneText(before);
    m_s->frame().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_s->frame()));
    upper.setFocus();
    QTRY_COMPARE(m_s->frame().activePane(), &upper);
    QTextCursor c = upper.textCursor();
    // Position 7 follows the six letters and the blank of "начало ", so the pasted line gets text
    // on both sides and its first and last blocks are joined with it.
    c.setPosition(7);
    upper.setTextCursor(c);
    const Text line = letterLine("жук", 3 * CLexoriaView::LongestBlock);
    QApplication::clipboard()->setText(toQString(line));
    QVERIFY(m_s->frame().dispatch(CMD_PASTE));
    QCOMPARE(upper.GetPaneText(), cps("начало ") + line + cps("конец"));
    QVERIFY(upper.document()->blockCount() > 3);
    // Looks at each block, as a single one left too long would be enough to make typing in it
    // slow. length() includes the separator, hence the - 1.
    for (QTextBlock b = upper.document()->firstBlock(); b.isValid(); b = b.next())
        QVERIFY(b.length() - 1 <= CLexoriaView::LongestBlock);
    QVERIFY(m_s->frame().dispatch(CMD_UNDO));
    QCOMPARE(upper.GetPaneText(), before);
    // The text alone would not reveal soft breaks left behind by the undo; a single block does.
    QCOMPARE(upper.document()->blockCount(), 1);
}

void TestLongLines::keyThatCutsUndoesAtOnce_data()
{
    QTest::addColumn<QString>("key");
    // True puts the caret at the start of the line after the long one, for Backspace; false puts
    // it at the end of the long line, for Delete and typing.
    QTest::addColumn<bool>("atLineStart");
    // The long line is held as blocks of which the last is as long as a block
    // may be: one more character in it makes it cut.
    QTest::newRow("letter typed at the end of a full block") << "type" << false;
    QTest::newRow("Backspace joining the next line to it") << "backspace" << true;
    QTest::newRow("Shift+Backspace, which the editor takes as Backspace")
        << "shift backspace" << true;
    QTest::newRow("Delete joining the next line to it") << "delete" << false;
}

void TestLongLines::keyThatCutsUndoesAtOnce()
{
    // A key whose edit is followed by a cut is taken back, cut and all, by
    // one undo, and brought back by one redo.
    QFETCH(QString, key);
    QFETCH(bool, atLineStart);
    m_s->app.setModes(1, 1, 0);
    CLexoriaView &upper = m_s->upper();
    const Text line
        = letterLine("абвгдежзийклмнопрстуфхцчшщъыьэюя", 3 * CLexoriaView::LongestBlock);
    const Text start = line + cps("\nгде");
    upper.SetPaneText(start);
    m_s->frame().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_s->frame()));
    upper.setFocus();
    QTRY_COMPARE(m_s->frame().activePane(), &upper);
    // The last block holds "где", so the one before it is the final piece of the long line.
    QTextBlock lineEnd = upper.document()->lastBlock().previous();
    // The test depends on this block being exactly full: with room left in it, the edit would
    // cause no cut and the undo below would prove nothing.
    QCOMPARE(lineEnd.length() - 1, CLexoriaView::LongestBlock);
    QTextCursor c = upper.textCursor();
    c.setPosition(
        atLineStart ? lineEnd.next().position() : lineEnd.position() + lineEnd.length() - 1);
    upper.setTextCursor(c);
    Text edited = start;
    // Typing adds one character to the full block. The other keys remove the line feed at
    // line.size(), which joins "где" to it and makes it three too long. Either way it must be cut.
    if (key == QLatin1String("type")) {
        typeText(&upper, QStringLiteral("ж"));
        edited.insert(line.size(), 1, U'ж');
    } else {
        pressKey(&upper,
            key.endsWith(QLatin1String("backspace")) ? Qt::Key_Backspace : Qt::Key_Delete,
            key.startsWith(QLatin1String("shift")) ? Qt::ShiftModifier : Qt::NoModifier);
        edited.erase(line.size(), 1);
    }
    QCOMPARE(upper.GetPaneText(), edited);
    // Shows that the cut has already taken place when the key returns, with no wait for later
    // events.
    for (QTextBlock b = upper.document()->firstBlock(); b.isValid(); b = b.next())
        QVERIFY(b.length() - 1 <= CLexoriaView::LongestBlock);
    QCOMPARE(withoutSoftBreaks(upper), editorChars(edited));
    QVERIFY(m_s->frame().dispatch(CMD_UNDO));
    // Were the cut an undo step of its own, this first undo would take back only the cut and the
    // text would still be the edited one.
    QCOMPARE(upper.GetPaneText(), start);
    QCOMPARE(withoutSoftBreaks(upper), editorChars(start));
    Text converted = start;
    m_s->app.CyrToLat(converted);
    QCOMPARE(m_s->lower().GetPaneText(), converted);
    // Must bring back the edit together with its cut, in one step as well.
    upper.redo();
    QCOMPARE(upper.GetPaneText(), edited);
    QCOMPARE(withoutSoftBreaks(upper), editorChars(edited));
}

// Provides main() with a QApplication, and the include after it brings in the meta-object code
// without which the slots could not be found and run.
QTEST_MAIN(TestLongLines)
#include "tst_ui_longlines.moc"
