// Edits in the real window's panes: random edits against a full conversion,
// wrapping of long words, the typing limit for typed and pasted text, and
// keys typed at the ends of lines.
#include "helper_panes.h"

#include "lexoria/core/codepage.h"
#include "lexoria/core/textformat.h"
#include "ui/actioncollection.h"
#include "ui/lexoriaview.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFocusEvent>
#include <QMimeData>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using namespace lexoria;
using namespace lexoria::testing;

namespace {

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

// Clipboard text that counts how often it is asked what it holds.
class CountedText : public QMimeData
{
public:
    explicit CountedText(int *asked)
        : m_asked(asked)
    {
        setText(QStringLiteral("вставка"));
    }

    QStringList formats() const override
    {
        ++*m_asked;
        return QMimeData::formats();
    }

private:
    int *m_asked;
};

} // namespace

class TestPaneEdits : public QObject, public PaneSessions
{
    Q_OBJECT

private slots:
    void initTestCase() { startAll(); }
    void init() { startOne(); }
    void cleanup() { endOne(); }

    void userLengthLimit();
    void pasteStateAsksTheClipboardOnlyAfterItChanged();
    void randomEditsMatchFullConversion_data();
    void randomEditsMatchFullConversion();
    void wrapping_data();
    void wrapping();
    void pasteAtLimitKeepsPairs_data();
    void pasteAtLimitKeepsPairs();
    void typingAtTheEndOfTwoLines();
    void pasteFromAnOwnerThatStopsAnswering_data();
    void pasteFromAnOwnerThatStopsAnswering();
};

void TestPaneEdits::userLengthLimit()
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

// Asking the clipboard is a round trip to its owner, and the commands'
// state follows every key: Paste is asked once after each change of the
// clipboard or of the window's activation, not at every key.
void TestPaneEdits::pasteStateAsksTheClipboardOnlyAfterItChanged()
{
    QAction *paste = m_s->frame().findChild<QAction *>(QStringLiteral("CMD_PASTE"));
    QVERIFY(paste);
    CLexoriaView &upper = m_s->upper();
    int asked = 0;
    QApplication::clipboard()->setMimeData(new CountedText(&asked));
    QApplication::processEvents();
    QVERIFY(paste->isEnabled());
    const int once = asked;
    QVERIFY(once > 0);
    typeText(&upper, QStringLiteral("абвгд"));
    QApplication::processEvents();
    QCOMPARE(asked, once);
    QCOMPARE(upper.GetPaneText(), cps("абвгд"));
    // Another program may have taken the clipboard while the window was not
    // active.
    QEvent activation(QEvent::ActivationChange);
    QApplication::sendEvent(&upper, &activation);
    typeText(&upper, QStringLiteral("е"));
    QApplication::processEvents();
    QVERIFY(asked > once);
    QApplication::clipboard()->clear();
    QApplication::processEvents();
    QVERIFY(!paste->isEnabled());
}

void TestPaneEdits::randomEditsMatchFullConversion_data()
{
    QTest::addColumn<bool>("editUpper");
    QTest::addColumn<Text>("start");
    QTest::addColumn<bool>("convertFirst");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<bool>("faithful");
    const Text cyr = cps("Съешь же\r\nещё этих, мягких\r\n\r\nфранцузских булок");
    const Text lat = cps("S'esh' zhe\r\neshhyo e'tix, myagkix\r\n\r\nfrancuzskix bulok");
    QTest::newRow("upper, CR LF") << true << cyr << true << 1u << QString() << false;
    QTest::newRow("lower, CR LF") << false << lat << true << 2u << QString() << false;
    QTest::newRow("upper, LF") << true << cps("один\nдва\nтри") << true << 3u << QString() << false;
    QTest::newRow("lower, lone CR")
        << false << cps("odin\rdva\rtri") << true << 4u << QString() << false;
    QTest::newRow("upper, mixed ends")
        << true << cps("раз\r\nдва\nтри\rчетыре") << true << 5u << QString() << false;
    QTest::newRow("lower, mixed ends")
        << false << cps("raz\r\ndva\ntri") << true << 6u << QString() << false;
    QTest::newRow("upper, NUL kept")
        << true << withCodePoint("щи", 0, "\r\nборщ") << true << 7u << QString() << false;
    QTest::newRow("lower, other pane stale") << false << lat << false << 8u << QString() << false;
    QTest::newRow("upper, empty") << true << Text() << true << 9u << QString() << false;
    QTest::newRow("lower, empty") << false << Text() << true << 10u << QString() << false;
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("upper, typed supplementary") << true << cyr << true << 11u << emoji << false;
    QTest::newRow("lower, typed supplementary") << false << lat << true << 12u << emoji << false;
    // The faithful way: capitals written by the letter after them, words read
    // whole.
    QTest::newRow("upper, faithful") << true << cyr << true << 13u << QString() << true;
    QTest::newRow("lower, faithful") << false << lat << true << 14u << QString() << true;
}

void TestPaneEdits::randomEditsMatchFullConversion()
{
    QFETCH(bool, editUpper);
    QFETCH(Text, start);
    QFETCH(bool, convertFirst);
    QFETCH(quint32, seed);
    QFETCH(QString, extra);
    QFETCH(bool, faithful);
    CLexoriaApp &app = m_s->app;
    app.setModes(1, editUpper ? 1 : 0, editUpper ? 0 : 1);
    app.setFaithfulMode(faithful ? 1 : 0);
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
    QString letters = editUpper ? QStringLiteral("жзхцчшщъыьэюяеёаоси ,.")
                                : QStringLiteral("szhcyaeoujx'i ,.-");
    if (faithful)
        letters += editUpper ? QStringLiteral("ЖЩЯЪЬу") : QStringLiteral("ZHJ\"w");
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

void TestPaneEdits::wrapping_data()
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

void TestPaneEdits::wrapping()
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

void TestPaneEdits::pasteAtLimitKeepsPairs_data()
{
    QTest::addColumn<int>("room");
    QTest::addColumn<QString>("inserted");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("room for half the pair") << 1 << QString();
    QTest::newRow("room for the pair") << 2 << emoji;
    QTest::newRow("room for all") << 3 << emoji + QStringLiteral("б");
}

void TestPaneEdits::pasteAtLimitKeepsPairs()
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

void TestPaneEdits::typingAtTheEndOfTwoLines()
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

void TestPaneEdits::pasteFromAnOwnerThatStopsAnswering_data()
{
    QTest::addColumn<int>("answers");
    QTest::addColumn<int>("room");
    QTest::addColumn<QString>("inserted");
    QTest::newRow("answers once") << 1 << 100 << QStringLiteral("abc");
    QTest::newRow("answers once, more than fits") << 1 << 2 << QStringLiteral("ab");
    QTest::newRow("never answers") << 0 << 100 << QString();
}

void TestPaneEdits::pasteFromAnOwnerThatStopsAnswering()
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
        // The paste goes to the pane the window last saw take the focus; on
        // a display where the window is not the active one, setFocus() alone
        // never tells it.
        QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
        QApplication::sendEvent(pane, &focusIn);
        auto *owner = new VanishingOwner(QStringLiteral("abc"), answers);
        QApplication::clipboard()->setMimeData(owner);
        QVERIFY(m_s->frame().dispatch(CMD_PASTE));
        QCOMPARE(show(pane->GetPaneText().substr(before.size())),
            show(fromUtf8(inserted.toStdString())));
        QVERIFY(owner->reads() <= 1);
        QApplication::clipboard()->clear();
    }
}

QTEST_MAIN(TestPaneEdits)
#include "tst_ui_paneedits.moc"
