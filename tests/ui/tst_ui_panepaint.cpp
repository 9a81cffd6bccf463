// What the panes show after an edit is what painting them whole shows: the
// panes paint again only the lines an edit changed, from a little before
// the edit, and anything they leave out stays on the screen as it was. And
// what they show then is what laying the text out afresh shows: an edited
// block is laid out by the panes' own layout.
#include "helper_panes.h"

#include "ui/lexoriaview.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>

using namespace lexoria;
using namespace lexoria::testing;

namespace {

// What the screen shows of `widget` now.
QImage shown(QWidget *widget)
{
    QWidget *window = widget->window();
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The first point where two pictures differ, or nothing.
std::optional<QPoint> firstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QPoint(-1, -1);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

// A paragraph that wraps over several lines of the pane, words of every
// length, so that an edit moves words from line to line.
Text paragraph(const char *words, int times)
{
    Text t;
    const Text w = cps(words);
    for (int i = 0; i < times; ++i)
        t += w;
    return t;
}

} // namespace

class TestPanePaint : public QObject, public PaneSessions
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        startAll();
        // A blinking caret would be on in one picture and off in the other.
        QGuiApplication::styleHints()->setCursorFlashTime(0);
    }
    void init() { startOne(); }
    void cleanup() { endOne(); }

    void editsShowAsAWholeRepaintWould_data();
    void editsShowAsAWholeRepaintWould();
};

void TestPanePaint::editsShowAsAWholeRepaintWould_data()
{
    QTest::addColumn<Text>("text");
    QTest::addColumn<bool>("lowerPane");
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<int>("permille"); // where the caret starts, of the text
    QTest::addColumn<QString>("keys"); // \b Backspace, \x7f Delete, \n Enter

    const Text prose = paragraph("Съешь же ещё этих мягких французских булок, да выпей чаю. "
                                 "Широкая электрификация южных губерний даст мощный толчок. ",
                           12)
        + cps("\r\nВторая строка.\r\nТретья строка, подлиннее второй.\r\n")
        + paragraph("Эх, чужак, общий съём цен шляп (юфть) — вдрызг! ", 20);
    // Typing and deleting across line starts moves words up and down.
    QTest::newRow("letters in a wrapped paragraph, other pane following")
        << prose << false << true << 250 << QStringLiteral("жжжжж ж ж\b\b\b\bщ");
    QTest::newRow("deleting at the start of a wrapped line")
        << prose << false << true << 120 << QStringLiteral("\x7f\x7f\x7f\x7f\x7f\x7f\b\b\b\b");
    QTest::newRow("a line end typed and taken back")
        << prose << false << true << 300 << QStringLiteral("\nа\b\b");
    QTest::newRow("in the lower pane, the upper following")
        << prose << true << true << 700 << QStringLiteral("shchzh  zh\b\b\b");
    QTest::newRow("terminal mode off") << prose << false << false << 500 << QStringLiteral("абв\b");
    // Right to left, the characters left of the edit move.
    const Text hebrew = paragraph("שלום עולם, זהו טקסט ארוך בעברית שנמשך על פני כמה שורות. ", 20);
    QTest::newRow("a Hebrew paragraph")
        << hebrew << false << false << 500 << QStringLiteral("abc\bש");
    // A paragraph is laid out right to left when its first letter is
    // Hebrew, though the line edited holds none: the full stop that ends it
    // stands at the left until a letter follows it.
    QTest::newRow("a Russian paragraph after a Hebrew word")
        << (cps("שלום ") + paragraph("Слово за слово. ", 40) + cps("Конец.")) << false << false
        << 1000 << QStringLiteral("ааа\b");
    // Letters added to the end of a Hebrew word go to its left.
    QTest::newRow("a Hebrew word in a Russian line")
        << (paragraph("Слово ", 30) + cps("שלום") + paragraph(" слово", 30)) << false << false
        << 506 << QStringLiteral("ששש");
    // A mark changes how the letter before it looks.
    QTest::newRow("a combining mark") << paragraph("Молоко и мёд. ", 30) << false << false << 500
                                      << QStringLiteral("е\u0301е\u0301\b");
    QTest::newRow("the paragraph grows a line")
        << paragraph("слово ", 40) << false << true << 1000 << QStringLiteral("длинноеслово ещё");
}

void TestPanePaint::editsShowAsAWholeRepaintWould()
{
    QFETCH(Text, text);
    QFETCH(bool, lowerPane);
    QFETCH(bool, terminal);
    QFETCH(int, permille);
    QFETCH(QString, keys);

    m_s->app.setModes(terminal ? 1 : 0, 1, 1);
    CLexoriaView &edited = lowerPane ? m_s->lower() : m_s->upper();
    edited.SetPaneText(text);
    if (terminal)
        m_s->frame().dispatch(lowerPane ? CMD_LAT_TO_CYR : CMD_CYR_TO_LAT);
    edited.setFocus();
    QTextCursor caret = edited.textCursor();
    caret.setPosition((edited.document()->characterCount() - 1) * permille / 1000);
    edited.setTextCursor(caret);
    edited.ensureCursorVisible();
    QApplication::processEvents();

    for (int i = 0; i < keys.size(); ++i) {
        const QChar key = keys.at(i);
        if (key == u'\b')
            pressKey(&edited, Qt::Key_Backspace);
        else if (key == u'\x7f')
            pressKey(&edited, Qt::Key_Delete);
        else
            typeText(&edited, QString(key));
        QApplication::processEvents();
        for (CLexoriaView *pane : { &m_s->upper(), &m_s->lower() }) {
            const QImage afterEdit = shown(pane->viewport());
            pane->viewport()->repaint();
            QApplication::processEvents();
            const QImage whole = shown(pane->viewport());
            const std::optional<QPoint> at = firstDifference(afterEdit, whole);
            if (at) {
                QFAIL(qPrintable(QStringLiteral("after key %1 the %2 pane shows at (%3, %4) "
                                                "what a whole repaint does not")
                                     .arg(i + 1)
                                     .arg(pane == &m_s->upper() ? u"upper" : u"lower")
                                     .arg(at->x())
                                     .arg(at->y())));
            }
        }
    }
    // The lines broke where laying the whole text out afresh breaks them.
    QWidget &window = m_s->frame();
    for (CLexoriaView *pane : { &m_s->upper(), &m_s->lower() }) {
        const QImage edited = shown(pane->viewport());
        window.resize(window.width() + 1, window.height());
        QApplication::processEvents();
        window.resize(window.width() - 1, window.height());
        QApplication::processEvents();
        const std::optional<QPoint> at = firstDifference(edited, shown(pane->viewport()));
        if (at) {
            QFAIL(qPrintable(QStringLiteral("laid out afresh, the %1 pane shows at (%2, %3) "
                                            "what it did not after the keys")
                                 .arg(pane == &m_s->upper() ? u"upper" : u"lower")
                                 .arg(at->x())
                                 .arg(at->y())));
        }
    }
}

QTEST_MAIN(TestPanePaint)
#include "tst_ui_panepaint.moc"
