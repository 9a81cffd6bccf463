// Keys and texts as the user meets them: the program's texts and their
// formatting, shortcuts on any keyboard layout, message boxes and Qt's own
// Russian texts.
#include "helper_session.h"
#include "helper_window.h"

#include "app/texts.h"
#include "document/recentfilelist.h"
#include "ui/actioncollection.h"
#include "ui/commandtable.h"
#include "ui/lexoriaview.h"
#include "ui/messageboxprompter.h"
#include "ui/translations.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace lexoria;
using namespace lexoria::testing;

// Checks the texts, keys and dialogs a user meets. The slots with a _data partner run once per row
// that the partner adds; the others run once. The key tests build a fresh Window each time, send
// it keys and compare the commands recorded in its fired list, so a wrong, missing or doubled
// command shows up alike. The text tests look texts up by number or command and compare them with
// literal Russian or English strings. The message box test answers a modal box from a timer, and
// the last test installs Qt's Russian catalogue into the application.
class TestKeysAndTexts : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test, so what it sets up holds for all rows.
    void initTestCase() { isolateUserConfig(); }

    void texts();
    void formatting_data();
    void formatting();
    void shortcuts_data();
    void shortcuts();
    void layoutIndependentShortcuts_data();
    void layoutIndependentShortcuts();
    void accessKeysWithALatinLayout();
    void messageBox_data();
    void messageBox();
    // Stays last: QTest runs slots in the order of declaration, and nothing here takes the
    // installed translator off the application again, so a test after this one would see Russian
    // button texts.
    void qtTextsInRussian();
};

void TestKeysAndTexts::texts()
{
    // The idle text has two blanks before F1.
    QVERIFY(text(57345).contains(QStringLiteral("нажмите  F1")));
    // Save and Save As show the same prompt; the recent files that of 57616.
    QCOMPARE(promptText(CMD_SAVE_AS), promptText(CMD_SAVE));
    // Starts at 1, so the recent file command with index 0 is not compared here.
    for (int i = 1; i < RecentFileCount; ++i)
        QCOMPARE(promptText(recentFileCommand(i)), QStringLiteral("Открыть этот документ"));
    // Prompt and tool tip split at the line feed; a prompt alone has no tip.
    QCOMPARE(promptText(CMD_TERMINAL_TOGGLE).back(), QChar(u'в'));
    QCOMPARE(toolTipText(CMD_TERMINAL_TOGGLE), QStringLiteral("Режим \"терминала\""));
    // Only a command without a tool button may have an empty tip: the loop further down demands a
    // tip wherever hasButton() holds.
    QVERIFY(toolTipText(CMD_TABLE_GOST).isEmpty());
    QCOMPARE(promptText(CMD_TABLE_GOST),
        QStringLiteral("Просмотр и выбор для работы таблицы преобразований по ГОСТ 16876"));
    // A command's texts are its own: no message shares its number.
    QVERIFY(!hasText(CMD_CYR_TO_LAT));

    // The document type string: seven fields, read by position.
    QCOMPARE(text(TXT_DOCUMENT_TYPE).count(QLatin1Char('\n')), 6);
    QCOMPARE(documentTypeField(DocumentTypeField::WindowTitle), text(TXT_APP_TITLE));
    // An empty field still keeps its place between two line feeds. Leaving it out would shift the
    // fields after it, and the position-based lookup would return a neighbour's text.
    QVERIFY(documentTypeField(DocumentTypeField::DocumentName).isEmpty());
    QCOMPARE(documentTypeField(DocumentTypeField::FilterExtension), QStringLiteral(".tlt"));
    QCOMPARE(
        documentTypeField(DocumentTypeField::FileTypeName), QStringLiteral("Lexoria Document"));

    // Every command the user can reach has its prompt; every button a tip.
    for (const CommandInfo &c : commandTable()) {
        // Help and the two pane commands are exempt, so they may lack a prompt without failing
        // here. A new command the user can issue needs a prompt, or the test fails with that
        // command's name.
        if (c.userIssued() && c.id != CMD_HELP && c.id != CMD_NEXT_PANE && c.id != CMD_PREV_PANE)
            QVERIFY2(!promptText(c.id).isEmpty(), c.name);
        if (c.hasButton())
            QVERIFY2(!toolTipText(c.id).isEmpty(), c.name);
    }
    // The message range is there, the English framework texts included.
    for (unsigned id : { 61447u, 61448u, 61449u, 61699u, 61703u, 61729u, 61870u })
        QVERIFY2(hasText(id), qPrintable(QString::number(id)));
    // The counter-check: a lookup that answered yes to every number would pass the loop above.
    QVERIFY(!hasText(1));
}

void TestKeysAndTexts::formatting_data()
{
    // The values of a row must come in the order and with the types of these columns, as QTest
    // checks them at run time. Hence the u suffix on the numbers and the spelled-out
    // QList<qint64>.
    QTest::addColumn<unsigned>("id");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QList<qint64>>("numbers");
    QTest::addColumn<QString>("expected");

    QTest::newRow("document name") << 61699u << QStringList { "Безымянный" } << QList<qint64> {}
                                   << QStringLiteral("Сохранить изменения в Безымянный?");
    // The argument itself holds %1 and %u, and a number is passed along. If inserted text were
    // searched for markers again, the 7 would end up in the path; the expected result keeps both
    // markers as they were.
    QTest::newRow("name holding a marker stays verbatim")
        << 61858u << QStringList { "/tmp/%1 %u.txt" } << QList<qint64> { 7 }
        << QStringLiteral("/tmp/%1 %u.txt was not found.");
    QTest::newRow("argument inside a longer text")
        << 61729u << QStringList { "a.tlt" } << QList<qint64> {}
        << QStringLiteral("a.tlt\nCannot find this file.\nPlease verify that the correct "
                          "path and file name are given.");
    // Three numbers fill three markers from left to right: the first 3 is the page, then 3 and 4
    // make the range "3-4".
    QTest::newRow("numbers in order") << 61508u << QStringList {} << QList<qint64> { 3, 3, 4 }
                                      << QStringLiteral("Стр. 3\nВсего 3-4\n");
    // With an empty list of numbers the %u is left in the result rather than replaced by a zero or
    // dropped.
    QTest::newRow("marker without a value stays")
        << 61507u << QStringList {} << QList<qint64> {} << QStringLiteral("Стр. %u");
}

void TestKeysAndTexts::formatting()
{
    QFETCH(unsigned, id);
    QFETCH(QStringList, args);
    QFETCH(QList<qint64>, numbers);
    QFETCH(QString, expected);
    QCOMPARE(formatText(id, args, numbers), expected);
}

void TestKeysAndTexts::shortcuts_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("command");

    // Keys, modifiers and commands travel through the columns as plain int and are cast back in
    // the test. As ints, two modifiers can be joined with | inside a row.
    const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier;
    QTest::newRow("Ctrl+N") << int(Qt::Key_N) << ctrl << int(CMD_NEW_TEXT);
    QTest::newRow("Ctrl+O") << int(Qt::Key_O) << ctrl << int(CMD_OPEN);
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << ctrl << int(CMD_SAVE);
    QTest::newRow("Ctrl+P") << int(Qt::Key_P) << ctrl << int(CMD_PRINT);
    QTest::newRow("Ctrl+R, not shown") << int(Qt::Key_R) << ctrl << int(CMD_PRINT_PREVIEW);
    QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << ctrl << int(CMD_UNDO);
    QTest::newRow("Alt+Backspace") << int(Qt::Key_Backspace) << alt << int(CMD_UNDO);
    QTest::newRow("Shift+Delete") << int(Qt::Key_Delete) << shift << int(CMD_CUT);
    QTest::newRow("Ctrl+Insert") << int(Qt::Key_Insert) << ctrl << int(CMD_COPY);
    QTest::newRow("Shift+Insert") << int(Qt::Key_Insert) << shift << int(CMD_PASTE);
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << ctrl << int(CMD_SELECT_ALL);
    QTest::newRow("F1") << int(Qt::Key_F1) << 0 << int(CMD_HELP);
    QTest::newRow("Shift+F1") << int(Qt::Key_F1) << shift << int(CMD_CONTEXT_HELP);
    QTest::newRow("F6") << int(Qt::Key_F6) << 0 << int(CMD_NEXT_PANE);
    QTest::newRow("Shift+F6") << int(Qt::Key_F6) << shift << int(CMD_PREV_PANE);
    // The keys of desktop editors, beside those above.
    QTest::newRow("Ctrl+Shift+S") << int(Qt::Key_S) << (ctrl | shift) << int(CMD_SAVE_AS);
    QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << ctrl << int(CMD_EXIT);
    QTest::newRow("Ctrl+Y") << int(Qt::Key_Y) << ctrl << int(CMD_REDO);
    QTest::newRow("Ctrl+Shift+Z") << int(Qt::Key_Z) << (ctrl | shift) << int(CMD_REDO);
    QTest::newRow("Ctrl+F") << int(Qt::Key_F) << ctrl << int(CMD_FIND);
    QTest::newRow("F3") << int(Qt::Key_F3) << 0 << int(CMD_FIND_NEXT);
    QTest::newRow("Shift+F3") << int(Qt::Key_F3) << shift << int(CMD_FIND_PREVIOUS);
}

// Presses one key in a new window per row. Since fired starts empty there, the comparison with a
// list of one command also fails when a key triggers its command twice.
void TestKeysAndTexts::shortcuts()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, command);

    Window w;
    // Keys work with the tool bar hidden too.
    w.toolBar->hide();
    // By default Qt matches a shortcut only in the active window, so the key may be sent only once
    // the window is shown and has the focus.
    QVERIFY(w.showAndFocus());
    QTest::keyClick(w.pane, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(w.fired, QList<Command> { Command(command) });
}

// The key column holds the code of the Cyrillic capital letter, such as 0x0422 for Т, which
// matches no shortcut written with a Latin letter. The scan code names the physical key instead:
// 57 is the key that carries N on a Latin layout, so Ctrl with it must give CMD_NEW_TEXT.
void TestKeysAndTexts::layoutIndependentShortcuts_data()
{
    QTest::addColumn<int>("key"); // what a Russian layout reports
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<quint32>("scanCode"); // X keycode of the physical key
    QTest::addColumn<quint32>("virtualKey");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("command"); // 0: nothing fires, the key goes on

    const int ctrl = Qt::ControlModifier;
    // Т sits on the key of N, С on C, Ф on A.
    QTest::newRow("Ctrl+Т on the N key")
        << 0x0422 << "т" << ctrl << 57u << 0x6d4u << true << int(CMD_NEW_TEXT);
    QTest::newRow("Ctrl+С on the C key")
        << 0x0421 << "с" << ctrl << 54u << 0x6f3u << true << int(CMD_COPY);
    QTest::newRow("Ctrl+К on the R key")
        << 0x041a << "к" << ctrl << 27u << 0x6cbu << true << int(CMD_PRINT_PREVIEW);
    // The same key as in the row for С, which fires CMD_COPY when enabled; here the disabled state
    // alone must keep it from firing.
    QTest::newRow("disabled command") << 0x0421 << "с" << ctrl << 54u << 0x6f3u << false << 0;
    // Alt+Ф is the access key of the File menu; no command may take it.
    QTest::newRow("Alt+Ф stays an access key")
        << 0x0424 << "ф" << int(Qt::AltModifier) << 38u << 0x6c6u << true << 0;
    // The key of N again, but without Ctrl: it must stay an ordinary letter and fire nothing.
    QTest::newRow("no modifier types") << 0x0422 << "т" << 0 << 57u << 0x6d4u << true << 0;
}

void TestKeysAndTexts::accessKeysWithALatinLayout()
{
    // The key of Ф (X keycode 38) and the key of В (40), typed with a Latin
    // and with a Russian layout. Alt with the first opens "&Файлы"; in the
    // menu the second moves between the two items that share В and only
    // Enter chooses.
    const struct
    {
        // Also serves as the failure message, to tell which of the two passes went wrong. The scan
        // codes are not part of the table because both layouts use the same physical keys, 38 and
        // 40.
        const char *layout;
        int fileKey;
        QString fileText;
        int vKey;
        QString vText;
    } layouts[] = {
        { "Latin", Qt::Key_A, QStringLiteral("a"), Qt::Key_D, QStringLiteral("d") },
        { "Russian", 0x0424, QStringLiteral("ф"), 0x0412, QStringLiteral("в") },
    };
    // Sends the pair of events a real key press causes. They are built by hand because
    // QTest::keyClick has no parameter for a scan code, which is what this test depends on.
    const auto press
        = [](QWidget *to, int key, Qt::KeyboardModifiers mods, quint32 scan, const QString &text) {
              QKeyEvent override(QEvent::ShortcutOverride, key, mods, scan, 0, 0, text);
              override.ignore();
              QApplication::sendEvent(to, &override);
              QKeyEvent event(QEvent::KeyPress, key, mods, scan, 0, 0, text);
              // A new key event starts out accepted, so it is set to ignored first; acceptance
              // afterwards then means that a receiver really took it.
              event.ignore();
              QApplication::sendEvent(to, &event);
          };
    for (const auto &l : layouts) {
        Window w;
        QVERIFY(w.showAndFocus());
        press(w.pane, l.fileKey, Qt::AltModifier, 38, l.fileText);
        QMenu *file = w.main.menuBar()->actions().first()->menu();
        // Polls while events are processed, so a menu that opens a little after the key press
        // still counts.
        QTRY_VERIFY2(file->isVisible(), l.layout);
        QVERIFY(w.fired.isEmpty());
        press(file, l.vKey, Qt::NoModifier, 40, l.vText);
        QVERIFY2(file->activeAction(), l.layout);
        // Two items share the key, so presses alternate: the first selects "Отпра&вить", the
        // second CMD_EXIT, the third "Отпра&вить" again and the fourth CMD_EXIT.
        QCOMPARE(file->activeAction()->text(), QStringLiteral("Отпра&вить"));
        QMenu *send = file->activeAction()->menu();
        // Gives a submenu opened by a delayed event the time to appear; checking at once could
        // miss it.
        QTest::qWait(50);
        QVERIFY2(!send->isVisible(), l.layout); // the mail items are not reached at once
        press(file, l.vKey, Qt::NoModifier, 40, l.vText);
        QCOMPARE(file->activeAction()->objectName(), QStringLiteral("CMD_EXIT"));
        press(file, l.vKey, Qt::NoModifier, 40, l.vText);
        QCOMPARE(file->activeAction()->text(), QStringLiteral("Отпра&вить"));
        // The fourth press moves back to CMD_EXIT, so that Enter meets a command and not the item
        // with a submenu. Until Enter nothing may have fired.
        press(file, l.vKey, Qt::NoModifier, 40, l.vText);
        QVERIFY(w.fired.isEmpty());
        press(file, Qt::Key_Return, Qt::NoModifier, 36, QStringLiteral("\r"));
        QCOMPARE(w.fired, QList<Command> { CMD_EXIT });
    }
}

void TestKeysAndTexts::layoutIndependentShortcuts()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, modifiers);
    QFETCH(quint32, scanCode);
    QFETCH(quint32, virtualKey);
    QFETCH(bool, enabled);
    QFETCH(int, command);

    Window w;
    // Reports every command as disabled. updateActions() has to follow, since it carries the new
    // state over to the actions before the key arrives.
    if (!enabled) {
        w.actions.setStateProvider([](Command) { return CmdUI { false, false }; });
        w.actions.updateActions();
    }
    QVERIFY(w.showAndFocus());
    const auto mods = Qt::KeyboardModifiers(modifiers);
    // The order of the real platform: the override query, then the press.
    QKeyEvent override(QEvent::ShortcutOverride, key, mods, scanCode, virtualKey, 0, text);
    // The event is created accepted; without this the check of isAccepted() below would succeed
    // even if nobody had handled it.
    override.ignore();
    QApplication::sendEvent(w.pane, &override);
    QKeyEvent press(QEvent::KeyPress, key, mods, scanCode, virtualKey, 0, text);
    press.ignore();
    // The result is checked only where a command is expected. A key that fires nothing goes on,
    // and whether its receiver handles it is left open.
    const bool consumed = QApplication::sendEvent(w.pane, &press);

    if (command) {
        // Accepting the override tells Qt that the focus widget wants the key itself, so the press
        // arrives as a normal key event instead of being matched as a shortcut.
        QVERIFY(override.isAccepted());
        QVERIFY(consumed);
        QCOMPARE(w.fired, QList<Command> { Command(command) }); // once, not twice
    } else {
        QVERIFY(!override.isAccepted());
        QVERIFY(w.fired.isEmpty());
    }
}

void TestKeysAndTexts::messageBox_data()
{
    // The first two columns are the prompter's own enumerators, the next three are those of
    // QMessageBox, and the last is the prompter's answer. The rows thus fix the mapping both ways,
    // for example Icon::Exclamation to QMessageBox::Warning and a click on No to Answer::No.
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("click");
    QTest::addColumn<int>("expectedIcon");
    QTest::addColumn<int>("expectedButtons");
    QTest::addColumn<int>("answer");

    using P = Prompter;
    QTest::newRow("question, yes")
        << int(P::Buttons::YesNo) << int(P::Icon::Question) << int(QMessageBox::Yes)
        << int(QMessageBox::Question) << int(QMessageBox::Yes | QMessageBox::No)
        << int(P::Answer::Yes);
    QTest::newRow("question, no") << int(P::Buttons::YesNo) << int(P::Icon::Question)
                                  << int(QMessageBox::No) << int(QMessageBox::Question)
                                  << int(QMessageBox::Yes | QMessageBox::No) << int(P::Answer::No);
    QTest::newRow("save changes, cancel")
        << int(P::Buttons::YesNoCancel) << int(P::Icon::Exclamation) << int(QMessageBox::Cancel)
        << int(QMessageBox::Warning)
        << int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) << int(P::Answer::Cancel);
    QTest::newRow("failure, ok") << int(P::Buttons::Ok) << int(P::Icon::Exclamation)
                                 << int(QMessageBox::Ok) << int(QMessageBox::Warning)
                                 << int(QMessageBox::Ok) << int(P::Answer::Ok);
}

void TestKeysAndTexts::messageBox()
{
    QFETCH(int, buttons);
    QFETCH(int, icon);
    QFETCH(int, click);
    QFETCH(int, expectedIcon);
    QFETCH(int, expectedButtons);
    QFETCH(int, answer);

    QMainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MessageBoxPrompter prompter(&window);

    QString caption, shownText;
    QWidget *parent = nullptr;
    // No expected icon or button set is -1, so the comparisons cannot pass unless a box was really
    // seen.
    int shownIcon = -1, shownButtons = -1;
    // Has to be queued before show(), which returns only with an answer. The timer then fires
    // inside the box's own event loop, while the captured locals are still alive.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        caption = box->windowTitle();
        shownText = box->text();
        parent = box->parentWidget();
        shownIcon = box->icon();
        shownButtons = int(box->standardButtons());
        // Comes last, as the click closes the box; everything to be compared is copied out before.
        box->button(QMessageBox::StandardButton(click))->click();
    });
    const Prompter::Answer got
        = prompter.show(text(61447), Prompter::Buttons(buttons), Prompter::Icon(icon));
    QCOMPARE(caption, QStringLiteral("Lexoria"));
    QCOMPARE(shownText, text(61447));
    QCOMPARE(parent, &window);
    QCOMPARE(shownIcon, expectedIcon);
    QCOMPARE(shownButtons, expectedButtons);
    QCOMPARE(int(got), answer);
}

void TestKeysAndTexts::qtTextsInRussian()
{
    const QString qm = qtTranslationsPath() + QStringLiteral("/qtbase_ru.qm");
    // The catalogue belongs to the Qt installation, so a machine without it skips the test instead
    // of failing it.
    if (!QFileInfo::exists(qm))
        QSKIP(qPrintable(
            QStringLiteral("%1 is not installed (Debian: qt6-translations-l10n)").arg(qm)));
    QVERIFY(installQtTranslations(*qApp));
    QVERIFY(installQtTranslations(*qApp)); // once is enough; again is harmless
    // Created only after the translator is in place, because the standard buttons get their texts
    // when they are made. The comparisons remove the & since a translation may put the access key
    // at any letter.
    QMessageBox box(QMessageBox::Question, text(TXT_APP_TITLE), text(61447),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Да"));
    QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Нет"));
    QCOMPARE(
        box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Отмена"));
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestKeysAndTexts)
#include "tst_ui_keysandtexts.moc"
