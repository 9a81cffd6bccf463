// The two text panes in the real window: exact text through SetPaneText and
// GetPaneText, line ends of typed lines, live conversion in every mode, the
// modified flag, and editing commands.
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

// Drives two panes through program-set text, typed keys and dispatched commands, then compares
// what they hold with the expected code points, line ends included. A test sets the conversion
// modes, fills a pane with SetPaneText, which converts nothing by itself, and then makes an edit,
// after which the other pane may follow. Tests about one pane's own text turn terminal mode off so
// that no conversion joins in. The panes, document and frame are reached through m_s, which
// startOne and endOne bracket for one test row. The modified flag is cleared after the setup
// wherever a test asks whether an edit raised it.
class TestPanes : public QObject, public PaneSessions
{
    Q_OBJECT

private slots:
    void initTestCase() { startAll(); }
    // Qt Test runs this before each data row and cleanup after it, even when the row failed, so
    // rows must not count on text or modes left by an earlier one.
    void init() { startOne(); }
    void cleanup() { endOne(); }

    // Qt Test finds tests through the private slots and pairs a slot with the one named like it
    // plus _data. A test that is defined but not declared here does not run.
    void roundTrip_data();
    void roundTrip();
    void replaceChangedPart_data();
    void replaceChangedPart();
    void typedLineEnds_data();
    void typedLineEnds();
    void deletedLineEndJoinsLines();

    void liveConversion_data();
    void liveConversion();
    void editsSetModifiedAndConvert_data();
    void editsSetModifiedAndConvert();
    void programTextIsNoEdit();
    void otherPaneStaysAtEdit();
    void editingCommandStates();
    void nextPaneMovesFocus();
    void nextKeyAfterATableChangeConvertsWithIt();
    void lineBreakInAnEntryConvertsTheWholeText();
};

void TestPanes::roundTrip_data()
{
    QTest::addColumn<Text>("text");
    QTest::newRow("empty") << Text();
    QTest::newRow("one line") << cps("Привет, мир");
    QTest::newRow("CR LF lines") << cps("один\r\nдва\r\nтри");
    QTest::newRow("lone CR") << cps("один\rдва");
    QTest::newRow("lone LF") << cps("один\nдва");
    // The runs \n\r and \r\r\n are there because they hold the characters of CR LF in another
    // order or with one too many; reading them as the wrong pair would change the text that comes
    // back.
    QTest::newRow("mixed ends") << cps("a\r\nb\rc\nd\n\re\r\r\n");
    QTest::newRow("ends only") << cps("\r\n\r\n\n\r");
    QTest::newRow("trailing CR LF") << cps("строка\r\n");
    // The pieces add up to NUL, a, NUL, b, NUL. Text(1, 0) is one character of value 0, not an
    // empty text, and a plain C string would end at the first NUL.
    QTest::newRow("NUL inside and at the edges")
        << withCodePoint("", 0, "a") + Text(1, 0) + withCodePoint("b", 0, "");
    // Qt's text document uses U+2029 for its own block ends, and U+FDD0 and U+FDD1 below for frame
    // borders. As part of the user's text they must come back as characters, not turn into
    // structure.
    QTest::newRow("paragraph separator") << withCodePoint("a", 0x2029, "b");
    QTest::newRow("line separator") << withCodePoint("a", 0x2028, "b");
    QTest::newRow("frame markers")
        << withCodePoint("a", 0xFDD0, "") + withCodePoint("", 0xFDD1, "b");
    QTest::newRow("placeholder itself") << withCodePoint("a", CLexoriaView::Placeholder, "b");
    // Two separate elements, 0xD800 and 0xDC00. Put side by side in UTF-16 they would read as the
    // single character U+10000, so the pane has to keep them apart to give two back.
    QTest::newRow("lone surrogates in pair order")
        << withCodePoint("", 0xD800, "") + Text(1, 0xDC00);
    // One past U+10FFFF, the last code point, so UTF-16 has no way to write it and the pane must
    // keep the value by other means.
    QTest::newRow("outside Unicode") << withCodePoint("a", 0x110000, "b");
    // The literal is cut in two because a hex escape takes as many hex digits as follow: an
    // undivided \x80b would swallow the letter b. The c after \xA0 below is split off for the same
    // reason.
    QTest::newRow("supplementary") << cps("a\xF0\x9F\x98\x80"
                                          "b");
    QTest::newRow("tab and nbsp") << cps("a\tb\xC2\xA0"
                                         "c");
    QTest::newRow("every 1251 byte") << everyByte();
    // One letter first puts each pair's first half where a soft break falls.
    QTest::newRow("long line of supplementary characters")
        << cps("a") + Text(std::size_t(CLexoriaView::LongestBlock), U'\U0001F600');
}

void TestPanes::roundTrip()
{
    QFETCH(Text, text);
    for (CLexoriaView *pane : { &m_s->upper(), &m_s->lower() }) {
        m_s->app.setTerminalMode(0);
        pane->SetPaneText(text);
        QCOMPARE(show(pane->GetPaneText()), show(text));
        QCOMPARE(pane->isPaneEmpty(), text.empty());
        // The second comparison catches a pane that returns the right text when just filled but
        // loses something once touch has worked on it.
        touch(*pane);
        QCOMPARE(show(pane->GetPaneText()), show(text));
    }
}

void TestPanes::replaceChangedPart_data()
{
    QTest::addColumn<Text>("before");
    QTest::addColumn<Text>("after");
    // Compared character by character, only an LF is new here: a\r in front and b behind are
    // common to both. The change therefore falls inside a line end, which the editor sees as one
    // break. The next three rows disturb a line end in the same way.
    QTest::newRow("CR becomes CR LF") << cps("a\rb") << cps("a\r\nb");
    QTest::newRow("CR LF becomes CR") << cps("a\r\nb") << cps("a\rb");
    QTest::newRow("CR LF becomes LF") << cps("a\r\nb") << cps("a\nb");
    QTest::newRow("LF becomes CR LF") << cps("a\nb") << cps("a\r\nb");
    QTest::newRow("line inserted") << cps("a\r\nb") << cps("a\r\n\nb");
    QTest::newRow("end added") << cps("ab\r\ncd") << cps("ab\r\ncd\r\n");
    QTest::newRow("end removed") << cps("ab\r\ncd\r\n") << cps("ab\r\ncd");
    // Four lines become five: the CR after two turns into CR LF, a line holding 2 comes in with an
    // LF, and the first and last lines stay as they were.
    QTest::newRow("middle line changed")
        << cps("one\r\ntwo\rthree\nfour") << cps("one\r\ntwo\r\n2\nthree\nfour");
    QTest::newRow("lines joined") << cps("a\r\nb\rc\nd") << cps("abcd");
    QTest::newRow("emptied") << cps("a\r\nb") << Text();
    QTest::newRow("NUL changed") << withCodePoint("a", 0, "b") << withCodePoint("a", 0x2029, "b");
    // Nothing is shared at either end, a against CR and c against CR, so the whole text has to be
    // replaced.
    QTest::newRow("all different") << cps("abc") << cps("\r\nxyz\r");
}

void TestPanes::replaceChangedPart()
{
    QFETCH(Text, before);
    QFETCH(Text, after);
    m_s->app.setTerminalMode(0);
    CLexoriaView &pane = m_s->lower();
    pane.SetPaneText(before);
    // The second call is the one under test: it meets a pane that already holds before, where the
    // round trip test starts from whatever the pane held.
    pane.SetPaneText(after);
    QCOMPARE(show(pane.GetPaneText()), show(after));
    // The same text back is not enough: an extra empty line in the editor
    // would put later edits in the wrong place.
    QCOMPARE(pane.document()->blockCount(), lineCount(after));
    touch(pane);
    QCOMPARE(show(pane.GetPaneText()), show(after));
}

void TestPanes::typedLineEnds_data()
{
    QTest::addColumn<Text>("before");
    QTest::addColumn<int>("at");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<Text>("after");
    // A break typed or pasted takes the line end that the text already uses
    // (its first one); a text without any takes the platform's.
    QTest::newRow("new text") << Text() << 0 << false << cps("ab") + cps(TypedEnd) + cps("cd");
    QTest::newRow("one line") << cps("wxyz") << 2 << false
                              << cps("wxab") + cps(TypedEnd) + cps("cdyz");
    QTest::newRow("CR LF text") << cps("wx\r\nyz\rq") << 1 << false << cps("wab\r\ncdx\r\nyz\rq");
    QTest::newRow("LF first") << cps("wx\nyz\r\nq") << 1 << false << cps("wab\ncdx\nyz\r\nq");
    // Positions count a line break as one: w is at 0, x at 1, the break at 2, y at 3 and z at 4.
    // Position 4 is thus between y and z, and the new break takes the CR of the first line, not
    // the LF that ends its own.
    QTest::newRow("lone CR first") << cps("wx\ryz\nq") << 4 << false << cps("wx\ryab\rcdz\nq");
    QTest::newRow("pasted into CR LF") << cps("wx\r\nyz") << 1 << true << cps("wab\r\ncdx\r\nyz");
    QTest::newRow("pasted into new text")
        << Text() << 0 << true << cps("ab") + cps(TypedEnd) + cps("cd");
}

void TestPanes::typedLineEnds()
{
    QFETCH(Text, before);
    QFETCH(int, at);
    QFETCH(bool, paste);
    QFETCH(Text, after);
    m_s->app.setTerminalMode(0);
    CLexoriaView &pane = m_s->upper();
    pane.SetPaneText(before);
    QTextCursor c = pane.textCursor();
    c.setPosition(at);
    pane.setTextCursor(c);
    if (paste) {
        // The clipboard text has a bare LF, so the CR LF expected in some rows can only come from
        // the pane's choice of line end.
        QApplication::clipboard()->setText(QStringLiteral("ab\ncd"));
        QVERIFY(m_s->frame().dispatch(CMD_PASTE));
    } else {
        typeText(&pane, QStringLiteral("ab\ncd"));
    }
    QCOMPARE(show(pane.GetPaneText()), show(after));
}

void TestPanes::deletedLineEndJoinsLines()
{
    // A break typed inside a line that came with CR LF: the line keeps its
    // own end after the second part; deleting the typed break joins the
    // lines under the end of the second one.
    m_s->app.setTerminalMode(0);
    CLexoriaView &pane = m_s->upper();
    pane.SetPaneText(cps("abcd\r\nef\rg"));
    QTextCursor c = pane.textCursor();
    c.setPosition(2);
    pane.setTextCursor(c);
    typeText(&pane, QStringLiteral("\n"));
    // The typed break takes CR LF, the text's first end, while cd keeps the CR LF it came with and
    // the lone CR after ef is untouched.
    QCOMPARE(show(pane.GetPaneText()), show(cps("ab\r\ncd\r\nef\rg")));
    // The cursor c is a copy, so it has to be placed again and handed back to the pane. The end of
    // the first block is position 2, just before the typed break, which makes Delete remove that
    // break and no letter.
    c.setPosition(0);
    c.movePosition(QTextCursor::EndOfBlock);
    pane.setTextCursor(c);
    pressKey(&pane, Qt::Key_Delete);
    QCOMPARE(show(pane.GetPaneText()), show(cps("abcd\r\nef\rg")));
}

void TestPanes::liveConversion_data()
{
    QTest::addColumn<int>("terminal");
    QTest::addColumn<int>("cyrLat");
    QTest::addColumn<int>("latCyr");
    QTest::addColumn<bool>("editUpper");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("converts");

    // A Latin letter typed above and a Cyrillic one below: converting back
    // would change the edited pane, so a loop cannot go unseen.
    const QString latin = QStringLiteral("c");
    const QString cyrillic = QStringLiteral("ц");
    QTest::newRow("T on, C on: upper converts") << 1 << 1 << 0 << true << latin << true;
    QTest::newRow("T on, C on: lower does not") << 1 << 1 << 0 << false << cyrillic << false;
    QTest::newRow("T on, L on: lower converts") << 1 << 0 << 1 << false << cyrillic << true;
    QTest::newRow("T on, L on: upper does not") << 1 << 0 << 1 << true << latin << false;
    // With both directions on, only the one leading away from the edited pane may run. The change
    // count in the test would show a conversion coming back.
    QTest::newRow("both: upper, once") << 1 << 1 << 1 << true << latin << true;
    QTest::newRow("both: lower, once") << 1 << 1 << 1 << false << cyrillic << true;
    QTest::newRow("no direction: upper") << 1 << 0 << 0 << true << latin << false;
    QTest::newRow("no direction: lower") << 1 << 0 << 0 << false << cyrillic << false;
    QTest::newRow("T off: upper") << 0 << 1 << 1 << true << latin << false;
    QTest::newRow("T off: lower") << 0 << 1 << 1 << false << cyrillic << false;
    // Any value other than zero has to switch terminal mode on, not just 1.
    QTest::newRow("T 5 counts as on") << 5 << 1 << 0 << true << latin << true;
}

void TestPanes::liveConversion()
{
    QFETCH(int, terminal);
    QFETCH(int, cyrLat);
    QFETCH(int, latCyr);
    QFETCH(bool, editUpper);
    QFETCH(QString, typed);
    QFETCH(bool, converts);

    CLexoriaApp &app = m_s->app;
    app.setModes(terminal, cyrLat, latCyr);
    CLexoriaView &edited = editUpper ? m_s->upper() : m_s->lower();
    CLexoriaView &other = editUpper ? m_s->lower() : m_s->upper();
    // This text is no conversion of the edited pane's, so when a key converts, the whole of it
    // must give way; adding just the converted letter would leave old words behind.
    const Text otherBefore = cps("прежний текст");
    other.SetPaneText(otherBefore);
    edited.SetPaneText(cps("ab\r\n"));
    m_s->doc().SetTextModified(false);

    int otherChanges = 0;
    // Connected after both panes are filled, so the setup is not counted. Exactly one change is
    // allowed when converting and none otherwise, which also catches a rewrite that ends with the
    // same text.
    connect(other.document(), &QTextDocument::contentsChanged, this, [&] { ++otherChanges; });
    edited.setFocus();
    edited.moveCursor(QTextCursor::End);
    typeText(&edited, typed);

    const Text editedText = cps("ab\r\n") + fromUtf8(typed.toStdString());
    QCOMPARE(show(edited.GetPaneText()), show(editedText));
    Text expected = converts ? editedText : otherBefore;
    // The conversion works in place, on the whole edited text including the ab line set by the
    // program, and its direction follows from which pane was edited.
    if (converts)
        editUpper ? app.CyrToLat(expected) : app.LatToCyr(expected);
    QCOMPARE(show(other.GetPaneText()), show(expected));
    QCOMPARE(otherChanges, converts ? 1 : 0);
    QVERIFY(m_s->doc().IsTextModified());
}

void TestPanes::editsSetModifiedAndConvert_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("expectedUpper");
    QTest::newRow("typing") << "type"
                            << "мирк";
    QTest::newRow("deleting") << "backspace"
                              << "ми";
    QTest::newRow("cutting") << "cut"
                             << "";
    QTest::newRow("pasting") << "paste"
                             << "мирщи";
    QTest::newRow("undoing") << "undo"
                             << "мир";
}

void TestPanes::nextKeyAfterATableChangeConvertsWithIt()
{
    // Only the edited letters are converted on a key; after the table in use
    // changed, the rest of the other pane must follow it as well.
    CLexoriaView &upper = m_s->upper();
    m_s->app.setModes(1, 1, 0);
    m_s->app.UseGostTable();
    typeText(&upper, QStringLiteral("жук"));
    QCOMPARE(show(m_s->lower().GetPaneText()), show(cps("zhuk")));
    Table table = m_s->app.GostTable;
    table[15] = cps("zz"); // ж
    m_s->app.UseUserTable(table);
    // The lower pane held zhuk. Converting just the new letter would give zhuki; the expected
    // zzuki shows that the ж typed under the former table was converted again.
    typeText(&upper, QStringLiteral("и"));
    QCOMPARE(show(m_s->lower().GetPaneText()), show(cps("zzuki")));
}

void TestPanes::editsSetModifiedAndConvert()
{
    QFETCH(QString, edit);
    QFETCH(QString, expectedUpper);
    CLexoriaView &upper = m_s->upper();
    m_s->app.setModes(1, 1, 0);
    upper.SetPaneText(cps("мир"));
    QTextCursor end = upper.textCursor();
    end.movePosition(QTextCursor::End);
    upper.setTextCursor(end);
    // Undo needs an edit to take back, so ы is typed first and seen to arrive below as y. The flag
    // is cleared only after that, which leaves the undo itself to raise it.
    if (edit == QLatin1String("undo")) {
        typeText(&upper, QStringLiteral("ы"));
        QCOMPARE(show(m_s->lower().GetPaneText()), show(cps("miry")));
    }
    m_s->doc().SetTextModified(false);

    if (edit == QLatin1String("type")) {
        typeText(&upper, QStringLiteral("к"));
    } else if (edit == QLatin1String("backspace")) {
        pressKey(&upper, Qt::Key_Backspace);
    } else if (edit == QLatin1String("cut")) {
        QVERIFY(m_s->frame().dispatch(CMD_SELECT_ALL));
        QVERIFY(m_s->frame().dispatch(CMD_CUT));
    } else if (edit == QLatin1String("paste")) {
        QApplication::clipboard()->setText(QStringLiteral("щи"));
        QVERIFY(m_s->frame().dispatch(CMD_PASTE));
    } else if (edit == QLatin1String("undo")) {
        QVERIFY(m_s->frame().commandState(CMD_UNDO).enabled);
        QVERIFY(m_s->frame().dispatch(CMD_UNDO));
    }

    const Text upperText = upper.GetPaneText();
    QCOMPARE(show(upperText), show(fromUtf8(expectedUpper.toStdString())));
    // The expected lower text is worked out from what the upper pane really holds, so cutting
    // everything must leave the lower pane empty too.
    Text expectedLower = upperText;
    m_s->app.CyrToLat(expectedLower);
    QCOMPARE(show(m_s->lower().GetPaneText()), show(expectedLower));
    QVERIFY(m_s->doc().IsTextModified());
}

void TestPanes::programTextIsNoEdit()
{
    m_s->app.setModes(1, 1, 1);
    m_s->doc().SetTextModified(false);
    m_s->upper().SetPaneText(cps("щука"));
    // Both directions are on, yet the lower pane stays empty: filling a pane from the program must
    // not set off live conversion.
    QVERIFY(m_s->lower().isPaneEmpty());
    QVERIFY(!m_s->doc().IsTextModified());

    // Conversion by command rewrites the other pane and leaves the flag.
    QVERIFY(m_s->frame().dispatch(CMD_CYR_TO_LAT));
    Text expected = cps("щука");
    m_s->app.CyrToLat(expected);
    QCOMPARE(show(m_s->lower().GetPaneText()), show(expected));
    QCOMPARE(show(m_s->upper().GetPaneText()), show(cps("щука")));
    QVERIFY(!m_s->doc().IsTextModified());
    QVERIFY(m_s->frame().dispatch(CMD_LAT_TO_CYR));
    QVERIFY(!m_s->doc().IsTextModified());
    // What the program put in cannot be undone by the user.
    QVERIFY(!m_s->frame().commandState(CMD_UNDO).enabled);
}

void TestPanes::otherPaneStaysAtEdit()
{
    m_s->app.setModes(1, 1, 0);
    // A small window makes sure 400 lines do not fit, since without a scroll range the position
    // checks below would mean nothing.
    m_s->frame().resize(500, 400);
    QString lines;
    for (int i = 0; i < 400; ++i)
        lines += QStringLiteral("строка номер %1\r\n").arg(i);
    CLexoriaView &upper = m_s->upper();
    upper.SetPaneText(fromUtf8(lines.toStdString()));
    m_s->frame().dispatch(CMD_CYR_TO_LAT);
    QApplication::processEvents();

    // Typing near the end: the lower pane must show the end, not its top.
    QTextCursor c = upper.textCursor();
    c.movePosition(QTextCursor::End);
    c.movePosition(QTextCursor::PreviousBlock);
    upper.setTextCursor(c);
    upper.ensureCursorVisible();
    typeText(&upper, QStringLiteral("ж"));
    QApplication::processEvents();
    QScrollBar *bar = m_s->lower().verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QVERIFY2(bar->value() > bar->maximum() / 2, qPrintable(QString::number(bar->value())));
    // The point (2, 2) lies in the top left corner of the lower pane, so this is the first line in
    // view, counted from 0. It must be past 300 of about 400.
    const QTextBlock shown = m_s->lower().cursorForPosition(QPoint(2, 2)).block();
    QVERIFY(shown.blockNumber() > 300);
}

void TestPanes::editingCommandStates()
{
    CMainFrame &f = m_s->frame();
    m_s->app.setTerminalMode(0);
    CLexoriaView &upper = m_s->upper();
    upper.setFocus();
    QApplication::processEvents();
    QVERIFY(!f.commandState(CMD_SELECT_ALL).enabled);
    QVERIFY(!f.commandState(CMD_COPY).enabled);
    QVERIFY(!f.commandState(CMD_CUT).enabled);
    QVERIFY(!f.commandState(CMD_UNDO).enabled);
    QVERIFY(f.commandState(CMD_NEXT_PANE).enabled);
    QVERIFY(f.commandState(CMD_PREV_PANE).enabled);

    typeText(&upper, QStringLiteral("да"));
    QVERIFY(f.commandState(CMD_SELECT_ALL).enabled);
    QVERIFY(f.commandState(CMD_UNDO).enabled);
    QVERIFY(f.dispatch(CMD_SELECT_ALL));
    QVERIFY(f.commandState(CMD_COPY).enabled);
    QVERIFY(f.commandState(CMD_CUT).enabled);
    QVERIFY(f.dispatch(CMD_COPY));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("да"));
    QVERIFY(f.commandState(CMD_PASTE).enabled);
    // The selection stays while the clipboard is emptied, so paste must go off and copy must stay
    // on. commandState answers at once; the actions are polled because they change later.
    QApplication::clipboard()->clear();
    QVERIFY(!f.commandState(CMD_PASTE).enabled);
    // The tool bar follows at idle time.
    QTRY_VERIFY(!f.actions().action(CMD_PASTE)->isEnabled());
    QTRY_VERIFY(f.actions().action(CMD_COPY)->isEnabled());
}

void TestPanes::nextPaneMovesFocus()
{
    // Focus moves only within an active window, which a display may grant a
    // little later than asked.
    CMainFrame &f = m_s->frame();
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    m_s->upper().setFocus();
    QTRY_COMPARE(f.activePane(), &m_s->upper());
    QVERIFY(f.dispatch(CMD_NEXT_PANE));
    QTRY_COMPARE(f.activePane(), &m_s->lower());
    // Editing commands act on the active pane.
    m_s->lower().SetPaneText(cps("нижний"));
    m_s->upper().SetPaneText(cps("верхний"));
    QVERIFY(f.dispatch(CMD_SELECT_ALL));
    QVERIFY(m_s->lower().textCursor().hasSelection());
    QVERIFY(!m_s->upper().textCursor().hasSelection());
    QVERIFY(f.dispatch(CMD_PREV_PANE));
    QTRY_COMPARE(f.activePane(), &m_s->upper());
}

QTEST_MAIN(TestPanes)
#include "tst_ui_panes.moc"

void TestPanes::lineBreakInAnEntryConvertsTheWholeText()
{
    // An entry that holds a line break matches across lines, so a key
    // converts the whole text again, not only its line.
    Table table = m_s->app.GostTable;
    table[0] = cps("q\nw"); // А
    m_s->app.UseUserTable(table);
    m_s->app.setModes(1, 0, 1);
    CLexoriaView &lower = m_s->lower();
    lower.SetPaneText(cps("q\n"));
    // Brings the upper pane in step with q and its line end before the key. The full conversion at
    // w then cannot be put down to an upper pane that was still empty.
    QVERIFY(m_s->frame().dispatch(CMD_LAT_TO_CYR));
    lower.setFocus();
    lower.moveCursor(QTextCursor::End);
    typeText(&lower, QStringLiteral("w"));
    QCOMPARE(show(lower.GetPaneText()), show(cps("q\nw")));
    // The w completes the entry q, LF, w, so two lines below become the single letter А above.
    // Converting only the line of the key would leave the upper pane with two lines.
    QCOMPARE(show(m_s->upper().GetPaneText()), show(cps("А")));
}
