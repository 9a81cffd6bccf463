// Finding text in the active pane (Ctrl+F, F3, Shift+F3) and the keys that
// desktop editors share: redo, save as, quit.
#include "helper_session.h"

#include "ui/actioncollection.h"
#include "ui/findbar.h"
#include "ui/lexoriaview.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace lexoria;
using namespace lexoria::testing;

class TestFind : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void findsInTheActivePaneAndWraps();
    void caseAndMisses();
    void redoByBothKeys();

private:
    QString freshStore();
    QTemporaryDir m_dir;
};

void TestFind::initTestCase()
{
    isolateUserConfig();
    QVERIFY(m_dir.isValid());
}

QString TestFind::freshStore()
{
    static int n = 0;
    return m_dir.filePath(QStringLiteral("store%1.conf").arg(++n));
}

namespace {

// The window active and the keyboard in `pane`, as after a click into it.
bool focusOn(Session &s, CLexoriaView &pane)
{
    s.frame().activateWindow();
    if (!QTest::qWaitForWindowActive(&s.frame()))
        return false;
    pane.setFocus();
    return QTest::qWaitFor([&] { return pane.hasFocus(); });
}

// Where the pane's selection starts and what it holds.
QString selectionOf(CLexoriaView &pane)
{
    const QTextCursor c = pane.textCursor();
    return QStringLiteral("%1:%2").arg(c.selectionStart()).arg(c.selectedText());
}

} // namespace

void TestFind::findsInTheActivePaneAndWraps()
{
    Session s(freshStore());
    QVERIFY(s.start());
    s.lower().setPlainText(QStringLiteral("shhuka"));
    s.upper().setPlainText(QStringLiteral("Щука, щука и ЩУКА."));
    QVERIFY(focusOn(s, s.upper()));
    FindBar *bar = s.frame().findBar();
    QVERIFY(bar && bar->isHidden());

    pressKey(&s.upper(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(bar->isVisible());
    QTRY_VERIFY(bar->field()->hasFocus());
    typeText(bar->field(), QStringLiteral("щука"));
    pressKey(bar->field(), Qt::Key_Return);
    // Any case, from the cursor on; the lower pane is not searched.
    QCOMPARE(selectionOf(s.upper()), QStringLiteral("0:Щука"));
    pressKey(bar->field(), Qt::Key_F3);
    QCOMPARE(selectionOf(s.upper()), QStringLiteral("6:щука"));
    pressKey(bar->field(), Qt::Key_F3);
    QCOMPARE(selectionOf(s.upper()), QStringLiteral("13:ЩУКА"));
    // At the end it goes on from the start, and says so.
    pressKey(bar->field(), Qt::Key_F3);
    QCOMPARE(selectionOf(s.upper()), QStringLiteral("0:Щука"));
    QCOMPARE(bar->findChild<QLabel *>(QStringLiteral("findResult"))->text(),
        QStringLiteral("Поиск продолжен с начала"));
    pressKey(bar->field(), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(selectionOf(s.upper()), QStringLiteral("13:ЩУКА"));
    pressKey(bar->field(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(selectionOf(s.upper()), QStringLiteral("6:щука"));
    QCOMPARE(selectionOf(s.lower()).section(u':', 1), QString());

    // Esc closes the bar and gives the keyboard back to the pane, where F3
    // goes on with the same text.
    pressKey(bar->field(), Qt::Key_Escape);
    QTRY_VERIFY(bar->isHidden());
    QTRY_VERIFY(s.upper().hasFocus());
    pressKey(&s.upper(), Qt::Key_F3);
    QCOMPARE(selectionOf(s.upper()), QStringLiteral("13:ЩУКА"));
    s.prompter.addAnswer(Prompter::Answer::No); // the texts are not kept
    s.finish();
}

void TestFind::caseAndMisses()
{
    Session s(freshStore());
    QVERIFY(s.start());
    s.lower().setPlainText(QStringLiteral("Shhuka i shhuka"));
    QVERIFY(focusOn(s, s.lower()));
    // A selection within a line is the text to look for.
    QTextCursor c = s.lower().textCursor();
    c.setPosition(9);
    c.setPosition(15, QTextCursor::KeepAnchor);
    s.lower().setTextCursor(c);
    s.frame().actions().action(CMD_FIND)->trigger();
    FindBar *bar = s.frame().findBar();
    QCOMPARE(bar->text(), QStringLiteral("shhuka"));
    QVERIFY(!bar->caseSensitive()->isChecked());
    bar->caseSensitive()->setChecked(true);
    pressKey(bar->field(), Qt::Key_Return);
    QCOMPARE(selectionOf(s.lower()), QStringLiteral("9:shhuka"));
    pressKey(bar->field(), Qt::Key_Return);
    QCOMPARE(selectionOf(s.lower()), QStringLiteral("9:shhuka")); // the only one
    // A text that is not there leaves the selection and says so.
    bar->field()->setText(QStringLiteral("ryba"));
    pressKey(bar->field(), Qt::Key_Return);
    QCOMPARE(selectionOf(s.lower()), QStringLiteral("9:shhuka"));
    QCOMPARE(bar->findChild<QLabel *>(QStringLiteral("findResult"))->text(),
        QStringLiteral("Текст не найден"));
    s.prompter.addAnswer(Prompter::Answer::No); // the texts are not kept
    s.finish();
}

void TestFind::redoByBothKeys()
{
    Session s(freshStore());
    QVERIFY(s.start());
    QVERIFY(focusOn(s, s.upper()));
    typeText(&s.upper(), QStringLiteral("жук"));
    QAction *redo = s.frame().actions().action(CMD_REDO);
    for (const QKeyCombination key : { QKeyCombination(Qt::ControlModifier, Qt::Key_Y),
             QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z) }) {
        pressKey(&s.upper(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(s.upper().toPlainText() != QStringLiteral("жук"));
        s.frame().actions().updateActions();
        QVERIFY(redo->isEnabled());
        pressKey(&s.upper(), key.key(), key.keyboardModifiers());
        QCOMPARE(s.upper().toPlainText(), QStringLiteral("жук"));
    }
    // In terminal mode the lower pane follows the redone text as any edit.
    s.frame().actions().updateActions();
    QVERIFY(!redo->isEnabled());
    s.prompter.addAnswer(Prompter::Answer::No); // the texts are not kept
    s.finish();
}

QTEST_MAIN(TestFind)
#include "tst_ui_find.moc"
