// The help commands of the main window: contents, index, using the help, F1
// on the present context, context-help mode on the tool bar, and the message
// when the manual cannot be shown.
#include "app/texts.h"
#include "helper_session.h"
#include "ui/actioncollection.h"
#include "ui/helpcontroller.h"
#include "ui/helpwindow.h"
#include "ui/lexoriaview.h"
#include "ui/statusbar.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWhatsThis>
#include <QWhatsThisClickedEvent>

using namespace lexoria;
using namespace lexoria::testing;

namespace {

const QString BuiltHelp = QStringLiteral(LEXORIA_BINARY_DIR "/help");

// Null when no such pop-up is on the screen.
QWidget *explanationPopup()
{
    // Qt's own pop-up of context help; its class has no public name.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Hidden ones are passed over, since a closed pop-up can stay in the list until it is
        // deleted. The class is known by its name only, so if Qt renames it, the wait for the
        // pop-up in contextHelpOnAToolBarButton() will fail.
        if (w->isVisible() && qstrcmp(w->metaObject()->className(), "QWhatsThat") == 0)
            return w;
    }
    return nullptr;
}

} // namespace

// Drives help through a whole program session. A test opens a Session on a fresh store, lets
// start() point the help controller at the built manual and make the main window active, and then
// sends a command, key or click. What came of it is read from the controller's window, from Qt's
// context-help mode, which is one for the whole application, and from the messages the prompter
// noted. cleanup() puts that shared mode back after each test.
class TestHelpCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void commandsOpenTheirPlace_data();
    void commandsOpenTheirPlace();
    void helpOpensBesideTheMainWindow();
    void f1InAPaneOpensItsPage_data();
    void f1InAPaneOpensItsPage();
    void f1InAnOpenMenuOpensThePageOfItsItem();
    void f1InAModalDialogOpensItsPageOverIt();
    void f1InTheManualExplainsTheManual();
    void dialogsHaveTheirPages();
    void contextHelpOnAToolBarButton();
    void contextHelpLinkOpensThePage();
    void contextHelpLeftWithEscape();
    void everyButtonExplainsItsPrompt();
    void disabledButtonIsExplainedToo();
    void missingManualSaysSoOnce();

private:
    bool start(Session &s);
    QString freshStore();
    QTemporaryDir m_dir;
    std::unique_ptr<QTemporaryDir> m_cache;
};

void TestHelpCommands::initTestCase()
{
    isolateUserConfig();
    QVERIFY(m_dir.isValid());
}

void TestHelpCommands::init()
{
    // A new folder for each test and data row, so the manual's copy is made afresh each time.
    m_cache = std::make_unique<QTemporaryDir>();
}

void TestHelpCommands::cleanup()
{
    // A failed check returns from the test at once and can leave the mode on or the pop-up open;
    // the next test would then have its first click explained instead of carried out.
    if (QWhatsThis::inWhatsThisMode())
        QWhatsThis::leaveWhatsThisMode();
    QWhatsThis::hideText();
}

QString TestHelpCommands::freshStore()
{
    // Counts on through the whole run, giving lexoria1.conf, lexoria2.conf and so on, so no
    // session reads what an earlier one stored.
    static int n = 0;
    return m_dir.filePath(QStringLiteral("lexoria%1.conf").arg(++n));
}

bool TestHelpCommands::start(Session &s)
{
    if (!s.start())
        return false;
    // Before any help command, so that the first help window is already made from the built manual
    // and copied into this test's own folder.
    s.frame().help().setLocations({ BuiltHelp }, m_cache->filePath("help"));
    // Keys go to the active window; without a window manager nothing makes
    // the window active but the program itself.
    s.frame().activateWindow();
    // False when the window does not become active in time; callers check it, as key presses would
    // otherwise miss their target.
    return QTest::qWaitForWindowActive(&s.frame());
}

void TestHelpCommands::commandsOpenTheirPlace_data()
{
    // Commands and tabs travel through the table as int and are compared or cast back in the test.
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("page"); // empty: whatever page was there
    QTest::addColumn<bool>("inFinder");

    QTest::newRow("contents") << int(CMD_HELP_CONTENTS) << int(HelpWindow::Tab::Contents)
                              << "index.html" << false;
    QTest::newRow("index") << int(CMD_HELP_INDEX) << int(HelpWindow::Tab::Index) << "" << true;
    // A different command that must end at the same place as the index row above.
    QTest::newRow("finder of the help machinery")
        << int(CMD_DEFAULT_HELP) << int(HelpWindow::Tab::Index) << "" << true;
    QTest::newRow("using the help")
        << int(CMD_HELP_USING) << int(HelpWindow::Tab::Contents) << "usinghelp.html" << false;
}

void TestHelpCommands::commandsOpenTheirPlace()
{
    QFETCH(int, command);
    QFETCH(int, tab);
    QFETCH(QString, page);
    QFETCH(bool, inFinder);

    Session s(freshStore());
    QVERIFY(start(s));
    QVERIFY(s.frame().dispatch(Command(command)));
    HelpViewer *help = s.frame().help().window();
    // A null window fails here with the controller's own reason in the log.
    QVERIFY2(help, qPrintable(s.frame().help().lastError()));
    QVERIFY(QTest::qWaitForWindowExposed(help->widget()));
    QCOMPARE(int(help->currentTab()), tab);
    if (!page.isEmpty())
        QCOMPARE(help->currentUrl(), HelpWindow::topicUrl(page));
    QVERIFY(!help->browser()->toPlainText().isEmpty());
    if (inFinder)
        QTRY_COMPARE(QApplication::focusWidget(), help->indexFinder());
    QVERIFY(s.prompter.shown().isEmpty());

    // A second command reuses the window.
    QVERIFY(s.frame().dispatch(CMD_HELP_USING));
    // The same pointer: the window made by the first command is kept, and only its page and tab
    // change.
    QCOMPARE(s.frame().help().window(), help);
    QCOMPARE(help->currentUrl(), HelpWindow::topicUrl("usinghelp.html"));
}

void TestHelpCommands::helpOpensBesideTheMainWindow()
{
    Session s(freshStore());
    QVERIFY(start(s));
    // Small and in the corner, to leave as much of the screen free for the help as can be.
    s.frame().resize(400, 300);
    s.frame().move(0, 0);
    // The window system may carry out a move later, so the place is waited for before the help is
    // set beside it.
    QTRY_COMPARE(s.frame().frameGeometry().topLeft(), QPoint(0, 0));
    QVERIFY(s.frame().dispatch(CMD_HELP_CONTENTS));
    HelpViewer *help = s.frame().help().window();
    QVERIFY(help);
    QVERIFY(QTest::qWaitForWindowExposed(help->widget()));
    // On the screen, and not over the main window as a whole.
    const QRect screen = s.frame().screen()->availableGeometry();
    const QRect main = s.frame().frameGeometry();
    // Measured with title bar and borders, as these must be on the screen too.
    const QRect shown = help->widget()->frameGeometry();
    QVERIFY2(screen.contains(shown),
        qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                       .arg(shown.x())
                       .arg(shown.y())
                       .arg(shown.width())
                       .arg(shown.height())
                       .arg(screen.width())
                       .arg(screen.height())));
    // Empty when the two do not touch, and its area is then 0.
    const QRect covered = shown.intersected(main);
    // Less than half of the main window may be covered: at 400 x 300 without borders, fewer than
    // 60000 pixels. Some overlap is allowed because a small screen may not have room for both.
    QVERIFY2(qint64(covered.width()) * covered.height() < qint64(main.width()) * main.height() / 2,
        qPrintable(QStringLiteral("help at %1,%2 %3x%4")
                       .arg(shown.x())
                       .arg(shown.y())
                       .arg(shown.width())
                       .arg(shown.height())));
}

void TestHelpCommands::f1InAPaneOpensItsPage_data()
{
    QTest::addColumn<bool>("upper");
    QTest::newRow("upper pane") << true;
    QTest::newRow("lower pane") << false;
}

void TestHelpCommands::f1InAPaneOpensItsPage()
{
    QFETCH(bool, upper);

    Session s(freshStore());
    QVERIFY(start(s));
    CLexoriaView &pane = upper ? s.upper() : s.lower();
    pane.setFocus();
    // The cast gives both sides the same type, which the comparison macro needs.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(&pane));
    QTest::keyClick(&pane, Qt::Key_F1);
    HelpViewer *help = s.frame().help().window();
    QVERIFY(help);
    QTRY_VERIFY(help->widget()->isVisible());
    // One page covers both panes, so both rows expect the same address.
    QCOMPARE(help->currentUrl(), HelpWindow::topicUrl("panes.html"));
    QVERIFY(help->browser()->toPlainText().contains(QStringLiteral("Два окна")));
    // F1 does not type into the pane.
    QVERIFY(pane.toPlainText().isEmpty());
}

void TestHelpCommands::f1InAnOpenMenuOpensThePageOfItsItem()
{
    Session s(freshStore());
    QVERIFY(start(s));
    // Turned off first, so that the mode still being 0 at the end proves that F1 did not trigger
    // the item.
    QVERIFY(s.frame().dispatch(CMD_TERMINAL_OFF));
    QAction *item = s.frame().actions().action(CMD_TERMINAL_ON);
    QVERIFY(item);
    QMenu *menu = nullptr;
    // An action knows each object it was added to, tool bars among them; the first menu is taken.
    // Without one the cast leaves null, which the check below catches.
    for (QObject *o : item->associatedObjects()) {
        if ((menu = qobject_cast<QMenu *>(o)))
            break;
    }
    QVERIFY(menu);
    // popup() returns at once, while exec() would hold the test until the menu closed.
    menu->popup(s.frame().mapToGlobal(QPoint(40, 40)));
    QTRY_VERIFY(menu->isVisible());
    // F1 in a menu concerns the highlighted item, so one has to be active before the key is sent.
    menu->setActiveAction(item);
    QTest::keyClick(menu, Qt::Key_F1);

    HelpViewer *help = s.frame().help().window();
    QVERIFY(help);
    QTRY_VERIFY(help->widget()->isVisible());
    QCOMPARE(help->currentUrl(), HelpWindow::topicUrl("terminal.html"));
    // The manual can be used only when the menu no longer holds the mouse and keyboard.
    QTRY_VERIFY(!menu->isVisible());
    // Only explained: the item was not carried out.
    QCOMPARE(s.app.TerminalMode, 0);
}

void TestHelpCommands::f1InAModalDialogOpensItsPageOverIt()
{
    Session s(freshStore());
    QVERIFY(start(s));
    // Inside the table dialog's own event loop, opened as the menu item does.
    QString shownPage;
    bool helpModal = false;
    bool helpUsable = false;
    QString dialogClass;
    // The dispatch below does not return while the dialog is open, so this is queued beforehand
    // and runs in the dialog's own event loop. It only notes what it sees: a failed check in here
    // would leave the lambda and not the test, with the dialog still open. The notes are compared
    // after the dispatch.
    QTimer::singleShot(0, this, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || !QTest::qWaitForWindowExposed(dialog))
            return;
        dialogClass = QString::fromLatin1(dialog->metaObject()->className());
        // Keys go where a user's would, to the widget with the focus, or to the dialog if there is
        // none.
        QWidget *focus = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        QTest::keyClick(focus, Qt::Key_F1);
        if (HelpViewer *help = s.frame().help().window()) {
            shownPage = help->currentUrl().fileName();
            helpModal = help->widget()->isVisible()
                && help->widget()->windowModality() == Qt::ApplicationModal;
            // Over the dialog, the manual takes input: it is the top modal.
            helpUsable = QApplication::activeModalWidget() == help->widget();
            // Closed before the dialog, so that the dialog becomes the active modal widget again
            // and is the one found and rejected next.
            help->widget()->close();
        }
        // Ends the dialog's event loop, which lets the dispatch below return.
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            d->reject();
    });
    QVERIFY(s.frame().dispatch(CMD_TABLE_GOST));
    QCOMPARE(dialogClass, QStringLiteral("lexoria::CTableDlg"));
    QCOMPARE(shownPage, QStringLiteral("tables.html"));
    QVERIFY(helpModal);
    QVERIFY(helpUsable);

    // From the window again, the manual stands beside the program.
    QVERIFY(s.frame().dispatch(CMD_HELP_CONTENTS));
    HelpViewer *help = s.frame().help().window();
    QVERIFY(help->widget()->isVisible());
    // Being modal was needed only over the dialog; if it stayed so, the main window could not be
    // used while the manual is open.
    QCOMPARE(help->widget()->windowModality(), Qt::NonModal);
}

void TestHelpCommands::f1InTheManualExplainsTheManual()
{
    Session s(freshStore());
    QVERIFY(start(s));
    QVERIFY(s.frame().dispatch(CMD_HELP_CONTENTS));
    HelpViewer *help = s.frame().help().window();
    QVERIFY(help);
    // Makes sure the manual is not on usinghelp.html already, so that the change below comes from
    // F1.
    QCOMPARE(help->currentUrl(), HelpWindow::topicUrl("index.html"));
    help->widget()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(help->widget()));
    QTest::keyClick(help->browser(), Qt::Key_F1);
    QCOMPARE(help->currentUrl(), HelpWindow::topicUrl("usinghelp.html"));
}

void TestHelpCommands::dialogsHaveTheirPages()
{
    QColorDialog colors;
    QFileDialog files;
    QDialog plain;
    // Owned by the colour dialog and deleted with it. A plain widget has no page of its own and
    // takes that of the dialog it is in.
    auto *inside = new QWidget(&colors);
    QCOMPARE(HelpController::topicFor(&colors), QStringLiteral("window.html"));
    QCOMPARE(HelpController::topicFor(inside), QStringLiteral("window.html"));
    QCOMPARE(HelpController::topicFor(&files), QStringLiteral("files.html"));
    // A dialog of no known kind falls back to the first page.
    QCOMPARE(HelpController::topicFor(&plain), QStringLiteral("index.html"));
    // A topic given to a widget wins over the kind of its window.
    HelpController::setTopic(inside, QStringLiteral("keys.html"));
    QCOMPARE(HelpController::topicFor(inside), QStringLiteral("keys.html"));
}

void TestHelpCommands::contextHelpOnAToolBarButton()
{
    Session s(freshStore());
    QVERIFY(start(s));
    // The conversion is enabled, so a click that is not caught would convert.
    QVERIFY(s.frame().dispatch(CMD_TERMINAL_OFF));
    // With terminal mode off, typing does not fill the lower pane, so an empty lower pane further
    // down means that no conversion was carried out.
    typeText(&s.upper(), QStringLiteral("щука"));
    s.prompter.addAnswer(Prompter::Answer::No); // closing: the text is not kept
    QVERIFY(s.lower().toPlainText().isEmpty());

    ActionCollection &actions = s.frame().actions();
    QToolBar *bar = s.frame().toolBar();
    auto *statusBar = qobject_cast<StatusBar *>(s.frame().statusBar());
    QVERIFY(statusBar);
    QAction *contextHelp = actions.action(CMD_CONTEXT_HELP);
    QAction *convert = actions.action(CMD_CYR_TO_LAT);
    // The action is enabled only after the program has noticed the text, hence the wait.
    QTRY_VERIFY(convert->isEnabled());
    QVERIFY(!contextHelp->isChecked());

    // Button 17 enters the mode: its button is pressed, the status bar asks.
    QWidget *button17 = bar->widgetForAction(contextHelp);
    // The state is checked in three places, Qt, the controller and the button with its prompt,
    // because they can get out of step.
    QTest::mouseClick(button17, Qt::LeftButton);
    QVERIFY(QWhatsThis::inWhatsThisMode());
    QVERIFY(s.frame().help().inContextHelpMode());
    QTRY_VERIFY(contextHelp->isChecked());
    QCOMPARE(statusBar->idleText(), text(TXT_CONTEXT_HELP_PROMPT));

    // The next click explains button 11 instead of converting.
    QSignalSpy explained(&s.frame().help(), &HelpController::explained);
    // widgetForAction() gives the button the tool bar made for the action, the same widget the
    // signal must name.
    QWidget *button11 = bar->widgetForAction(convert);
    QTest::mouseClick(button11, Qt::LeftButton);
    QCOMPARE(explained.count(), 1);
    // The signal carries the widget that was clicked first and the text shown for it second.
    QCOMPARE(explained.at(0).at(0).value<QWidget *>(), button11);
    const QString explanation = explained.at(0).at(1).toString();
    QVERIFY2(explanation.contains(
                 QStringLiteral("Транслитерация всего кириллического текста в латинский")),
        qPrintable(explanation));
    QVERIFY(explanation.contains(QStringLiteral("Кириллица - латиница")));
    QTRY_VERIFY(explanationPopup());
    QVERIFY(s.lower().toPlainText().isEmpty());

    // One click, one explanation: the mode is over.
    QVERIFY(!QWhatsThis::inWhatsThisMode());
    QTRY_VERIFY(!contextHelp->isChecked());
    QCOMPARE(statusBar->idleText(), text(TXT_IDLE_PROMPT));
    // And the button works again.
    QWhatsThis::hideText();
    // The same click as before on the same button: explained while the mode was on, carried out
    // now that it is over.
    QTest::mouseClick(button11, Qt::LeftButton);
    QTRY_VERIFY(!s.lower().toPlainText().isEmpty());
}

void TestHelpCommands::contextHelpLinkOpensThePage()
{
    Session s(freshStore());
    QVERIFY(start(s));
    QWidget *button
        = s.frame().toolBar()->widgetForAction(s.frame().actions().action(CMD_TERMINAL_TOGGLE));
    // The link holds just the page's name, and that name is what comes back in the event when it
    // is clicked.
    QVERIFY(button->whatsThis().contains(QStringLiteral("href=\"terminal.html\"")));
    // What Qt's pop-up sends when its link is clicked.
    QWhatsThisClickedEvent clicked(QStringLiteral("terminal.html"));
    // Delivered at once, and the event stays ours, so it may live on the stack; a posted event
    // would have to be made with new.
    QApplication::sendEvent(button, &clicked);
    HelpViewer *help = s.frame().help().window();
    QVERIFY(help);
    QTRY_VERIFY(help->widget()->isVisible());
    QCOMPARE(help->currentUrl(), HelpWindow::topicUrl("terminal.html"));
}

void TestHelpCommands::contextHelpLeftWithEscape()
{
    Session s(freshStore());
    QVERIFY(start(s));
    QAction *contextHelp = s.frame().actions().action(CMD_CONTEXT_HELP);
    // Shift+F1 enters the mode.
    s.upper().setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(&s.upper()));
    QTest::keyClick(&s.upper(), Qt::Key_F1, Qt::ShiftModifier);
    QVERIFY(QWhatsThis::inWhatsThisMode());
    QTRY_VERIFY(contextHelp->isChecked());
    // Made after the mode is entered and before Escape, so it counts just what leaving the mode
    // sends.
    QSignalSpy explained(&s.frame().help(), &HelpController::explained);
    QTest::keyClick(&s.upper(), Qt::Key_Escape);
    QVERIFY(!QWhatsThis::inWhatsThisMode());
    QTRY_VERIFY(!contextHelp->isChecked());
    QCOMPARE(explained.count(), 0);
    QVERIFY(!explanationPopup());
    // Neither entering nor leaving the mode opens the manual, so its window was never made.
    QVERIFY(!s.frame().help().window());
}

void TestHelpCommands::disabledButtonIsExplainedToo()
{
    Session s(freshStore());
    QVERIFY(start(s));
    QAction *convert = s.frame().actions().action(CMD_CYR_TO_LAT);
    QTRY_VERIFY(!convert->isEnabled()); // nothing to convert yet
    // Entered by command here, not by the button or Shift+F1 as in the tests above.
    QVERIFY(s.frame().dispatch(CMD_CONTEXT_HELP));
    QSignalSpy explained(&s.frame().help(), &HelpController::explained);
    // A disabled button does not act on mouse presses itself, so the click has to be caught before
    // it gets there.
    QTest::mouseClick(s.frame().toolBar()->widgetForAction(convert), Qt::LeftButton);
    QCOMPARE(explained.count(), 1);
    // The explanation holds the action's status bar prompt, which is there whether the action is
    // enabled or not.
    QVERIFY(explained.at(0).at(1).toString().contains(convert->statusTip()));
    QVERIFY(!QWhatsThis::inWhatsThisMode());
}

void TestHelpCommands::everyButtonExplainsItsPrompt()
{
    Session s(freshStore());
    QVERIFY(start(s));
    int buttons = 0;
    for (QAction *a : s.frame().toolBar()->actions()) {
        // Separators are actions of the tool bar too, but have no button and nothing to explain.
        if (a->isSeparator())
            continue;
        ++buttons;
        auto *button = qobject_cast<QToolButton *>(s.frame().toolBar()->widgetForAction(a));
        QVERIFY(button);
        // Checked first because every text contains an empty one, and the next check would then
        // pass for a button without a prompt.
        QVERIFY2(!a->statusTip().isEmpty(), qPrintable(a->objectName()));
        // The explanation is HTML, so the prompt stands in it escaped: an & in the prompt appears
        // as &amp;.
        QVERIFY2(button->whatsThis().contains(a->statusTip().toHtmlEscaped()),
            qPrintable(a->objectName()));
        // The link leads to a page the manual has.
        const QString page = HelpController::topicForCommand(a->objectName());
        QVERIFY(button->whatsThis().contains(page));
    }
    // Also fails when a button is added or taken away, so this number has to change along with the
    // tool bar.
    QCOMPARE(buttons, 17);
}

void TestHelpCommands::missingManualSaysSoOnce()
{
    Session s(freshStore());
    // The session's own start, not start(s), which would point the controller at the built manual.
    QVERIFY(s.start());
    QTemporaryDir empty;
    s.frame().help().setLocations({ empty.path() }, m_cache->filePath("help"));
    // Given before the command, since the message is asked and answered while the dispatch runs.
    s.prompter.addAnswer(Prompter::Answer::Ok);
    QVERIFY(s.frame().dispatch(CMD_HELP));
    // One failed command gives one message. The later checks find this count still at 1, so
    // neither context help nor the manual that opens in the end adds another.
    QCOMPARE(s.prompter.shown().size(), 1);
    QCOMPARE(s.prompter.shown().at(0).text, QStringLiteral("Failed to launch help."));
    QCOMPARE(s.prompter.shown().at(0).buttons, Prompter::Buttons::Ok);
    QVERIFY(!s.frame().help().window());
    QVERIFY(!s.frame().help().lastError().isEmpty());

    // Context help needs no manual.
    QVERIFY(s.frame().dispatch(CMD_CONTEXT_HELP));
    QVERIFY(QWhatsThis::inWhatsThisMode());
    QCOMPARE(s.prompter.shown().size(), 1);

    // Once the manual is there, the same command shows it.
    QWhatsThis::leaveWhatsThisMode();
    // A failed try must not be remembered: with new locations the controller has to look for the
    // manual again.
    s.frame().help().setLocations({ BuiltHelp }, m_cache->filePath("help"));
    QVERIFY(s.frame().dispatch(CMD_HELP_CONTENTS));
    QVERIFY(s.frame().help().window());
    QCOMPARE(s.prompter.shown().size(), 1);
}

// The class is declared in a .cpp file with Q_OBJECT, so its generated code is included after it
// and could not stand before it.
QTEST_MAIN(TestHelpCommands)
#include "tst_ui_helpcommands.moc"
