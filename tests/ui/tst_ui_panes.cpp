// The two text panes in the real window: exact text through SetPaneText and
// GetPaneText, line ends of typed lines, live conversion in every mode, the
// modified flag, and editing commands.
#include "helper_session.h"

#include "lexoria/core/codepage.h"
#include "lexoria/core/textformat.h"
#include "ui/actioncollection.h"
#include "ui/lexoriaview.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using namespace lexoria;
using namespace lexoria::testing;

Q_DECLARE_METATYPE(lexoria::Text)

namespace {

const char *const TypedEnd = SystemLineEnding == LineEnding::CrLf ? "\r\n" : "\n";

// Every Windows-1251 byte in one text, NUL and both line-end bytes included.
Text everyByte()
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += char(b);
    return decodeWindows1251(bytes);
}

// `length` characters in lines of 1,024 (a line of a million characters
// would spend its time in layout, not in what is tested).
Text longText(std::size_t length)
{
    Text t;
    t.reserve(length);
    while (t.size() < length)
        t += (t.size() % 1024 == 1023) ? U'\n' : U'а';
    t.back() = U'а';
    return t;
}

// Lines the editor should show for `text`: one more than its line ends, a
// CR LF pair counted once.
int lineCount(const Text &text)
{
    int lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'\n'
            || (text[i] == U'\r' && (i + 1 == text.size() || text[i + 1] != U'\n')))
            ++lines;
    }
    return lines;
}

Text withCodePoint(const char *before, char32_t c, const char *after)
{
    return cps(before) + Text(1, c) + cps(after);
}

// A user edit that leaves the text as it was but makes the pane read its
// text from the editor again instead of from what was last put in.
void touch(CLexoriaView &pane)
{
    QTextCursor c = pane.textCursor();
    c.movePosition(QTextCursor::End);
    pane.setTextCursor(c);
    typeText(&pane, QStringLiteral("x"));
    pressKey(&pane, Qt::Key_Backspace);
}

// `length` characters of `letters` over and over: one line, no blank.
Text letterLine(const char *letters, std::size_t length)
{
    const Text pattern = cps(letters);
    Text t;
    while (t.size() < length)
        t += pattern.substr(0, std::min(pattern.size(), length - t.size()));
    return t;
}

// The editor's characters without its soft breaks: what the pane's text
// stands for in the editor.
QString withoutSoftBreaks(const CLexoriaView &pane)
{
    QString out;
    const QTextBlock first = pane.document()->firstBlock();
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        if (b != first && !CLexoriaView::continuesLine(b))
            out += QChar(QChar::ParagraphSeparator);
        out += b.text();
    }
    return out;
}

// Where editor position `position` is in the text of a pane whose lines end
// in LF and whose characters take one position each.
std::size_t textOffset(const CLexoriaView &pane, int position)
{
    QTextBlock b = pane.document()->findBlock(position);
    std::size_t offset = std::size_t(position - b.position());
    while (b.blockNumber() > 0) {
        const bool soft = CLexoriaView::continuesLine(b);
        b = b.previous();
        offset += std::size_t(b.length() - 1) + (soft ? 0 : 1);
    }
    return offset;
}

// Text as the clipboard holds it: LF for every line end.
QString clipboardText(const Text &text)
{
    QString out;
    for (char32_t c : text)
        out += c == U'\r' ? QString() : QString::fromUcs4(&c, 1);
    return out;
}

// Clipboard data whose owner offers text, answers `answers` reads of it and
// is gone after the first: no more data, and no formats either.
class VanishingOwner : public QMimeData
{
public:
    VanishingOwner(QString text, int answers)
        : m_text(std::move(text))
        , m_answers(answers)
    {
    }

    int reads() const { return m_reads; }

    QStringList formats() const override
    {
        return m_reads == 0 ? QStringList { QStringLiteral("text/plain") } : QStringList();
    }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (mimeType != QLatin1String("text/plain"))
            return QVariant();
        if (m_reads++ >= m_answers)
            return QVariant();
        return type.id() == QMetaType::QString ? QVariant(m_text) : QVariant(m_text.toUtf8());
    }

private:
    QString m_text;
    int m_answers;
    mutable int m_reads = 0;
};

} // namespace

class TestPanes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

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
    void userLengthLimit();
    void nextKeyAfterATableChangeConvertsWithIt();
    void randomEditsMatchFullConversion_data();
    void randomEditsMatchFullConversion();
    void wrapping_data();
    void wrapping();
    void pasteAtLimitKeepsPairs_data();
    void pasteAtLimitKeepsPairs();
    void longLineEditsKeepTheText_data();
    void longLineEditsKeepTheText();
    void editsAtASoftBreak_data();
    void editsAtASoftBreak();
    void longLineFileRoundTrips();
    void longLineLengthLimit();
    void copyAcrossSoftBreaks();
    void typingAtTheEndOfTwoLines();
    void lineBreakInAnEntryConvertsTheWholeText();
    void typedSupplementaryCharacterAtTheLimit();
    void pastedLongLineIsCut();
    void keyThatCutsUndoesAtOnce_data();
    void keyThatCutsUndoesAtOnce();
    void pasteFromAnOwnerThatStopsAnswering_data();
    void pasteFromAnOwnerThatStopsAnswering();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Session> m_s;
};

void TestPanes::initTestCase()
{
    isolateUserConfig();
    QVERIFY(m_dir.isValid());
}

void TestPanes::init()
{
    static int run = 0;
    m_s = std::make_unique<Session>(m_dir.filePath(QStringLiteral("store%1.conf").arg(++run)));
    QVERIFY(m_s->start());
    m_s->upper().setFocus();
}

void TestPanes::cleanup()
{
    // Nothing may be left to ask at the end: the document is left unmodified.
    m_s->doc().SetTextModified(false);
    m_s.reset();
}

void TestPanes::roundTrip_data()
{
    QTest::addColumn<Text>("text");
    QTest::newRow("empty") << Text();
    QTest::newRow("one line") << cps("Привет, мир");
    QTest::newRow("CR LF lines") << cps("один\r\nдва\r\nтри");
    QTest::newRow("lone CR") << cps("один\rдва");
    QTest::newRow("lone LF") << cps("один\nдва");
    QTest::newRow("mixed ends") << cps("a\r\nb\rc\nd\n\re\r\r\n");
    QTest::newRow("ends only") << cps("\r\n\r\n\n\r");
    QTest::newRow("trailing CR LF") << cps("строка\r\n");
    QTest::newRow("NUL inside and at the edges")
        << withCodePoint("", 0, "a") + Text(1, 0) + withCodePoint("b", 0, "");
    QTest::newRow("paragraph separator") << withCodePoint("a", 0x2029, "b");
    QTest::newRow("line separator") << withCodePoint("a", 0x2028, "b");
    QTest::newRow("frame markers")
        << withCodePoint("a", 0xFDD0, "") + withCodePoint("", 0xFDD1, "b");
    QTest::newRow("placeholder itself") << withCodePoint("a", CLexoriaView::Placeholder, "b");
    QTest::newRow("lone surrogates in pair order")
        << withCodePoint("", 0xD800, "") + Text(1, 0xDC00);
    QTest::newRow("outside Unicode") << withCodePoint("a", 0x110000, "b");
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
        touch(*pane);
        QCOMPARE(show(pane->GetPaneText()), show(text));
    }
}

void TestPanes::replaceChangedPart_data()
{
    QTest::addColumn<Text>("before");
    QTest::addColumn<Text>("after");
    QTest::newRow("CR becomes CR LF") << cps("a\rb") << cps("a\r\nb");
    QTest::newRow("CR LF becomes CR") << cps("a\r\nb") << cps("a\rb");
    QTest::newRow("CR LF becomes LF") << cps("a\r\nb") << cps("a\nb");
    QTest::newRow("LF becomes CR LF") << cps("a\nb") << cps("a\r\nb");
    QTest::newRow("line inserted") << cps("a\r\nb") << cps("a\r\n\nb");
    QTest::newRow("end added") << cps("ab\r\ncd") << cps("ab\r\ncd\r\n");
    QTest::newRow("end removed") << cps("ab\r\ncd\r\n") << cps("ab\r\ncd");
    QTest::newRow("middle line changed")
        << cps("one\r\ntwo\rthree\nfour") << cps("one\r\ntwo\r\n2\nthree\nfour");
    QTest::newRow("lines joined") << cps("a\r\nb\rc\nd") << cps("abcd");
    QTest::newRow("emptied") << cps("a\r\nb") << Text();
    QTest::newRow("NUL changed") << withCodePoint("a", 0, "b") << withCodePoint("a", 0x2029, "b");
    QTest::newRow("all different") << cps("abc") << cps("\r\nxyz\r");
}

void TestPanes::replaceChangedPart()
{
    QFETCH(Text, before);
    QFETCH(Text, after);
    m_s->app.setTerminalMode(0);
    CLexoriaView &pane = m_s->lower();
    pane.SetPaneText(before);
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
    QCOMPARE(show(pane.GetPaneText()), show(cps("ab\r\ncd\r\nef\rg")));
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
    QTest::newRow("both: upper, once") << 1 << 1 << 1 << true << latin << true;
    QTest::newRow("both: lower, once") << 1 << 1 << 1 << false << cyrillic << true;
    QTest::newRow("no direction: upper") << 1 << 0 << 0 << true << latin << false;
    QTest::newRow("no direction: lower") << 1 << 0 << 0 << false << cyrillic << false;
    QTest::newRow("T off: upper") << 0 << 1 << 1 << true << latin << false;
    QTest::newRow("T off: lower") << 0 << 1 << 1 << false << cyrillic << false;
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
    const Text otherBefore = cps("прежний текст");
    other.SetPaneText(otherBefore);
    edited.SetPaneText(cps("ab\r\n"));
    m_s->doc().SetTextModified(false);

    int otherChanges = 0;
    connect(other.document(), &QTextDocument::contentsChanged, this, [&] { ++otherChanges; });
    edited.setFocus();
    edited.moveCursor(QTextCursor::End);
    typeText(&edited, typed);

    const Text editedText = cps("ab\r\n") + fromUtf8(typed.toStdString());
    QCOMPARE(show(edited.GetPaneText()), show(editedText));
    Text expected = converts ? editedText : otherBefore;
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

void TestPanes::userLengthLimit()
{
    m_s->app.setTerminalMode(0);
    CLexoriaView &upper = m_s->upper();
    upper.SetPaneText(longText(CLexoriaView::MaxUserChars - 1));
    QTextCursor end = upper.textCursor();
    end.movePosition(QTextCursor::End);
    upper.setTextCursor(end);
    typeText(&upper, QStringLiteral("бв"));
    QCOMPARE(upper.GetPaneText().size(), std::size_t(CLexoriaView::MaxUserChars));
    QCOMPARE(upper.GetPaneText().back(), U'б');
    QApplication::clipboard()->setText(QStringLiteral("где"));
    pressKey(&upper, Qt::Key_Backspace);
    QVERIFY(m_s->frame().dispatch(CMD_PASTE));
    QCOMPARE(upper.GetPaneText().size(), std::size_t(CLexoriaView::MaxUserChars));
    QCOMPARE(upper.GetPaneText().back(), U'г');
    // Text the program puts in is not limited.
    upper.SetPaneText(longText(CLexoriaView::MaxUserChars + 10));
    QCOMPARE(upper.GetPaneText().size(), std::size_t(CLexoriaView::MaxUserChars + 10));
}

void TestPanes::randomEditsMatchFullConversion_data()
{
    QTest::addColumn<bool>("editUpper");
    QTest::addColumn<Text>("start");
    QTest::addColumn<bool>("convertFirst");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QString>("extra");
    const Text cyr = cps("Съешь же\r\nещё этих, мягких\r\n\r\nфранцузских булок");
    const Text lat = cps("S'esh' zhe\r\neshhyo e'tix, myagkix\r\n\r\nfrancuzskix bulok");
    QTest::newRow("upper, CR LF") << true << cyr << true << 1u << QString();
    QTest::newRow("lower, CR LF") << false << lat << true << 2u << QString();
    QTest::newRow("upper, LF") << true << cps("один\nдва\nтри") << true << 3u << QString();
    QTest::newRow("lower, lone CR") << false << cps("odin\rdva\rtri") << true << 4u << QString();
    QTest::newRow("upper, mixed ends")
        << true << cps("раз\r\nдва\nтри\rчетыре") << true << 5u << QString();
    QTest::newRow("lower, mixed ends")
        << false << cps("raz\r\ndva\ntri") << true << 6u << QString();
    QTest::newRow("upper, NUL kept")
        << true << withCodePoint("щи", 0, "\r\nборщ") << true << 7u << QString();
    QTest::newRow("lower, other pane stale") << false << lat << false << 8u << QString();
    QTest::newRow("upper, empty") << true << Text() << true << 9u << QString();
    QTest::newRow("lower, empty") << false << Text() << true << 10u << QString();
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("upper, typed supplementary") << true << cyr << true << 11u << emoji;
    QTest::newRow("lower, typed supplementary") << false << lat << true << 12u << emoji;
}

namespace {

// The editor's characters for a text: one separator a line end, the
// placeholder for NUL (the only such code point these texts hold).
QString editorChars(const Text &text)
{
    QString out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'\r' || c == U'\n') {
            if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n')
                ++i;
            out += QChar(QChar::ParagraphSeparator);
        } else if (c == 0) {
            out += QChar(CLexoriaView::Placeholder);
        } else {
            out += QString::fromUcs4(&c, 1);
        }
    }
    return out;
}

} // namespace

void TestPanes::randomEditsMatchFullConversion()
{
    QFETCH(bool, editUpper);
    QFETCH(Text, start);
    QFETCH(bool, convertFirst);
    QFETCH(quint32, seed);
    QFETCH(QString, extra);
    CLexoriaApp &app = m_s->app;
    app.setModes(1, editUpper ? 1 : 0, editUpper ? 0 : 1);
    CLexoriaView &edited = editUpper ? m_s->upper() : m_s->lower();
    CLexoriaView &other = editUpper ? m_s->lower() : m_s->upper();
    other.SetPaneText(cps("прежний текст, stale text"));
    edited.SetPaneText(start);
    if (convertFirst)
        QVERIFY(m_s->frame().dispatch(editUpper ? CMD_CYR_TO_LAT : CMD_LAT_TO_CYR));
    // Paste and undo go to the active pane, which follows the focus only in
    // an active window.
    m_s->frame().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_s->frame()));
    edited.setFocus();
    QTRY_COMPARE(m_s->frame().activePane(), &edited);

    // Letters that make and break multi-letter matches, their separators,
    // and characters no table holds.
    const QString letters = editUpper ? QStringLiteral("жзхцчшщъыьэюяеёаоси ,.")
                                      : QStringLiteral("szhcyaeoujx'i ,.-");
    // Pieces typed and pasted whole: the letters one by one, and `extra`.
    QStringList pieces;
    for (QChar c : letters)
        pieces << QString(c);
    if (!extra.isEmpty())
        pieces << extra << extra;
    // A place the caret can take: never inside a surrogate pair.
    const auto place = [&](int position) {
        const QString raw = edited.document()->toRawText();
        if (position > 0 && position < raw.size() && raw.at(position - 1).isHighSurrogate()
            && raw.at(position).isLowSurrogate())
            ++position;
        return position;
    };
    // A piece of two UTF-16 units comes from one key, as a keyboard gives it.
    const auto typePiece = [&](const QString &piece) {
        if (piece.size() == 1)
            typeText(&edited, piece);
        else
            pressKey(&edited, 0, Qt::NoModifier, piece);
    };
    // The edited pane's text agrees with its editor, and the other pane holds
    // its full conversion, in the text and in the editor.
    const auto matches = [&] {
        const Text source = edited.GetPaneText();
        Text expected = source;
        editUpper ? app.CyrToLat(expected) : app.LatToCyr(expected);
        return edited.document()->toRawText() == editorChars(source)
            && other.GetPaneText() == expected
            && other.document()->toRawText() == editorChars(expected);
    };
    QString log;
    if (!convertFirst) {
        // The first edit is in the first line, which the other pane has too.
        edited.moveCursor(QTextCursor::Start);
        typeText(&edited, letters.left(1));
        QVERIFY(matches());
    }
    QRandomGenerator random(seed);
    const auto pick = [&](int n) { return int(random.bounded(quint32(n))); };
    for (int step = 0; step < 250; ++step) {
        const int length = edited.document()->characterCount() - 1;
        QTextCursor cursor = edited.textCursor();
        switch (pick(10)) {
        case 0:
            cursor.setPosition(place(pick(length + 1)));
            edited.setTextCursor(cursor);
            log += QStringLiteral(" move");
            break;
        case 1:
            cursor.setPosition(place(pick(length + 1)));
            cursor.setPosition(place(pick(length + 1)), QTextCursor::KeepAnchor);
            edited.setTextCursor(cursor);
            typePiece(pieces.at(pick(int(pieces.size()))));
            log += QStringLiteral(" replace");
            break;
        case 2:
            typeText(&edited, QStringLiteral("\n"));
            log += QStringLiteral(" enter");
            break;
        case 3:
            pressKey(&edited, Qt::Key_Backspace);
            log += QStringLiteral(" backspace");
            break;
        case 4:
            pressKey(&edited, Qt::Key_Delete);
            log += QStringLiteral(" delete");
            break;
        case 5: {
            QString pasted;
            for (int i = pick(6); i >= 0; --i)
                pasted += pick(8) == 0 ? QStringLiteral("\n") : pieces.at(pick(int(pieces.size())));
            QApplication::clipboard()->setText(pasted);
            QVERIFY(m_s->frame().dispatch(CMD_PASTE));
            log += QStringLiteral(" paste");
            break;
        }
        case 6:
            QVERIFY(m_s->frame().dispatch(CMD_UNDO));
            log += QStringLiteral(" undo");
            break;
        case 7:
            edited.redo();
            log += QStringLiteral(" redo");
            break;
        default:
            typePiece(pieces.at(pick(int(pieces.size()))));
            log += QStringLiteral(" type");
            break;
        }

        QVERIFY2(matches(), qPrintable(log));
    }
}

void TestPanes::wrapping_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<bool>("anywhere");
    QString prose, longProse;
    for (int i = 0; i < 200; ++i)
        prose += QStringLiteral("слово%1 ").arg(i);
    while (longProse.size() <= 2 * CLexoriaView::LongestBlock)
        longProse += prose;
    const QString word(3000, QChar(u'ж'));
    // Ordinary text wraps between words; a word too long for any pane wraps
    // anywhere, which lays out in time proportional to its length.
    QTest::newRow("prose") << prose << QString() << false << false;
    QTest::newRow("long word") << word << QString() << false << true;
    QTest::newRow("long word in prose") << prose + word + prose << QString() << false << true;
    QTest::newRow("prose after a long word") << word << prose << false << false;
    QTest::newRow("long word pasted into prose") << prose << word << true << true;
    QTest::newRow("short word pasted into prose")
        << prose << QStringLiteral("жжж") << true << false;
    // Soft breaks come after a blank, as a wrapped line would end.
    QTest::newRow("prose in a line long enough to be cut")
        << longProse << QString() << false << false;
}

void TestPanes::wrapping()
{
    QFETCH(QString, first);
    QFETCH(QString, then);
    QFETCH(bool, paste);
    QFETCH(bool, anywhere);
    m_s->app.setTerminalMode(0);
    m_s->frame().resize(500, 400);
    CLexoriaView &pane = m_s->upper();
    pane.SetPaneText(fromUtf8(first.toStdString()));
    if (paste) {
        QTextCursor c = pane.textCursor();
        c.setPosition(first.size() / 2);
        pane.setTextCursor(c);
        QApplication::clipboard()->setText(then);
        QVERIFY(m_s->frame().dispatch(CMD_PASTE));
    } else if (!then.isEmpty()) {
        pane.SetPaneText(fromUtf8(then.toStdString()));
    }
    QApplication::processEvents();

    QCOMPARE(pane.wordWrapMode() == QTextOption::WrapAnywhere, anywhere);
    const QTextBlock top = pane.document()->firstBlock();
    for (QTextBlock block = top; block.isValid(); block = block.next()) {
        pane.document()->documentLayout()->blockBoundingRect(block);
        const QTextLayout *layout = block.layout();
        QVERIFY(layout->lineCount() > 1 || block != top);
        if (anywhere)
            break;
        // Every wrapped line ends after a blank, and so does a block that a
        // soft break ends.
        const QString t = block.text();
        const bool soft = CLexoriaView::continuesLine(block.next());
        for (int i = 0; i + 1 < layout->lineCount() + (soft ? 1 : 0); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int last = line.textStart() + line.textLength() - 1;
            QVERIFY2(t.at(last).isSpace(),
                qPrintable(QStringLiteral("block %1 line %2").arg(block.blockNumber()).arg(i)));
        }
    }
}

void TestPanes::pasteAtLimitKeepsPairs_data()
{
    QTest::addColumn<int>("room");
    QTest::addColumn<QString>("inserted");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("room for half the pair") << 1 << QString();
    QTest::newRow("room for the pair") << 2 << emoji;
    QTest::newRow("room for all") << 3 << emoji + QStringLiteral("б");
}

void TestPanes::pasteAtLimitKeepsPairs()
{
    QFETCH(int, room);
    QFETCH(QString, inserted);
    m_s->app.setTerminalMode(0);
    CLexoriaView &upper = m_s->upper();
    const Text before = longText(CLexoriaView::MaxUserChars - std::size_t(room));
    upper.SetPaneText(before);
    QTextCursor end = upper.textCursor();
    end.movePosition(QTextCursor::End);
    upper.setTextCursor(end);
    QApplication::clipboard()->setText(QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("б"));
    QVERIFY(m_s->frame().dispatch(CMD_PASTE));
    const Text text = upper.GetPaneText();
    QCOMPARE(text.size(), before.size() + std::size_t(inserted.toUcs4().size()));
    QVERIFY(std::equal(before.begin(), before.end(), text.begin()));
    QCOMPARE(show(text.substr(before.size())), show(fromUtf8(inserted.toStdString())));
}

QTEST_MAIN(TestPanes)
#include "tst_ui_panes.moc"

void TestPanes::longLineEditsKeepTheText_data()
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

void TestPanes::longLineEditsKeepTheText()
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
    if (terminal)
        QVERIFY(m_s->frame().dispatch(editUpper ? CMD_CYR_TO_LAT : CMD_LAT_TO_CYR));
    m_s->frame().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_s->frame()));
    edited.setFocus();
    QTRY_COMPARE(m_s->frame().activePane(), &edited);
    // The long line is held in several blocks.
    QVERIFY(edited.document()->blockCount() > lineCount(start) + 2);

    const QString letters
        = editUpper ? QStringLiteral("жзхцчшщъыьэюяеёаоси") : QStringLiteral("szhcyaeoujx'i");
    Text model = start;
    std::vector<Text> history { model };
    const auto matches = [&] {
        if (edited.GetPaneText() != model || withoutSoftBreaks(edited) != editorChars(model))
            return false;
        if (!terminal)
            return true;
        Text expected = model;
        editUpper ? app.CyrToLat(expected) : app.LatToCyr(expected);
        return other.GetPaneText() == expected && withoutSoftBreaks(other) == editorChars(expected);
    };
    QRandomGenerator random(seed);
    const auto pick = [&](int n) { return int(random.bounded(quint32(n))); };
    // Half the places next to a block's start: most of them are soft breaks.
    const auto place = [&] {
        const QTextDocument *doc = edited.document();
        const int length = doc->characterCount() - 1;
        if (pick(2) == 0 || doc->blockCount() < 2)
            return pick(length + 1);
        const QTextBlock b = doc->findBlockByNumber(1 + pick(doc->blockCount() - 1));
        return std::clamp(b.position() + pick(5) - 2, 0, length);
    };
    const auto setCaret = [&](int anchor, int position) {
        QTextCursor c = edited.textCursor();
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        edited.setTextCursor(c);
    };
    // The selection (or the caret) in the text.
    const auto selected = [&] {
        const QTextCursor c = edited.textCursor();
        const std::size_t from = textOffset(edited, c.selectionStart());
        return std::make_pair(from, textOffset(edited, c.selectionEnd()) - from);
    };
    const auto replaceSelection = [&](const Text &with) {
        const auto [from, count] = selected();
        model.replace(from, count, with);
    };
    const auto asText = [&](const QString &typed) {
        Text t;
        for (QChar c : typed)
            t += c == u'\n' ? cps(typedEnd.toUtf8().constData()) : Text(1, char32_t(c.unicode()));
        return t;
    };
    QString log;
    for (int step = 0; step < 300; ++step) {
        switch (pick(12)) {
        case 0: {
            const int at = place();
            setCaret(at, at);
            log += QStringLiteral(" move");
            break;
        }
        case 1: {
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
            if (count > 0 || from < model.size())
                model.erase(from, std::max<std::size_t>(count, 1));
            pressKey(&edited, Qt::Key_Delete);
            log += QStringLiteral(" delete");
            break;
        }
        case 5: {
            QString pasted;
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
            if (undo && m_s->frame().commandState(CMD_UNDO).enabled)
                QVERIFY(m_s->frame().dispatch(CMD_UNDO));
            else
                edited.redo();
            // Undo and redo go back or forth to a text the pane held.
            const Text now = edited.GetPaneText();
            QVERIFY2(std::find(history.begin(), history.end(), now) != history.end(),
                qPrintable(log + (undo ? QStringLiteral(" undo") : QStringLiteral(" redo"))));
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
        if (history.back() != model)
            history.push_back(model);
        QVERIFY2(matches(), qPrintable(log));
    }
}

void TestPanes::editsAtASoftBreak_data()
{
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

void TestPanes::editsAtASoftBreak()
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
    const std::size_t offset = std::size_t(second.position() - 1);
    QTextCursor c = upper.textCursor();
    // Backspace from after the break, Delete from before it.
    c.setPosition(edit == QLatin1String("delete") ? breakAt - 1 : breakAt);
    if (edit == QLatin1String("replace")) {
        c.setPosition(breakAt - 1 - removedBefore);
        c.setPosition(breakAt + removedAfter, QTextCursor::KeepAnchor);
    }
    const bool emptied = edit == QLatin1String("emptied");
    if (emptied) {
        QCOMPARE(second.length() - 1, removedAfter);
        QVERIFY(CLexoriaView::continuesLine(second.next()));
        c.setPosition(breakAt + removedAfter, QTextCursor::KeepAnchor);
    }
    upper.setTextCursor(c);
    if (edit == QLatin1String("backspace") || emptied)
        pressKey(&upper, Qt::Key_Backspace);
    else if (edit == QLatin1String("delete"))
        pressKey(&upper, Qt::Key_Delete);
    if (edit != QLatin1String("backspace") && edit != QLatin1String("delete"))
        typeText(&upper, inserted);
    Text expected = start;
    QString typed = inserted;
    typed.replace(QStringLiteral("\n"), QString::fromLatin1(TypedEnd));
    expected.replace(offset - std::size_t(removedBefore), std::size_t(removedBefore + removedAfter),
        cps(typed.toUtf8().constData()));
    QCOMPARE(upper.GetPaneText(), expected);
    QCOMPARE(withoutSoftBreaks(upper), editorChars(expected));
    Text converted = expected;
    m_s->app.CyrToLat(converted);
    QCOMPARE(m_s->lower().GetPaneText(), converted);
    if (emptied)
        return;
    // Undo brings back the text and its soft break.
    QVERIFY(m_s->frame().dispatch(CMD_UNDO));
    QCOMPARE(upper.GetPaneText(), start);
    QVERIFY(CLexoriaView::continuesLine(upper.document()->firstBlock().next()));
}

void TestPanes::longLineFileRoundTrips()
{
    // Windows-1251 letters in one line of many blocks, then a CR LF line.
    std::string bytes;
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
    c.setPosition(upper.document()->findBlockByNumber(2).position());
    upper.setTextCursor(c);
    typeText(&upper, QStringLiteral("\n"));
    pressKey(&upper, Qt::Key_Backspace);
    // Saved as Cyrillic text.
    m_s->prompter.addAnswer(Prompter::Answer::No);
    QVERIFY(m_s->doc().SaveTextFile(copy));
    QFile saved(copy);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray::fromStdString(bytes));
}

void TestPanes::longLineLengthLimit()
{
    // Soft breaks count for nothing against the typing limit.
    m_s->app.setTerminalMode(0);
    CLexoriaView &upper = m_s->upper();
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

void TestPanes::copyAcrossSoftBreaks()
{
    // The clipboard gets the text without the soft breaks, however many the
    // selection holds.
    m_s->app.setTerminalMode(0);
    CLexoriaView &upper = m_s->upper();
    const Text line
        = letterLine("абвгдежзийклмнопрстуфхцчшщъыьэюя", 3 * CLexoriaView::LongestBlock);
    upper.SetPaneText(line);
    QVERIFY(upper.document()->blockCount() > 3);
    QVERIFY(m_s->frame().dispatch(CMD_SELECT_ALL));
    QVERIFY(m_s->frame().dispatch(CMD_COPY));
    QCOMPARE(QApplication::clipboard()->text(), clipboardText(line));
}

void TestPanes::typingAtTheEndOfTwoLines()
{
    // Latin to Cyrillic converts only the stretch around a key; where that
    // stretch starts in the other pane is kept for the next key at the same
    // place of the same line, not of another line.
    m_s->app.setModes(1, 0, 1);
    CLexoriaView &lower = m_s->lower();
    lower.SetPaneText(cps("shh \nabc "));
    QVERIFY(m_s->frame().dispatch(CMD_LAT_TO_CYR));
    lower.setFocus();
    QTextCursor c = lower.textCursor();
    c.setPosition(4);
    lower.setTextCursor(c);
    typeText(&lower, QStringLiteral("a"));
    lower.moveCursor(QTextCursor::End);
    typeText(&lower, QStringLiteral("a"));
    QCOMPARE(show(lower.GetPaneText()), show(cps("shh a\nabc a")));
    QCOMPARE(show(m_s->upper().GetPaneText()), show(cps("щ а\nабц а")));
}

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
    QVERIFY(m_s->frame().dispatch(CMD_LAT_TO_CYR));
    lower.setFocus();
    lower.moveCursor(QTextCursor::End);
    typeText(&lower, QStringLiteral("w"));
    QCOMPARE(show(lower.GetPaneText()), show(cps("q\nw")));
    QCOMPARE(show(m_s->upper().GetPaneText()), show(cps("А")));
}

void TestPanes::typedSupplementaryCharacterAtTheLimit()
{
    // A character outside the Basic Multilingual Plane takes two places in
    // the editor: with one place left it does not fit, with two it does.
    m_s->app.setTerminalMode(0);
    CLexoriaView &upper = m_s->upper();
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    for (const int room : { 1, 2 }) {
        const Text start = letterLine("абв", std::size_t(CLexoriaView::MaxUserChars - room));
        upper.SetPaneText(start);
        upper.setFocus();
        upper.moveCursor(QTextCursor::End);
        pressKey(&upper, 0, Qt::NoModifier, emoji);
        QCOMPARE(upper.GetPaneText(), room == 1 ? start : start + Text(1, U'\U0001F600'));
        QCOMPARE(upper.document()->toRawText().size() - upper.document()->blockCount() + 1,
            room == 1 ? CLexoriaView::MaxUserChars - 1 : CLexoriaView::MaxUserChars);
    }
}

void TestPanes::pastedLongLineIsCut()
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
    c.setPosition(7);
    upper.setTextCursor(c);
    const Text line = letterLine("жук", 3 * CLexoriaView::LongestBlock);
    QApplication::clipboard()->setText(QString::fromUcs4(line.data(), qsizetype(line.size())));
    QVERIFY(m_s->frame().dispatch(CMD_PASTE));
    QCOMPARE(upper.GetPaneText(), cps("начало ") + line + cps("конец"));
    QVERIFY(upper.document()->blockCount() > 3);
    for (QTextBlock b = upper.document()->firstBlock(); b.isValid(); b = b.next())
        QVERIFY(b.length() - 1 <= CLexoriaView::LongestBlock);
    QVERIFY(m_s->frame().dispatch(CMD_UNDO));
    QCOMPARE(upper.GetPaneText(), before);
    QCOMPARE(upper.document()->blockCount(), 1);
}

void TestPanes::keyThatCutsUndoesAtOnce_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("atLineStart");
    // The long line is held as blocks of which the last is as long as a block
    // may be: one more character in it makes it cut.
    QTest::newRow("letter typed at the end of a full block") << "type" << false;
    QTest::newRow("Backspace joining the next line to it") << "backspace" << true;
    QTest::newRow("Shift+Backspace, which the editor takes as Backspace")
        << "shift backspace" << true;
    QTest::newRow("Delete joining the next line to it") << "delete" << false;
}

void TestPanes::keyThatCutsUndoesAtOnce()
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
    QTextBlock lineEnd = upper.document()->lastBlock().previous();
    QCOMPARE(lineEnd.length() - 1, CLexoriaView::LongestBlock);
    QTextCursor c = upper.textCursor();
    c.setPosition(
        atLineStart ? lineEnd.next().position() : lineEnd.position() + lineEnd.length() - 1);
    upper.setTextCursor(c);
    Text edited = start;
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
    for (QTextBlock b = upper.document()->firstBlock(); b.isValid(); b = b.next())
        QVERIFY(b.length() - 1 <= CLexoriaView::LongestBlock);
    QCOMPARE(withoutSoftBreaks(upper), editorChars(edited));
    QVERIFY(m_s->frame().dispatch(CMD_UNDO));
    QCOMPARE(upper.GetPaneText(), start);
    QCOMPARE(withoutSoftBreaks(upper), editorChars(start));
    Text converted = start;
    m_s->app.CyrToLat(converted);
    QCOMPARE(m_s->lower().GetPaneText(), converted);
    upper.redo();
    QCOMPARE(upper.GetPaneText(), edited);
    QCOMPARE(withoutSoftBreaks(upper), editorChars(edited));
}

void TestPanes::pasteFromAnOwnerThatStopsAnswering_data()
{
    QTest::addColumn<int>("answers");
    QTest::addColumn<int>("room");
    QTest::addColumn<QString>("inserted");
    QTest::newRow("answers once") << 1 << 100 << QStringLiteral("abc");
    QTest::newRow("answers once, more than fits") << 1 << 2 << QStringLiteral("ab");
    QTest::newRow("never answers") << 0 << 100 << QString();
}

void TestPanes::pasteFromAnOwnerThatStopsAnswering()
{
    // The text is read once and what that read gave is what goes in: a second
    // read would meet an owner that is gone.
    QFETCH(int, answers);
    QFETCH(int, room);
    QFETCH(QString, inserted);
    m_s->app.setTerminalMode(0);
    for (CLexoriaView *pane : { &m_s->upper(), &m_s->lower() }) {
        const Text before = longText(CLexoriaView::MaxUserChars - std::size_t(room));
        pane->SetPaneText(before);
        QTextCursor end = pane->textCursor();
        end.movePosition(QTextCursor::End);
        pane->setTextCursor(end);
        pane->setFocus();
        auto *owner = new VanishingOwner(QStringLiteral("abc"), answers);
        QApplication::clipboard()->setMimeData(owner);
        QVERIFY(m_s->frame().dispatch(CMD_PASTE));
        QCOMPARE(show(pane->GetPaneText().substr(before.size())),
            show(fromUtf8(inserted.toStdString())));
        QVERIFY(owner->reads() <= 1);
        QApplication::clipboard()->clear();
    }
}
